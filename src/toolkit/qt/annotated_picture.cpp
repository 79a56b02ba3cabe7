/*
 * Paints lines and an optional label onto a copy of a picture, so the caller's image stays as it
 * was. The lines go on first, without smoothing; the label's box comes last and so lies over them.
 * Its place is worked out from the vertex along a direction taken from the lines, then pushed back
 * inside the picture.
 */
#include "toolkit/qt/annotated_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QPointF unit(QPointF vector) {
    const double length = std::hypot(vector.x(), vector.y());
    // A zero-length vector gives (0, 0) instead of a division by zero.
    return length > 0 ? vector / length : QPointF();
}

// Away from both arms: against the sum of their directions, or across them when they are
// opposite; up and right when there is no arm.
QPointF awayFromArms(const QList<PictureView::Line>& lines, QPointF vertex) {
    QPointF arms;
    for (const PictureView::Line& line : lines) {
        const QPointF end = line.line.p1() == vertex ? line.line.p2() : line.line.p1();
        arms += unit(end - vertex);
    }
    // Each arm counts by direction alone, whatever its length: arms along (1, 0) and (0, 1) sum to
    // (1, 1), so the label goes up and left. The threshold treats a sum that rounding left near
    // zero as opposite arms.
    if (std::hypot(arms.x(), arms.y()) > 1e-6)
        return -unit(arms);
    if (!lines.isEmpty()) {
        const QPointF along = unit(lines.front().line.p2() - lines.front().line.p1());
        // A quarter turn: (1, 0) gives (0, -1), which is above a horizontal line since y grows
        // downwards.
        if (along != QPointF())
            return {along.y(), -along.x()};
    }
    return unit({1, -1});
}

} // namespace

int annotationLineWidth(int pictureWidth) {
    // 1000 pixels wide gives 1, 1001 gives 2, 2001 gives 3.
    return 1 + std::max(0, pictureWidth - 1) / 1000;
}

QImage annotatedPicture(const QImage& picture, const QList<PictureView::Line>& lines,
                        const QString& label, QPointF vertex) {
    QImage copy = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The conversion shares the pixels of a picture already in that format; painting copies them.
    copy.detach();
    if (copy.isNull())
        return {};

    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int width = annotationLineWidth(copy.width());
    for (const PictureView::Line& line : lines) {
        painter.setPen(QPen(line.colour, width, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(
            QLineF(line.line.p1() + QPointF(0.5, 0.5), line.line.p2() + QPointF(0.5, 0.5)));
    }
    if (label.isEmpty())
        return copy;

    QFont font = painter.font();
    // A thirtieth of the shorter side, at least 13: 1200 by 900 gives 30.
    font.setPixelSize(std::max(13, std::min(copy.width(), copy.height()) / 30));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double margin = metrics.height() / 4;
    const QSizeF box(metrics.horizontalAdvance(label) + 2 * margin, metrics.height() + margin);
    // The box's centre, far enough from the vertex that its nearest corner clears it.
    const QPointF centre = vertex + QPointF(0.5, 0.5) +
                           awayFromArms(lines, vertex) *
                               (std::hypot(box.width(), box.height()) / 2 + 2 * width + margin);
    QRectF rect(centre - QPointF(box.width(), box.height()) / 2, box);
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow; a box larger than the picture starts at its edge.
    rect.moveLeft(std::clamp(rect.left(), 0.0, std::max(0.0, copy.width() - rect.width())));
    rect.moveTop(std::clamp(rect.top(), 0.0, std::max(0.0, copy.height() - rect.height())));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(96, 96, 96), 1));
    painter.setBrush(QColor(255, 255, 240, 230));
    painter.drawRoundedRect(rect, margin, margin);
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter, label);
    return copy;
}
