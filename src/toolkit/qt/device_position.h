#pragma once

#include <QPoint>
#include <QPointF>

class QSinglePointEvent;
class QWidget;

// Where pointer events really fall among a window's device pixels, which Qt rounds away at
// scales such as 1.25 or 1.5. Positions are in the device pixels of the widget's window.

// Where the widget's top-left corner falls (not always on a whole device pixel).
QPointF deviceOrigin(const QWidget& widget);

// The exact device position of a pointer event that the widget received.
QPointF devicePositionOf(const QSinglePointEvent& event, const QWidget& receiver);

// Whether a device pixel is one of the widget's: the window system gives a widget the device
// pixels whose centres lie inside it, the lower one on a boundary, and gives a press to the
// widget under its position rounded to a logical pixel. The two disagree on the device pixels
// along a widget's edge at scales such as 1.25 or 2.
bool isDevicePixelOf(const QWidget& widget, QPoint device);
