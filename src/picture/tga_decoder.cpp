/*
 * Turns the bytes of a TGA into a 32-bit picture. The fixed 18-byte head chooses the pixel kind
 * and depth, the colour map, if any, becomes a palette, and then one loop fills the picture in
 * file order. Palette, run-length and pixel reads all advance one shared file position, at, so
 * their order must not change. Running out of bytes in the loop ends it early with the pixels
 * decoded so far.
 */
#include "picture/tga_decoder.h"

#include "picture/picture_memory.h"

#include <vector>

namespace {

// A pixel of `bits` bits (8 and 16 for grey, 15, 16, 24 or 32 for colour), little-endian, as
// 32-bit colour. With `alpha`, a grey pixel's second byte and a 16-bit pixel's top bit are its
// opacity; a 32-bit pixel always carries it.
QRgb colourOf(const unsigned char* p, unsigned bits, bool grey, bool alpha) {
    if (grey)
        return bits == 16 && alpha ? qRgba(p[0], p[0], p[0], p[1]) : qRgb(p[0], p[0], p[0]);
    switch (bits) {
    case 15:
    case 16: {
        const unsigned v = p[0] | unsigned(p[1]) << 8;
        // Spreads 0 to 31 over 0 to 255, truncating: 31 gives 255 and 16 gives 131. The mask drops
        // the bits of the higher channels, so v can be passed shifted but uncut.
        const auto five = [](unsigned c) { return int((c & 31) * 255 / 31); };
        return qRgba(five(v >> 10), five(v >> 5), five(v),
                     bits == 16 && alpha && !(v & 0x8000) ? 0 : 255);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], p[3]);
    }
}

bool isColourBits(unsigned bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

DecodedPicture decodeTga(const ByteReader& bytes, const PictureFormat&, const PictureHeader& header,
                         LoadControl* control) {
    using Failure = DecodedPicture::Failure;
    unsigned char head[18];
    if (!bytes.read(0, head, sizeof head))
        return {QImage(), Failure::Damaged};
    // Bit 3 of the kind byte marks run-length coding and the low three bits the pixel kind: 10
    // reads as kind 2, run-length coded.
    const unsigned idLength = head[0], mapType = head[1], kind = head[2] & 7u;
    const bool runLength = head[2] & 8u;
    const unsigned mapFirst = head[3] | unsigned(head[4]) << 8,
                   mapLength = head[5] | unsigned(head[6]) << 8;
    const unsigned mapBits = head[7], bits = head[16], descriptor = head[17];
    const int width = int(header.width), height = int(header.height);
    const unsigned pixelBytes = (bits + 7) / 8;
    const unsigned mapBytes = (mapBits + 7) / 8;
    // The low four bits of the descriptor count the bits of opacity in a pixel.
    const bool alphaBits = (descriptor & 15u) != 0;
    const unsigned colourBits = kind == 1 ? mapBits : bits;
    const bool alpha =
        colourBits == 32 || (colourBits == 16 && alphaBits) || (kind == 3 && bits == 16);
    if ((mapType == 1 && !isColourBits(mapBits)) || (kind == 2 && !isColourBits(bits)) ||
        (kind == 3 && bits != 8 && bits != 16))
        return {QImage(), Failure::Damaged};

    std::vector<QRgb> palette;
    std::uint64_t at = 18 + idLength;
    if (mapType == 1) {
        std::vector<unsigned char> map(std::size_t(mapLength) * mapBytes);
        if (mapBytes == 0 || !bytes.read(at, map.data(), map.size()))
            return {QImage(), Failure::Damaged};
        for (unsigned i = 0; i < mapLength; ++i)
            palette.push_back(colourOf(&map[i * mapBytes], mapBits, false, alpha));
        at += map.size();
    }
    if ((kind == 1 && (palette.empty() || pixelBytes > 2)) || pixelBytes == 0 || pixelBytes > 4)
        return {QImage(), Failure::Unsupported};

    QImage picture =
        newPicture(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull())
        return {QImage(), Failure::OutOfMemory};
    // What an early return hands over for the pixels not reached: transparent with opacity, black
    // without.
    picture.fill(alpha ? Qt::transparent : Qt::black);

    // Rows are read a block at a time; a cut file leaves the rest black, and says so.
    std::vector<unsigned char> block;
    std::uint64_t blockAt = 0;
    const auto byteAt = [&](std::uint64_t offset) -> int {
        // The block starts empty, so the first call fills it. The inner min gives a size of zero
        // at or past the end, where the unsigned subtraction would otherwise wrap.
        if (offset < blockAt || offset >= blockAt + block.size()) {
            blockAt = offset;
            block.resize(std::size_t(
                std::min<std::uint64_t>(1 << 16, bytes.size() - std::min(offset, bytes.size()))));
            if (block.empty() || !bytes.read(offset, block.data(), block.size())) {
                // An empty block covers no offset, so a later call tries the file again instead of
                // answering from bytes that were not read.
                block.clear();
                return -1;
            }
        }
        return block[std::size_t(offset - blockAt)];
    };
    unsigned char pixel[4] = {};
    const auto readPixel = [&]() {
        for (unsigned i = 0; i < pixelBytes; ++i) {
            const int b = byteAt(at++);
            if (b < 0)
                return false;
            pixel[i] = static_cast<unsigned char>(b);
        }
        return true;
    };
    const auto colour = [&]() -> QRgb {
        if (kind == 1) {
            // An index below mapFirst wraps to a huge unsigned number and fails the size test,
            // giving black: with mapFirst 5, index 3 becomes 4294967294, while 7 picks palette
            // entry 2.
            const unsigned index =
                (pixel[0] | (pixelBytes > 1 ? unsigned(pixel[1]) << 8 : 0u)) - mapFirst;
            return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        }
        return colourOf(pixel, bits, kind == 3, alpha);
    };

    const bool topFirst = descriptor & 0x20, rightFirst = descriptor & 0x10;
    unsigned runLeft = 0;
    bool repeating = false;
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(topFirst ? row : height - 1 - row));
        for (int column = 0; column < width; ++column) {
            if (runLength && runLeft == 0) {
                const int code = byteAt(at++);
                if (code < 0)
                    return {std::move(picture), Failure::None, true};
                // 0x83 announces one pixel to repeat 4 times, 0x03 announces 4 pixels stored one
                // by one. runLeft lives outside the row loop, so a packet may run on into the next
                // row.
                runLeft = (unsigned(code) & 0x7F) + 1;
                repeating = code & 0x80;
                if (repeating && !readPixel())
                    return {std::move(picture), Failure::None, true};
            }
            if ((!runLength || !repeating) && !readPixel())
                return {std::move(picture), Failure::None, true};
            if (runLength)
                --runLeft;
            line[rightFirst ? width - 1 - column : column] = colour();
        }
        if (control && row % 64 == 0 && control->report(row, height))
            return {QImage(), Failure::Abandoned};
    }
    return {std::move(picture), Failure::None};
}
