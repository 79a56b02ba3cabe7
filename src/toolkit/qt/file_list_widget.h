#pragma once

#include <QListWidget>

#include <functional>

// The file list, which reports each pick of a name: every click on a name, the selected one
// included, a move of the selection with the keys, and Return or Space on the current name.
// Taking the focus, or a refill of the list, picks nothing.
class FileListWidget final : public QListWidget {
    Q_OBJECT

public:
    explicit FileListWidget(QWidget* parent = nullptr);

    // Runs the filling of the list now, or, before the list is first painted, just after that
    // paint, so that a long list never holds back the window's first appearance.
    void fill(std::function<void()> filling);
    bool fillIsPending() const { return static_cast<bool>(m_pendingFill); }

signals:
    void picked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_painted = false;
    std::function<void()> m_pendingFill;
};
