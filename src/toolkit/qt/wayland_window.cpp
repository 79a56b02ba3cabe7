#include "toolkit/qt/wayland_window.h"

#include "toolkit/qt/wayland_desktop.h"

#include <QGuiApplication>
#include <QScreen>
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

void placeAfresh(QWidget& window) {
    window.hide();
    window.show();
}
