#pragma once

#include "toolkit/toolkit.h"

#include <QObject>
#include <QString>

class QWidget;

// What the window tells assistive technologies: an object they know as a notification, whose
// text is set, then shown. The only code that sends events for it.
// Where the announcements are told from, as assistive technologies see it.
class AnnouncementStatus final : public QObject {
    Q_OBJECT

public:
    explicit AnnouncementStatus(QObject* parent) : QObject(parent) {}
};

class AnnouncementObject final : public QObject {
    Q_OBJECT

public:
    explicit AnnouncementObject(QObject* parent) : QObject(parent) {}
    QString text;
};

class QtAnnouncer final : public Announcer {
public:
    // The announcements belong to this window. Those made before it is first active, such as
    // the load of a picture named on the command line, are not told: the picture, which has the
    // first focus, describes what it shows or loads as the window appears.
    explicit QtAnnouncer(QWidget& window);
    void announce(const std::string& text) override;
    void announce(const QString& text);

private:
    AnnouncementObject* m_object;
    bool m_waitingForWindow = true;
};
