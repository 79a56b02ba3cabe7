#include "toolkit/qt/picture_painter.h"

#include "toolkit/qt/paint_bands.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The window's own buffer, when the painter draws into one device pixel for device pixel, with
// nothing to blend or clip inside the rectangle: an opaque picture's rows can then be filled in
// place, which spares copying the whole view once more.
QImage* windowBufferUnder(QPainter& painter, const QRect& device, QImage::Format format) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || format != QImage::Format_RGB32)
        return nullptr;
    QPaintDevice* target = engine->paintDevice();
    if (!target || target->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(target);
    const QImage::Format into = image->format();
    if ((into != QImage::Format_RGB32 && into != QImage::Format_ARGB32_Premultiplied) ||
        !image->rect().contains(device) || !painter.deviceTransform().isIdentity() ||
        painter.hasClipping() || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    const QRegion clip = engine->systemClip();
    if (!clip.isEmpty() && !(QRegion(device) - clip).isEmpty())
        return nullptr;
    return image;
}

} // namespace

int PicturePainter::quickLevel(double zoom) {
    const int level = PictureLevels::levelFor(zoom);
    return std::pow(0.5, level) > zoom * (1 + 1e-9) ? level + 1 : level;
}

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
        paintNatural(painter, shown, shown.translated(-whole));
    else if (mapping.zoom() >= 1)
        paintNearest(painter, mapping, shown, *m_picture);
    else if (m_quick)
        paintNearest(painter, mapping, shown, m_levels.level(quickLevel(mapping.zoom())));
    else
        paintReduced(painter, mapping, shown);
}

// A plain copy of the picture's rows. Into the window's own buffer, the rows are copied in bands
// on the machine's cores: the first paint of a large window is the first write to its buffer,
// whose every page the system then provides, and that costs one core some ten milliseconds.
void PicturePainter::paintNatural(QPainter& painter, const QRect& device, const QRect& source) {
    QImage* window = windowBufferUnder(painter, device, m_picture->format());
    if (!window) {
        painter.drawImage(device.topLeft(), *m_picture, source);
        return;
    }
    constexpr int bandRows = 32;
    const qsizetype stride = window->bytesPerLine();
    uchar* const into = window->bits() + device.top() * stride + device.left() * 4;
    const auto lineBytes = std::size_t(device.width()) * 4;
    const auto fill = [&](int first, int last) {
        for (int y = first; y < last; ++y)
            std::memcpy(into + y * stride,
                        m_picture->constScanLine(source.top() + y) + source.left() * 4, lineBytes);
    };
    inPaintBands(device.height(), bandRows, fill, [](int, int) {});
}

// Each device pixel takes the picture pixel the mapping gives it: sharp squares, and the same
// pixels a press reports. From a reduced copy, the copy's pixel that holds that picture pixel.
void PicturePainter::paintNearest(QPainter& painter, const PictureMapping& mapping,
                                  const QRect& device, const QImage& source) {
    // Rows are filled in bands on the machine's cores, as one core takes milliseconds to fill a
    // large view: in place in the window's buffer, or in a buffer of the painter's whose bands are
    // drawn as soon as they are filled, while they are still in a cache.
    constexpr int bandRows = 32;
    const int bytes = source.depth() / 8;
    QImage* window = windowBufferUnder(painter, device, source.format());
    // Kept from one paint to the next: a fresh buffer would cost its page faults every time.
    if (!window && (m_enlarged.format() != source.format() || m_enlarged.width() < device.width() ||
                    m_enlarged.height() < device.height()))
        m_enlarged = QImage(device.size().expandedTo(m_enlarged.size()), source.format());
    if (!window && m_enlarged.isNull())
        return;
    const auto sourceIndex = [](int pictureIndex, int pictureLength, int sourceLength) {
        const auto index = std::int64_t(pictureIndex) * sourceLength / pictureLength;
        return static_cast<int>(std::clamp<std::int64_t>(index, 0, sourceLength - 1));
    };
    std::vector<int> columns(std::size_t(device.width()));
    for (int x = 0; x < device.width(); ++x)
        columns[std::size_t(x)] =
            sourceIndex(mapping.columnAt(device.left() + x), m_picture->width(), source.width());
    const qsizetype stride = window ? window->bytesPerLine() : m_enlarged.bytesPerLine();
    uchar* const buffer =
        window ? window->bits() + device.top() * stride + device.left() * bytes : m_enlarged.bits();
    const auto lineBytes = std::size_t(device.width()) * std::size_t(bytes);
    const int pictureHeight = m_picture->height();
    const auto fill = [&](int first, int last) {
        int previousRow = -1;
        for (int y = first; y < last; ++y) {
            const int row =
                sourceIndex(mapping.rowAt(device.top() + y), pictureHeight, source.height());
            uchar* line = buffer + y * stride;
            if (row == previousRow) {
                std::memcpy(line, line - stride, lineBytes);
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
    };
    const auto draw = [&](int first, int last) {
        if (window)
            return;
        QImage band(buffer + first * stride, device.width(), last - first, stride,
                    m_enlarged.format());
        if (source.format() == QImage::Format_Indexed8)
            band.setColorTable(source.colorTable());
        painter.drawImage(device.topLeft() + QPoint(0, first), band);
    };
    inPaintBands(device.height(), bandRows, fill, draw);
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
