/*
 * Walks a JPEG's markers in order, first through header segments and then through entropy-coded
 * data, keeping one position that each call moves forward. Bytes supplies single bytes and 0xFF
 * searches from a window, either the whole input in memory or one block of it that is refilled on
 * demand. After next() returns a start of scan, the position is at the first coded byte, where
 * nextInScanData() or skipScanData() can take over. An empty result means the data ended or could
 * not be read, or, from next(), that the structure did not hold.
 */
#include "picture/jpeg_markers.h"

#include <algorithm>
#include <cstring>

// Reads the bytes forward: straight from memory, or from a file a block at a time, since
// entropy-coded data is looked through byte by byte.
class JpegMarkerWalk::Bytes {
public:
    explicit Bytes(const ByteReader& bytes) : m_bytes(bytes), m_memory(bytes.memory()) {
        if (m_memory) {
            m_window = m_memory;
            m_count = std::size_t(bytes.size());
        } else {
            m_block = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
        }
    }

    std::optional<unsigned char> at(std::uint64_t offset) {
        if (offset < m_start || offset >= m_start + m_count) {
            if (m_memory || !fill(offset))
                return std::nullopt;
        }
        return m_window[offset - m_start];
    }

    // The next 0xFF from offset on, looking no further than `within` bytes.
    std::optional<std::uint64_t> nextFF(std::uint64_t offset, std::uint64_t within = UINT64_MAX) {
        // The limit is tested only when a window is entered, so a returned 0xFF may lie beyond it
        // and the caller must check the distance itself.
        for (const std::uint64_t first = offset; offset - first <= within;) {
            if (!at(offset))
                return std::nullopt;
            const std::size_t from = std::size_t(offset - m_start);
            if (const void* found = std::memchr(m_window + from, 0xFF, m_count - from))
                return m_start + std::uint64_t(static_cast<const unsigned char*>(found) - m_window);
            offset = m_start + m_count;
        }
        return std::nullopt;
    }

    // A marker from the 0xFF at `ff`: fill bytes skipped, a code that is not 0x00. The 0xFF
    // 0x00 that stands for a coded 0xFF, or a stray pair, gives a code of 0.
    std::optional<JpegMarker> markerAt(std::uint64_t ff) {
        std::uint64_t code = ff + 1;
        std::optional<unsigned char> value;
        // With FF FF D9 at offset 10, the marker is at 10, its code is D9 and `after` is 13.
        while ((value = at(code)) && *value == 0xFF)
            ++code;
        if (!value)
            return std::nullopt;
        return JpegMarker{*value, ff, code + 1};
    }

    const ByteReader& reader() const { return m_bytes; }

private:
    bool fill(std::uint64_t offset) {
        m_start = offset;
        // The inner min keeps the subtraction from wrapping when the offset is past the end; the
        // count is then 0.
        m_count = std::size_t(
            std::min<std::uint64_t>(blockSize, m_bytes.size() - std::min(offset, m_bytes.size())));
        m_window = m_block.get();
        if (m_count == 0 || !m_bytes.read(offset, m_block.get(), m_count)) {
            // An empty window contains no offset, so a later at() tries the read again instead of
            // returning stale bytes.
            m_count = 0;
            return false;
        }
        return true;
    }

    const ByteReader& m_bytes;
    const unsigned char* const m_memory;
    static constexpr std::size_t blockSize = std::size_t(1) << 16;
    std::unique_ptr<unsigned char[]> m_block;
    const unsigned char* m_window = nullptr;
    // m_window[0] is the byte at offset m_start, and m_count bytes from there are valid.
    std::uint64_t m_start = 0;
    std::size_t m_count = 0;
};

namespace {

bool hasLength(unsigned char code) {
    return code != 0x01 && (code < 0xD0 || code > 0xD9);
}

} // namespace

JpegMarkerWalk::JpegMarkerWalk(const ByteReader& bytes) : m_bytes(std::make_unique<Bytes>(bytes)) {}

JpegMarkerWalk::~JpegMarkerWalk() = default;

std::optional<JpegSegmentHeader> JpegMarkerWalk::next() {
    JpegSegmentHeader found;
    std::optional<JpegMarker> marker;
    for (const std::uint64_t first = m_at;;) {
        const auto ff = m_bytes->nextFF(m_at, mostStrayBytes);
        // Measured from where the call began, so that repeated 0xFF 0x00 pairs cannot each start a
        // new allowance.
        if (!ff || *ff - first > mostStrayBytes)
            return std::nullopt;
        found.strayBefore += *ff - m_at;
        marker = m_bytes->markerAt(*ff);
        if (!marker)
            return std::nullopt;
        m_at = marker->after;
        if (marker->code != 0)
            break;
        found.strayBefore += 2;
    }
    found.marker = *marker;
    if (!hasLength(marker->code))
        return found;
    const ByteReader& bytes = m_bytes->reader();
    const auto length = bytes.u16be(m_at);
    // The length counts its own two bytes: 17 means a body of 15, and less than 2 is impossible.
    if (!length || *length < 2 || m_at + *length > bytes.size())
        return std::nullopt;
    found.bodyAt = m_at + 2;
    found.body = bytes.part(found.bodyAt, *length - 2u);
    m_at += *length;
    return found;
}

std::optional<JpegMarker> JpegMarkerWalk::nextInScanData() {
    for (;;) {
        const auto ff = m_bytes->nextFF(m_at);
        if (!ff)
            return std::nullopt;
        const auto marker = m_bytes->markerAt(*ff);
        if (!marker)
            return std::nullopt;
        m_at = marker->after;
        if (marker->code != 0)
            return marker;
    }
}

bool JpegMarkerWalk::skipScanData() {
    for (;;) {
        const auto marker = nextInScanData();
        if (!marker)
            return false;
        if (!isRestartMarker(marker->code)) {
            // Steps back onto the marker's 0xFF, so that next() returns this marker.
            m_at = marker->at;
            return true;
        }
    }
}
