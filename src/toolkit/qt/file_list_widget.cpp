#include "toolkit/qt/file_list_widget.h"

#include <QKeyEvent>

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

void FileListWidget::fill(std::function<void()> filling) {
    if (m_painted) {
        m_pendingFill = nullptr;
        filling();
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
            }
        },
        Qt::QueuedConnection);
}
