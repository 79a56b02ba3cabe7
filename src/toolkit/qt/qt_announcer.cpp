/*
 * Tells assistive technologies each text by showing one reused object again, once a one-time event
 * filter has seen the window become active.
 */
#include "toolkit/qt/qt_announcer.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Runs once, when the window first becomes active.
class FirstActivation final : public QObject {
public:
    FirstActivation(QWidget& window, std::function<void()> then)
        : QObject(&window), m_then(std::move(then)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            // Removed at once, so a second activation before the timer fires cannot run the
            // callback twice.
            watched->removeEventFilter(this);
            // After the screen reader has been told of the window and its focus.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

// The window owns the status, which owns the object: nothing is deleted here, and announcing needs
// the window alive.
QtAnnouncer::QtAnnouncer(QWidget& window)
    : m_object(new AnnouncementObject(new AnnouncementStatus(&window))) {
    m_object->setObjectName(QStringLiteral("announcement"));
    // The callback writes to this announcer, which must still exist then.
    new FirstActivation(window, [this] { m_waitingForWindow = false; });
}

void QtAnnouncer::announce(const std::string& text) {
    announce(QString::fromStdString(text));
}

void QtAnnouncer::announce(const QString& text) {
    // Early texts are dropped, not queued.
    if (m_waitingForWindow)
        return;
    m_object->text = text;
    QAccessibleEvent shown(m_object, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
