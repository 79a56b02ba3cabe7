// Any text read as a number text must not crash; any finite value written and read back
// must give the value rounded to 15 significant digits.
#include "geometry/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view separators[] = {",", ".", "\u066B"};

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view separator : separators) {
        const auto read = readNumberText(text, separator);
        check(!read || std::isfinite(*read), "reading gave a non-finite value");
    }

    if (size < sizeof(double))
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value))
        return 0;
    // The C library, in the C locale, as the reference for rounding to 15 significant digits.
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.14e", value);
    const double rounded = std::strtod(reference, nullptr);
    for (const std::string_view separator : separators) {
        const std::string written = numberText(value, separator);
        check(written.find('e') == std::string::npos, "exponent written");
        const auto read = readNumberText(written, separator);
        // Near the largest double, 15 digits round past it: such a text is refused.
        if (!std::isfinite(rounded)) {
            check(!read.has_value(), "text beyond the largest double accepted");
            continue;
        }
        check(read.has_value(), "written text not readable");
        check(*read == rounded, "round trip differs");
    }
    return 0;
}
