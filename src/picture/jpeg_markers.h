#pragma once

#include "picture/byte_reader.h"

#include <cstdint>
#include <memory>
#include <optional>

struct JpegMarker {
    unsigned char code = 0;
    std::uint64_t at = 0;    // of its first 0xFF, fill bytes included
    std::uint64_t after = 0; // just after its code
};

inline bool isRestartMarker(unsigned char code) {
    return code >= 0xD0 && code <= 0xD7;
}

// A marker between segments, with the segment it starts.
struct JpegSegmentHeader {
    JpegMarker marker;
    // Bytes before the marker that belong to no segment, skipped as libjpeg does.
    std::uint64_t strayBefore = 0;
    // The segment's bytes after its length; none for a marker that has no length (the start and
    // end of the image, the restart markers and TEM).
    std::uint64_t bodyAt = 0;
    ByteReader body = ByteReader::ofBytes(nullptr, 0);
};

// Walks the markers of a JPEG from just after its start-of-image marker, as libjpeg does: bytes
// up to a 0xFF are stray, fill 0xFF bytes are skipped, and 0xFF 0x00 is two stray bytes. The
// entropy-coded data after a scan's header is walked apart (nextInScanData, skipScanData), since
// 0xFF 0x00 is a coded 0xFF there and restart markers split it.
class JpegMarkerWalk {
public:
    explicit JpegMarkerWalk(const ByteReader& bytes);
    ~JpegMarkerWalk();
    JpegMarkerWalk(const JpegMarkerWalk&) = delete;
    JpegMarkerWalk& operator=(const JpegMarkerWalk&) = delete;

    // The next marker and its segment, the walk moved past both. Nothing when the bytes end
    // before it, when more than mostStrayBytes precede it, or when its segment's length is
    // shorter than the length itself or runs past the end of the bytes.
    std::optional<JpegSegmentHeader> next();

    // The next marker in entropy-coded data, restart markers included, the walk moved past it.
    // Nothing when the bytes end first.
    std::optional<JpegMarker> nextInScanData();
    // Moves through entropy-coded data to the next marker that is not a restart, which next()
    // then gives. False when the bytes end first.
    bool skipScanData();

    // Where the walk stands.
    std::uint64_t offset() const { return m_at; }

private:
    class Bytes;
    std::unique_ptr<Bytes> m_bytes;
    std::uint64_t m_at = 2;
};

// Between two segments a few stray bytes are an encoder's slip; this many is not a JPEG, and a
// huge file that only starts like one is not read through.
inline constexpr std::uint64_t mostStrayBytes = 64 * 1024;
