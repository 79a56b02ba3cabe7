#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// How a coded picture's samples stand for colours, as a HEIF file or an HEVC stream describes
// them (ITU-T H.273 numbers).
struct ColourDescription {
    int colourPrimaries = 2;
    int matrixCoefficients = 2;
    bool fullRange = true;
};

// The planes of a coded picture, each sample in one byte, or in two for a depth over 8 bits. The
// chroma planes are halved across (4:2:0, 4:2:2) and down (4:2:0) by these shifts.
struct YCbCrPlanes {
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
    int width = 0;
    int height = 0;
    int depth = 8;
    int chromaShiftAcross = 0;
    int chromaShiftDown = 0;
};

// Red, green and blue planes of the coded picture's size and depth.
struct RgbPlanes {
    std::uint8_t* planes[3] = {};
    int strides[3] = {};
};

// Rows of the coded picture's width in 32-bit pixels, 0xffRRGGBB, in the machine's byte order.
struct Rgb32Rows {
    std::uint8_t* pixels = nullptr;
    std::ptrdiff_t bytesPerLine = 0;
};

// The conversion of libheif 1.15 to RGB, to the same value in every sample: its coefficients in
// single precision and its rounding. Nothing for the matrices it treats apart (identity,
// YCgCo, and those computed from the primaries): libheif converts those itself.
class YCbCrToRgb {
public:
    static std::optional<YCbCrToRgb> of(const ColourDescription& colours);

    // Rows from to to, excluded, of the picture.
    void convertRows(const YCbCrPlanes& from, const RgbPlanes& to, int firstRow, int endRow) const;
    // The same, each sample then reduced to 8 bits as libheif reduces a deeper one (to its top 8
    // bits, unrounded), into opaque 32-bit pixels.
    void convertRows(const YCbCrPlanes& from, const Rgb32Rows& to, int firstRow, int endRow) const;

private:
    float m_redFromCr = 0, m_greenFromCb = 0, m_greenFromCr = 0, m_blueFromCb = 0;
    bool m_fullRange = true;
};
