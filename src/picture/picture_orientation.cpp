#include "picture/picture_orientation.h"

#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// EXIF data this long at most is read: the orientation is in the first directory.
constexpr std::uint64_t exifReadLimit = 64 * 1024;

bool readAt(int file, std::uint64_t offset, void* into, std::size_t size) {
    return ::pread(file, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

int orientationAt(int file, std::uint64_t offset, std::uint64_t size) {
    std::vector<unsigned char> data(std::size_t(std::min(size, exifReadLimit)));
    if (data.empty() || !readAt(file, offset, data.data(), data.size()))
        return 1;
    return exifOrientation(data.data(), data.size());
}

int valid(int orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

} // namespace

int exifOrientation(const unsigned char* data, std::uint64_t size) {
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0)
        data += 6, size -= 6;
    if (size < 8)
        return 1;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return 1;
    const auto u16 = [&](std::uint64_t at) {
        return little ? unsigned(data[at] | data[at + 1] << 8)
                      : unsigned(data[at] << 8 | data[at + 1]);
    };
    const std::uint64_t directory = little ? littleEndian32(data + 4) : bigEndian32(data + 4);
    if (directory + 2 > size)
        return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + 2 + 12ull * i;
        if (entry + 12 > size)
            return 1;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) // orientation, a SHORT
            return valid(int(u16(entry + 8)));
    }
    return 1;
}

int pngOrientation(int file, std::uint64_t fileSize) {
    // Chunks before the pixels: the EXIF data must come before them.
    for (std::uint64_t at = 8; at + 8 <= fileSize;) {
        unsigned char head[8];
        if (!readAt(file, at, head, 8))
            return 1;
        const std::uint64_t length = bigEndian32(head);
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0)
            return 1;
        if (std::memcmp(head + 4, "eXIf", 4) == 0)
            return orientationAt(file, at + 8, length);
        if (std::memcmp(head + 4, "orNT", 4) == 0 && length == 1) {
            unsigned char value = 1;
            return readAt(file, at + 8, &value, 1) ? valid(value) : 1;
        }
        at += 12 + length;
    }
    return 1;
}

int webpOrientation(int file, std::uint64_t fileSize) {
    unsigned char head[12];
    if (!readAt(file, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WEBP", 4) != 0)
        return 1;
    // The EXIF chunk usually follows the pixels: chunks are skipped by their sizes.
    for (std::uint64_t at = 12; at + 8 <= fileSize;) {
        unsigned char chunk[8];
        if (!readAt(file, at, chunk, 8))
            return 1;
        const std::uint64_t length = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "EXIF", 4) == 0)
            return orientationAt(file, at + 8, length);
        at += 8 + length + (length & 1);
    }
    return 1;
}
