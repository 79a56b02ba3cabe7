#include "toolkit/qt/first_placement.h"

#include "toolkit/qt/window_frame.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

// What a window manager takes, on a loaded machine, to move a window it has just shown to the
// place it chose for it. A move later than that is the user's, which the window leaves alone.
constexpr int placingMs = 1500;
constexpr int lookEveryMs = 50;

} // namespace

FirstPlacement::FirstPlacement(QWidget& window, std::function<void()> action)
    : QObject(&window), m_window(window), m_action(std::move(action)) {
    m_looks.setInterval(lookEveryMs);
    connect(&m_looks, &QTimer::timeout, this, &FirstPlacement::look);
    window.installEventFilter(this);
}

bool FirstPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint)
        return false;
    watched->removeEventFilter(this);
    m_sinceShown.start();
    m_place = clientOnScreen(m_window);
    // Once the paint has been handed to the window system.
    QTimer::singleShot(0, this, [this] { m_action(); });
    // Off X11 there is nothing to look at.
    if (m_place)
        m_looks.start();
    return false;
}

void FirstPlacement::look() {
    if (m_sinceShown.elapsed() > placingMs) {
        m_looks.stop();
        return;
    }
    const std::optional<QPoint> now = clientOnScreen(m_window);
    if (now == m_place)
        return;
    m_place = now;
    m_action();
}
