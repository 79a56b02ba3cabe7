#pragma once

#include <cstdint>
#include <optional>

// What the first directory of a TIFF file says, read without decoding it, so that a file the
// decoder cannot read is told apart as damaged or as of a kind it does not handle.
struct TiffStructure {
    // Every strip or tile the directory names lies within the file.
    bool whole = false;
    // 16-bit samples stored plane by plane, which the decoder reads wrongly.
    bool planarSixteenBits = false;
};

// Nothing when the file is not a TIFF file, or its first directory cannot be read.
std::optional<TiffStructure> readTiffStructure(int file, std::uint64_t fileSize);
