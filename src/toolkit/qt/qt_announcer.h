#pragma once

#include "toolkit/toolkit.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// What the window tells assistive technologies: an object they know as a notification, whose
// text is set, then shown. The only code that sends events for it.
class AnnouncementObject final : public QObject {
    Q_OBJECT

public:
    explicit AnnouncementObject(QObject* parent) : QObject(parent) {}
    QString text;
};

class QtAnnouncer final : public Announcer {
public:
    // The announcements belong to this window; those made before it is first active, such as
    // the load of a picture named on the command line, are told once it is.
    explicit QtAnnouncer(QWidget& window);
    void announce(const std::string& text) override;
    void announce(const QString& text);

private:
    void tell(const QString& text);

    AnnouncementObject* m_object;
    QStringList m_untilActive;
    bool m_waitingForWindow = true;
};
