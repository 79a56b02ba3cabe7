// Any bytes as a format list file: no crash, and every item is non-empty, valid UTF-8 and on
// one line.
#include "window/format_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Goes from lead byte to lead byte: each gives its sequence's length, and the bytes after it must
// be continuation bytes. Empty text passes.
bool isValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // 0x80 to 0xBF only continue a sequence; 0xC0 and 0xC1 could only begin an overlong ASCII
        // character.
        if (lead >= 0x80 && lead < 0xC2)
            return false;
        // Must come before the loop below, which indexes without a check: a lone 0xC3 at the end
        // needs 2 bytes and has 1.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto items = parseFormatList({reinterpret_cast<const char*>(data), size});
    for (const std::string& item : items) {
        if (item.empty() || item.find_first_of("\r\n") != std::string::npos || !isValidUtf8(item)) {
            std::fprintf(stderr, "bad item\n");
            // Aborting is what makes libFuzzer report the input as a failure and keep it.
            std::abort();
        }
    }
    return 0;
}
