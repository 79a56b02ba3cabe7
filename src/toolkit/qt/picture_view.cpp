#include "toolkit/qt/picture_view.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

double zoomAtStep(int step) {
    return std::pow(2.0, step / 2.0);
}

// The picture pixel that a device pixel shows: the one that holds the device pixel's centre,
// the lower one when the centre falls on the boundary between two. Painting and presses both
// go through here, so a press always gives the pixel drawn under the pointer.
int pictureIndex(int device, double scale, int scroll, double zoom) {
    const double centre = (device + 0.5) / scale + scroll;
    return static_cast<int>(std::ceil(centre / zoom)) - 1;
}

} // namespace

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(borderWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(false);

    setFocusPolicy(Qt::StrongFocus);
    // The cursor's position is told once it rests, not at every step of a held key.
    m_cursorPause.setSingleShot(true);
    m_cursorPause.setInterval(400);
    connect(&m_cursorPause, &QTimer::timeout, this, [this] {
        if (m_announce)
            m_announce(QStringLiteral("x %1, y %2").arg(m_cursor.x()).arg(m_cursor.y()));
    });

    // The zoom shows in a corner for about a second, then fades.
    m_overlayHold.setSingleShot(true);
    m_overlayHold.setInterval(700);
    connect(&m_overlayHold, &QTimer::timeout, this, [this] { m_overlayFade.start(); });
    m_overlayFade.setStartValue(1.0);
    m_overlayFade.setEndValue(0.0);
    m_overlayFade.setDuration(300);
    connect(&m_overlayFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_overlayOpacity = value.toDouble();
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
    m_overlayOpacity = 0;
    m_cursor = QPoint(m_picture.width() / 2, m_picture.height() / 2);
    m_lines.clear();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    resize(naturalSize());
    updateScrollBars();
    viewport()->update();
}

QSize PictureView::naturalSize() const {
    return m_picture.size() + QSize(2 * borderWidth, 2 * borderWidth);
}

void PictureView::setViewSize(QSize size) {
    resize(size.boundedTo(naturalSize()));
    updateScrollBars();
}

void PictureView::clearLines() {
    for (const Line& line : std::as_const(m_lines))
        viewport()->update(viewportRectOf(line.line));
    m_lines.clear();
}

void PictureView::addLine(QLineF line, QColor colour) {
    m_lines.append({line, colour});
    viewport()->update(viewportRectOf(line));
}

QPoint PictureView::pixelAt(QPointF viewportPosition) const {
    const double scale = devicePixelRatioF();
    const QPoint scroll = scrollOffset();
    // The device pixel under the pointer: a whole number on the screen, ties to even at scale 1.
    const auto device = [scale](double logical) {
        return static_cast<int>(std::nearbyint(logical * scale));
    };
    return {pictureIndex(device(viewportPosition.x()), scale, scroll.x(), m_zoom),
            pictureIndex(device(viewportPosition.y()), scale, scroll.y(), m_zoom)};
}

int PictureView::zoomStep() const {
    return static_cast<int>(std::lround(2 * std::log2(m_zoom)));
}

void PictureView::zoomIn(std::optional<QPointF> around) {
    // From a zoom between two steps (after fitting), the next step is the one above it.
    int step = zoomStep();
    if (zoomAtStep(step) <= m_zoom * (1 + 1e-9))
        ++step;
    setZoom(zoomAtStep(std::min(step, largestZoomStep)), around);
}

void PictureView::zoomOut(std::optional<QPointF> around) {
    int step = zoomStep();
    if (zoomAtStep(step) >= m_zoom * (1 - 1e-9))
        --step;
    setZoom(zoomAtStep(std::max(step, smallestZoomStep)), around);
}

void PictureView::zoomToNaturalSize() {
    setZoom(1);
}

void PictureView::zoomToFit() {
    const QSize room = maximumViewportSize();
    if (m_picture.isNull() || room.isEmpty())
        return;
    setZoom(std::min(double(room.width()) / m_picture.width(),
                     double(room.height()) / m_picture.height()));
}

void PictureView::setZoom(double zoom, std::optional<QPointF> around) {
    zoom = std::clamp(zoom, zoomAtStep(smallestZoomStep), zoomAtStep(largestZoomStep));
    const QPointF anchor = around.value_or(QRectF(viewport()->rect()).center());
    // The picture point under the anchor stays under it.
    const QPointF underAnchor = (anchor + scrollOffset()) / m_zoom;
    m_zoom = zoom;
    updateScrollBars();
    const QPointF scroll = underAnchor * m_zoom - anchor;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(scroll.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(scroll.y())));
    showOverlay();
    viewport()->update();
}

void PictureView::showOverlay() {
    // "283 %", and below 10 % one decimal: "3,1 %" in French.
    const double percent = m_zoom * 100;
    m_overlayText = QLocale().toString(percent, 'f', percent < 10 ? 1 : 0) + QStringLiteral(" %");
    m_overlayFade.stop();
    m_overlayOpacity = 1;
    m_overlayHold.start();
}

QSize PictureView::contentSize() const {
    return {static_cast<int>(std::ceil(m_picture.width() * m_zoom - 1e-9)),
            static_cast<int>(std::ceil(m_picture.height() * m_zoom - 1e-9))};
}

QPointF PictureView::toViewport(QPointF picturePosition) const {
    return picturePosition * m_zoom - QPointF(scrollOffset());
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    paintPicture(painter, exposed);
    // Around a picture shown smaller than the view, the background.
    const QRegion outside = QRegion(exposed) - QRegion(QRect(-scrollOffset(), contentSize()));
    for (const QRect& rect : outside)
        painter.fillRect(rect, palette().window());

    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Line& line : std::as_const(m_lines)) {
        // One pixel wide, through the centres of the picture pixels it joins.
        painter.setPen(QPen(line.colour, 1.0, Qt::SolidLine, Qt::SquareCap));
        const QLineF drawn(toViewport(line.line.p1() + QPointF(0.5, 0.5)),
                           toViewport(line.line.p2() + QPointF(0.5, 0.5)));
        painter.drawLine(drawn);
    }
    paintKeyboardCursor(painter);
    paintOverlay(painter);
}

// A small cross, one pixel thick, through the centre of the cursor's pixel; drawn by inverting
// what is under it, so that it shows on any picture. Only while the picture area has the focus.
void PictureView::paintKeyboardCursor(QPainter& painter) {
    if (!hasFocus() || m_picture.isNull())
        return;
    const QPointF centre = toViewport(QPointF(m_cursor) + QPointF(0.5, 0.5));
    const double arm = 4 + m_zoom / 2;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QLineF(centre.x() - arm, centre.y(), centre.x() - 1, centre.y()));
    painter.drawLine(QLineF(centre.x() + 1, centre.y(), centre.x() + arm, centre.y()));
    painter.drawLine(QLineF(centre.x(), centre.y() - arm, centre.x(), centre.y() - 1));
    painter.drawLine(QLineF(centre.x(), centre.y() + 1, centre.x(), centre.y() + arm));
    painter.restore();
}

QRect PictureView::keyboardCursorRect() const {
    const QPointF centre = toViewport(QPointF(m_cursor) + QPointF(0.5, 0.5));
    const int arm = 6 + int(m_zoom);
    return QRect(QPoint(int(centre.x()) - arm, int(centre.y()) - arm),
                 QSize(2 * arm + 2, 2 * arm + 2));
}

void PictureView::moveKeyboardCursor(QPoint to) {
    if (m_picture.isNull())
        return;
    to.setX(std::clamp(to.x(), 0, m_picture.width() - 1));
    to.setY(std::clamp(to.y(), 0, m_picture.height() - 1));
    viewport()->update(keyboardCursorRect());
    m_cursor = to;
    // In a scrolling view, the view follows the cursor.
    const QRectF pixel(QPointF(to) * m_zoom, QSizeF(m_zoom, m_zoom));
    const QSize room = viewport()->size();
    const auto follow = [](QScrollBar* bar, double from, double to, int visible) {
        if (from < bar->value())
            bar->setValue(int(std::floor(from)));
        else if (to > bar->value() + visible)
            bar->setValue(int(std::ceil(to)) - visible);
    };
    follow(horizontalScrollBar(), pixel.left(), pixel.right(), room.width());
    follow(verticalScrollBar(), pixel.top(), pixel.bottom(), room.height());
    viewport()->update(keyboardCursorRect());
    m_cursorPause.start();
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left:
        moveKeyboardCursor(m_cursor - QPoint(step, 0));
        break;
    case Qt::Key_Right:
        moveKeyboardCursor(m_cursor + QPoint(step, 0));
        break;
    case Qt::Key_Up:
        moveKeyboardCursor(m_cursor - QPoint(0, step));
        break;
    case Qt::Key_Down:
        moveKeyboardCursor(m_cursor + QPoint(0, step));
        break;
    case Qt::Key_Home:
        moveKeyboardCursor({0, m_cursor.y()});
        break;
    case Qt::Key_End:
        moveKeyboardCursor({m_picture.width() - 1, m_cursor.y()});
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_pressHandler && m_picture.rect().contains(m_cursor))
            m_pressHandler(m_cursor, true);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PictureView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update(keyboardCursorRect());
}

void PictureView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update(keyboardCursorRect());
}

void PictureView::paintPicture(QPainter& painter, const QRect& exposed) {
    const QRect shown = exposed.intersected(QRect(-scrollOffset(), contentSize()));
    if (shown.isEmpty())
        return;
    if (m_zoom == 1) {
        const QPoint offset = scrollOffset();
        painter.drawImage(shown.topLeft(), m_picture, shown.translated(offset));
    } else if (m_zoom > 1) {
        paintEnlarged(painter, shown);
    } else {
        paintReduced(painter, shown);
    }
}

// Each device pixel takes the picture pixel pictureIndex() gives it: sharp squares, and the same
// pixels a press reports.
void PictureView::paintEnlarged(QPainter& painter, const QRect& exposed) {
    const double scale = devicePixelRatioF();
    const QPoint scroll = scrollOffset();
    const QRect device(QPoint(static_cast<int>(std::floor(exposed.left() * scale)),
                              static_cast<int>(std::floor(exposed.top() * scale))),
                       QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * scale)) - 1,
                              static_cast<int>(std::ceil((exposed.bottom() + 1) * scale)) - 1));
    const int bytes = m_picture.depth() / 8;
    // Kept from one paint to the next: a fresh buffer would cost its page faults every time.
    if (m_enlarged.format() != m_picture.format() || m_enlarged.width() < device.width() ||
        m_enlarged.height() < device.height())
        m_enlarged = QImage(device.size().expandedTo(m_enlarged.size()), m_picture.format());
    if (m_enlarged.isNull())
        return;
    QImage out(m_enlarged.bits(), device.width(), device.height(), m_enlarged.bytesPerLine(),
               m_enlarged.format());
    if (m_picture.format() == QImage::Format_Indexed8)
        out.setColorTable(m_picture.colorTable());
    std::vector<int> columns(std::size_t(device.width()));
    for (int x = 0; x < device.width(); ++x)
        columns[std::size_t(x)] = std::clamp(
            pictureIndex(device.left() + x, scale, scroll.x(), m_zoom), 0, m_picture.width() - 1);
    int previousRow = -1;
    for (int y = 0; y < device.height(); ++y) {
        const int row = std::clamp(pictureIndex(device.top() + y, scale, scroll.y(), m_zoom), 0,
                                   m_picture.height() - 1);
        uchar* line = out.scanLine(y);
        if (row == previousRow) {
            std::memcpy(line, out.constScanLine(y - 1), std::size_t(out.bytesPerLine()));
            continue;
        }
        previousRow = row;
        const uchar* source = m_picture.constScanLine(row);
        if (bytes == 4) {
            const auto* from = reinterpret_cast<const quint32*>(source);
            auto* to = reinterpret_cast<quint32*>(line);
            for (std::size_t x = 0; x < columns.size(); ++x)
                to[x] = from[columns[x]];
        } else {
            for (std::size_t x = 0; x < columns.size(); ++x)
                std::memcpy(line + x * std::size_t(bytes), source + columns[x] * bytes,
                            std::size_t(bytes));
        }
    }
    out.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(device.topLeft()) / scale, out);
}

// From the reduced copy nearest above the zoom, only the exposed part, smoothly.
void PictureView::paintReduced(QPainter& painter, const QRect& exposed) {
    const int depth = PictureLevels::levelFor(m_zoom);
    const QImage& level = m_levels.level(depth);
    const double levelScale = double(level.width()) / m_picture.width();
    const double toLevel = levelScale / m_zoom;
    const QPointF scroll = scrollOffset();
    const QRectF wanted((exposed.left() + scroll.x()) * toLevel,
                        (exposed.top() + scroll.y()) * toLevel, exposed.width() * toLevel,
                        exposed.height() * toLevel);
    const QRect source = wanted.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(level.rect());
    const QRectF target(QPointF(source.topLeft()) / toLevel - scroll,
                        QSizeF(source.size()) / toLevel);
    painter.save();
    painter.setClipRect(exposed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, level, source);
    painter.restore();
}

void PictureView::paintOverlay(QPainter& painter) {
    if (m_overlayOpacity <= 0)
        return;
    painter.save();
    painter.setOpacity(m_overlayOpacity);
    const QFontMetrics metrics(font());
    const QRect text = metrics.boundingRect(m_overlayText).adjusted(-6, -3, 6, 3);
    const QRect box(QPoint(8, viewport()->height() - text.height() - 8), text.size());
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, m_overlayText);
    painter.restore();
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    const QPoint pixel = pixelAt(event->position());
    if (!m_picture.rect().contains(pixel))
        return;
    // The keyboard cursor goes on from where the mouse pressed.
    viewport()->update(keyboardCursorRect());
    m_cursor = pixel;
    viewport()->update(keyboardCursorRect());
    if (m_pressHandler)
        m_pressHandler(pixel, false);
}

void PictureView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0)
            zoomIn(event->position());
        else
            zoomOut(event->position());
    }
    event->accept();
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PictureView::scrollContentsBy(int, int) {
    viewport()->update();
}

QPoint PictureView::scrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect PictureView::viewportRectOf(const QLineF& line) const {
    return QRectF(toViewport(line.p1()), toViewport(line.p2()))
        .normalized()
        .toAlignedRect()
        .adjusted(-2, -2, 3 + int(std::ceil(m_zoom)), 3 + int(std::ceil(m_zoom)));
}

void PictureView::updateScrollBars() {
    // With room for the whole picture no scroll bar is needed, whatever the viewport has now.
    const QSize content = contentSize();
    const QSize room = maximumViewportSize();
    const bool fits = room.width() >= content.width() && room.height() >= content.height();
    const QSize visible = fits ? room : viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - visible.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - visible.height()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setPageStep(visible.height());
}
