/*
 * Converts rows of YCbCr samples to RGB, either into three planes or into 32-bit pixels.
 * YCbCrToRgb::of() turns the matrix number into four coefficients, which both convertRows() pass
 * to the one loop in convert(); a writer given to that loop decides where and how a pixel is
 * stored. Depth chooses the sample type, one byte or two. A call writes just the rows it is given
 * and changes no member, so separate ranges of one picture can be converted at the same time.
 */
#include "picture/ycbcr_to_rgb.h"

#include <cstddef>

namespace {

// libheif's own weights of red and blue in luma, for the matrices that have them.
struct LumaWeights {
    float red = 0;
    float blue = 0;
};

LumaWeights weightsOf(int matrixCoefficients) {
    switch (matrixCoefficients) {
    case 1:
        return {0.2126f, 0.0722f};
    case 4:
        return {0.30f, 0.11f};
    case 5:
    case 6:
        return {0.299f, 0.114f};
    case 7:
        return {0.212f, 0.087f};
    case 9:
    case 10:
        return {0.2627f, 0.0593f};
    default:
        // Zero for both means no weights are known, and of() then falls back on fixed
        // coefficients.
        return {};
    }
}

// Rounded to the nearest whole sample and held within the depth, as libheif does it: halves
// round up and the float is truncated.
int clipped(float value, int largest) {
    // Negative values truncate towards zero but end at 0 either way: -3.2 becomes -2, then 0. For
    // 8 bits, 254.5 gives 255 and 300.2 is held at 255.
    const long rounded = long(value + 0.5f);
    return rounded < 0 ? 0 : rounded > largest ? largest : int(rounded);
}

template <typename Sample> const Sample* rowOf(const std::uint8_t* plane, int stride, int row) {
    // The row is widened before the multiplication, since a row times a stride in bytes can exceed
    // an int.
    return reinterpret_cast<const Sample*>(plane + std::ptrdiff_t(row) * stride);
}

template <typename Sample> Sample* rowOf(std::uint8_t* plane, int stride, int row) {
    return reinterpret_cast<Sample*>(plane + std::ptrdiff_t(row) * stride);
}

} // namespace

std::optional<YCbCrToRgb> YCbCrToRgb::of(const ColourDescription& colours) {
    const int matrix = colours.matrixCoefficients;
    if (matrix == 0 || matrix == 8 || matrix == 12 || matrix == 13)
        return std::nullopt;
    // libheif's float arithmetic, operation for operation: single precision is what gives its
    // values, which a double would round otherwise now and then.
    YCbCrToRgb conversion;
    conversion.m_fullRange = colours.fullRange;
    const LumaWeights k = weightsOf(matrix);
    if (k.red != 0 || k.blue != 0) {
        conversion.m_redFromCr = 2 * (-k.red + 1);
        // The divisor is minus the weight of green, which makes both green coefficients negative:
        // 0.299 and 0.114 give -0.587, and so about -0.3441 and -0.7141.
        conversion.m_greenFromCb = 2 * k.blue * (-k.blue + 1) / (k.blue + k.red - 1);
        conversion.m_greenFromCr = 2 * k.red * (-k.red + 1) / (k.blue + k.red - 1);
        conversion.m_blueFromCb = 2 * (-k.blue + 1);
    } else {
        // To the digits given, these are what the weights 0.299 and 0.114 yield, so matrix 2, the
        // default, converts nearly as 5 and 6 do.
        conversion.m_redFromCr = 1.402f;
        conversion.m_greenFromCb = -0.344136f;
        conversion.m_greenFromCr = -0.714136f;
        conversion.m_blueFromCb = 1.772f;
    }
    return conversion;
}

namespace {

// Each pixel of the rows handed to the writer rowWriter(row) gives, as writer(x, red, green, blue).
template <typename Sample, typename RowWriter>
void convert(const YCbCrPlanes& from, int firstRow, int endRow, const float (&weights)[4],
             bool fullRange, const RowWriter& rowWriter) {
    // Depth must be at least 8, or the shift for the limited offset is negative. At 10 bits half
    // is 512, largest 1023 and that offset 64.
    const int half = 1 << (from.depth - 1);
    const int largest = (1 << from.depth) - 1;
    const float limitedOffset = float(16 << (from.depth - 8));
    const auto [redFromCr, greenFromCb, greenFromCr, blueFromCb] = weights;
    for (int y = firstRow; y < endRow; ++y) {
        // Chroma is repeated, not interpolated: with a shift of 1, rows 4 and 5 both read chroma
        // row 2.
        const int chromaRow = y >> from.chromaShiftDown;
        const Sample* luma = rowOf<Sample>(from.planes[0], from.strides[0], y);
        const Sample* cbRow = rowOf<Sample>(from.planes[1], from.strides[1], chromaRow);
        const Sample* crRow = rowOf<Sample>(from.planes[2], from.strides[2], chromaRow);
        const auto store = rowWriter(y);
        for (int x = 0; x < from.width; ++x) {
            const int chroma = x >> from.chromaShiftAcross;
            float yv = float(luma[x]);
            float cb = float(cbRow[chroma] - half);
            float cr = float(crRow[chroma] - half);
            if (!fullRange) {
                // At 8 bits, luma 16 gives 0 and 235 gives about 255.99, which without chroma
                // rounds to 256 and is held at 255 by clipped().
                yv = (yv - limitedOffset) * 1.1689f;
                cb = cb * 1.1429f;
                cr = cr * 1.1429f;
            }
            store(x, clipped(yv + redFromCr * cr, largest),
                  clipped(yv + greenFromCb * cb + greenFromCr * cr, largest),
                  clipped(yv + blueFromCb * cb, largest));
        }
    }
}

template <typename Sample>
void convertToPlanes(const YCbCrPlanes& from, const RgbPlanes& to, int firstRow, int endRow,
                     const float (&weights)[4], bool fullRange) {
    convert<Sample>(from, firstRow, endRow, weights, fullRange, [&to](int y) {
        return [red = rowOf<Sample>(to.planes[0], to.strides[0], y),
                green = rowOf<Sample>(to.planes[1], to.strides[1], y),
                blue = rowOf<Sample>(to.planes[2], to.strides[2], y)](int x, int r, int g, int b) {
            red[x] = Sample(r);
            green[x] = Sample(g);
            blue[x] = Sample(b);
        };
    });
}

template <typename Sample>
void convertToRgb32(const YCbCrPlanes& from, const Rgb32Rows& to, int firstRow, int endRow,
                    const float (&weights)[4], bool fullRange) {
    const int shift = from.depth - 8;
    convert<Sample>(from, firstRow, endRow, weights, fullRange, [&to, shift](int y) {
        return [out = reinterpret_cast<std::uint32_t*>(to.pixels + y * to.bytesPerLine),
                shift](int x, int r, int g, int b) {
            // At 10 bits the shift is 2, so 1023 becomes 255 and 515 becomes 128.
            out[x] = 0xFF000000u | std::uint32_t(r >> shift) << 16 |
                     std::uint32_t(g >> shift) << 8 | std::uint32_t(b >> shift);
        };
    });
}

} // namespace

void YCbCrToRgb::convertRows(const YCbCrPlanes& from, const RgbPlanes& to, int firstRow,
                             int endRow) const {
    // The loop in convert() unpacks these by position, so the order must match there.
    const float weights[4] = {m_redFromCr, m_greenFromCb, m_greenFromCr, m_blueFromCb};
    if (from.depth > 8)
        convertToPlanes<std::uint16_t>(from, to, firstRow, endRow, weights, m_fullRange);
    else
        convertToPlanes<std::uint8_t>(from, to, firstRow, endRow, weights, m_fullRange);
}

void YCbCrToRgb::convertRows(const YCbCrPlanes& from, const Rgb32Rows& to, int firstRow,
                             int endRow) const {
    const float weights[4] = {m_redFromCr, m_greenFromCb, m_greenFromCr, m_blueFromCb};
    if (from.depth > 8)
        convertToRgb32<std::uint16_t>(from, to, firstRow, endRow, weights, m_fullRange);
    else
        convertToRgb32<std::uint8_t>(from, to, firstRow, endRow, weights, m_fullRange);
}
