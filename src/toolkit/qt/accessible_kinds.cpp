#include "toolkit/qt/accessible_kinds.h"

#include "toolkit/qt/focus_arrival.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/qt_announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QVariant>

namespace {

const char* const shortcutProperty = "spokenShortcut";

// Where the notifications are told from: a status area, whose notifications a screen reader says
// without naming their role. It has no widget, and nothing else in it.
class StatusAccessible final : public QAccessibleObject {
public:
    explicit StatusAccessible(QObject* status) : QAccessibleObject(status) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int index) const override {
        const QObjectList& children = object()->children();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int childCount() const override { return int(object()->children().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(object()->children().indexOf(child->object())) : -1;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
};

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
    // What it is for is said when asked, not each time the focus arrives.
    QString text(QAccessible::Text kind) const override {
        auto* combo = static_cast<QComboBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return combo->accessibleName();
        case QAccessible::Value:
            return combo->currentText();
        case QAccessible::Description:
            return readAsFocusArrival(*combo) ? QString() : combo->accessibleDescription();
        case QAccessible::Accelerator:
            return spokenShortcut(*combo);
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        return state;
    }
};

// The picture area: an image whose description says which picture it shows (or loads), its
// size and, while the keyboard cursor is on it (it has the focus, and the cursor has been used
// on this picture), where that cursor is. Asked where the user is, it also says the measurement
// under way, the keys and the shortcut to the area; a focus that returns says only what is
// needed to go on: the picture, and the cursor's position, or the size while the cursor has not
// been used.
class PictureAccessible final : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}
    QString text(QAccessible::Text kind) const override {
        auto* view = static_cast<PictureView*>(widget());
        if (kind == QAccessible::Accelerator)
            return spokenShortcut(*view);
        if (kind != QAccessible::Description)
            return QAccessibleWidget::text(kind);
        const bool arriving = readAsFocusArrival(*view);
        const bool returning = arriving && view->focusedBefore();
        const bool cursorShown = view->hasFocus() && view->keyboardCursorPlaced();
        QString told;
        if (!view->loadingName().isEmpty()) {
            told = view->loadingName() + QStringLiteral(", en cours de chargement");
        } else {
            told = view->pictureName();
            if (!returning || !cursorShown)
                told += QStringLiteral(", %1 par %2")
                            .arg(view->picture().width())
                            .arg(view->picture().height());
            if (view->isIncomplete())
                told += QStringLiteral(", image incomplète");
            if (cursorShown)
                told += QStringLiteral(", x %1, y %2")
                            .arg(view->keyboardCursor().x())
                            .arg(view->keyboardCursor().y());
        }
        told += QLatin1Char('.');
        if (returning)
            return told;
        const QString cycle = view->spokenCycle();
        if (!arriving && !cycle.isEmpty())
            told += QLatin1Char(' ') + cycle + QLatin1Char('.');
        const QString keys = view->accessibleDescription();
        if (!keys.isEmpty())
            told += QLatin1Char(' ') + keys;
        const QString shortcut = spokenShortcut(*view);
        if (!arriving && !shortcut.isEmpty())
            told += QLatin1Char(' ') + shortcut + QLatin1Char('.');
        return told;
    }
};

// A result field: read-only text whose characters and selection assistive technologies can
// read; the label tells them each change of its selection. It is named by its label ("Angle
// saillant :") and its text is what it says of the result: the value with its unit ("90
// degrés"), and that it is an earlier one, or "aucune mesure". The value comes first, as shown,
// so that offsets in the shown text are offsets in it. A screen reader then says the label, the
// value and the unit once, without naming a role.
class ResultFieldAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultFieldAccessible(QLabel* field)
        : QAccessibleWidget(field, QAccessible::Paragraph) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            const QLabel* label = labelOf(field());
            return label ? label->text() : QString();
        }
        case QAccessible::Value:
            return field()->text();
        case QAccessible::Accelerator:
            return spokenShortcut(*field());
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = false;
        state.editable = false;
        state.focusable = false;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = selectionEnd();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override { field()->setSelection(cursorPosition(), 0); }
    void setSelection(int, int startOffset, int endOffset) override {
        field()->setSelection(startOffset, endOffset - startOffset);
    }
    // A label does not tell its cursor; it stands at the end of the selection, if any.
    int cursorPosition() const override { return selectionEnd(); }
    void setCursorPosition(int position) override { field()->setSelection(position, 0); }
    QString text(int startOffset, int endOffset) const override {
        return spoken().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(spoken().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = field()->text();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(field()->font());
        const QRect room = field()->contentsRect();
        const int left = room.left() + (room.width() - metrics.horizontalAdvance(shown)) / 2 +
                         metrics.horizontalAdvance(shown.left(offset));
        const QRect character(left, room.center().y() - metrics.height() / 2,
                              metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return character.translated(field()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point))
                return offset;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QLabel* field() const { return static_cast<QLabel*>(widget()); }
    // What the field says: its spoken text, or the text it shows when it has none.
    QString spoken() const {
        const QString told = field()->property(spokenTextProperty).toString();
        return told.isEmpty() ? field()->text() : told;
    }
    int selectionEnd() const {
        return field()->hasSelectedText()
                   ? field()->selectionStart() + int(field()->selectedText().size())
                   : 0;
    }
    static const QLabel* labelOf(const QWidget* field) {
        if (!field->parentWidget())
            return nullptr;
        for (const QLabel* label :
             field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == field)
                return label;
        return nullptr;
    }
};

QAccessibleInterface* windowKinds(const QString& className, QObject* object) {
    if (className == QLatin1String("MainWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("AnnouncementStatus"))
        return new StatusAccessible(object);
    if (className == QLatin1String("QComboBox") && !object->objectName().isEmpty() &&
        object->objectName().startsWith(QLatin1String("Combo")))
        return new NamedComboAccessible(static_cast<QComboBox*>(object));
    if (className == QLatin1String("AnnouncementObject"))
        return new AnnouncementAccessible(static_cast<AnnouncementObject*>(object));
    if (className == QLatin1String("PictureView"))
        return new PictureAccessible(static_cast<PictureView*>(object));
    if (className == QLatin1String("QLabel") &&
        object->objectName().startsWith(QLatin1String("Resultat")))
        return new ResultFieldAccessible(static_cast<QLabel*>(object));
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

void setSpokenShortcut(QWidget& control, const QKeySequence& keys) {
    control.setProperty(shortcutProperty, keys.toString(QKeySequence::NativeText));
}

QString spokenShortcut(const QWidget& control) {
    return control.property(shortcutProperty).toString();
}
