#include "toolkit/qt/wayland_window.h"

#include "toolkit/qt/wayland_desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

bool onNativeWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::optional<QRect> waylandFreeArea(const QScreen& screen) {
    if (!onNativeWayland())
        return std::nullopt;
    const std::optional<WaylandDesktop>& desktop = waylandDesktop();
    if (!desktop)
        return std::nullopt;
    // The compositor's pixels are Qt's unless Qt scales on its own (QT_SCALE_FACTOR).
    const QRect whole = screen.geometry();
    const double across = double(whole.width()) / desktop->output.width();
    const double down = double(whole.height()) / desktop->output.height();
    const QSize free(int(desktop->freeArea.width() * across),
                     int(desktop->freeArea.height() * down));
    return QRect(whole.topLeft(), free.boundedTo(whole.size()));
}

bool drawsOwnTitleBar() {
    if (!onNativeWayland())
        return false;
    const std::optional<WaylandDesktop>& desktop = waylandDesktop();
    return desktop && !desktop->framesWindows;
}

namespace {

// Longer than the compositor takes to answer the window's last frame.
constexpr int frameAnsweredMs = 100;
const char* const placingAfresh = "tiravelPlacingAfresh";

} // namespace

void placeAfresh(QWidget& window) {
    // Qt 6.4's Wayland client destroys the window's pending frame callback as it hides it, while
    // its own thread may be handling the compositor's answer to that callback: the callback was
    // destroyed twice and the program aborted (wl_proxy_destroy in QWaylandWindow::reset). The
    // window paints nothing more, and is hidden once that answer has come.
    if (window.property(placingAfresh).toBool())
        return;
    window.setProperty(placingAfresh, true);
    window.setUpdatesEnabled(false);
    QTimer::singleShot(frameAnsweredMs, &window, [&window] {
        window.setProperty(placingAfresh, false);
        window.hide();
        window.setUpdatesEnabled(true);
        window.show();
    });
}
