#include "toolkit/qt/folder_listing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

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

// Names whose kind the folder does not tell, looked at one after the other by a thread of their
// own, so that the listing can leave out one the file system never answers for.
struct NameLook {
    NameLook(int opened, std::vector<std::string> looked)
        : folder(opened), names(std::move(looked)) {
        answers.resize(names.size());
    }
    ~NameLook() { ::close(folder); }
    NameLook(const NameLook&) = delete;
    NameLook& operator=(const NameLook&) = delete;

    const int folder;
    const std::vector<std::string> names;
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<bool>> answers; // whether each is a regular file
    std::size_t done = 0;
    bool given_up = false;
};

// The threads that look at names, joined once they have ended. One the file system never
// answers cannot be joined: the program ends without it (nameLookStillWaiting).
struct Lookers {
    std::mutex mutex;
    std::list<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
};

Lookers& lookers() {
    // Never destroyed: a thread still waiting on the file system at exit cannot be joined.
    static auto* const all = new Lookers;
    return *all;
}

void joinEndedLookers() {
    Lookers& all = lookers();
    const std::lock_guard lock(all.mutex);
    for (auto at = all.threads.begin(); at != all.threads.end();) {
        if (at->second->load()) {
            at->first.join();
            at = all.threads.erase(at);
        } else {
            ++at;
        }
    }
}

void startLooking(const std::shared_ptr<NameLook>& look) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread looking([look, ended] {
        for (std::size_t index = 0; index < look->names.size(); ++index) {
            {
                const std::lock_guard lock(look->mutex);
                if (look->given_up)
                    break;
            }
            struct stat status {};
            const bool regular =
                ::fstatat(look->folder, look->names[index].c_str(), &status, 0) == 0 &&
                S_ISREG(status.st_mode);
            const std::lock_guard lock(look->mutex);
            look->answers[index] = regular;
            ++look->done;
            look->answered.notify_all();
        }
        ended->store(true);
    });
    Lookers& all = lookers();
    const std::lock_guard lock(all.mutex);
    all.threads.emplace_back(std::move(looking), std::move(ended));
}

// At most this many threads are left waiting on the file system by one listing; past them the
// names still to look at are left out.
constexpr int mostLooksLeftWaiting = 4;

// Which of the names are regular files, each told within longestNameLookMs or left out.
std::vector<bool> regularFiles(int folder, std::vector<std::string> names) {
    std::vector<bool> regular(names.size(), false);
    std::size_t first = 0; // of the names given to the current look
    for (int waiting = 0; first < names.size() && waiting <= mostLooksLeftWaiting; ++waiting) {
        const int ownFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (ownFolder < 0)
            break;
        auto look = std::make_shared<NameLook>(
            ownFolder,
            std::vector<std::string>(names.begin() + std::ptrdiff_t(first), names.end()));
        startLooking(look);
        std::unique_lock lock(look->mutex);
        std::size_t seen = 0;
        while (look->done < look->names.size()) {
            seen = look->done;
            if (!look->answered.wait_for(lock, std::chrono::milliseconds(longestNameLookMs),
                                         [&] { return look->done != seen; }))
                break;
        }
        for (std::size_t i = 0; i < look->done; ++i)
            regular[first + i] = *look->answers[i];
        if (look->done == look->names.size())
            break;
        // The name being looked at is left out, and a new look takes the ones after it.
        look->given_up = true;
        first += look->done + 1;
    }
    return regular;
}

} // namespace

FolderListing listFolder(const std::string& folder, const QString& pattern) {
    joinEndedLookers();
    FolderListing listing;
    DIR* const opened = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!opened) {
        if (!folder.empty())
            listing.failure = errno == EACCES ? "le dossier ne peut pas être lu (droits d'accès)."
                                              : "le dossier ne peut pas être lu.";
        return listing;
    }
    struct Entry {
        QString shown;
        std::string name;
    };
    std::vector<Entry> entries;
    std::vector<std::string> unknown;
    while (const dirent* entry = ::readdir(opened)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.')
            continue;
        QString shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
        if (!matchesWildcard(shown, pattern))
            continue;
        // The folder tells most entries' kind; only links and the like are looked at.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            unknown.emplace_back(name);
        else if (entry->d_type == DT_REG)
            entries.push_back({std::move(shown), std::string(name)});
    }
    const std::vector<bool> regular = regularFiles(::dirfd(opened), unknown);
    ::closedir(opened);
    for (std::size_t i = 0; i < unknown.size(); ++i)
        if (regular[i])
            entries.push_back(
                {QString::fromUtf8(unknown[i].data(), qsizetype(unknown[i].size())), unknown[i]});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    listing.names.reserve(entries.size());
    for (Entry& entry : entries)
        listing.names.push_back(std::move(entry.name));
    return listing;
}

bool nameLookStillWaiting() {
    joinEndedLookers();
    Lookers& all = lookers();
    const std::lock_guard lock(all.mutex);
    return !all.threads.empty();
}
