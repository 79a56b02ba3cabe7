#pragma once

#include <QListWidget>

#include <functional>

// The file list, which reports each pick of a name: every click on a name, the selected one
// included and the second click of a double click, a move of the selection with the keys, and
// Return or Space on the current name. Taking the focus, or a refill of the list, picks nothing.
// Taking the focus from the keyboard makes the selected name current and tells assistive
// technologies which it is; they say its place in the list themselves. When the picture shown is
// none of the list, no name is current, and the list says so.
class FileListWidget final : public QListWidget {
    Q_OBJECT

public:
    explicit FileListWidget(QWidget* parent = nullptr);

    // What assistive technologies call the list, with names and without any; and what it is
    // described as while none of its names is chosen, in place of its own description.
    void setSpokenNames(QString listing, QString empty, QString noneChosen);

    // Names that say, when the user asks where they are, the key that brings the focus to the
    // list (a screen reader tells none of a list's).
    void addNames(const QStringList& names);
    // What a name says of itself: nothing as the focus comes to it, else that key.
    QString nameDescription();

    // Runs the filling of the list now, or, before the list is first painted, just after that
    // paint, so that a long list never holds back the window's first appearance.
    void fill(std::function<void()> filling);
    // Between the two, the names are being read for a fill to come.
    void beginListing() { ++m_listings; }
    void endListing() { --m_listings; }
    bool fillIsPending() const { return m_pendingFill || m_listings > 0; }

signals:
    void picked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void nameWhetherEmpty();

    QString m_nameListing;
    QString m_nameEmpty;
    QString m_noneChosen;
    QString m_ownDescription;
    bool m_painted = false;
    std::function<void()> m_pendingFill;
    int m_listings = 0;
};
