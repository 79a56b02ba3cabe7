/*
 * Shows a picture in a scroll area, with zoom, lines and a keyboard cursor over it, and signals
 * the picture pixel that a mouse press or a key chooses. The zoom and scroll offset are in
 * m_viewport: a change first takes the widget's present geometry into it, then alters it, then
 * copies the result to the scroll bars. A bar the user moves comes back through scrollContentsBy.
 * Painting, presses and partial repaints each build a PictureMapping from that same state, so they
 * agree on which device pixel shows which picture pixel.
 */
#include "toolkit/qt/picture_view.h"

#include "toolkit/qt/device_position.h"
#include "toolkit/qt/focus_arrival.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The keyboard cursor stays at least this far inside the view, in device pixels.
constexpr int cursorMargin = 16;

} // namespace

PictureView::PictureView(QWidget* parent)
    : QAbstractScrollArea(parent), m_overlay(*viewport()), m_note(*viewport(), Qt::TopLeftCorner) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(borderWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setAutoFillBackground(false);
    // The view paints every pixel of what is exposed, so the window does not fill it first: that
    // fill would write the whole view once more at every paint, the first one included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The viewport's edge may fall inside a device pixel at fractional screen scales, so a press
    // on a pixel that shows the picture can be delivered to the frame or to a scroll bar instead.
    // The view filters its own events too, since the frame belongs to it.
    for (QWidget* besideViewport :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(horizontalScrollBar()),
          static_cast<QWidget*>(verticalScrollBar())})
        besideViewport->installEventFilter(this);
    connect(&m_cursor, &KeyboardCursor::rested, this, &PictureView::cursorRested);
    // Each zoom step starts this timer again, so a run of steps gives one zoomRested, 400 ms after
    // the last, with the kind of the last change.
    m_zoomPause.setSingleShot(true);
    m_zoomPause.setInterval(400);
    connect(&m_zoomPause, &QTimer::timeout, this, [this] { emit zoomRested(m_zoomChange); });
    // While zoom steps follow each other a reduced picture is drawn without smoothing, which costs
    // what an enlarged one does; once they stop, smoothly.
    m_smoothing.setSingleShot(true);
    m_smoothing.setInterval(150);
    connect(&m_smoothing, &QTimer::timeout, this, [this] {
        m_painter.setQuick(false);
        // From zoom 1 upwards the painter draws the same with or without the quick setting, so
        // there is nothing to repaint.
        if (zoom() < 1)
            viewport()->update();
    });
}

// Replaces the picture and all that belonged to the one before: lines, cursor, note and pending
// zoom signal. A null picture is accepted and leaves only the background.
void PictureView::setPicture(QImage picture) {
    // Fewer than 8 bits a pixel would make every zoomed paint convert the picture.
    if (picture.depth() < 8)
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
    m_picture = std::move(picture);
    // The painter keeps a pointer to this member, so it must be told at each change, to drop what
    // it prepared from the former pixels.
    m_painter.setPicture(&m_picture);
    m_viewport.setPicture(m_picture.size());
    m_overlay.hide();
    setIncomplete(false);
    m_zoomPause.stop();
    m_cursor.forget();
    m_lines.clear();
    resize(naturalSize());
    // Not left to resizeEvent, which does not come at once for a hidden widget, nor at all when
    // the size stays the same.
    takeViewGeometry();
    m_viewport.keepOffsetInRange();
    updateScrollBars();
    viewport()->update();
}

// setPicture clears this mark, so a picture known to be incomplete is marked after it is set.
void PictureView::setIncomplete(bool incomplete) {
    m_incomplete = incomplete;
    if (incomplete)
        m_note.hold(QStringLiteral("Image incomplète"));
    else
        m_note.hide();
}

// One picture pixel counts as one logical pixel, as at zoom 1, with the border on both sides.
QSize PictureView::naturalSize() const {
    return m_picture.size() + QSize(2 * borderWidth, 2 * borderWidth);
}

void PictureView::setViewSize(QSize size) {
    resize(size.boundedTo(naturalSize()));
    takeViewGeometry();
    m_viewport.keepOffsetInRange();
    updateScrollBars();
}

// Takes the natural size plus room for the scroll bars needed, cut to the bound. With 15 pixel
// bars, a natural size of 600 x 1000 within 1000 x 800 becomes 615 x 800: the vertical bar stands
// beside the picture and hides none of it.
void PictureView::fitWithin(QSize bound) {
    const QSize natural = naturalSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool across = natural.width() > bound.width();
    bool down = natural.height() > bound.height();
    // A bar in one direction takes room from the other and may call for the second bar. With 15
    // pixel bars, 1200 x 790 within 1000 x 800 needs the horizontal one, and 790 + 15 is over 800,
    // so it needs both.
    if (across && !down)
        down = natural.height() + bar > bound.height();
    else if (down && !across)
        across = natural.width() + bar > bound.width();
    resize(QSize(natural.width() + (down ? bar : 0), natural.height() + (across ? bar : 0))
               .boundedTo(bound));
    takeViewGeometry();
    m_viewport.keepOffsetInRange();
    updateScrollBars();
}

void PictureView::clearLines() {
    // The rectangles follow the present mapping, so they cover the lines where they are now,
    // whatever the zoom was when they were added.
    for (const Line& line : std::as_const(m_lines))
        viewport()->update(lineRect(line.line));
    m_lines.clear();
}

void PictureView::addLine(QLineF line, QColor colour) {
    m_lines.append({line, colour});
    viewport()->update(lineRect(line));
}

QPointF PictureView::deviceOrigin() const {
    // The leading colons reach the free function; without them the name would find this method.
    return ::deviceOrigin(*viewport());
}

QPointF PictureView::deviceCentre() const {
    // Half the scale gives half the view in device pixels: 800 logical pixels at scale 1.5 put the
    // centre 600 from the origin.
    return deviceOrigin() +
           QPointF(viewport()->width(), viewport()->height()) * (devicePixelRatioF() / 2);
}

// Works on a copy, so that const methods and painting use the widget's present size and scale
// without changing m_viewport.
PictureViewport PictureView::viewportNow() const {
    PictureViewport now = m_viewport;
    now.setView(devicePixelRatioF(), maximumViewportSize(), viewport()->size());
    return now;
}

void PictureView::takeViewGeometry() {
    m_viewport = viewportNow();
}

PictureMapping PictureView::mapping() const {
    return viewportNow().mapping(deviceOrigin());
}

// Takes a logical position: with the origin at 0 and scale 1.5, x = 10.4 is 15.6 in device pixels,
// so pixel 15. The result may lie outside the picture, and the caller has to check it.
QPoint PictureView::pixelAt(QPointF viewportPosition) const {
    const PictureMapping now = mapping();
    return now.pixelAt(
        PictureMapping::devicePixelAt(now.deviceOrigin() + viewportPosition * now.scale()));
}

QPoint PictureView::keyboardCursor() const {
    // Without a picture the upper bounds below would be -1, under the lower ones, which std::clamp
    // does not allow.
    if (m_picture.isNull())
        return {};
    const QPoint centre = mapping().pixelAt(PictureMapping::devicePixelAt(deviceCentre()));
    return m_cursor.position({std::clamp(centre.x(), 0, m_picture.width() - 1),
                              std::clamp(centre.y(), 0, m_picture.height() - 1)});
}

// Zoom

void PictureView::zoomIn(std::optional<QPointF> around) {
    setZoom(m_viewport.nextZoom(1), around);
}

void PictureView::zoomOut(std::optional<QPointF> around) {
    setZoom(m_viewport.nextZoom(-1), around);
}

void PictureView::zoomToNaturalSize() {
    zoomAbout(1, deviceCentre(), ZoomChange::NaturalSize);
}

void PictureView::zoomToFit() {
    // The fitting zoom depends on the view's size, so the geometry is taken before asking for it.
    // When there is none, nothing changes and no percentage is shown.
    takeViewGeometry();
    if (const std::optional<double> fit = m_viewport.fitZoom())
        zoomAbout(*fit, deviceCentre(), ZoomChange::Fit);
}

// The point is in logical viewport coordinates and is turned into device pixels here; without one,
// the zoom is about the view's centre.
void PictureView::setZoom(double zoom, std::optional<QPointF> around) {
    zoomAbout(zoom, around ? deviceOrigin() + *around * devicePixelRatioF() : deviceCentre());
}

void PictureView::zoomAbout(double zoom, QPointF device, ZoomChange how) {
    takeViewGeometry();
    m_viewport.zoomAbout(zoom, device, deviceOrigin());
    updateScrollBars();
    // After the zoom is set, since the percentage shown is read back from it.
    showZoom(how);
    viewport()->update();
}

QString PictureView::zoomPercent() const {
    const double percent = zoom() * 100;
    // One decimal below 10, where whole percents would be too coarse: 0.075 shows 7.5 with the
    // locale's decimal sign, 0.25 shows 25.
    return QLocale().toString(percent, 'f', percent < 10 ? 1 : 0) + QStringLiteral(" %");
}

void PictureView::showZoom(ZoomChange how) {
    m_overlay.flash(zoomPercent());
    m_zoomChange = how;
    m_zoomPause.start();
    m_painter.setQuick(true);
    m_smoothing.start();
}

// Scrolling

void PictureView::updateScrollBars() {
    // Setting a bar calls scrollContentsBy at once. The flag keeps it from reading the bars back,
    // which hold whole numbers only and would replace an offset that may be fractional, or mix one
    // new bar with one old.
    m_settingScrollBars = true;
    const auto set = [](QScrollBar* bar, PictureViewport::ScrollBar to) {
        // The range comes before the value, because a bar cuts its value to the range it has: a
        // new value beyond the old maximum would be lost.
        bar->setRange(0, to.maximum);
        bar->setPageStep(to.page);
        bar->setValue(to.value);
    };
    set(horizontalScrollBar(), m_viewport.horizontalBar());
    set(verticalScrollBar(), m_viewport.verticalBar());
    m_settingScrollBars = false;
}

// The distances are not used: both bars already hold their new values, and the position is taken
// from those.
void PictureView::scrollContentsBy(int, int) {
    if (!m_settingScrollBars) {
        takeViewGeometry();
        m_viewport.scrollTo(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    }
    viewport()->update();
}

// Also when a zoom shows or hides the scroll bars.
void PictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_viewport.resize(devicePixelRatioF(), maximumViewportSize(), viewport()->size(),
                      deviceOrigin());
    updateScrollBars();
}

// Keyboard cursor

QRect PictureView::logicalRect(const QRectF& device) const {
    // Gives a rectangle for update(), which takes whole logical pixels, so it is rounded outwards
    // and widened by one. With the origin at 0 and scale 1.5, a device span from 16 to 26 is 10.67
    // to 17.33, then 10 to 18, then 9 to 19.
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
    // The cursor is painted only with the focus, so without it there is nothing to refresh.
    if (hasFocus() && !m_picture.isNull())
        viewport()->update(keyboardCursorRect());
}

void PictureView::bringIntoView(const QRect& device) {
    takeViewGeometry();
    if (m_viewport.bringIntoView(device, cursorMargin, deviceOrigin())) {
        updateScrollBars();
        viewport()->update();
    }
}

void PictureView::moveKeyboardCursor(QPoint to) {
    // Called before and after the move, as the rectangle comes from the cursor's present position:
    // the first call erases the old place, the second shows the new one.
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
    noteKeyPressed(*this, *event);
    const QPoint cursor = keyboardCursor();
    const auto steps = KeyboardCursor::stepsFor(m_viewport.zoom(), devicePixelRatioF(),
                                                viewport()->size() * devicePixelRatioF());
    if (const auto to = KeyboardCursor::target(*event, cursor, m_picture.size(), steps)) {
        moveKeyboardCursor(*to);
    } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
               event->key() == Qt::Key_Enter) {
        // The point placed is said with its position.
        m_cursor.place(cursor, true);
        emit pressed(cursor, PressSource::Keyboard);
    } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        emit takeBackPressed();
    } else {
        // The base class ignores the keys it has no use for, which lets the parent have them.
        // Returning here keeps accept() below from undoing that.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The focus changes only the frame and the keyboard cursor: Qt's own handlers would repaint the
// whole picture, which as the window first appears is painted twice.
void PictureView::focusInEvent(QFocusEvent*) {
    ++m_focusCount;
    noteFocusArrival(*this);
    updateFrame();
    updateKeyboardCursor();
}

void PictureView::focusOutEvent(QFocusEvent*) {
    updateFrame();
    // Called directly, because hasFocus() is already false here and updateKeyboardCursor would
    // leave the cursor on the screen.
    viewport()->update(keyboardCursorRect());
}

void PictureView::updateFrame() {
    // Taking the contents out leaves the ring of the frame, so the picture inside is not
    // repainted.
    update(QRegion(rect()) - contentsRect());
}

// Mouse

void PictureView::mousePressEvent(QMouseEvent* event) {
    pressAt(PictureMapping::devicePixelAt(devicePositionOf(*event, *viewport())));
}

// Takes a press at a device pixel of the window and tells whether it fell on the picture. On false
// nothing has changed, and eventFilter lets the widget pressed handle the event as usual.
bool PictureView::pressAt(QPoint device) {
    if (!isDevicePixelOf(*viewport(), device))
        return false;
    const QPoint pixel = mapping().pixelAt(device);
    // A picture smaller than the view leaves background around it, where the mapping still gives
    // indices, negative or past the end.
    if (!m_picture.rect().contains(pixel))
        return false;
    notePressed(*this);
    // The keyboard cursor goes on from where the mouse pressed.
    updateKeyboardCursor();
    m_cursor.place(pixel);
    updateKeyboardCursor();
    emit pressed(pixel, PressSource::Mouse);
    return true;
}

bool PictureView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QAbstractScrollArea::eventFilter(watched, event);
    const auto* receiver = qobject_cast<QWidget*>(watched);
    // The viewport's own presses arrive through mousePressEvent; taken here too, they would be
    // signalled twice.
    if (!receiver || receiver == viewport())
        return QAbstractScrollArea::eventFilter(watched, event);
    // The scroll bar or the border keeps the press unless the picture is shown under it.
    return pressAt(PictureMapping::devicePixelAt(
        devicePositionOf(*static_cast<QMouseEvent*>(event), *receiver)));
}

void PictureView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Around the centre of the device pixel under the pointer: the one whose picture pixel the
    // user sees there.
    const QPointF device =
        QPointF(PictureMapping::devicePixelAt(devicePositionOf(*event, *viewport()))) +
        QPointF(0.5, 0.5);
    // A wheel notch is 120 units in Qt: -240 gives -2, so two steps, and anything under 120 gives
    // none.
    const int notches = event->angleDelta().y() / 120;
    // The next zoom is asked for at each turn, as each step starts from the zoom the one before it
    // reached.
    for (int i = 0; i < std::abs(notches); ++i)
        zoomAbout(m_viewport.nextZoom(notches), device);
    event->accept();
}

// Painting

QRect PictureView::lineRect(const QLineF& line) const {
    const PictureMapping now = mapping();
    const QRectF device = QRectF(now.toDevice(line.p1()), now.toDevice(line.p2())).normalized();
    // The line is drawn half a picture pixel further on, through the pixel centres, and its pen
    // and square caps reach past its ends. At zoom 4 and scale 1.5 the margin is (4 + 2) * 1.5 = 9
    // device pixels, where the shift takes 3 and half the pen 0.75.
    const double reach = (std::ceil(now.zoom()) + 2) * now.scale();
    return logicalRect(device.adjusted(-reach, -reach, reach, reach));
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // From here on in device pixels, where the device origin may fall inside a pixel.
    const QTransform toDevice = painter.deviceTransform();
    // The origin comes from the painter's own transform, so the picture falls right on whatever
    // device is being painted.
    const PictureMapping mapping = viewportNow().mapping(QPointF(toDevice.dx(), toDevice.dy()));
    const QRect exposed = toDevice.mapRect(QRectF(event->rect())).toAlignedRect();
    painter.save();
    // Cancels the device transform, so that coordinates are device pixels. The picture painter
    // also needs this identity to fill rows in place in the window's buffer.
    painter.setWorldTransform(toDevice.inverted());

    // Empty without a picture, so that the background then covers the whole exposed part.
    const QRect picture = m_picture.isNull() ? QRect() : mapping.deviceRect(m_picture.rect());
    // Under a picture's transparent parts, the background.
    if (m_picture.hasAlphaChannel())
        painter.fillRect(exposed.intersected(picture), palette().window());
    m_painter.paint(painter, mapping, exposed);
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
    // Back to logical coordinates for the note and the overlay, which come last to lie over the
    // picture, lines and cursor.
    painter.restore();
    m_note.paint(painter);
    m_overlay.paint(painter);
}
