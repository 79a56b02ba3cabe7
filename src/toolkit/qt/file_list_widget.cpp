#include "toolkit/qt/file_list_widget.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

FileListWidget::FileListWidget(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    connect(this, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { emit picked(index.row()); });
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

// A list's own double click on a name picks nothing when the button comes up: here it is a
// press like any other, and the release picks the name again.
void FileListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    mousePressEvent(&press);
}

void FileListWidget::setSpokenNames(QString listing, QString empty) {
    m_nameListing = std::move(listing);
    m_nameEmpty = std::move(empty);
    nameWhetherEmpty();
}

void FileListWidget::nameWhetherEmpty() {
    setAccessibleName(count() == 0 ? m_nameEmpty : m_nameListing);
}

void FileListWidget::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    // A click makes its own name current, and that is told as it changes.
    if (event->reason() == Qt::MouseFocusReason || count() == 0)
        return;
    const QList<QListWidgetItem*> selected = selectedItems();
    QModelIndex current = selected.isEmpty() ? currentIndex() : indexFromItem(selected[0]);
    if (!current.isValid())
        current = model()->index(0, 0);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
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

void FileListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Named before the list tells of the change; only the current name, so that a long list
    // costs nothing more to fill.
    if (QListWidgetItem* made = itemFromIndex(current))
        made->setData(
            Qt::AccessibleTextRole,
            QStringLiteral("%1, %2 sur %3").arg(made->text()).arg(current.row() + 1).arg(count()));
    QListWidget::currentChanged(current, previous);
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
