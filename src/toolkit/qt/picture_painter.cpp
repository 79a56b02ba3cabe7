#include "toolkit/qt/picture_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The reduced copy nearest below the zoom: read without smoothing, it costs what an enlarged
// view does, as it has no more pixels than the view shows.
int quickLevel(double zoom) {
    const int level = PictureLevels::levelFor(zoom);
    return std::pow(0.5, level) > zoom * (1 + 1e-9) ? level + 1 : level;
}

} // namespace

void PicturePainter::setPicture(const QImage* picture) {
    m_picture = picture;
    m_levels.setPicture(picture);
    m_enlarged = QImage();
}

void PicturePainter::paint(QPainter& painter, const PictureMapping& mapping, const QRect& exposed) {
    if (!m_picture || m_picture->isNull())
        return;
    const QRect shown = exposed.intersected(mapping.deviceRect(m_picture->rect()));
    if (shown.isEmpty())
        return;
    const QPointF corner = mapping.toDevice({0, 0});
    const QPoint whole(static_cast<int>(std::lround(corner.x())),
                       static_cast<int>(std::lround(corner.y())));
    if (mapping.zoom() * mapping.scale() == 1 && QPointF(whole) == corner)
        painter.drawImage(shown.topLeft(), *m_picture, shown.translated(-whole));
    else if (mapping.zoom() >= 1)
        paintNearest(painter, mapping, shown, *m_picture);
    else if (m_quick)
        paintNearest(painter, mapping, shown, m_levels.level(quickLevel(mapping.zoom())));
    else
        paintReduced(painter, mapping, shown);
}

// Each device pixel takes the picture pixel the mapping gives it: sharp squares, and the same
// pixels a press reports. From a reduced copy, the copy's pixel that holds that picture pixel.
void PicturePainter::paintNearest(QPainter& painter, const PictureMapping& mapping,
                                  const QRect& device, const QImage& source) {
    // In bands of rows small enough to stay in the processor's cache until they are drawn.
    constexpr int bandRows = 32;
    const int bytes = source.depth() / 8;
    const QSize band(device.width(), std::min(bandRows, device.height()));
    // Kept from one paint to the next: a fresh buffer would cost its page faults every time.
    if (m_enlarged.format() != source.format() || m_enlarged.width() < band.width() ||
        m_enlarged.height() < band.height())
        m_enlarged = QImage(band.expandedTo(m_enlarged.size()), source.format());
    if (m_enlarged.isNull())
        return;
    const auto sourceIndex = [](int pictureIndex, int pictureLength, int sourceLength) {
        const auto index = std::int64_t(pictureIndex) * sourceLength / pictureLength;
        return static_cast<int>(std::clamp<std::int64_t>(index, 0, sourceLength - 1));
    };
    std::vector<int> columns(std::size_t(device.width()));
    for (int x = 0; x < device.width(); ++x)
        columns[std::size_t(x)] =
            sourceIndex(mapping.columnAt(device.left() + x), m_picture->width(), source.width());
    for (int top = 0; top < device.height(); top += bandRows) {
        const int rows = std::min(bandRows, device.height() - top);
        QImage out(m_enlarged.bits(), device.width(), rows, m_enlarged.bytesPerLine(),
                   m_enlarged.format());
        if (source.format() == QImage::Format_Indexed8)
            out.setColorTable(source.colorTable());
        int previousRow = -1;
        for (int y = 0; y < rows; ++y) {
            const int row = sourceIndex(mapping.rowAt(device.top() + top + y), m_picture->height(),
                                        source.height());
            uchar* line = out.scanLine(y);
            if (row == previousRow) {
                std::memcpy(line, out.constScanLine(y - 1), std::size_t(out.bytesPerLine()));
                continue;
            }
            previousRow = row;
            const uchar* from = source.constScanLine(row);
            if (bytes == 4) {
                const auto* pixels = reinterpret_cast<const quint32*>(from);
                auto* to = reinterpret_cast<quint32*>(line);
                for (std::size_t x = 0; x < columns.size(); ++x)
                    to[x] = pixels[columns[x]];
            } else {
                for (std::size_t x = 0; x < columns.size(); ++x)
                    std::memcpy(line + x * std::size_t(bytes), from + columns[x] * bytes,
                                std::size_t(bytes));
            }
        }
        painter.drawImage(device.topLeft() + QPoint(0, top), out);
    }
}

// From the reduced copy nearest above the zoom, only the exposed part, smoothly.
void PicturePainter::paintReduced(QPainter& painter, const PictureMapping& mapping,
                                  const QRect& device) {
    const QImage& level = m_levels.level(PictureLevels::levelFor(mapping.zoom()));
    const QSizeF toLevel(double(level.width()) / m_picture->width(),
                         double(level.height()) / m_picture->height());
    const QPointF from = mapping.toPicture(device.topLeft());
    const QPointF to = mapping.toPicture(device.bottomRight() + QPoint(1, 1));
    const QRect source = QRectF(QPointF(from.x() * toLevel.width(), from.y() * toLevel.height()),
                                QPointF(to.x() * toLevel.width(), to.y() * toLevel.height()))
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(level.rect());
    const QPointF targetFrom =
        mapping.toDevice({source.left() / toLevel.width(), source.top() / toLevel.height()});
    const QPointF targetTo = mapping.toDevice(
        {(source.right() + 1) / toLevel.width(), (source.bottom() + 1) / toLevel.height()});
    painter.save();
    painter.setClipRect(device);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(targetFrom, targetTo), level, source);
    painter.restore();
}
