#include "picture/picture_bounds.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr std::uint64_t margin = 256ull << 20;

// At least one bit per 8 x 8 block of the first component, in Huffman-coded baseline and
// progressive JPEG alike (every block has a DC code); four times fewer, to be safe.
std::uint64_t fewestJpegBytes(std::uint64_t width, std::uint64_t height) {
    return (width + 7) / 8 * ((height + 7) / 8) / 8 / 4;
}

bool readAt(int file, std::uint64_t offset, unsigned char* into, std::size_t size) {
    return ::pread(file, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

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

std::uint64_t fewestBytesFor(std::string_view format, std::uint64_t width, std::uint64_t height) {
    if (format == "jpeg" || format == "jpg")
        return fewestJpegBytes(width, height);
    // Deflate gives at most about 1032 bytes for one; rows of one bit a pixel at the least.
    if (format == "png")
        return height * ((width + 7) / 8 + 1) / 1032 / 2;
    // LZW gives at most 4096 pixels for a 12-bit code.
    if (format == "gif")
        return width * height / 2730 / 2;
    return 0;
}

std::optional<JpegFrame> readJpegFrame(int file, std::uint64_t fileSize) {
    std::uint64_t at = 2; // after the start-of-image marker
    std::optional<JpegFrame> frame;
    for (int segments = 0; segments < 100000; ++segments) {
        unsigned char marker[2];
        if (!readAt(file, at, marker, 2) || marker[0] != 0xFF)
            return std::nullopt;
        // Fill bytes before a marker.
        if (marker[1] == 0xFF) {
            ++at;
            continue;
        }
        const unsigned char code = marker[1];
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // no length follows
            at += 2;
            continue;
        }
        if (code == 0x00 || code == 0xD8 || code == 0xD9)
            return std::nullopt;
        unsigned char length[2];
        if (!readAt(file, at + 2, length, 2))
            return std::nullopt;
        const std::uint64_t segment = length[0] * 256u + length[1];
        if (segment < 2 || at + 2 + segment > fileSize)
            return std::nullopt;
        if (code == 0xDA) // the first scan: the header is whole
            return frame;
        const bool isFrame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (isFrame && !frame) {
            unsigned char header[6];
            if (segment < 8 || !readAt(file, at + 4, header, 6))
                return std::nullopt;
            frame = JpegFrame{static_cast<std::uint32_t>(header[3] * 256u + header[4]),
                              static_cast<std::uint32_t>(header[1] * 256u + header[2]), header[5],
                              code >= 0xC9};
        }
        at += 2 + segment;
    }
    return std::nullopt;
}
