#pragma once

#include <cstdint>
#include <memory>

// What a picture's header says about the cost of its pixels, read before anything is allocated.
struct PictureHeader {
    enum class Problem {
        None,
        Unsupported,  // a kind of picture the decoder does not handle
        Damaged,      // a structure no decoder can read
        TooManyScans, // more passes over the picture than any encoder writes
        // More pixels than the image plugin reads for its kind (the BMP plugin reads 16384 x
        // 16384 at most), though the file may be sound.
        BeyondItsReader,
    };

    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Of the decoded picture, with any copy its display needs (a 1-bit picture is shown in 32).
    std::uint64_t bytesAPixel = 4;
    // The shortest stored pixels that can hold width x height in this coding, and what the file
    // really gives them: the whole file, or the part a container gives to the picture inside.
    std::uint64_t fewestBytes = 0;
    std::uint64_t storedBytes = 0;
    // Every byte the pixels need is in the file: a decoder that still fails lacks this kind.
    bool whole = false;
    // The file ends inside the pixels its structure names (a strip, a chunk past its end).
    bool cut = false;
    Problem problem = Problem::None;
    // What the reader of the header opened, for the decoder to go on from rather than read the
    // file's structure again: a HEIF file's libheif context. Only for the same bytes.
    std::shared_ptr<void> opened;
};
