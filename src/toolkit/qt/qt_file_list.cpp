#include "toolkit/qt/qt_controls.h"

#include "toolkit/qt/file_list_widget.h"

#include <QDir>
#include <QSignalBlocker>

#include <algorithm>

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
    m_folder = QString::fromStdString(folder);
}

void QtFileList::setPattern(const std::string& pattern) {
    m_pattern = QString::fromStdString(pattern);
}

void QtFileList::refresh() {
    QStringList names;
    if (!m_folder.isEmpty()) {
        const QDir folder(m_folder);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Readable, QDir::NoSort))
            if (matchesWildcard(name, m_pattern))
                names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Refilling the list is no pick by the user.
    const QSignalBlocker quiet(m_list);
    m_list.clear();
    m_list.addItems(names);
}

int QtFileList::selectedIndex() const {
    return m_list.currentRow();
}

void QtFileList::clearSelection() {
    const QSignalBlocker quiet(m_list);
    m_list.setCurrentRow(-1);
}

std::string QtFileList::name(int index) const {
    const QListWidgetItem* item = m_list.item(index);
    return item ? item->text().toStdString() : std::string();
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
