/*
 * Lists a folder on a worker thread and shows the names in a list widget, keeping the names as
 * listed beside their displayable forms. A row number indexes both, so lookups by row or by name
 * go through the kept names and not the shown text. A changed folder or pattern takes effect at
 * the next refresh, whose callback runs once the names are in place.
 */
#include "toolkit/qt/qt_file_list.h"

#include "toolkit/qt/file_list_widget.h"
#include "toolkit/qt/folder_listing.h"
#include "toolkit/qt/qt_controls.h"
#include "toolkit/visible_name.h"

#include <QFutureWatcher>
#include <QSignalBlocker>
#include <QtConcurrent>

#include <algorithm>

QtFileList::QtFileList(FileListWidget& list, std::string pattern)
    : m_list(list), m_pattern(QString::fromStdString(pattern)) {
    QObject::connect(&m_list, &FileListWidget::picked, [this] {
        if (m_click)
            m_click();
    });
}

void QtFileList::setFolder(const std::string& folder) {
    m_folder = folder;
}

void QtFileList::setPattern(const std::string& pattern) {
    m_pattern = QString::fromStdString(pattern);
}

void QtFileList::refresh(std::function<void(std::optional<std::string>)> listed) {
    // With two refreshes running, numbered 1 and 2, the result of 1 no longer matches the counter
    // and is dropped, its callback never called.
    const int listing = ++m_listings;
    m_list.beginListing();
    auto* watcher = new QFutureWatcher<FolderListing>(&m_list);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_list,
                     [this, watcher, listing, listed = std::move(listed)] {
                         watcher->deleteLater();
                         // Comes before the check for a newer refresh, so that a replaced listing
                         // also ends what its start began.
                         m_list.endListing();
                         // A newer refresh has replaced this one.
                         if (listing != m_listings)
                             return;
                         m_list.fill([this, result = watcher->result(), listed]() mutable {
                             show(std::move(result.names));
                             listed(result.failure);
                         });
                     });
    // Set after the connection, so that the end of a quick listing is not missed. The folder and
    // pattern are copied for the worker.
    watcher->setFuture(QtConcurrent::run(listFolder, m_folder, m_pattern));
}

void QtFileList::show(std::vector<std::string> names) {
    QStringList shown;
    shown.reserve(qsizetype(names.size()));
    for (const std::string& name : names)
        shown.append(QString::fromUtf8(visibleName(name)));
    // Stored before the early return, so that an empty result also replaces the old names.
    m_names = std::move(names);
    // An empty list left empty: no repaint, which a list emptied again would cost.
    if (shown.isEmpty() && m_list.count() == 0)
        return;
    // Refilling the list is no pick by the user.
    const QSignalBlocker quiet(m_list);
    m_list.clear();
    m_list.addNames(shown);
}

int QtFileList::selectedIndex() const {
    return m_list.currentRow();
}

void QtFileList::clearSelection() {
    const QSignalBlocker quiet(m_list);
    m_list.setCurrentRow(-1);
}

void QtFileList::selectName(const std::string& name) {
    const auto listed = std::find(m_names.begin(), m_names.end(), name);
    const QSignalBlocker quiet(m_list);
    // Row -1 selects nothing; of equal names the first is taken.
    m_list.setCurrentRow(listed == m_names.end() ? -1 : int(listed - m_names.begin()));
}

std::string QtFileList::name(int index) const {
    // With three names, -1 and 3 both give an empty string.
    return index >= 0 && std::size_t(index) < m_names.size() ? m_names[std::size_t(index)]
                                                             : std::string();
}

Twips QtFileList::left() const {
    return m_left.read(m_list.x());
}

void QtFileList::setLeft(Twips left) {
    m_left.set(left);
    moveLeft(m_list, left);
}

void QtFileList::onClick(Handler handler) {
    m_click = std::move(handler);
}
