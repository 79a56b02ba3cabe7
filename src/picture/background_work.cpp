#include "picture/background_work.h"

#include <QThreadPool>

#include <thread>
#include <vector>

// On threads of its own, joined before it returns: the decoder process runs it once confined,
// where a thread of Qt's pool could not start, as each makes an event dispatcher, which needs a
// file descriptor.
void runInParallel(int count, const std::function<void(int part)>& part) {
    std::vector<std::thread> workers;
    for (int other = 1; other < count; ++other)
        workers.emplace_back(part, other);
    if (count > 0)
        part(0);
    for (std::thread& worker : workers)
        worker.join();
}

void runInBackground(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}
