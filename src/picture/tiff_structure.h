#pragma once

#include "picture/byte_reader.h"

#include <cstdint>
#include <optional>

// What the first directory of a TIFF file says, read without decoding it: what its pixels cost,
// and whether a file the decoder cannot read is damaged or of a kind it does not handle.
struct TiffStructure {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t samplesPerPixel = 1;
    std::uint32_t bitsPerSample = 1;
    std::uint32_t compression = 1;
    int orientation = 1;
    // Every strip or tile the directory names lies within the file.
    bool whole = false;
    // A strip or tile reaches past the end of the file.
    bool cut = false;
    // 16-bit samples stored plane by plane, which the decoder reads wrongly.
    bool planarSixteenBits = false;
    // The bytes of the strips or tiles that lie within the file.
    std::uint64_t storedBytes = 0;
};

// Nothing when the bytes are not a TIFF file, or its first directory cannot be read.
std::optional<TiffStructure> readTiffStructure(const ByteReader& bytes);
