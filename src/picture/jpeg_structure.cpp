#include "picture/jpeg_structure.h"

#include "picture/picture_orientation.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the file forward a block at a time: entropy-coded data is looked through byte by byte.
class ForwardBytes {
public:
    explicit ForwardBytes(const ByteReader& bytes) : m_bytes(bytes) {}

    std::optional<unsigned char> at(std::uint64_t offset) {
        if (offset < m_start || offset >= m_start + m_count) {
            m_start = offset;
            m_count = std::size_t(std::min<std::uint64_t>(
                sizeof m_block, m_bytes.size() - std::min(offset, m_bytes.size())));
            if (m_count == 0 || !m_bytes.read(offset, m_block, m_count)) {
                m_count = 0;
                return std::nullopt;
            }
        }
        return m_block[offset - m_start];
    }

    // The next 0xFF from offset on, looking no further than `within` bytes.
    std::optional<std::uint64_t> nextFF(std::uint64_t offset, std::uint64_t within = UINT64_MAX) {
        for (const std::uint64_t first = offset; offset - first <= within;) {
            if (!at(offset))
                return std::nullopt;
            const std::size_t from = std::size_t(offset - m_start);
            if (const void* found = std::memchr(m_block + from, 0xFF, m_count - from))
                return m_start + std::uint64_t(static_cast<const unsigned char*>(found) - m_block);
            offset = m_start + m_count;
        }
        return std::nullopt;
    }

private:
    const ByteReader& m_bytes;
    unsigned char m_block[1 << 16];
    std::uint64_t m_start = 0;
    std::size_t m_count = 0;
};

struct Marker {
    unsigned char code = 0;
    std::uint64_t at = 0; // of its 0xFF
};

// Between two segments a few stray bytes are an encoder's slip; this many is not a JPEG, and a
// huge file that only starts like one is not read through.
constexpr std::uint64_t mostStrayBytes = 64 * 1024;

// As libjpeg's next_marker: bytes up to a 0xFF are stray, fill 0xFF bytes are skipped, and
// 0xFF 0x00 is two stray bytes.
std::optional<Marker> nextMarker(ForwardBytes& bytes, std::uint64_t at, std::uint64_t& stray) {
    for (const std::uint64_t first = at; at - first <= mostStrayBytes;) {
        const auto ff = bytes.nextFF(at, mostStrayBytes);
        if (!ff || *ff - first > mostStrayBytes)
            return std::nullopt;
        stray += *ff - at;
        at = *ff;
        std::optional<unsigned char> code;
        do
            code = bytes.at(++at);
        while (code && *code == 0xFF);
        if (!code)
            return std::nullopt;
        if (*code != 0)
            return Marker{*code, at - 1};
        stray += 2;
        ++at;
    }
    return std::nullopt;
}

// After a scan's header: its entropy-coded data runs to the next marker that is not a restart.
std::optional<std::uint64_t> endOfScanData(ForwardBytes& bytes, std::uint64_t at) {
    for (;;) {
        const auto ff = bytes.nextFF(at);
        if (!ff)
            return std::nullopt;
        std::uint64_t next = *ff + 1;
        auto code = bytes.at(next);
        while (code && *code == 0xFF)
            code = bytes.at(++next);
        if (!code)
            return std::nullopt;
        if (*code != 0 && (*code < 0xD0 || *code > 0xD7))
            return next - 1;
        at = next + 1;
    }
}

bool isFrame(unsigned char code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

} // namespace

bool startsLikeJpeg(const ByteReader& bytes) {
    return bytes.startsWith("\xFF\xD8\xFF");
}

std::optional<JpegStructure> readJpegStructure(const ByteReader& bytes, bool throughScans) {
    if (!startsLikeJpeg(bytes))
        return std::nullopt;
    ForwardBytes forward(bytes);
    JpegStructure jpeg;
    bool framed = false;
    bool oneScanHoldsAll = false;
    std::uint64_t at = 2;
    for (;;) {
        const auto marker = nextMarker(forward, at, jpeg.strayBytes);
        // Cut short after its first scan, a JPEG is shown as far as it goes.
        if (!marker)
            return jpeg.scans > 0 ? std::optional(jpeg) : std::nullopt;
        const unsigned char code = marker->code;
        at = marker->at + 2;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) // no length follows
            continue;
        if (code == 0xD9)
            return jpeg.scans > 0 ? std::optional(jpeg) : std::nullopt;
        if (code == 0xD8)
            return std::nullopt;
        const auto length = bytes.u16be(at);
        if (!length || *length < 2 || at + *length > bytes.size())
            return jpeg.scans > 0 ? std::optional(jpeg) : std::nullopt;
        const ByteReader segment = bytes.part(at + 2, *length - 2u);
        at += *length;

        if (code == 0xDA) {
            if (!framed)
                return std::nullopt;
            ++jpeg.scans;
            if (jpeg.scans == 1) {
                const auto inScan = segment.u8(0);
                oneScanHoldsAll = !jpeg.progressive && inScan && *inScan >= jpeg.components;
            }
            if (!throughScans || oneScanHoldsAll || jpeg.scans > mostJpegScans)
                return jpeg;
            const auto end = endOfScanData(forward, at);
            if (!end)
                return jpeg;
            at = *end;
        } else if (isFrame(code) && !framed) {
            const auto precision = segment.u8(0);
            const auto height = segment.u16be(1);
            const auto width = segment.u16be(3);
            const auto components = segment.u8(5);
            if (!precision || !height || !width || !components)
                return std::nullopt;
            framed = true;
            jpeg.precision = *precision;
            jpeg.height = *height;
            jpeg.width = *width;
            jpeg.components = *components;
            jpeg.arithmetic = code >= 0xC9;
            jpeg.progressive = code == 0xC2 || code == 0xCA;
            jpeg.supportedProcess = code <= 0xC2 || code == 0xC9 || code == 0xCA;
            jpeg.cmyk = jpeg.components == 4;
        } else if (code == 0xE1 && jpeg.orientation == 1 && segment.startsWith({"Exif\0\0", 6})) {
            jpeg.orientation = exifOrientation(segment);
        }
    }
}
