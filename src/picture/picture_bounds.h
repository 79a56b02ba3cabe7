#pragma once

#include <cstdint>
#include <optional>

// What the pixels of a picture may cost, and the fewest bytes each coding can store them in:
// told from the header, so that a picture that cannot fit in memory, or that its file is too
// short to hold, is refused before anything is allocated.

// Room left for decoded pictures: the least of the memory the system has available, what the
// process's address-space limit and its control group's memory.max leave, less a margin for the
// rest of the program and of the system. Nothing when none of them says.
std::optional<std::uint64_t> memoryLeftForPictures();

// The room a decode may take: the budget it was given, else memoryLeftForPictures().
std::optional<std::uint64_t> roomForPicture();
// Given by the process that asked for the decode, which knows what its other decodes and the
// picture it shows hold; read by the decoders instead of the system's figures.
void setPictureBudget(std::uint64_t bytes);

// The fewest bytes of each coding for this many bytes of raw samples (or, for the block codings,
// this many 8 x 8 blocks), from the best compression each can reach.
namespace fewestBytes {
// Deflate (PNG, deflate TIFF) gives at most 1032 bytes for one.
constexpr std::uint64_t deflate(std::uint64_t rawBytes) {
    return rawBytes / 1032;
}
// LZW codes are 12 bits long at most and stand for at most 4096 bytes each.
constexpr std::uint64_t lzw(std::uint64_t rawBytes) {
    return rawBytes / 4096 * 3 / 2;
}
// A run of length n in PackBits, BMP and TGA run-length codes: at most 128 bytes (255 pixels in
// BMP) in two bytes. `longestRun` is in units of rawBytes.
constexpr std::uint64_t runLength(std::uint64_t raw, std::uint64_t longestRun,
                                  std::uint64_t codeBytes) {
    return raw / longestRun * codeBytes;
}
// Huffman-coded JPEG: every block of the first scan has a DC code, one bit at least.
constexpr std::uint64_t jpegHuffman(std::uint64_t blocks) {
    return blocks / 8;
}
// Arithmetic-coded JPEG: its adaptive coder can spend far less than a bit on a block of one
// colour (libjpeg writes a flat 2000 x 2000 grey picture in about 450 blocks a byte); a byte for
// 1024 blocks lets such pictures through and still refuses a header claiming gigapixels in a
// few kilobytes.
constexpr std::uint64_t jpegArithmetic(std::uint64_t blocks) {
    return blocks / 1024;
}
} // namespace fewestBytes
