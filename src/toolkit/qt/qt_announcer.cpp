#include "toolkit/qt/qt_announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

class AnnouncementAccessible final : public QAccessibleObject {
public:
    explicit AnnouncementAccessible(AnnouncementObject* object) : QAccessibleObject(object) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name || kind == QAccessible::Description
                   ? static_cast<const AnnouncementObject*>(object())->text
                   : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* windowKinds(const QString& className, QObject* object) {
    if (className == QLatin1String("AnnouncementObject"))
        return new AnnouncementAccessible(static_cast<AnnouncementObject*>(object));
    if (className == QLatin1String("PictureView"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installAccessibleFactories() {
    static const bool installed = [] {
        QAccessible::installFactory(windowKinds);
        return true;
    }();
    (void)installed;
}

QtAnnouncer::QtAnnouncer(QWidget& window) : m_object(new AnnouncementObject(&window)) {
    m_object->setObjectName(QStringLiteral("announcement"));
    installAccessibleFactories();
}

void QtAnnouncer::announce(const std::string& text) {
    announce(QString::fromStdString(text));
}

void QtAnnouncer::announce(const QString& text) {
    m_object->text = text;
    QAccessibleEvent shown(m_object, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
