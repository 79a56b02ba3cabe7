#pragma once

#include "toolkit/qt/picture_mapping.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

// The arithmetic of a view on a picture, with no widget: the zoom and its steps, the exact scroll
// offset kept in range, the picture position kept under a point through a run of zoom steps, and
// the scroll bars that show the offset. Sizes are the view's logical pixels; the device origin,
// where the view's top-left corner falls among the window's device pixels, is passed in.
class PictureViewport {
public:
    // Zoom steps are powers of the square root of two, from 1/32 to 32.
    static constexpr int smallestZoomStep = -10;
    static constexpr int largestZoomStep = 10;

    // What a scroll bar shows, in logical pixels: its range from 0, its page and its value.
    struct ScrollBar {
        int maximum = 0;
        int page = 0;
        int value = 0;
        bool operator==(const ScrollBar&) const = default;
    };

    // A new picture, at natural size (100 %) from its top-left corner.
    void setPicture(QSize size);
    QSize pictureSize() const { return m_picture; }

    // The screen scale (device pixels per logical pixel), the room the view has without scroll
    // bars, and its size now, as it is. Nothing moves.
    void setView(double scale, QSize room, QSize size);
    double scale() const { return m_scale; }
    QSize size() const { return m_size; }

    double zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    // How the view's device pixels show the picture, the view's top-left corner at deviceOrigin.
    PictureMapping mapping(QPointF deviceOrigin) const;

    static double zoomAtStep(int step);
    // The zoom one step in (direction > 0) or out from the present one.
    double nextZoom(int direction) const;
    // The zoom that shows the whole picture in the room; none without a picture or room.
    std::optional<double> fitZoom() const;
    // To a zoom (kept within the steps), keeping the picture position under a device point.
    void zoomAbout(double zoom, QPointF device, QPointF deviceOrigin);
    // A new scale or new sizes, also when the scroll bars show or hide: the zoom's point keeps
    // its picture position.
    void resize(double scale, QSize room, QSize size, QPointF deviceOrigin);
    // Within the picture; a picture smaller than the view is centred on a whole device pixel.
    void keepOffsetInRange();

    // The bars the zoom needs: none when the whole picture fits in the room.
    ScrollBar horizontalBar() const;
    ScrollBar verticalBar() const;
    // The bars moved by the user: their values are the offset now.
    void scrollTo(QPoint values);
    // Scrolls the least that shows a device rectangle with a margin of device pixels around it,
    // as far as the picture allows; true when the offset moved.
    bool bringIntoView(const QRect& device, int margin, QPointF deviceOrigin);

private:
    // The picture position kept under a point through a run of zoom steps around it.
    struct Anchor {
        QPointF device;
        QPointF picture;
    };

    QSizeF contentSize() const;
    // The view's size once the scroll bars the zoom needs are shown or hidden.
    QSize visibleSize() const;

    QSize m_picture;
    double m_scale = 1;
    QSize m_room;
    QSize m_size;
    double m_zoom = 1;
    QPointF m_offset; // exact; the scroll bars show it rounded
    std::optional<Anchor> m_anchor;
};
