#include "toolkit/qt/picture_viewport.h"

#include <algorithm>
#include <cmath>

void PictureViewport::setPicture(QSize size) {
    m_picture = size;
    m_zoom = 1;
    m_offset = QPointF();
    m_anchor.reset();
}

void PictureViewport::setView(double scale, QSize room, QSize size) {
    m_scale = scale;
    m_room = room;
    m_size = size;
}

PictureMapping PictureViewport::mapping(QPointF deviceOrigin) const {
    return PictureMapping(m_scale, m_zoom, m_offset, deviceOrigin);
}

double PictureViewport::zoomAtStep(int step) {
    return std::pow(2.0, step / 2.0);
}

double PictureViewport::nextZoom(int direction) const {
    // From a zoom between two steps (after fitting), the next step is the one beyond it.
    int step = static_cast<int>(std::lround(2 * std::log2(m_zoom)));
    if (direction > 0 && zoomAtStep(step) <= m_zoom * (1 + 1e-9))
        ++step;
    if (direction < 0 && zoomAtStep(step) >= m_zoom * (1 - 1e-9))
        --step;
    return zoomAtStep(std::clamp(step, smallestZoomStep, largestZoomStep));
}

std::optional<double> PictureViewport::fitZoom() const {
    if (m_picture.isEmpty() || m_room.isEmpty())
        return std::nullopt;
    return std::min(double(m_room.width()) / m_picture.width(),
                    double(m_room.height()) / m_picture.height());
}

void PictureViewport::zoomAbout(double zoom, QPointF device, QPointF deviceOrigin) {
    // The picture position under the point is kept from the first step of a run, not worked out
    // again at each: a view held at an edge, or a picture centred, would otherwise move it.
    // Within a logical pixel, the precision of a wheel event, it is the same point.
    if (!m_anchor || std::abs(m_anchor->device.x() - device.x()) > m_scale ||
        std::abs(m_anchor->device.y() - device.y()) > m_scale)
        m_anchor = Anchor{device, mapping(deviceOrigin).toPicture(device)};
    m_zoom = std::clamp(zoom, zoomAtStep(smallestZoomStep), zoomAtStep(largestZoomStep));
    m_offset = mapping(deviceOrigin).offsetPutting(m_anchor->picture, m_anchor->device);
    keepOffsetInRange();
}

void PictureViewport::resize(double scale, QSize room, QSize size, QPointF deviceOrigin) {
    setView(scale, room, size);
    if (m_anchor)
        m_offset = mapping(deviceOrigin).offsetPutting(m_anchor->picture, m_anchor->device);
    keepOffsetInRange();
}

QSizeF PictureViewport::contentSize() const {
    return QSizeF(m_picture) * m_zoom;
}

QSize PictureViewport::visibleSize() const {
    // With room for the whole picture no scroll bar is needed, whatever the view has now.
    const QSizeF content = contentSize();
    const bool fits =
        m_room.width() >= content.width() - 1e-9 && m_room.height() >= content.height() - 1e-9;
    return fits ? m_room : m_size;
}

void PictureViewport::keepOffsetInRange() {
    const QSizeF content = contentSize();
    const auto inRange = [this](double offset, double length, int visible) {
        // Smaller than the view, centred on a whole device pixel.
        if (length <= visible)
            return -std::round((visible - length) * m_scale / 2) / m_scale;
        return std::clamp(offset, 0.0, length - visible);
    };
    m_offset = {inRange(m_offset.x(), content.width(), m_size.width()),
                inRange(m_offset.y(), content.height(), m_size.height())};
}

namespace {

PictureViewport::ScrollBar barFor(double content, int visible, double offset) {
    return {std::max(0, static_cast<int>(std::ceil(content - visible - 1e-9))), visible,
            static_cast<int>(std::lround(std::max(0.0, offset)))};
}

} // namespace

PictureViewport::ScrollBar PictureViewport::horizontalBar() const {
    return barFor(contentSize().width(), visibleSize().width(), m_offset.x());
}

PictureViewport::ScrollBar PictureViewport::verticalBar() const {
    return barFor(contentSize().height(), visibleSize().height(), m_offset.y());
}

void PictureViewport::scrollTo(QPoint values) {
    m_offset = QPointF(values);
    keepOffsetInRange();
    m_anchor.reset();
}

bool PictureViewport::bringIntoView(const QRect& device, int margin, QPointF deviceOrigin) {
    const QRectF view(deviceOrigin, QSizeF(m_size) * m_scale);
    const auto follow = [this, margin](double offset, double from, double to, double viewFrom,
                                       double viewTo) {
        // Half a device pixel more, so that the picture's pixels falling on whole device pixels
        // never leave less.
        const double kept = std::min(margin + 0.5, (viewTo - viewFrom - (to - from)) / 2);
        if (from - kept < viewFrom)
            return offset - (viewFrom - (from - kept)) / m_scale;
        if (to + kept > viewTo)
            return offset + ((to + kept) - viewTo) / m_scale;
        return offset;
    };
    const QPointF before = m_offset;
    m_offset = {follow(m_offset.x(), device.left(), device.right() + 1, view.left(), view.right()),
                follow(m_offset.y(), device.top(), device.bottom() + 1, view.top(), view.bottom())};
    keepOffsetInRange();
    if (m_offset == before)
        return false;
    m_anchor.reset();
    return true;
}
