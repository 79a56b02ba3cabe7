#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Bytes of a picture, read at any offset, from an open file or from memory. Every header parser
// takes one, so that each is a function of bytes alone. Reads past the end fail; nothing is
// read ahead of what is asked, so a parser of a huge file only costs what it looks at.
class ByteReader {
public:
    // The open file's bytes, of the size it had when opened; the file stays the caller's.
    static ByteReader ofFile(int file, std::uint64_t size);
    static ByteReader ofBytes(const void* bytes, std::size_t size);

    std::uint64_t size() const { return m_size; }
    // False, and nothing read, when the bytes do not all lie within the size.
    bool read(std::uint64_t at, void* into, std::size_t count) const;
    bool startsWith(std::string_view bytes, std::uint64_t at = 0) const;
    // Where the next byte of that value is, from `from` on; nothing when there is none.
    std::optional<std::uint64_t> find(unsigned char value, std::uint64_t from) const;

    std::optional<std::uint8_t> u8(std::uint64_t at) const;
    std::optional<std::uint16_t> u16(std::uint64_t at, bool littleEndian) const;
    std::optional<std::uint32_t> u32(std::uint64_t at, bool littleEndian) const;
    std::optional<std::uint16_t> u16be(std::uint64_t at) const { return u16(at, false); }
    std::optional<std::uint32_t> u32be(std::uint64_t at) const { return u32(at, false); }
    std::optional<std::uint16_t> u16le(std::uint64_t at) const { return u16(at, true); }
    std::optional<std::uint32_t> u32le(std::uint64_t at) const { return u32(at, true); }

    // For decoders that map or read the source themselves: the open file this reader reads
    // from its start (-1 when it reads memory or a part), or the bytes in memory (null).
    int wholeFile() const { return m_bytes || m_base != 0 ? -1 : m_file; }
    const unsigned char* memory() const { return m_bytes ? m_bytes + m_base : nullptr; }

    // The part [at, at + size) as a reader of its own (clipped to this one's end).
    ByteReader part(std::uint64_t at, std::uint64_t size) const;

private:
    ByteReader(int file, const unsigned char* bytes, std::uint64_t base, std::uint64_t size)
        : m_file(file), m_bytes(bytes), m_base(base), m_size(size) {}

    int m_file = -1;
    const unsigned char* m_bytes = nullptr;
    std::uint64_t m_base = 0; // where this reader's first byte is in the file or the bytes
    std::uint64_t m_size = 0;
};
