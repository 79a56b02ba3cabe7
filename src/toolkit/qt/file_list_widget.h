#pragma once

#include <QListWidget>

// The file list, which reports each pick of a name: every click on a name, the selected one
// included, a move of the selection with the keys, and Return or Space on the current name.
// Taking the focus, or a refill of the list, picks nothing.
class FileListWidget final : public QListWidget {
    Q_OBJECT

public:
    explicit FileListWidget(QWidget* parent = nullptr);

signals:
    void picked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
