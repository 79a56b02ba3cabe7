#include "toolkit/qt/after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

AfterFirstPaint::AfterFirstPaint(QWidget& widget, std::function<void()> action)
    : QObject(&widget), m_action(std::move(action)) {
    widget.installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && m_action) {
        watched->removeEventFilter(this);
        // After the whole window's paint and its flush, which the event loop does first.
        QTimer::singleShot(0, this, std::exchange(m_action, nullptr));
    }
    return false;
}
