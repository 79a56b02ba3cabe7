#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

// Runs its action, from the event loop, when the window system has framed and placed a top-level
// window that a layout made before it showed may not fit: after the window's first paint, when
// its frame is there, and each time the window has moved in the moment that follows, as a window
// manager that places windows itself may first show a window in a corner, then move it where it
// chose. The X server is looked at, since Qt is not told of a move of the frame alone.
class FirstPlacement final : public QObject {
public:
    FirstPlacement(QWidget& window, std::function<void()> action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look();

    QWidget& m_window;
    std::function<void()> m_action;
    std::optional<QPoint> m_place;
    QElapsedTimer m_sinceShown;
    QTimer m_looks;
};
