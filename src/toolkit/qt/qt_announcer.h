#pragma once

#include "toolkit/toolkit.h"

#include <QObject>
#include <QString>

class QWidget;

// What the window tells assistive technologies: an object they know as a notification, whose
// text is set, then shown. The only code that knows about accessible roles and events for it.
class AnnouncementObject final : public QObject {
    Q_OBJECT

public:
    explicit AnnouncementObject(QObject* parent) : QObject(parent) {}
    QString text;
};

class QtAnnouncer final : public Announcer {
public:
    // The announcements belong to this window.
    explicit QtAnnouncer(QWidget& window);
    void announce(const std::string& text) override;
    void announce(const QString& text);

private:
    AnnouncementObject* m_object;
};

// Makes the accessible interfaces of the window's own kinds: the notification, the picture
// area, which is an image, and the choosers. Called before any of them exists.
void installAccessibleFactories();
