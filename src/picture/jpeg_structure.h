#pragma once

#include "picture/byte_reader.h"

#include <cstdint>
#include <optional>

// A progressive JPEG makes one pass over the whole picture per scan: real encoders write a few
// dozen at most, and a file of thousands of empty scans would take minutes to decode.
inline constexpr int mostJpegScans = 100;

// Fewer on a larger picture, so that the passes stay within about a second of one core: a pass
// that refines every coefficient of a component costs up to 90 ns a block, so scans x blocks
// stay under 12 passes over an 8192 x 8192 picture (100 up to 2.8 by 2.8 thousand pixels), and
// never fewer than encoders write (a dozen).
constexpr int mostJpegScansFor(std::uint64_t blocks) {
    const std::uint64_t budget = 12ull * (8192 / 8) * (8192 / 8);
    const std::uint64_t scans = blocks > 0 ? budget / blocks : mostJpegScans;
    return scans < 12 ? 12 : scans > mostJpegScans ? mostJpegScans : int(scans);
}

struct JpegStructure {
    std::uint32_t width = 0;
    std::uint32_t height = 0; // 0 when the height comes after the first scan
    int components = 0;
    int precision = 8;
    bool arithmetic = false;
    bool progressive = false;
    bool supportedProcess = true; // lossless and hierarchical JPEG are not decoded
    bool cmyk = false;            // four components: Adobe CMYK or YCCK
    // Counted to the end of the file when one scan does not hold the whole picture; stops at
    // mostJpegScans + 1.
    int scans = 0;
    int orientation = 1;
    // Bytes that are not part of any segment, skipped before a marker as libjpeg does.
    std::uint64_t strayBytes = 0;
};

// Walks the markers of a JPEG from its start, segment by segment, to the frame header and the
// first scan, and on through the scans when there can be more than one. Nothing when the bytes
// do not start like a JPEG or break the marker structure before the first scan.
// Only to the first scan when throughScans is false.
std::optional<JpegStructure> readJpegStructure(const ByteReader& bytes, bool throughScans = true);

bool startsLikeJpeg(const ByteReader& bytes);
