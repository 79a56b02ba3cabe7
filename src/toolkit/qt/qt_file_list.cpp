#include "toolkit/qt/qt_controls.h"

#include "toolkit/qt/file_list_widget.h"
#include "toolkit/visible_name.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameLetter(QChar a, QChar b) {
    return a.toCaseFolded() == b.toCaseFolded();
}

// * matches any run of characters, ? any one character, ignoring letter case. A pattern is
// only ever matched against bare names, so one holding a "/" matches nothing.
bool matchesWildcard(QStringView name, QStringView pattern) {
    qsizetype n = 0, p = 0;
    qsizetype starAt = -1, nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            nameAtStar = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || sameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++nameAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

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

std::optional<std::string> QtFileList::refresh() {
    std::optional<std::string> failure;
    if (DIR* folder = m_folder.empty() ? nullptr : ::opendir(m_folder.c_str()))
        ::closedir(folder);
    else if (!m_folder.empty())
        failure = errno == EACCES ? "le dossier ne peut pas être lu (droits d'accès)."
                                  : "le dossier ne peut pas être lu.";
    m_list.fill([this] { list(); });
    return failure;
}

void QtFileList::list() {
    struct Entry {
        QString shown;
        std::string name;
    };
    std::vector<Entry> entries;
    if (DIR* folder = m_folder.empty() ? nullptr : ::opendir(m_folder.c_str())) {
        const int at = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name.empty() || name.front() == '.')
                continue;
            QString shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
            if (!matchesWildcard(shown, m_pattern))
                continue;
            // The folder tells most entries' kind; only links and the like are looked at.
            struct stat status {};
            const bool regular =
                entry->d_type == DT_REG ||
                ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                 ::fstatat(at, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode));
            if (!regular)
                continue;
            entries.push_back({std::move(shown), std::string(name)});
        }
        ::closedir(folder);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });

    QStringList shown;
    shown.reserve(qsizetype(entries.size()));
    m_names.clear();
    m_names.reserve(entries.size());
    for (Entry& entry : entries) {
        shown.append(QString::fromUtf8(visibleName(entry.name)));
        m_names.push_back(std::move(entry.name));
    }
    // Refilling the list is no pick by the user.
    const QSignalBlocker quiet(m_list);
    m_list.clear();
    m_list.addItems(shown);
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
    m_list.setCurrentRow(listed == m_names.end() ? -1 : int(listed - m_names.begin()));
}

std::string QtFileList::name(int index) const {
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
