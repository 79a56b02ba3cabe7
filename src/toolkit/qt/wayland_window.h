#pragma once

#include <QRect>

#include <optional>

class QScreen;
class QWidget;

// Whether the program runs as a Wayland client (QT_QPA_PLATFORM=wayland), not through XWayland.
bool onNativeWayland();

// The part of the screen that a Wayland compositor leaves to windows, in Qt's logical pixels,
// from the screen's top-left corner: a Wayland client is told its size, never its place.
// Nothing elsewhere, or when the compositor does not tell.
std::optional<QRect> waylandFreeArea(const QScreen& screen);

// Whether the window draws a title bar of its own: on a Wayland compositor that leaves frames
// to its clients.
bool drawsOwnTitleBar();

// A Wayland client cannot move its window: one that changed size is shown again, a moment later,
// so that the compositor places it afresh, where it fits, as it placed it when it first showed.
void placeAfresh(QWidget& window);
