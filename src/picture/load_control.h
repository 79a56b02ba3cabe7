#pragma once

#include <algorithm>
#include <atomic>

// Shared by a load's worker and the thread that started it: the starter may abandon the load,
// and the decoder says how far it has come. Decoders look at both between pieces of work.
struct LoadControl {
    std::atomic<bool> abandoned{false};
    // Percent decoded; -1 while the decoder has not said.
    std::atomic<int> percent{-1};

    // Whether the decoder should stop now; it also records how far it has come.
    bool report(int done, int total) {
        if (total > 0)
            percent.store(std::clamp(int(long(done) * 100 / total), 0, 100),
                          std::memory_order_relaxed);
        return abandoned.load(std::memory_order_relaxed);
    }
};
