#pragma once

#include "picture/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The grid a HEIF or AVIF file makes its primary image of, read from its boxes before any
// decoder sees them: what its tiles cost and what coded data they really have.
struct HeifGridStructure {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    // The grid's own size, before any turn or crop.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The first tile's size: every tile of a grid has it.
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    // How many tiles the grid names, and the coded bytes of the distinct ones among them (a
    // tile named twice is counted once).
    std::uint32_t tileReferences = 0;
    std::uint64_t distinctTileBytes = 0;
    // The tiles are AV1 (av01), not HEVC.
    bool av1 = false;
};

// Nothing when the primary image is not a grid, or when the boxes cannot be read: libheif
// then says what the file is.
std::optional<HeifGridStructure> readHeifGrid(const ByteReader& bytes);

// Whether the primary image is shown otherwise than it is coded: turned (irot), mirrored (imir)
// or cut (clap) by properties of its own. True when its boxes cannot be read, since libheif then
// says what the file is.
bool heifPrimaryIsTransformed(const ByteReader& bytes);

enum class HeifKind {
    None,
    Heic, // HEVC inside
    Avif, // AV1 inside
};

// What the first bytes of a file (its 'ftyp' box) say it is, from its major brand and, when that
// names no kind of picture, its compatible brands.
HeifKind heifKindOf(const unsigned char* bytes, std::size_t size);

// Whether bytes start like HEIC (and HEIF) or AVIF: the signatures of their rows of the table of
// formats.
bool looksLikeHeic(const ByteReader& bytes);
bool looksLikeAvif(const ByteReader& bytes);
