#include "toolkit/qt/picture_loading.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> busyWorkers{0};

// Some decoders cannot stop before their end (libheif's), and each holds a whole picture: picks
// in quick succession, a key held down in the file list, would otherwise decode them all at
// once. A worker waits for a free place, and gives up waiting once its load is abandoned.
constexpr int mostDecodesAtOnce = 3;
std::mutex placesMutex;
std::condition_variable placeFreed;
int decodes = 0;

// False when the load was abandoned before a place was free.
bool takePlace(const LoadControl& control) {
    std::unique_lock lock(placesMutex);
    placeFreed.wait(lock, [&] { return decodes < mostDecodesAtOnce || control.abandoned; });
    if (control.abandoned)
        return false;
    ++decodes;
    return true;
}

void leavePlace() {
    {
        const std::lock_guard lock(placesMutex);
        --decodes;
    }
    placeFreed.notify_all();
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
    std::thread([ticket, decode = std::move(decode)]() mutable {
        if (takePlace(ticket->control)) {
            LoadedPicture loaded = decode(ticket->control);
            leavePlace();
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
    }).detach();
}

void PictureLoading::abandon() {
    if (!m_running)
        return;
    {
        const std::lock_guard lock(placesMutex);
        m_running->control.abandoned = true;
    }
    placeFreed.notify_all();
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
