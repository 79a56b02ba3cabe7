#include "toolkit/qt/picture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(borderWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(false);
}

void PictureView::setPicture(QImage picture) {
    m_picture = std::move(picture);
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
    const auto toPixel = [scale](double logical) {
        // The device pixel under the pointer (a whole number on the screen; ties to even at
        // scale 1), then the picture pixel drawn on it: the one that holds its centre, the
        // lower one when the centre falls on the boundary between two.
        const double device = std::nearbyint(logical * scale);
        return static_cast<int>(std::ceil((device + 0.5) / scale)) - 1;
    };
    return QPoint(toPixel(viewportPosition.x()), toPixel(viewportPosition.y())) + scrollOffset();
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QPoint offset = scrollOffset();
    const QRect source = exposed.translated(offset).intersected(m_picture.rect());
    if (!source.isEmpty())
        painter.drawImage(source.topLeft() - offset, m_picture, source);
    // What lies outside the picture (never, once laid out) is plain background.
    const QRegion outside = QRegion(exposed) - QRegion(m_picture.rect().translated(-offset));
    for (const QRect& rect : outside)
        painter.fillRect(rect, palette().window());

    painter.translate(-offset);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Line& line : std::as_const(m_lines)) {
        // One picture pixel wide at any scale, through the centres of the pixels it joins.
        painter.setPen(QPen(line.colour, 1.0, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(line.line.translated(0.5, 0.5));
    }
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    const QPoint pixel = pixelAt(event->position());
    if (m_picture.rect().contains(pixel) && m_pressHandler)
        m_pressHandler(pixel);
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
    return QRectF(line.p1(), line.p2())
        .normalized()
        .toAlignedRect()
        .adjusted(-2, -2, 3, 3)
        .translated(-scrollOffset());
}

void PictureView::updateScrollBars() {
    // With room for the whole picture no scroll bar is needed, whatever the viewport has now.
    const QSize room = maximumViewportSize();
    const bool fits = room.width() >= m_picture.width() && room.height() >= m_picture.height();
    const QSize visible = fits ? room : viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, m_picture.width() - visible.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_picture.height() - visible.height()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setPageStep(visible.height());
}
