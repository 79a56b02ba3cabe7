#include "picture/picture_bounds.h"

#include <fstream>
#include <string>

namespace {

constexpr std::uint64_t margin = 256ull << 20;

} // namespace

std::optional<std::uint64_t> roomForPicture() {
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (info >> name >> kilobytes >> unit) {
        if (name == "MemAvailable:") {
            const std::uint64_t available = kilobytes * 1024;
            return available > margin ? available - margin : 0;
        }
    }
    return std::nullopt;
}
