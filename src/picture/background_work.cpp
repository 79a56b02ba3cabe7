#include "picture/background_work.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// On threads of its own, joined before it returns: the decoder process runs it once confined,
// where a thread of Qt's pool could not start, as each makes an event dispatcher, which needs a
// file descriptor.
void runInParallel(int count, const std::function<void(int part)>& part) {
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto run = [&](int which) {
        try {
            part(which);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    int started = 1;
    try {
        workers.reserve(std::size_t(std::max(0, count - 1)));
        for (; started < count; ++started)
            workers.emplace_back(run, started);
    } catch (...) {
        // A process short of address space for a thread's stack: the parts no thread took are
        // run here, after the first, and every part is run all the same.
    }
    if (count > 0)
        run(0);
    for (int left = started; left < count; ++left)
        run(left);
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void runInBackground(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}
