/*
 * Gives bounds-checked access to bytes held in memory or in an open file. Offsets count from the
 * reader's own start, and the base is added only when the bytes are fetched. The integer readers
 * and the prefix test go through the one checked read, so they fail as it does when bytes are
 * missing. Parts share the same source without copying it, so the memory or file must outlive
 * them.
 */
#include "picture/byte_reader.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

ByteReader ByteReader::ofFile(int file, std::uint64_t size) {
    return {file, nullptr, 0, size};
}

ByteReader ByteReader::ofBytes(const void* bytes, std::size_t size) {
    return {-1, static_cast<const unsigned char*>(bytes), 0, size};
}

bool ByteReader::read(std::uint64_t at, void* into, std::size_t count) const {
    // Compared by subtraction because at + count could wrap round. With a size of 10, reading 3
    // bytes at 8 fails, since 3 > 2.
    if (at > m_size || count > m_size - at)
        return false;
    if (count == 0)
        return true;
    if (m_bytes) {
        std::memcpy(into, m_bytes + m_base + at, count);
        return true;
    }
    auto* target = static_cast<unsigned char*>(into);
    // pread may return fewer bytes than asked, so the rest is asked for again. An error or an
    // early end of file fails, perhaps with the target partly filled.
    for (std::size_t done = 0; done < count;) {
        const ssize_t got =
            ::pread(m_file, target + done, count - done, static_cast<off_t>(m_base + at + done));
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool ByteReader::startsWith(std::string_view bytes, std::uint64_t at) const {
    unsigned char head[64];
    if (bytes.size() > sizeof head || !read(at, head, bytes.size()))
        return false;
    return std::memcmp(head, bytes.data(), bytes.size()) == 0;
}

std::optional<std::uint64_t> ByteReader::find(unsigned char value, std::uint64_t from) const {
    if (m_bytes) {
        if (from >= m_size)
            return std::nullopt;
        const auto* start = m_bytes + m_base + from;
        const void* found = std::memchr(start, value, std::size_t(m_size - from));
        if (!found)
            return std::nullopt;
        return from + std::uint64_t(static_cast<const unsigned char*>(found) - start);
    }
    // A file is searched a block at a time, the last one cut to the reader's end.
    unsigned char block[1 << 16];
    for (std::uint64_t at = from; at < m_size;) {
        const auto count = std::size_t(std::min<std::uint64_t>(sizeof block, m_size - at));
        if (!read(at, block, count))
            return std::nullopt;
        if (const void* found = std::memchr(block, value, count))
            return at + std::uint64_t(static_cast<const unsigned char*>(found) - block);
        at += count;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> ByteReader::u8(std::uint64_t at) const {
    unsigned char b;
    if (!read(at, &b, 1))
        return std::nullopt;
    return b;
}

std::optional<std::uint16_t> ByteReader::u16(std::uint64_t at, bool littleEndian) const {
    unsigned char b[2];
    if (!read(at, b, 2))
        return std::nullopt;
    // Bytes 12 34 (hexadecimal) give 0x3412 in little-endian order, 0x1234 otherwise.
    return littleEndian ? std::uint16_t(b[0] | b[1] << 8) : std::uint16_t(b[0] << 8 | b[1]);
}

std::optional<std::uint32_t> ByteReader::u32(std::uint64_t at, bool littleEndian) const {
    unsigned char b[4];
    if (!read(at, b, 4))
        return std::nullopt;
    if (littleEndian)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

ByteReader ByteReader::part(std::uint64_t at, std::uint64_t size) const {
    // A start past the end gives an empty reader. Of 100 bytes, a part of 20 at 90 keeps 10.
    const std::uint64_t start = std::min(at, m_size);
    return {m_file, m_bytes, m_base + start, std::min(size, m_size - start)};
}
