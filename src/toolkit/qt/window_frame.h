#pragma once

#include <QMargins>

class QWidget;

// The frame the window manager will put around a top-level window that is not shown yet, so
// that the window can be placed by its outer size before it first appears. Asked of an X11
// window manager with _NET_REQUEST_FRAME_EXTENTS; empty where none answers (no window manager,
// or another window system).
QMargins frameToBeAdded(QWidget& window);
