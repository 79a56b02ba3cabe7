#pragma once

#include <QTimer>

class QWidget;

// Holds a top-level window's painting back until released, and at most for a moment. While the
// window system grows and moves a window, what the window paints would otherwise show in the
// window's old size and place first.
class PaintingHold final {
public:
    PaintingHold(QWidget& window, int longestMs);
    ~PaintingHold();
    PaintingHold(const PaintingHold&) = delete;
    PaintingHold& operator=(const PaintingHold&) = delete;

    void hold();
    // Painted again whole, at once.
    void release();
    bool held() const { return m_held; }

private:
    QWidget& m_window;
    QTimer m_longest;
    bool m_held = false;
};
