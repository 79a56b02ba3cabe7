#include "toolkit/qt/wayland_title_bar.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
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
    // Alone: beside the title hints, Qt drops the frameless one.
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            control->move(control->x(), control->y() + barHeight);
    if (window.minimumSize() == window.maximumSize())
        window.setFixedSize(window.minimumSize() + QSize(0, barHeight));
    new WaylandTitleBar(window);
}

WaylandTitleBar::WaylandTitleBar(QWidget& window) : QWidget(&window), m_window(window) {
    setObjectName(QStringLiteral("TitleBar"));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, window.width(), barHeight);
    window.installEventFilter(this);
}

bool WaylandTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(0, 0, m_window.width(), barHeight);
        break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    return false;
}

QRect WaylandTitleBar::buttonRect(Button button) const {
    const int fromRight = button == Button::Close ? 1 : 2;
    return {width() - rightMargin - fromRight * buttonSide - (fromRight - 1) * buttonSpacing,
            (barHeight - buttonSide) / 2, buttonSide, buttonSide};
}

WaylandTitleBar::Button WaylandTitleBar::buttonAt(QPoint at) const {
    for (const Button button : {Button::Minimise, Button::Close})
        if (buttonRect(button).contains(at))
            return button;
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
    const int titleRight = buttonRect(Button::Minimise).left() - buttonSpacing;
    painter.setClipRect(QRect(titleLeft, 0, std::max(0, titleRight - titleLeft), barHeight));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_window.windowTitle());
    painter.setClipping(false);

    QPen pen(ink, 2);
    painter.setPen(pen);
    const QRectF minimise = QRectF(buttonRect(Button::Minimise)).adjusted(5, 5, -5, -5);
    painter.drawLine(minimise.bottomLeft(), minimise.bottomRight());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF close = QRectF(buttonRect(Button::Close)).adjusted(5, 5, -5, -5);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.bottomLeft(), close.topRight());
}

void WaylandTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = buttonAt(event->position().toPoint());
    if (m_pressed == Button::None && m_window.windowHandle())
        m_window.windowHandle()->startSystemMove();
}

void WaylandTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Button released = buttonAt(event->position().toPoint());
    const Button pressed = std::exchange(m_pressed, Button::None);
    if (released != pressed)
        return;
    if (released == Button::Minimise)
        m_window.showMinimized();
    else if (released == Button::Close)
        m_window.close();
}
