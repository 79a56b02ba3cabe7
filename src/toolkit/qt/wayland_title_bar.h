#pragma once

#include <QWidget>

class QSizeGrip;

// The title bar of a window on a Wayland compositor that leaves frames to its clients, in place
// of Qt's own, which shows a maximise button whatever the window's hints: the window's icon and
// title, and the buttons that minimise (a main window only) and close it. Dragging the bar moves
// the window; a window that may be resized gets a grip in its bottom right corner.
class WaylandTitleBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 30;

    // Made frameless, the window gets the bar along its top, and its layout or its controls
    // moved below it, its size grown by the bar's height. Call once its controls are placed.
    static void addTo(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Button { None, Minimise, Close };

    explicit WaylandTitleBar(QWidget& window);
    bool minimises() const;
    QRect buttonRect(Button button) const;
    Button buttonAt(QPoint at) const;
    void placeGrip();

    QWidget& m_window;
    QSizeGrip* m_grip;
    Button m_pressed = Button::None;
};
