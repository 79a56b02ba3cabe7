#include "toolkit/qt/picture_view.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

double zoomAtStep(int step) {
    return std::pow(2.0, step / 2.0);
}

// The keyboard cursor stays at least this far inside the view, in device pixels.
constexpr int cursorMargin = 16;

} // namespace

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent), m_overlay(*viewport()) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(borderWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_cursor, &KeyboardCursor::rested, this, &PictureView::cursorRested);
    m_zoomPause.setSingleShot(true);
    m_zoomPause.setInterval(400);
    connect(&m_zoomPause, &QTimer::timeout, this, [this] { emit zoomRested(m_zoomChange); });
    // While zoom steps follow each other a reduced picture is drawn without smoothing, which costs
    // what an enlarged one does; once they stop, smoothly.
    m_smoothing.setSingleShot(true);
    m_smoothing.setInterval(150);
    connect(&m_smoothing, &QTimer::timeout, this, [this] {
        m_smoothingPending = false;
        if (m_zoom < 1)
            viewport()->update();
    });
}

void PictureView::setPicture(QImage picture) {
    // Fewer than 8 bits a pixel would make every zoomed paint convert the picture.
    if (picture.depth() < 8)
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
    m_picture = std::move(picture);
    m_levels.setPicture(&m_picture);
    m_enlarged = QImage();
    m_zoom = 1;
    m_offset = QPointF();
    m_anchor.reset();
    m_overlay.hide();
    m_zoomPause.stop();
    m_cursor.forget();
    m_lines.clear();
    resize(naturalSize());
    keepOffsetInRange();
    updateScrollBars();
    viewport()->update();
}

QSize PictureView::naturalSize() const {
    return m_picture.size() + QSize(2 * borderWidth, 2 * borderWidth);
}

void PictureView::setViewSize(QSize size) {
    resize(size.boundedTo(naturalSize()));
    keepOffsetInRange();
    updateScrollBars();
}

void PictureView::clearLines() {
    for (const Line& line : std::as_const(m_lines))
        viewport()->update(lineRect(line.line));
    m_lines.clear();
}

void PictureView::addLine(QLineF line, QColor colour) {
    m_lines.append({line, colour});
    viewport()->update(lineRect(line));
}

QPointF PictureView::deviceOrigin() const {
    return QPointF(viewport()->mapTo(window(), QPoint(0, 0))) * devicePixelRatioF();
}

QPointF PictureView::deviceCentre() const {
    return deviceOrigin() +
           QPointF(viewport()->width(), viewport()->height()) * (devicePixelRatioF() / 2);
}

PictureMapping PictureView::mapping() const {
    return PictureMapping(devicePixelRatioF(), m_zoom, m_offset, deviceOrigin());
}

QPoint PictureView::pixelAt(QPointF viewportPosition) const {
    const PictureMapping now = mapping();
    return now.pixelAt(
        PictureMapping::devicePixelAt(now.deviceOrigin() + viewportPosition * now.scale()));
}

std::optional<QPointF> PictureView::windowOnScreen() const {
    const QWindow* shown = window()->windowHandle();
    if (!shown || !shown->handle())
        return std::nullopt;
    return QPointF(shown->handle()->geometry().topLeft());
}

QPointF PictureView::onScreen(QPointF global) const {
    const QScreen* screen = window()->screen();
    return (global - QPointF(screen->geometry().topLeft())) * devicePixelRatioF() +
           QPointF(screen->handle()->geometry().topLeft());
}

// Qt gives a widget its event position rounded to whole logical pixels, and up to one off where
// the window's place on the screen was rounded too. A press carries the exact position in the
// window, as the window system gave it; a wheel event carries it on the screen only.
QPointF PictureView::devicePositionOf(const QSinglePointEvent& event) const {
    const double scale = devicePixelRatioF();
    const QPointF rounded = deviceOrigin() + event.position() * scale;
    const auto near = [scale](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) <= scale + 1e-9 && std::abs(a.y() - b.y()) <= scale + 1e-9;
    };
    QPointF exact = event.scenePosition() * scale;
    if (event.type() == QEvent::Wheel) {
        const std::optional<QPointF> windowCorner = windowOnScreen();
        exact = windowCorner ? onScreen(event.globalPosition()) - *windowCorner : rounded;
    }
    // An event made by hand for the viewport carries the viewport's own position: exact.
    return near(exact, rounded) ? exact : rounded;
}

QPoint PictureView::keyboardCursor() const {
    if (m_picture.isNull())
        return {};
    const QPoint centre = mapping().pixelAt(PictureMapping::devicePixelAt(deviceCentre()));
    return m_cursor.position({std::clamp(centre.x(), 0, m_picture.width() - 1),
                              std::clamp(centre.y(), 0, m_picture.height() - 1)});
}

// Zoom

double PictureView::nextZoom(int direction) const {
    // From a zoom between two steps (after fitting), the next step is the one beyond it.
    int step = static_cast<int>(std::lround(2 * std::log2(m_zoom)));
    if (direction > 0 && zoomAtStep(step) <= m_zoom * (1 + 1e-9))
        ++step;
    if (direction < 0 && zoomAtStep(step) >= m_zoom * (1 - 1e-9))
        --step;
    return zoomAtStep(std::clamp(step, smallestZoomStep, largestZoomStep));
}

void PictureView::zoomIn(std::optional<QPointF> around) {
    setZoom(nextZoom(1), around);
}

void PictureView::zoomOut(std::optional<QPointF> around) {
    setZoom(nextZoom(-1), around);
}

void PictureView::zoomToNaturalSize() {
    zoomAbout(1, deviceCentre(), ZoomChange::NaturalSize);
}

void PictureView::zoomToFit() {
    const QSize room = maximumViewportSize();
    if (m_picture.isNull() || room.isEmpty())
        return;
    zoomAbout(std::min(double(room.width()) / m_picture.width(),
                       double(room.height()) / m_picture.height()),
              deviceCentre(), ZoomChange::Fit);
}

void PictureView::setZoom(double zoom, std::optional<QPointF> around) {
    zoomAbout(zoom, around ? deviceOrigin() + *around * devicePixelRatioF() : deviceCentre());
}

void PictureView::zoomAbout(double zoom, QPointF device, ZoomChange how) {
    // The picture position under the point is kept from the first step of a run, not worked out
    // again at each: a view held at an edge, or a picture centred, would otherwise move it.
    // Within a logical pixel, the precision of a wheel event, it is the same point.
    const double near = devicePixelRatioF();
    if (!m_anchor || std::abs(m_anchor->device.x() - device.x()) > near ||
        std::abs(m_anchor->device.y() - device.y()) > near)
        m_anchor = Anchor{device, mapping().toPicture(device)};
    device = m_anchor->device;
    m_zoom = std::clamp(zoom, zoomAtStep(smallestZoomStep), zoomAtStep(largestZoomStep));
    updateScrollBars();
    m_offset = mapping().offsetPutting(m_anchor->picture, device);
    keepOffsetInRange();
    updateScrollBars();
    showZoom(how);
    viewport()->update();
}

QString PictureView::zoomPercent() const {
    const double percent = m_zoom * 100;
    return QLocale().toString(percent, 'f', percent < 10 ? 1 : 0) + QStringLiteral(" %");
}

void PictureView::showZoom(ZoomChange how) {
    m_overlay.flash(zoomPercent());
    m_zoomChange = how;
    m_zoomPause.start();
    m_smoothingPending = true;
    m_smoothing.start();
}

// Scrolling

QSizeF PictureView::contentSize() const {
    return QSizeF(m_picture.size()) * m_zoom;
}

QSize PictureView::visibleSize() const {
    // With room for the whole picture no scroll bar is needed, whatever the viewport has now.
    const QSizeF content = contentSize();
    const QSize room = maximumViewportSize();
    const bool fits =
        room.width() >= content.width() - 1e-9 && room.height() >= content.height() - 1e-9;
    return fits ? room : viewport()->size();
}

void PictureView::keepOffsetInRange() {
    const double scale = devicePixelRatioF();
    const QSizeF content = contentSize();
    const QSize visible = viewport()->size();
    const auto inRange = [scale](double offset, double content, int visible) {
        // Smaller than the view, centred on a whole device pixel.
        if (content <= visible)
            return -std::round((visible - content) * scale / 2) / scale;
        return std::clamp(offset, 0.0, content - visible);
    };
    m_offset = {inRange(m_offset.x(), content.width(), visible.width()),
                inRange(m_offset.y(), content.height(), visible.height())};
}

void PictureView::updateScrollBars() {
    const QSizeF content = contentSize();
    const QSize visible = visibleSize();
    m_settingScrollBars = true;
    const auto set = [](QScrollBar* bar, double content, int visible, double offset) {
        bar->setRange(0, std::max(0, static_cast<int>(std::ceil(content - visible - 1e-9))));
        bar->setPageStep(visible);
        bar->setValue(static_cast<int>(std::lround(std::max(0.0, offset))));
    };
    set(horizontalScrollBar(), content.width(), visible.width(), m_offset.x());
    set(verticalScrollBar(), content.height(), visible.height(), m_offset.y());
    m_settingScrollBars = false;
}

void PictureView::scrollContentsBy(int, int) {
    if (!m_settingScrollBars) {
        // Moved by the user: the bars' values are the offset now.
        m_offset = QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        keepOffsetInRange();
        m_anchor.reset();
    }
    viewport()->update();
}

// Also when a zoom shows or hides the scroll bars: the zoom's anchor stays where it was.
void PictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_anchor)
        m_offset = mapping().offsetPutting(m_anchor->picture, m_anchor->device);
    keepOffsetInRange();
    updateScrollBars();
}

// Keyboard cursor

QRect PictureView::logicalRect(const QRectF& device) const {
    const double scale = devicePixelRatioF();
    const QPointF origin = deviceOrigin();
    return QRectF((device.topLeft() - origin) / scale, device.size() / scale)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

QRect PictureView::keyboardCursorRect() const {
    const PictureMapping now = mapping();
    return logicalRect(KeyboardCursor::paintedRect(now.deviceRect(keyboardCursor()), now.scale()));
}

void PictureView::updateKeyboardCursor() {
    if (hasFocus() && !m_picture.isNull())
        viewport()->update(keyboardCursorRect());
}

// Scrolls the least that shows a device rectangle with the margin around it, as far as the
// picture allows.
void PictureView::bringIntoView(const QRect& device) {
    const double scale = devicePixelRatioF();
    const QRectF view(deviceOrigin(), QSizeF(viewport()->size()) * scale);
    const auto follow = [scale](double offset, double from, double to, double viewFrom,
                                double viewTo) {
        // Half a device pixel more, so that the picture's pixels falling on whole device pixels
        // never leave less.
        const double margin = std::min(cursorMargin + 0.5, (viewTo - viewFrom - (to - from)) / 2);
        if (from - margin < viewFrom)
            return offset - (viewFrom - (from - margin)) / scale;
        if (to + margin > viewTo)
            return offset + ((to + margin) - viewTo) / scale;
        return offset;
    };
    const QPointF before = m_offset;
    m_offset = {follow(m_offset.x(), device.left(), device.right() + 1, view.left(), view.right()),
                follow(m_offset.y(), device.top(), device.bottom() + 1, view.top(), view.bottom())};
    keepOffsetInRange();
    if (m_offset != before) {
        m_anchor.reset();
        updateScrollBars();
        viewport()->update();
    }
}

void PictureView::moveKeyboardCursor(QPoint to) {
    updateKeyboardCursor();
    m_cursor.moveTo(to);
    bringIntoView(mapping().deviceRect(to));
    updateKeyboardCursor();
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    if (m_picture.isNull()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const QPoint cursor = keyboardCursor();
    if (const auto to = KeyboardCursor::target(*event, cursor, m_picture.size())) {
        moveKeyboardCursor(*to);
    } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
               event->key() == Qt::Key_Enter) {
        m_cursor.place(cursor);
        emit pressed(cursor, PressSource::Keyboard);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PictureView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateKeyboardCursor();
}

void PictureView::focusOutEvent(QFocusEvent* event) {
    viewport()->update(keyboardCursorRect());
    QAbstractScrollArea::focusOutEvent(event);
}

// Mouse

void PictureView::mousePressEvent(QMouseEvent* event) {
    const QPoint pixel = mapping().pixelAt(PictureMapping::devicePixelAt(devicePositionOf(*event)));
    if (!m_picture.rect().contains(pixel))
        return;
    // The keyboard cursor goes on from where the mouse pressed.
    updateKeyboardCursor();
    m_cursor.place(pixel);
    updateKeyboardCursor();
    emit pressed(pixel, PressSource::Mouse);
}

void PictureView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Around the centre of the device pixel under the pointer: the one whose picture pixel the
    // user sees there.
    const QPointF device =
        QPointF(PictureMapping::devicePixelAt(devicePositionOf(*event))) + QPointF(0.5, 0.5);
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches); ++i)
        zoomAbout(nextZoom(notches), device);
    event->accept();
}

// Painting

QRect PictureView::lineRect(const QLineF& line) const {
    const PictureMapping now = mapping();
    const QRectF device = QRectF(now.toDevice(line.p1()), now.toDevice(line.p2())).normalized();
    const double reach = (std::ceil(m_zoom) + 2) * now.scale();
    return logicalRect(device.adjusted(-reach, -reach, reach, reach));
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // From here on in device pixels, where the device origin may fall inside a pixel.
    const QTransform toDevice = painter.deviceTransform();
    const PictureMapping mapping(devicePixelRatioF(), m_zoom, m_offset,
                                 QPointF(toDevice.dx(), toDevice.dy()));
    const QRect exposed = toDevice.mapRect(QRectF(event->rect())).toAlignedRect();
    painter.save();
    painter.setWorldTransform(toDevice.inverted());

    const QRect picture = m_picture.isNull() ? QRect() : mapping.deviceRect(m_picture.rect());
    paintPicture(painter, mapping, exposed.intersected(picture));
    // Around a picture shown smaller than the view, the background.
    for (const QRect& rect : QRegion(exposed) - QRegion(picture))
        painter.fillRect(rect, palette().window());

    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Line& line : std::as_const(m_lines)) {
        // One logical pixel wide, through the centres of the picture pixels it joins.
        painter.setPen(QPen(line.colour, mapping.scale(), Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(QLineF(mapping.toDevice(line.line.p1() + QPointF(0.5, 0.5)),
                                mapping.toDevice(line.line.p2() + QPointF(0.5, 0.5))));
    }
    // Only while the picture area has the focus.
    if (hasFocus() && !m_picture.isNull())
        KeyboardCursor::paint(painter, mapping.deviceRect(keyboardCursor()), mapping.scale());
    painter.restore();
    m_overlay.paint(painter);
}

void PictureView::paintPicture(QPainter& painter, const PictureMapping& mapping,
                               const QRect& shown) {
    if (shown.isEmpty())
        return;
    const QPointF corner = mapping.toDevice({0, 0});
    const QPoint whole(static_cast<int>(std::lround(corner.x())),
                       static_cast<int>(std::lround(corner.y())));
    if (mapping.zoom() * mapping.scale() == 1 && QPointF(whole) == corner)
        painter.drawImage(shown.topLeft(), m_picture, shown.translated(-whole));
    else if (mapping.zoom() >= 1)
        paintNearest(painter, mapping, shown, m_picture);
    else if (m_smoothingPending)
        paintNearest(painter, mapping, shown, m_levels.level(quickLevel(mapping.zoom())));
    else
        paintReduced(painter, mapping, shown);
}

// Each device pixel takes the picture pixel the mapping gives it: sharp squares, and the same
// pixels a press reports. From a reduced copy, the copy's pixel that holds that picture pixel.
void PictureView::paintNearest(QPainter& painter, const PictureMapping& mapping,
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
            sourceIndex(mapping.columnAt(device.left() + x), m_picture.width(), source.width());
    for (int top = 0; top < device.height(); top += bandRows) {
        const int rows = std::min(bandRows, device.height() - top);
        QImage out(m_enlarged.bits(), device.width(), rows, m_enlarged.bytesPerLine(),
                   m_enlarged.format());
        if (source.format() == QImage::Format_Indexed8)
            out.setColorTable(source.colorTable());
        int previousRow = -1;
        for (int y = 0; y < rows; ++y) {
            const int row = sourceIndex(mapping.rowAt(device.top() + top + y), m_picture.height(),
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

// The reduced copy nearest below the zoom: read without smoothing, it costs what an enlarged
// view does, as it has no more pixels than the view shows.
int PictureView::quickLevel(double zoom) {
    const int level = PictureLevels::levelFor(zoom);
    return std::pow(0.5, level) > zoom * (1 + 1e-9) ? level + 1 : level;
}

// From the reduced copy nearest above the zoom, only the exposed part, smoothly.
void PictureView::paintReduced(QPainter& painter, const PictureMapping& mapping,
                               const QRect& device) {
    const QImage& level = m_levels.level(PictureLevels::levelFor(m_zoom));
    const QSizeF toLevel(double(level.width()) / m_picture.width(),
                         double(level.height()) / m_picture.height());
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
