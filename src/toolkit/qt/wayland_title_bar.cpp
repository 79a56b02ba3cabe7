/*
 * Draws a window's title bar as a child widget laid over its top strip, and turns mouse input
 * there into moving, minimising or closing the window. Installing it first makes space by shifting
 * the window's contents down, then creates the bar, which watches the window through an event
 * filter to follow its size, title, icon and activation. Painting and hit testing take the button
 * places from the same function, so what is drawn and what reacts agree. A press is remembered
 * until the release, which decides whether a button was really clicked.
 */
#include "toolkit/qt/wayland_title_bar.h"

#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int buttonSide = 18;
constexpr int buttonSpacing = 5;
constexpr int rightMargin = 8;
constexpr int iconSide = 22;

} // namespace

void WaylandTitleBar::addTo(QWidget& window) {
    // Alone with the window's type: beside the title hints, Qt drops the frameless one.
    window.setWindowFlags(window.windowType() | Qt::FramelessWindowHint);
    // With a layout, a larger top margin moves the contents: the layout keeps inside the margins,
    // and the window grows by the same 30 pixels.
    if (window.layout()) {
        window.setContentsMargins(window.contentsMargins() + QMargins(0, barHeight, 0, 0));
        window.resize(window.width(), window.height() + barHeight);
    } else {
        // Without a layout each direct child is moved by hand, leaving out child windows, which
        // have places of their own. The bar must not exist yet, or it would be moved too.
        for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!control->isWindow())
                control->move(control->x(), control->y() + barHeight);
        // A fixed size would otherwise cut off the lowest controls: 400 by 300 becomes 400 by 330.
        if (window.minimumSize() == window.maximumSize())
            window.setFixedSize(window.minimumSize() + QSize(0, barHeight));
    }
    // The window owns the bar as its parent and deletes it.
    new WaylandTitleBar(window);
}

// The grip is a child of the window, not of the bar, since it sits in the window's bottom corner,
// outside the bar's area.
WaylandTitleBar::WaylandTitleBar(QWidget& window)
    : QWidget(&window), m_window(window), m_grip(new QSizeGrip(&window)) {
    setObjectName(QStringLiteral("TitleBar"));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, window.width(), barHeight);
    m_grip->resize(m_grip->sizeHint());
    placeGrip();
    window.installEventFilter(this);
}

// A window that may be resized keeps a grip for it in its corner, which asks the compositor; a
// message box takes its fixed size only as it shows.
void WaylandTitleBar::placeGrip() {
    m_grip->setVisible(m_window.minimumSize() != m_window.maximumSize());
    m_grip->move(m_window.width() - m_grip->width(), m_window.height() - m_grip->height());
    // Controls may reach into the corner, so the grip is put on top of them.
    m_grip->raise();
}

bool WaylandTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        setGeometry(0, 0, m_window.width(), barHeight);
        placeGrip();
        break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    // The event is only observed; returning true would keep it from the window itself.
    return false;
}

// Counts buttons from the right edge. In a bar 400 wide, the close button starts at 400 - 8 - 18 =
// 374 and the minimise button at 400 - 8 - 36 - 5 = 351; both have their top at (30 - 18) / 2 = 6.
QRect WaylandTitleBar::buttonRect(Button button) const {
    const int fromRight = button == Button::Close ? 1 : 2;
    return {width() - rightMargin - fromRight * buttonSide - (fromRight - 1) * buttonSpacing,
            (barHeight - buttonSide) / 2, buttonSide, buttonSide};
}

bool WaylandTitleBar::minimises() const {
    return m_window.windowType() == Qt::Window;
}

WaylandTitleBar::Button WaylandTitleBar::buttonAt(QPoint at) const {
    if (buttonRect(Button::Close).contains(at))
        return Button::Close;
    // Where no minimise button is drawn, its place counts as bare bar and drags the window.
    if (minimises() && buttonRect(Button::Minimise).contains(at))
        return Button::Minimise;
    return Button::None;
}

void WaylandTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor ink = palette().color(
        m_window.isActiveWindow() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.fillRect(rect(), palette().color(QPalette::Window));

    int titleLeft = buttonSpacing;
    if (const QIcon icon = m_window.windowIcon(); !icon.isNull()) {
        icon.paint(&painter, QRect(buttonSpacing, (barHeight - iconSide) / 2, iconSide, iconSide));
        titleLeft += iconSide + buttonSpacing;
    }
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(ink);
    // Centred on the whole bar, as far as it does not reach the buttons.
    const int titleRight =
        buttonRect(minimises() ? Button::Minimise : Button::Close).left() - buttonSpacing;
    // The text is centred on the full bar and merely clipped here, so a long title loses its ends
    // instead of running under the icon or buttons. A narrow window gives a width of 0, not a
    // negative one.
    painter.setClipRect(QRect(titleLeft, 0, std::max(0, titleRight - titleLeft), barHeight));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_window.windowTitle());
    painter.setClipping(false);

    QPen pen(ink, 2);
    painter.setPen(pen);
    if (minimises()) {
        const QRectF minimise = QRectF(buttonRect(Button::Minimise)).adjusted(5, 5, -5, -5);
        painter.drawLine(minimise.bottomLeft(), minimise.bottomRight());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF close = QRectF(buttonRect(Button::Close)).adjusted(5, 5, -5, -5);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.bottomLeft(), close.topRight());
}

void WaylandTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = buttonAt(event->position().toPoint());
    // The compositor carries out the move, as a Wayland client cannot place its own window. There
    // is no handle until the native window exists.
    if (m_pressed == Button::None && m_window.windowHandle())
        m_window.windowHandle()->startSystemMove();
}

void WaylandTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Button released = buttonAt(event->position().toPoint());
    // Resetting the pressed button here keeps a later release from matching an old press. A press
    // on close that is released elsewhere does nothing.
    const Button pressed = std::exchange(m_pressed, Button::None);
    if (released != pressed)
        return;
    if (released == Button::Minimise)
        m_window.showMinimized();
    else if (released == Button::Close)
        m_window.close();
}
