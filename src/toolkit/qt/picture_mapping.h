#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

// Where the device pixels of the picture area and the picture's pixels meet. It holds the
// screen scale (device pixels per logical pixel), the zoom (logical pixels per picture pixel),
// the scroll offset (the logical position in the zoomed picture at the area's top-left corner,
// negative when a smaller picture is centred, not always whole) and the device origin (where the
// area's top-left corner falls among the device pixels it paints into, which at scales such as
// 1.25 or 1.5 need not be a whole device pixel).
//
// A device pixel shows the picture pixel that holds its centre, the lower one when the centre
// falls on the boundary of two: the rule the window system uses to clip a widget whose edge falls
// inside a device pixel. Painting and presses both go through here, so a press always gives the
// picture pixel drawn under the pointer.
class PictureMapping {
public:
    PictureMapping(double scale, double zoom, QPointF offset, QPointF deviceOrigin)
        : m_scale(scale), m_zoom(zoom), m_offset(offset), m_origin(deviceOrigin) {}

    double scale() const { return m_scale; }
    double zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    QPointF deviceOrigin() const { return m_origin; }

    // Exact positions both ways: picture pixels (fractional) and device pixels (fractional).
    QPointF toDevice(QPointF picturePosition) const;
    QPointF toPicture(QPointF devicePosition) const;

    // The picture pixel, column or row that a device pixel shows; outside the picture, the
    // pixel it would be.
    QPoint pixelAt(QPoint devicePixel) const {
        return {columnAt(devicePixel.x()), rowAt(devicePixel.y())};
    }
    int columnAt(int deviceX) const;
    int rowAt(int deviceY) const;

    // The device pixels that show a picture pixel, or a block of them; empty when the zoom leaves
    // the pixel none.
    QRect deviceRect(QPoint pixel) const { return deviceRect(QRect(pixel, QSize(1, 1))); }
    QRect deviceRect(const QRect& pixels) const;

    // The scroll offset that puts a picture position at a device position.
    QPointF offsetPutting(QPointF picturePosition, QPointF devicePosition) const;

    // The device pixel under a pointer at an exact device position.
    static QPoint devicePixelAt(QPointF devicePosition);

private:
    // The first device pixel that shows picture index `index` or one after it.
    int firstDevice(int index, double origin, double offset) const;
    int indexAt(int device, double origin, double offset) const;

    double m_scale;
    double m_zoom;
    QPointF m_offset;
    QPointF m_origin;
};
