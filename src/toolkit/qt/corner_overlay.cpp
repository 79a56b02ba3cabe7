/*
 * Takes a text box from shown to faded through a single opacity, which painting also reads.
 * Showing a text sets it to 1; the hold timer or a direct call to fade() then starts the
 * animation, whose steps lower it to 0 and ask the area for updates.
 */
#include "toolkit/qt/corner_overlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

CornerOverlay::CornerOverlay(QWidget& area, Qt::Corner corner) : m_area(area), m_corner(corner) {
    m_hold.setSingleShot(true);
    m_hold.setInterval(700);
    connect(&m_hold, &QTimer::timeout, this, &CornerOverlay::fade);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    m_fade.setDuration(300);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        repaint();
    });
}

void CornerOverlay::flash(const QString& text) {
    show(text);
    // Starting a running timer restarts it, so a new text gets its full 700 ms.
    m_hold.start();
}

void CornerOverlay::hold(const QString& text) {
    show(text);
    // The timer of an earlier flash would otherwise fade this text.
    m_hold.stop();
}

void CornerOverlay::show(const QString& text) {
    // Stopped before the opacity is set, or the next step of a running fade would overwrite it.
    m_fade.stop();
    m_text = text;
    m_opacity = 1;
    repaint();
}

void CornerOverlay::fade() {
    m_hold.stop();
    if (m_opacity > 0 && m_fade.state() != QAbstractAnimation::Running)
        m_fade.start();
}

void CornerOverlay::hide() {
    m_hold.stop();
    m_fade.stop();
    m_opacity = 0;
    repaint();
}

QRect CornerOverlay::box() const {
    const QFontMetrics metrics(m_area.font());
    const QRect text = metrics.boundingRect(m_text).adjusted(-6, -3, 6, 3);
    constexpr int margin = 8;
    const bool left = m_corner == Qt::TopLeftCorner || m_corner == Qt::BottomLeftCorner;
    const bool top = m_corner == Qt::TopLeftCorner || m_corner == Qt::TopRightCorner;
    return QRect(QPoint(left ? margin : m_area.width() - text.width() - margin,
                        top ? margin : m_area.height() - text.height() - margin),
                 text.size());
}

// Only the corner: over a zoomed picture a repaint of the whole area at every frame of the fade
// would cost more than the zoom itself.
void CornerOverlay::repaint() {
    // The old box is updated too, as a shorter text would not cover it; once hidden, the new box
    // is empty and only the old one is cleared.
    m_area.update(m_shownBox);
    m_shownBox = m_opacity > 0 ? box() : QRect();
    m_area.update(m_shownBox);
}

void CornerOverlay::paint(QPainter& painter) const {
    if (m_opacity <= 0)
        return;
    const QRect area = box();
    // Keeps the opacity and pen from reaching what the caller paints next.
    painter.save();
    painter.setOpacity(m_opacity);
    painter.fillRect(area, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, m_text);
    painter.restore();
}
