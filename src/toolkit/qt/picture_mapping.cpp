#include "toolkit/qt/picture_mapping.h"

#include <cmath>

QPointF PictureMapping::toDevice(QPointF picturePosition) const {
    return m_origin + (picturePosition * m_zoom - m_offset) * m_scale;
}

QPointF PictureMapping::toPicture(QPointF devicePosition) const {
    return ((devicePosition - m_origin) / m_scale + m_offset) / m_zoom;
}

int PictureMapping::indexAt(int device, double origin, double offset) const {
    const double centre = (device + 0.5 - origin) / m_scale + offset;
    return static_cast<int>(std::ceil(centre / m_zoom)) - 1;
}

int PictureMapping::columnAt(int deviceX) const {
    return indexAt(deviceX, m_origin.x(), m_offset.x());
}

int PictureMapping::rowAt(int deviceY) const {
    return indexAt(deviceY, m_origin.y(), m_offset.y());
}

int PictureMapping::firstDevice(int index, double origin, double offset) const {
    // From the exact edge, then checked against indexAt itself, so that the two always agree
    // even where rounding puts a centre on the other side of a boundary.
    int device =
        static_cast<int>(std::floor(origin + (index * m_zoom - offset) * m_scale - 0.5)) + 1;
    while (indexAt(device - 1, origin, offset) >= index)
        --device;
    while (indexAt(device, origin, offset) < index)
        ++device;
    return device;
}

QRect PictureMapping::deviceRect(const QRect& pixels) const {
    const int left = firstDevice(pixels.left(), m_origin.x(), m_offset.x());
    const int top = firstDevice(pixels.top(), m_origin.y(), m_offset.y());
    const int right = firstDevice(pixels.right() + 1, m_origin.x(), m_offset.x());
    const int bottom = firstDevice(pixels.bottom() + 1, m_origin.y(), m_offset.y());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QPointF PictureMapping::offsetPutting(QPointF picturePosition, QPointF devicePosition) const {
    return picturePosition * m_zoom - (devicePosition - m_origin) / m_scale;
}

QPoint PictureMapping::devicePixelAt(QPointF devicePosition) {
    // Positions worked out from logical ones carry rounding errors far below this.
    constexpr double slack = 1e-6;
    return {static_cast<int>(std::floor(devicePosition.x() + slack)),
            static_cast<int>(std::floor(devicePosition.y() + slack))};
}
