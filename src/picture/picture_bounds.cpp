/*
 * Works out how many bytes decoded pictures may still take on Linux. Three readers, of the
 * system's memory, the address-space limit and the control group, each give a figure or nothing,
 * and the least of those present, less a margin, is the room left. A budget stored by
 * setPictureBudget replaces that whole calculation in roomForPicture.
 */
#include "picture/picture_bounds.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

constexpr std::uint64_t margin = 256ull << 20;
// The largest value means that no budget was given, so a budget of 0 is still a real one. It also
// serves as the neutral start when the least figure is sought.
constexpr std::uint64_t noBudget = ~0ull;

std::atomic<std::uint64_t> givenBudget{noBudget};

std::optional<std::uint64_t> memoryAvailable() {
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::uint64_t kilobytes = 0;
    std::string unit;
    // Lines are read as name, number and unit. One without a unit would shift the reading and end
    // the loop, but MemAvailable stands near the top, before such lines.
    while (info >> name >> kilobytes >> unit)
        if (name == "MemAvailable:")
            return kilobytes * 1024;
    return std::nullopt;
}

// What the address-space limit leaves: the limit less what the process has mapped already.
std::optional<std::uint64_t> addressSpaceLeft() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first field of statm is the total mapped size, in pages.
    if (!(statm >> pages))
        return std::nullopt;
    const std::uint64_t mapped = pages * 4096;
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (file >> value)
        return value;
    return std::nullopt;
}

// What the control group's memory.max leaves (version 2, the process's own group).
std::optional<std::uint64_t> groupMemoryLeft() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0)
            continue;
        // Dropping "0::" leaves the group's path, so "0::/user.slice" leads to
        // /sys/fs/cgroup/user.slice.
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const auto most = numberIn(folder + "/memory.max"); // "max" reads as nothing
        const auto used = numberIn(folder + "/memory.current");
        if (!most || !used)
            return std::nullopt;
        return *most > *used ? *most - *used : 0;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> memoryLeftForPictures() {
    std::optional<std::uint64_t> least;
    for (const auto& room : {memoryAvailable(), addressSpaceLeft(), groupMemoryLeft()})
        if (room)
            least = std::min(room.value(), least.value_or(noBudget));
    if (!least)
        return std::nullopt;
    // With 1 GiB as the least figure, 768 MiB are left; at 256 MiB or below the answer is 0, which
    // means no room, while nothing means unknown.
    return *least > margin ? *least - margin : 0;
}

std::optional<std::uint64_t> roomForPicture() {
    const std::uint64_t budget = givenBudget.load(std::memory_order_relaxed);
    if (budget != noBudget)
        return budget;
    return memoryLeftForPictures();
}

void setPictureBudget(std::uint64_t bytes) {
    givenBudget.store(bytes, std::memory_order_relaxed);
}
