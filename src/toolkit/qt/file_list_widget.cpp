#include "toolkit/qt/file_list_widget.h"

#include "toolkit/qt/accessible_kinds.h"
#include "toolkit/qt/focus_arrival.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class NameItem final : public QListWidgetItem {
public:
    explicit NameItem(const QString& name) : QListWidgetItem(name) {}
    QVariant data(int role) const override {
        if (role == Qt::AccessibleDescriptionRole && listWidget())
            return static_cast<FileListWidget*>(listWidget())->nameDescription();
        return QListWidgetItem::data(role);
    }
};

} // namespace

FileListWidget::FileListWidget(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    connect(this, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { emit picked(index.row()); });
}

void FileListWidget::addNames(const QStringList& names) {
    // Made within the list, an item looks itself up among all the names before it as it takes
    // its text: made first and then added, it does not.
    for (const QString& name : names)
        addItem(new NameItem(name));
}

QString FileListWidget::nameDescription() {
    const QString shortcut = spokenShortcut(*this);
    return readAsFocusArrival(*this) || shortcut.isEmpty() ? QString() : shortcut + '.';
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (before >= 0) {
            setCurrentRow(before);
            emit picked(before);
        }
        event->accept();
        return;
    default:
        QListWidget::keyPressEvent(event);
        if (currentRow() != before && currentRow() >= 0)
            emit picked(currentRow());
    }
}

// Qt's list tells every name made current as the focus; one the window makes current while the
// focus is elsewhere (the picture shown) is not, or a screen reader would take the list for
// where the user is.
void FileListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus()) {
        // The name the focus comes to, as the list's own focus does.
        noteFocusArrival(*this);
        QListWidget::currentChanged(current, previous);
    } else {
        QAbstractItemView::currentChanged(current, previous);
    }
}

// Also when the window selects a name with the list's signals blocked: the selection model
// tells the view all the same.
void FileListWidget::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    QListWidget::selectionChanged(selected, deselected);
    nameWhetherEmpty();
}

// A list's own double click on a name picks nothing when the button comes up: here it is a
// press like any other, and the release picks the name again.
void FileListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    mousePressEvent(&press);
}

void FileListWidget::setSpokenNames(QString listing, QString empty, QString noneChosen) {
    m_nameListing = std::move(listing);
    m_nameEmpty = std::move(empty);
    m_noneChosen = std::move(noneChosen);
    m_ownDescription = accessibleDescription();
    nameWhetherEmpty();
}

void FileListWidget::nameWhetherEmpty() {
    const QString name = count() == 0 ? m_nameEmpty : m_nameListing;
    if (name != accessibleName())
        setAccessibleName(name);
    const QString description =
        count() > 0 && selectedItems().isEmpty() ? m_noneChosen : m_ownDescription;
    if (description != accessibleDescription())
        setAccessibleDescription(description);
}

void FileListWidget::focusInEvent(QFocusEvent* event) {
    // Set by hand, the current name is not the first one the view would make current itself.
    if (selectedItems().isEmpty())
        setCurrentIndex(QModelIndex());
    noteFocusArrival(*this);
    QListWidget::focusInEvent(event);
    // A click makes its own name current, and that is told as it changes.
    if (event->reason() == Qt::MouseFocusReason || count() == 0)
        return;
    const QList<QListWidgetItem*> selected = selectedItems();
    // None is current when none is chosen: the first Down goes to the first name.
    const QModelIndex current = selected.isEmpty() ? QModelIndex() : indexFromItem(selected[0]);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    if (!current.isValid())
        return;
    // After the list's own focus has been told, or that would hide it; the list's names are
    // its accessible children, one a row.
    QMetaObject::invokeMethod(
        this,
        [this, row = current.row()] {
            if (!hasFocus() || currentRow() != row)
                return;
            QAccessibleEvent told(this, QAccessible::Focus);
            told.setChild(row);
            QAccessible::updateAccessibility(&told);
        },
        Qt::QueuedConnection);
}

void FileListWidget::fill(std::function<void()> filling) {
    if (m_painted) {
        m_pendingFill = nullptr;
        filling();
        nameWhetherEmpty();
    } else {
        m_pendingFill = std::move(filling);
    }
}

void FileListWidget::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto filling = std::move(m_pendingFill)) {
                m_pendingFill = nullptr;
                filling();
                nameWhetherEmpty();
            }
        },
        Qt::QueuedConnection);
}
