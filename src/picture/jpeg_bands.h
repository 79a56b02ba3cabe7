#pragma once

#include "picture/load_control.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

// A JPEG whose restart markers split it into independent pieces can be decoded on several cores:
// each restart interval starts with fresh DC predictions, so a band of intervals that begins at
// the start of a row of MCUs is a small JPEG of its own. Each band is decoded by its own
// libjpeg-turbo decompressor straight into its rows of the picture.

// The restart intervals of a sequential, single-scan JPEG. None when the file has no restart
// markers, is progressive, has several scans, or breaks the structure: such a file is decoded
// in one piece.
struct JpegSegments {
    struct Segment {
        std::size_t start; // first entropy-coded byte
        std::size_t end;   // just before the restart marker, or the end of the image
    };

    std::size_t headerEnd = 0;     // just after the start-of-scan segment
    std::size_t frameHeightAt = 0; // where the frame header gives the height
    int width = 0;
    int height = 0;
    int components = 0;
    int mcusPerRow = 0;
    int mcuHeight = 0;       // in pixel rows
    int restartInterval = 0; // in MCUs
    // Chroma is smoothed across rows when it is upsampled, so a band needs the rows beside it.
    bool verticalContext = false;
    std::vector<Segment> segments; // every restart interval, in order

    bool banded() const { return !segments.empty(); }
};

JpegSegments findJpegSegments(const unsigned char* bytes, std::size_t size);

enum class BandOutcome {
    Decoded,
    // Decoded, but the coded data reaches the end of the image before the last row: the rows
    // from that row of MCUs on are black, as in the single decode.
    Incomplete,
    NotBanded, // no bands to decode in parallel: decode it in one piece
    Damaged,   // a band failed: decode it in one piece, which reads damaged files as it can
    Abandoned,
};

// Decodes the JPEG in about `threads` bands into the picture, which must be allocated at the
// JPEG's size, in the format the single decode gives (32-bit colour, or 8-bit grey).
BandOutcome decodeJpegInBands(const unsigned char* bytes, std::size_t size,
                              const JpegSegments& segments, int threads, LoadControl* control,
                              QImage& picture);

// The same for a JPEG file open for reading, read through a mapping, on up to 16 cores; the
// picture is allocated here, and left alone unless the outcome is Decoded or Incomplete.
BandOutcome decodeJpegFileInBands(int file, std::uint64_t fileSize, LoadControl* control,
                                  QImage& picture);
