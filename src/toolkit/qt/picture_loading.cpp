#include "toolkit/qt/picture_loading.h"

#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> busyWorkers{0};

// Some decoders cannot stop before their end (libheif's), and each holds a whole picture: picks
// in quick succession, a key held down in the file list, would otherwise decode them all at
// once. Loads wait in this pool's queue for a free thread; one abandoned meanwhile ends there
// without decoding. It is not Qt's global pool, which the folder listing and the clipboard use.
constexpr int mostDecodesAtOnce = 3;

QThreadPool& loadingPool() {
    // Never destroyed, since destroying it waits for its threads: a decode still waiting on a
    // file system that never answers must not keep the program from ending (see main).
    static auto* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(mostDecodesAtOnce);
        return created;
    }();
    return *pool;
}

} // namespace

struct PictureLoading::Ticket {
    LoadControl control;
    std::mutex mutex;
    // Where the result goes; null once the load is abandoned. The worker posts to it under the
    // mutex, so it never posts to an object being destroyed.
    PictureLoading* receiver = nullptr;
};

PictureLoading::~PictureLoading() {
    abandon();
}

void PictureLoading::start(Decode decode, Done done) {
    abandon();
    auto ticket = std::make_shared<Ticket>();
    ticket->receiver = this;
    m_running = ticket;
    m_done = std::move(done);
    ++busyWorkers;
    loadingPool().start([ticket, decode = std::move(decode)]() mutable {
        if (!ticket->control.abandoned) {
            LoadedPicture loaded = decode(ticket->control);
            const Decode finished = std::move(decode);
            const std::lock_guard lock(ticket->mutex);
            if (PictureLoading* receiver = ticket->receiver)
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, ticket, loaded = std::move(loaded)]() mutable {
                        receiver->finish(ticket, std::move(loaded));
                    },
                    Qt::QueuedConnection);
        }
        ticket.reset();
        --busyWorkers;
    });
}

void PictureLoading::abandon() {
    if (!m_running)
        return;
    m_running->control.abandoned = true;
    {
        const std::lock_guard lock(m_running->mutex);
        m_running->receiver = nullptr;
    }
    m_running.reset();
    m_done = nullptr;
}

int PictureLoading::percent() const {
    return m_running ? m_running->control.percent.load(std::memory_order_relaxed) : -1;
}

bool PictureLoading::anyWorkerBusy() {
    return busyWorkers > 0;
}

void PictureLoading::finish(const std::shared_ptr<Ticket>& ticket, LoadedPicture loaded) {
    if (ticket != m_running)
        return;
    m_running.reset();
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(std::move(loaded));
}
