#include "toolkit/qt/qt_announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QComboBox>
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

// An editable combo box of the window, named by its own name ("Format des images") with its
// text as its value, where Qt would name it after its text.
class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}
    QString text(QAccessible::Text kind) const override {
        const auto* combo = static_cast<const QComboBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return combo->accessibleName();
        case QAccessible::Value:
            return combo->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.expandable = true;
        return state;
    }
};

QAccessibleInterface* windowKinds(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && !object->objectName().isEmpty() &&
        object->objectName().startsWith(QLatin1String("Combo")))
        return new NamedComboAccessible(static_cast<QComboBox*>(object));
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
}

void QtAnnouncer::announce(const std::string& text) {
    announce(QString::fromStdString(text));
}

void QtAnnouncer::announce(const QString& text) {
    m_object->text = text;
    QAccessibleEvent shown(m_object, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
