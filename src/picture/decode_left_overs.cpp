/*
 * Holds decode leftovers of any type in one mutex-guarded list until they are released together.
 */
#include "picture/decode_left_overs.h"

#include <mutex>
#include <vector>

namespace {

std::mutex leftOversMutex;

std::vector<std::shared_ptr<void>>& leftOvers() {
    static std::vector<std::shared_ptr<void>> kept;
    return kept;
}

} // namespace

void keepUntilNextDecode(std::shared_ptr<void> leftOver) {
    const std::lock_guard lock(leftOversMutex);
    try {
        leftOvers().push_back(std::move(leftOver));
    } catch (const std::bad_alloc&) {
        // Freed here instead, as it would have been.
    }
}

void freeDecodeLeftOvers() {
    // Declared outside the locked block, so the leftovers are destroyed after the mutex is
    // released and other threads need not wait.
    std::vector<std::shared_ptr<void>> freed;
    {
        const std::lock_guard lock(leftOversMutex);
        freed.swap(leftOvers());
    }
}
