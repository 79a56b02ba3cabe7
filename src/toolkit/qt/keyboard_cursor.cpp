/*
 * Turns keys into moves of a cursor over picture pixels, draws it as a cross and reports its
 * position once it rests. target() works out a clamped pixel from the sizes stepsFor() gives;
 * moveTo() stores a pixel and restarts a single-shot timer, whose timeout emits rested(). The last
 * position told is kept beside the current one, so that a report can name just the coordinate that
 * changed. Drawing and its bounding rectangle share the same size helpers and must change
 * together.
 */
#include "toolkit/qt/keyboard_cursor.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The thickness of the white line, in device pixels: one logical pixel.
int thickness(double scale) {
    // 1.25 rounds to 1 and 1.5 to 2; the minimum keeps a line to draw at scales below 0.5.
    return std::max(1, static_cast<int>(std::lround(scale)));
}

int armLength(double scale) {
    return 6 * thickness(scale);
}

int gap(double scale) {
    return 2 * thickness(scale);
}

} // namespace

KeyboardCursor::KeyboardCursor(QObject* parent) : QObject(parent) {
    m_pause.setSingleShot(true);
    // Longer than between a held key's repeats and a quick run of taps (some 200 ms apart),
    // which would each cut the last report short; a screen reader then says the position some
    // 0.3 s after the key.
    m_pause.setInterval(250);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (!m_placed)
            return;
        // Worded before m_told is overwritten, as it compares the new position with the one told
        // before.
        const QString told = report(*m_placed, m_told);
        m_told = m_placed;
        emit rested(*m_placed, told);
    });
}

QString KeyboardCursor::report(QPoint now, std::optional<QPoint> told) {
    const QString x = QStringLiteral("x %1").arg(now.x());
    const QString y = QStringLiteral("y %1").arg(now.y());
    if (told && told->y() == now.y() && told->x() != now.x())
        return x;
    if (told && told->x() == now.x() && told->y() != now.y())
        return y;
    // Also reached when neither coordinate changed: a cursor back where it was last told is told
    // in full.
    return x + QStringLiteral(", ") + y;
}

void KeyboardCursor::moveTo(QPoint pixel) {
    m_placed = pixel;
    // Starting a running timer restarts it, so a held key keeps putting the report off.
    m_pause.start();
}

void KeyboardCursor::forget() {
    m_placed.reset();
    m_told.reset();
    m_pause.stop();
}

KeyboardCursor::Steps KeyboardCursor::stepsFor(double zoom, double scale, QSize viewDevicePixels) {
    // Zoom and scale must be above zero. At zoom 0.25 and scale 1 this is 4: an arrow moves 4
    // pixels and an 800-wide view pages by 3200. At zoom 4 it is 0.25: the arrow's 0 is raised to
    // 1.
    const double perDevicePixel = 1 / (zoom * scale);
    const auto pixels = [perDevicePixel](int devicePixels) {
        return std::max(1, static_cast<int>(std::floor(devicePixels * perDevicePixel)));
    };
    return {pixels(1), {pixels(viewDevicePixels.width()), pixels(viewDevicePixels.height())}};
}

std::optional<QPoint> KeyboardCursor::target(const QKeyEvent& key, QPoint from, QSize size,
                                             Steps steps) {
    // Shift lengthens the arrows' step alone; the page and edge keys ignore it.
    const int step = key.modifiers() & Qt::ShiftModifier ? 10 * steps.arrow : steps.arrow;
    const bool control = key.modifiers() & Qt::ControlModifier;
    QPoint to = from;
    switch (key.key()) {
    case Qt::Key_Left:
        to.rx() -= step;
        break;
    case Qt::Key_Right:
        to.rx() += step;
        break;
    case Qt::Key_Up:
        to.ry() -= step;
        break;
    case Qt::Key_Down:
        to.ry() += step;
        break;
    case Qt::Key_PageUp:
        if (control)
            to.rx() -= steps.page.width();
        else
            to.ry() -= steps.page.height();
        break;
    case Qt::Key_PageDown:
        if (control)
            to.rx() += steps.page.width();
        else
            to.ry() += steps.page.height();
        break;
    case Qt::Key_Home:
        if (control)
            to.setY(0);
        else
            to.setX(0);
        break;
    case Qt::Key_End:
        if (control)
            to.setY(size.height() - 1);
        else
            to.setX(size.width() - 1);
        break;
    default:
        return std::nullopt;
    }
    // At an edge the result may equal the starting point, which still differs from the empty
    // answer for other keys. The size must be at least 1 by 1, since std::clamp needs an upper
    // bound no lower than 0.
    return QPoint(std::clamp(to.x(), 0, size.width() - 1),
                  std::clamp(to.y(), 0, size.height() - 1));
}

void KeyboardCursor::paint(QPainter& painter, const QRect& pixelOnDevice, double scale) {
    const int width = thickness(scale);
    const double reach = armLength(scale);
    const QRectF pixel(pixelOnDevice);
    const QPointF centre = pixel.center();
    // Measured from the centre: at scale 1, a pixel 4 wide gives 2 + 2 = 4, so the arms run from 4
    // to 10.
    const double halfWidth = pixel.width() / 2 + gap(scale);
    const double halfHeight = pixel.height() / 2 + gap(scale);
    const QLineF arms[] = {
        {centre.x() - halfWidth - reach, centre.y(), centre.x() - halfWidth, centre.y()},
        {centre.x() + halfWidth, centre.y(), centre.x() + halfWidth + reach, centre.y()},
        {centre.x(), centre.y() - halfHeight - reach, centre.x(), centre.y() - halfHeight},
        {centre.x(), centre.y() + halfHeight, centre.x(), centre.y() + halfHeight + reach}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Black goes first, three times as wide and with caps past the ends, so that the white drawn
    // over it keeps a dark edge all round.
    painter.setPen(QPen(Qt::black, 3 * width, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(arms, 4);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(arms, 4);
    painter.restore();
}

QRect KeyboardCursor::paintedRect(const QRect& pixelOnDevice, double scale) {
    // At scale 1 this is 2 + 6 + 3 + 1 = 12, beyond the 9.5 that an arm and its black cap reach.
    const int around = gap(scale) + armLength(scale) + 3 * thickness(scale) + 1;
    return pixelOnDevice.adjusted(-around, -around, around, around);
}
