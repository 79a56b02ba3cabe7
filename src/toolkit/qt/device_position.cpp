#include "toolkit/qt/device_position.h"

#include <QScreen>
#include <QSinglePointEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <cmath>
#include <optional>

namespace {

// Where the window's client area starts, in device pixels of the screen, once it is shown.
std::optional<QPointF> windowOnScreen(const QWidget& widget) {
    const QWindow* shown = widget.window()->windowHandle();
    if (!shown || !shown->handle())
        return std::nullopt;
    return QPointF(shown->handle()->geometry().topLeft());
}

// A logical position on the screen in the screen's device pixels.
QPointF onScreen(const QWidget& widget, QPointF global) {
    const QScreen* screen = widget.window()->screen();
    return (global - QPointF(screen->geometry().topLeft())) * widget.devicePixelRatioF() +
           QPointF(screen->handle()->geometry().topLeft());
}

} // namespace

QPointF deviceOrigin(const QWidget& widget) {
    return QPointF(widget.mapTo(widget.window(), QPoint(0, 0))) * widget.devicePixelRatioF();
}

// Qt gives a widget its event position rounded to whole logical pixels, and up to one off where
// the window's place on the screen was rounded too. A press carries the exact position in the
// window, as the window system gave it; a wheel event carries it on the screen only.
QPointF devicePositionOf(const QSinglePointEvent& event, const QWidget& receiver) {
    const double scale = receiver.devicePixelRatioF();
    const QPointF rounded =
        (QPointF(receiver.mapTo(receiver.window(), QPoint(0, 0))) + event.position()) * scale;
    const auto near = [scale](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) <= scale + 1e-9 && std::abs(a.y() - b.y()) <= scale + 1e-9;
    };
    QPointF exact = event.scenePosition() * scale;
    if (event.type() == QEvent::Wheel) {
        const std::optional<QPointF> windowCorner = windowOnScreen(receiver);
        exact = windowCorner ? onScreen(receiver, event.globalPosition()) - *windowCorner : rounded;
    }
    // An event made by hand for a widget carries the widget's own position: exact.
    return near(exact, rounded) ? exact : rounded;
}

bool isDevicePixelOf(const QWidget& widget, QPoint device) {
    const QPointF first = deviceOrigin(widget);
    const QPointF end =
        first + QPointF(widget.width(), widget.height()) * widget.devicePixelRatioF();
    const QPointF centre = QPointF(device) + QPointF(0.5, 0.5);
    return centre.x() > first.x() && centre.x() <= end.x() && centre.y() > first.y() &&
           centre.y() <= end.y();
}
