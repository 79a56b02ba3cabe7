#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;

// The X window of a top-level widget, made if it does not exist yet. By default Qt makes every
// widget of a window's parent native as soon as that window is asked for its id, and the
// « Mesures » window's parent is the main window: its widgets would then get pointer events
// placed in X windows of their own, which Qt does not place exactly at fractional scales.
std::uint32_t x11WindowOf(const QWidget& window);

// The frame the window manager will put around a top-level window that is not shown yet, so
// that the window can be placed by its outer size before it first appears. Asked of an X11
// window manager with _NET_REQUEST_FRAME_EXTENTS, in the X server's (device) pixels; empty where
// none answers (no window manager, or another window system).
QMargins frameToBeAdded(QWidget& window);
// A frame in device pixels as logical margins that cover it whole, each side rounded up, so that
// a window placed and sized by them keeps its frame within the area it was fitted to.
QMargins logicalCovering(const QMargins& device, double scale);

// The frame the window manager has put around a shown top-level window, as the X server has it
// now: the window manager's frame window less the client area. Nothing where the window is not
// an X window or has no frame.
std::optional<QMargins> frameAround(const QWidget& window);
// The same in the X server's (device) pixels, as the frame stands on the screen.
std::optional<QMargins> deviceFrameAround(const QWidget& window);

// The window manager's frame window around a shown top-level X window: the client's ancestor
// just below the root; 0 where there is none.
std::uint32_t frameWindow(const QWidget& window);

// Where a shown top-level X window's client area is on the screen now, in logical pixels, as
// the X server has it.
std::optional<QPoint> clientOnScreen(const QWidget& window);
// The same, with the client area's size.
std::optional<QRect> clientRectOnScreen(const QWidget& window);
