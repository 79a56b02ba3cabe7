/*
 * Reads picture headers straight from their bytes, to tell how large the decoded picture is and
 * whether the file could hold it. The looksLike functions test signatures; the header functions
 * read the sides at fixed or searched places, work out the fewest bytes such pixels could be
 * stored in, and fill a PictureHeader through header(). Nothing is returned when a needed field is
 * absent, whereas a picture that was read but cannot be decoded comes back with its problem set.
 * Icons reuse the PNG and bitmap readers on the part their entry names.
 */
#include "picture/picture_headers.h"

#include "picture/jpeg_structure.h"
#include "picture/picture_bounds.h"
#include "picture/tiff_structure.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using Problem = PictureHeader::Problem;

// Rounds up, so 9 pixels make 2 blocks of 8. The divisor must not be 0, and value + by must stay
// within 64 bits.
std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t by) {
    return (value + by - 1) / by;
}

// Leaves whole, cut and problem at their defaults, for the caller to set where its format can
// tell.
PictureHeader header(std::uint64_t width, std::uint64_t height, std::uint64_t bytesAPixel,
                     std::uint64_t fewest, std::uint64_t stored) {
    PictureHeader made;
    made.width = width;
    made.height = height;
    made.bytesAPixel = bytesAPixel;
    made.fewestBytes = fewest;
    made.storedBytes = stored;
    return made;
}

// What the BMP plugin reads at most: 16384 x 16384 pixels, in any shape.
constexpr std::uint64_t mostBmpPixels = 16384ull * 16384;

// A 1-bit picture is shown converted to 32 bits: both copies are there at once.
constexpr std::uint64_t shownFromOneBit = 5;

// The first bytes of a text header.
std::string textStart(const ByteReader& bytes, std::size_t count) {
    // Sized to the file when that is shorter than count, so a 10-byte file gives its 10 bytes
    // instead of a failed read.
    std::string text(std::size_t(std::min<std::uint64_t>(count, bytes.size())), '\0');
    if (!bytes.read(0, text.data(), text.size()))
        text.clear();
    return text;
}

// The decimal number after `at` in text, skipping spaces; moves `at` past it.
std::optional<std::uint64_t> numberAt(const std::string& text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + std::uint64_t(text[at] - '0');
        // Tested after each digit, so value is below 2^32 before it is multiplied and cannot
        // overflow. The product of two such numbers also fits in 64 bits.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return value;
}

// Keeps the bit pattern, so 0xFFFFFFFF becomes -1.
std::optional<std::int32_t> signed32le(const ByteReader& bytes, std::uint64_t at) {
    const auto value = bytes.u32le(at);
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// Widened to 64 bits before the sign is changed, since -2147483648 has no positive counterpart in
// 32 bits.
std::uint64_t magnitude(std::int32_t value) {
    return value < 0 ? std::uint64_t(-std::int64_t(value)) : std::uint64_t(value);
}

// A bitmap without its file header, as in an icon: the raw rows, and the mask after them.
std::optional<PictureHeader> dibHeader(const ByteReader& bytes, bool iconMask) {
    const auto size = bytes.u32le(0);
    if (!size)
        return std::nullopt;
    std::uint64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    // The 12-byte header has unsigned 16-bit sides and no compression field. The longer ones have
    // signed 32-bit sides, where a negative height only means that rows are stored from the top
    // down, hence magnitude().
    if (*size == 12) {
        const auto w = bytes.u16le(4), h = bytes.u16le(6), b = bytes.u16le(10);
        if (!w || !h || !b)
            return std::nullopt;
        width = *w, height = *h, bits = *b;
    } else {
        const auto w = signed32le(bytes, 4), h = signed32le(bytes, 8);
        const auto b = bytes.u16le(14);
        const auto c = bytes.u32le(16);
        if (!w || !h || !b || !c)
            return std::nullopt;
        width = magnitude(*w), height = magnitude(*h), bits = *b, compression = *c;
    }
    // An icon's bitmap counts its colour rows and its mask rows together: a 32 x 32 icon says 64.
    if (iconMask)
        height /= 2;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which round up to 8 words, or
    // 32 bytes.
    const std::uint64_t row = ceilDiv(width * bits, 32) * 4;
    std::uint64_t fewest = row * height;
    // The mask has one bit a pixel with the same padding, so a 32 x 32 icon needs 4 x 32 = 128
    // bytes more.
    if (iconMask)
        fewest += ceilDiv(width, 32) * 4 * height;
    PictureHeader made = header(width, height,
                                bits == 1   ? shownFromOneBit
                                : bits <= 8 ? 1
                                            : 4,
                                0, bytes.size());
    switch (compression) {
    case 0: // uncompressed
    case 3: // bit fields
    case 6:
        made.fewestBytes = fewest;
        break;
    case 1: // run-length coded, 8 and 4 bits: at most 255 pixels in two bytes
    case 2:
        made.fewestBytes = fewestBytes::runLength(width * height, 255, 2);
        break;
    default: // JPEG or PNG inside a bitmap
        // fewestBytes stays 0 here, since nothing is known of what the embedded file needs.
        made.problem = Problem::Unsupported;
        break;
    }
    return made;
}

} // namespace

bool looksLikePng(const ByteReader& bytes) {
    return bytes.startsWith("\x89PNG\r\n\x1A\n");
}

bool looksLikeGif(const ByteReader& bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// The letters "BM" could begin an ordinary text, so the size of the bitmap header at byte 14 has
// to be plausible too.
bool looksLikeBmp(const ByteReader& bytes) {
    const auto size = bytes.u32le(14);
    return bytes.startsWith("BM") && size && (*size == 12 || *size >= 40);
}

// The length is spelled out because a literal taken as a plain C string would end at its zero
// byte. "II" marks little-endian files and "MM" big-endian ones.
bool looksLikeTiff(const ByteReader& bytes) {
    return bytes.startsWith({"II*\0", 4}) || bytes.startsWith({"MM\0*", 4});
}

bool looksLikeWebp(const ByteReader& bytes) {
    return bytes.startsWith("RIFF") && bytes.startsWith("WEBP", 8);
}

// Accepts P1 to P6. Two characters are a weak signature, so the white space that has to follow
// them is checked as well.
bool looksLikePnm(const ByteReader& bytes) {
    const auto kind = bytes.u8(1);
    const auto after = bytes.u8(2);
    return bytes.startsWith("P") && kind && *kind >= '1' && *kind <= '6' && after &&
           std::isspace(*after);
}

// Bytes 2 and 3 hold the type, 1 for icons, so cursors (type 2) do not match. An icon file without
// entries is refused.
bool looksLikeIco(const ByteReader& bytes) {
    const auto count = bytes.u16le(4);
    return bytes.startsWith({"\0\0\1\0", 4}) && count && *count > 0;
}

bool looksLikeXpm(const ByteReader& bytes) {
    return bytes.startsWith("/* XPM */");
}

bool looksLikeXbm(const ByteReader& bytes) {
    return bytes.startsWith("#define ");
}

std::optional<PictureHeader> jpegHeader(const ByteReader& bytes) {
    const auto jpeg = readJpegStructure(bytes);
    if (!jpeg)
        return std::nullopt;
    // The 8 x 8 blocks of one component at full size: 2000 x 2000 pixels make 250 x 250 = 62500,
    // so a Huffman-coded file needs 7812 bytes at least. A height still unknown (0) gives 0 blocks
    // and asks for no bytes.
    const std::uint64_t blocks = ceilDiv(jpeg->width, 8) * ceilDiv(jpeg->height, 8);
    PictureHeader made = header(jpeg->width, jpeg->height, jpeg->components == 1 ? 1 : 4,
                                jpeg->arithmetic ? fewestBytes::jpegArithmetic(blocks)
                                                 : fewestBytes::jpegHuffman(blocks),
                                bytes.size());
    // The limit falls as the picture grows: 62500 blocks allow 100 scans, while the 1048576 blocks
    // of an 8192 x 8192 picture allow 12. Tested first, this problem hides an unsupported process.
    if (jpeg->scans > mostJpegScansFor(blocks))
        made.problem = Problem::TooManyScans;
    else if (jpeg->precision != 8 || !jpeg->supportedProcess)
        made.problem = Problem::Unsupported;
    return made;
}

// Stops at the first scan header, so the coded data is not walked. Bytes that cannot be read as a
// JPEG count as orientation 1, the upright one.
int jpegOrientation(const ByteReader& bytes) {
    const auto jpeg = readJpegStructure(bytes, false);
    return jpeg ? jpeg->orientation : 1;
}

std::optional<PictureHeader> pngHeader(const ByteReader& bytes) {
    // IHDR has to be the first chunk: after the 8 bytes of signature and 4 of length its name
    // stands at 12, which puts its fields at 16 and on.
    if (!looksLikePng(bytes) || !bytes.startsWith("IHDR", 12))
        return std::nullopt;
    const auto width = bytes.u32be(16), height = bytes.u32be(20);
    const auto depth = bytes.u8(24), colour = bytes.u8(25);
    if (!width || !height || !depth || !colour)
        return std::nullopt;
    // Grey (0) and palette (3) pictures have one channel.
    const unsigned channels = *colour == 2 ? 3 : *colour == 4 ? 2 : *colour == 6 ? 4 : 1;
    // Each row is preceded by a filter byte: 100 pixels of 8-bit RGB take 301 bytes. Interlacing
    // is not taken into account.
    const std::uint64_t raw =
        std::uint64_t(*height) * (1 + ceilDiv(std::uint64_t(*width) * channels * *depth, 8));
    // Only the pixel chunks hold pixels: a file padded with other chunks is no longer.
    std::uint64_t stored = 0;
    int chunks = 0;
    bool ended = false, idatCut = false, pixelsMet = false, chunkOverruns = false;
    // A chunk is a 4-byte length, a 4-byte name, its data and a 4-byte checksum: 8 bytes before
    // the data, 12 around it. The cap on chunks bounds the time spent on a file made of tiny ones.
    for (std::uint64_t at = 8; at + 8 <= bytes.size() && chunks < 1000000; ++chunks) {
        const auto length = bytes.u32be(at);
        ended = bytes.startsWith("IEND", at + 4);
        if (!length || ended)
            break;
        // Set before the overrun test below, so that a first IDAT running past the end counts as a
        // cut picture and not as a damaged one.
        pixelsMet = pixelsMet || bytes.startsWith("IDAT", at + 4);
        // The decoder allocates a chunk before the pixels whole, whatever length it claims.
        chunkOverruns = chunkOverruns || (!pixelsMet && at + 12 + *length > bytes.size());
        if (bytes.startsWith("IDAT", at + 4)) {
            // A cut chunk counts only for the bytes present. The loop's condition guarantees at +
            // 8 <= size, so the subtraction cannot wrap.
            stored += std::min<std::uint64_t>(*length, bytes.size() - at - 8);
            idatCut = idatCut || at + 12 + *length > bytes.size();
        }
        // The sum is made in 64 bits: in 32, a length near 2^32 would wrap and send the walk
        // backwards.
        at += 12ull + *length;
    }
    // Tested in this order, 16-bit samples take 8 bytes a pixel whatever the colour type, and
    // 1-bit pictures count both of their copies.
    const std::uint64_t bytesAPixel = *depth == 16                     ? 8
                                      : *depth == 1                    ? shownFromOneBit
                                      : (*colour == 0 || *colour == 3) ? 1
                                                                       : 4;
    PictureHeader made = header(*width, *height, bytesAPixel, fewestBytes::deflate(raw), stored);
    // Its pixel chunks stop short, or the file stops before its end chunk.
    made.cut = idatCut || (!ended && chunks < 1000000);
    if (chunkOverruns)
        made.problem = Problem::Damaged;
    return made;
}

// Past a run of GIF sub-blocks starting at `at`, to the byte after its empty end block;
// nothing when the file stops first.
std::optional<std::uint64_t> pastGifSubBlocks(const ByteReader& bytes, std::uint64_t at) {
    for (;;) {
        const auto length = bytes.u8(at);
        if (!length)
            return std::nullopt;
        // The length byte does not count itself, so a block of 5 moves on by 6. A block that
        // claims to run past the end is caught at the next turn, when no length can be read there.
        at += 1u + *length;
        if (*length == 0)
            return at;
    }
}

// The size of the colour table that a GIF's flags byte announces.
std::uint64_t gifColourTableBytes(std::uint8_t flags) {
    // The low three bits n stand for 2^(n+1) entries of 3 bytes: flags 0xF7 give 3 << 8 = 768
    // bytes. Without the top bit there is no table.
    return flags & 0x80 ? 3ull << ((flags & 7u) + 1u) : 0;
}

// Whether the file stops before the end of the pixels of its first picture, the one shown.
bool gifFirstPictureCut(const ByteReader& bytes) {
    const auto screenFlags = bytes.u8(10);
    if (!screenFlags)
        return true;
    // The signature and the screen descriptor take 13 bytes, and the global colour table follows
    // them.
    std::optional<std::uint64_t> at = 13 + gifColourTableBytes(*screenFlags);
    for (int blocks = 0; blocks < 100000; ++blocks) {
        const auto introducer = bytes.u8(*at);
        if (!introducer)
            return true;
        if (*introducer == 0x21) { // an extension: its label, then its sub-blocks
            at = pastGifSubBlocks(bytes, *at + 2);
        } else if (*introducer == 0x2C) { // a picture: its descriptor, then its coded pixels
            // The flags are the last of the descriptor's 10 bytes, its introducer included.
            const auto flags = bytes.u8(*at + 9);
            if (!flags)
                return true;
            // After any colour table, the byte of the code size.
            return !pastGifSubBlocks(bytes, *at + 10 + gifColourTableBytes(*flags) + 1);
        } else {
            return false; // the end of the file, or what the decoder refuses
        }
        if (!at)
            return true;
    }
    // After 100000 extensions without a picture the search is given up, and the file is not called
    // cut.
    return false;
}

std::optional<PictureHeader> gifHeader(const ByteReader& bytes) {
    // These are the sides of the logical screen, not those of the first picture in it.
    const auto width = bytes.u16le(6), height = bytes.u16le(8);
    if (!looksLikeGif(bytes) || !width || !height)
        return std::nullopt;
    PictureHeader made =
        header(*width, *height, 4, fewestBytes::lzw(std::uint64_t(*width) * *height), bytes.size());
    made.cut = gifFirstPictureCut(bytes);
    return made;
}

std::optional<PictureHeader> bmpHeader(const ByteReader& bytes) {
    const auto pixelsAt = bytes.u32le(10);
    if (!looksLikeBmp(bytes) || !pixelsAt)
        return std::nullopt;
    // Skips the 14-byte file header, so that dibHeader finds its fields at the same offsets as in
    // an icon.
    auto made = dibHeader(bytes.part(14, bytes.size()), false);
    if (made) {
        // An offset past the end of the file gives 0 stored bytes instead of wrapping round.
        made->storedBytes = bytes.size() - std::min<std::uint64_t>(*pixelsAt, bytes.size());
        // A fewestBytes of 0, as for an unsupported coding, proves nothing, so such a picture is
        // not called whole.
        made->whole = made->storedBytes >= made->fewestBytes && made->fewestBytes > 0;
        // The limit is on the product, not on each side: 32768 x 8192 is exactly 2^28 pixels and
        // passes. A problem that dibHeader found is kept.
        if (made->problem == Problem::None && made->width * made->height > mostBmpPixels)
            made->problem = Problem::BeyondItsReader;
    }
    return made;
}

std::optional<PictureHeader> tiffHeader(const ByteReader& bytes) {
    const auto tiff = readTiffStructure(bytes);
    if (!tiff)
        return std::nullopt;
    const std::uint64_t width = tiff->width, height = tiff->height;
    // Each row is rounded up to whole bytes: 10 pixels of one 1-bit sample take 2 bytes.
    const std::uint64_t raw =
        ceilDiv(width * tiff->samplesPerPixel * tiff->bitsPerSample, 8) * height;
    std::uint64_t fewest = 0;
    switch (tiff->compression) {
    case 1:
        fewest = raw;
        break;
    case 5:
        fewest = fewestBytes::lzw(raw);
        break;
    // Two codes for the same Deflate coding.
    case 8:
    case 32946:
        fewest = fewestBytes::deflate(raw);
        break;
    case 32773: // PackBits
        fewest = fewestBytes::runLength(raw, 128, 2);
        break;
    case 2: // the fax codings: a row of one colour in a bit at least
    case 3:
    case 4:
        fewest = height / 8;
        break;
    // The older and the newer way of putting JPEG data in a TIFF, both held to the bound for
    // Huffman coding.
    case 6:
    case 7:
        fewest = fewestBytes::jpegHuffman(ceilDiv(width, 8) * ceilDiv(height, 8));
        break;
    default: // codings that may compress further still: a byte for 32 KiB
        fewest = raw / 32768;
        break;
    }
    PictureHeader made = header(width, height,
                                tiff->bitsPerSample == 16  ? 8
                                : tiff->bitsPerSample == 1 ? shownFromOneBit
                                                           : 4,
                                fewest, tiff->storedBytes);
    // Unlike formats judged by the file's size, whole, cut and storedBytes come from what
    // readTiffStructure found.
    made.whole = tiff->whole;
    made.cut = tiff->cut;
    if (tiff->planarSixteenBits)
        made.problem = Problem::Unsupported;
    return made;
}

int tiffOrientation(const ByteReader& bytes) {
    const auto tiff = readTiffStructure(bytes);
    return tiff ? tiff->orientation : 1;
}

std::optional<PictureHeader> webpHeader(const ByteReader& bytes) {
    if (!looksLikeWebp(bytes))
        return std::nullopt;
    std::uint64_t width = 0, height = 0;
    if (bytes.startsWith("VP8 ", 12)) {
        // A lossy frame starts at byte 20 with a 3-byte tag, then the start code at 23 and the
        // sides. The low 14 bits of each are the size; the top two are a scaling hint, masked off.
        const auto w = bytes.u16le(26), h = bytes.u16le(28);
        if (!bytes.startsWith("\x9D\x01\x2A", 23) || !w || !h)
            return std::nullopt;
        width = *w & 0x3FFF, height = *h & 0x3FFF;
    } else if (bytes.startsWith("VP8L", 12)) {
        // The lossless header packs each side less one into 14 bits, so zero bits mean 1 x 1. Its
        // signature byte 0x2F comes just before, and a missing byte also compares as different.
        const auto bits = bytes.u32le(21);
        if (bytes.u8(20) != 0x2F || !bits)
            return std::nullopt;
        width = (*bits & 0x3FFF) + 1, height = (*bits >> 14 & 0x3FFF) + 1;
    } else if (bytes.startsWith("VP8X", 12)) {
        // Each side less one is held in 3 bytes, at 24 and 27. The reads take 4, so the mask drops
        // the byte that belongs to the next field.
        const auto w = bytes.u32le(24), h = bytes.u32le(27);
        if (!w || !h)
            return std::nullopt;
        width = (*w & 0xFFFFFF) + 1, height = (*h & 0xFFFFFF) + 1;
    } else {
        return std::nullopt;
    }
    // Both codings can spend nothing on a plain area (a code of one symbol takes no bits): a
    // white 1920 x 1080 lossless picture takes 132 bytes. A byte for 65536 pixels lets such
    // pictures through and still refuses a header claiming gigapixels in a few bytes.
    return header(width, height, 4, width * height / 65536, bytes.size());
}

std::optional<PictureHeader> pnmHeader(const ByteReader& bytes) {
    if (!looksLikePnm(bytes))
        return std::nullopt;
    // The header without its comments.
    const std::string start = textStart(bytes, 1024);
    std::string text;
    // A comment goes but its line end stays, so that the numbers around it do not merge: "12#x"
    // followed by a line with "34" still reads as 12 and 34. A comment that reaches the end of the
    // text leaves a space.
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (start[i] == '#')
            while (i < start.size() && start[i] != '\n' && start[i] != '\r')
                ++i;
        text += i < start.size() ? start[i] : ' ';
    }
    const char kind = text[1];
    std::size_t at = 2;
    // Declarators are evaluated from left to right, so the height is read from where the width
    // left `at`.
    const auto width = numberAt(text, at), height = numberAt(text, at);
    const bool bitmap = kind == '1' || kind == '4';
    // Bitmaps carry no maximum value in their header. Reading one would take the first pixels for
    // a number.
    const auto most = bitmap ? std::optional<std::uint64_t>(1) : numberAt(text, at);
    if (!width || !height || !most || *most == 0 || *most > 65535)
        return std::nullopt;
    const std::uint64_t pixels = *width * *height;
    const std::uint64_t samples = kind == '3' || kind == '6' ? 3 : 1;
    // Samples above 255 take two bytes: a 2 x 2 P6 picture with a maximum of 65535 needs 4 x 3 x 2
    // = 24 bytes.
    const std::uint64_t sampleBytes = *most > 255 ? 2 : 1;
    std::uint64_t fewest = 0;
    switch (kind) {
    case '1': // a digit a pixel, spaces optional
        fewest = pixels;
        break;
    case '2': // a digit and a space a sample
    case '3':
        // The last sample needs no space after it: 2 x 2 grey pixels take 4 digits and 3 spaces, 7
        // bytes.
        fewest = 2 * pixels * samples - 1;
        break;
    case '4':
        fewest = ceilDiv(*width, 8) * *height;
        break;
    default:
        fewest = pixels * samples * sampleBytes;
        break;
    }
    // The single white space after the last number still belongs to the header: "P5 2 2 255" and
    // its line end take 11 bytes.
    const std::uint64_t headerEnd = std::min<std::uint64_t>(at + 1, bytes.size());
    PictureHeader made = header(*width, *height,
                                bitmap             ? shownFromOneBit
                                : sampleBytes == 2 ? 8
                                : samples == 1     ? 1
                                                   : 4,
                                fewest, bytes.size() - headerEnd);
    made.whole = made.storedBytes >= fewest;
    return made;
}

std::optional<PictureHeader> icoHeader(const ByteReader& bytes) {
    if (!looksLikeIco(bytes))
        return std::nullopt;
    // Only the first entry is read. It follows the 6-byte file header, with the size of its
    // picture at 8 within it and the offset at 12.
    const auto size = bytes.u32le(6 + 8), offset = bytes.u32le(6 + 12);
    if (!size || !offset || *offset >= bytes.size())
        return std::nullopt;
    const ByteReader icon = bytes.part(*offset, *size);
    // An entry holds either a complete PNG or a bitmap without its file header but with a mask.
    auto made = looksLikePng(icon) ? pngHeader(icon) : dibHeader(icon, true);
    // Icons are 256 pixels a side at most, whatever the picture inside claims.
    if (made && (made->width > 256 || made->height > 256))
        made->problem = Problem::Damaged;
    return made;
}

std::optional<PictureHeader> tgaHeader(const ByteReader& bytes) {
    const auto idLength = bytes.u8(0), mapType = bytes.u8(1), kind = bytes.u8(2);
    // The colour map stands before the pixels: with no ID, 256 entries of 24 bits put them at 18 +
    // 768 = 786.
    const auto mapLength = bytes.u16le(5);
    const auto mapBits = bytes.u8(7);
    const auto width = bytes.u16le(12), height = bytes.u16le(14);
    const auto bits = bytes.u8(16);
    if (!idLength || !mapType || !kind || !mapLength || !mapBits || !width || !height || !bits)
        return std::nullopt;
    // Clearing that bit folds kinds 9 to 11 onto 1 to 3, so run-length coded RGB, 10, becomes 2.
    const unsigned type = *kind & ~8u; // 8: run-length coded
    if (*mapType > 1 || type < 1 || type > 3 || *width == 0 || *height == 0 ||
        (*bits != 8 && *bits != 15 && *bits != 16 && *bits != 24 && *bits != 32))
        return std::nullopt;
    // Each colour-map entry takes whole bytes: two for 15 bits.
    const std::uint64_t pixelsAt =
        18ull + *idLength + (*mapType ? std::uint64_t(*mapLength) * ceilDiv(*mapBits, 8) : 0);
    const std::uint64_t pixelBytes = ceilDiv(*bits, 8);
    const std::uint64_t pixels = std::uint64_t(*width) * *height;
    const bool runLength = *kind & 8;
    // A run is a count byte and one pixel, for 128 pixels at most: 640 x 480 in 24 bits needs at
    // least 2400 runs of 4 bytes, 9600 in all.
    const std::uint64_t fewest =
        runLength ? fewestBytes::runLength(pixels, 128, 1 + pixelBytes) : pixels * pixelBytes;
    PictureHeader made =
        header(*width, *height, 4, fewest, bytes.size() - std::min(pixelsAt, bytes.size()));
    made.whole = made.storedBytes >= fewest;
    if (*mapType && *mapBits != 15 && *mapBits != 16 && *mapBits != 24 && *mapBits != 32)
        made.problem = Problem::Damaged;
    return made;
}

std::optional<PictureHeader> wbmpHeader(const ByteReader& bytes) {
    // An empty optional differs from 0, so a file too short for these two bytes is refused here as
    // well.
    if (bytes.u8(0) != 0 || bytes.u8(1) != 0)
        return std::nullopt;
    std::uint64_t at = 2, sides[2] = {0, 0};
    for (std::uint64_t& side : sides) {
        // Each byte gives seven bits, and its top bit says that another follows: 0x81 0x20 is 1 x
        // 128 + 32 = 160. A fifth byte is refused, which keeps a side within 28 bits and the
        // products below within 64.
        for (int digits = 0;; ++digits) {
            const auto byte = bytes.u8(at++);
            if (!byte || digits == 4)
                return std::nullopt;
            side = side << 7 | (*byte & 0x7Fu);
            if (!(*byte & 0x80))
                break;
        }
    }
    if (sides[0] == 0 || sides[1] == 0)
        return std::nullopt;
    const std::uint64_t fewest = ceilDiv(sides[0], 8) * sides[1];
    PictureHeader made = header(sides[0], sides[1], shownFromOneBit, fewest,
                                bytes.size() - std::min(at, bytes.size()));
    made.whole = made.storedBytes >= fewest;
    return made;
}

std::optional<PictureHeader> xbmHeader(const ByteReader& bytes) {
    const std::string text = textStart(bytes, 4096);
    std::optional<std::uint64_t> sides[2];
    const char* names[2] = {"_width", "_height"};
    for (int i = 0; i < 2; ++i) {
        // The name is searched by its ending because the beginning is the picture's own, as in
        // "#define cat_width 16".
        std::size_t at = text.find(names[i]);
        if (at == std::string::npos)
            return std::nullopt;
        at += std::strlen(names[i]);
        sides[i] = numberAt(text, at);
        if (!sides[i])
            return std::nullopt;
    }
    // Each byte of pixels is written "0x0," at the shortest.
    return header(*sides[0], *sides[1], shownFromOneBit, ceilDiv(*sides[0], 8) * *sides[1] * 4,
                  bytes.size());
}

std::optional<PictureHeader> xpmHeader(const ByteReader& bytes) {
    const std::string text = textStart(bytes, 4096);
    // The first quoted string holds the sides, the number of colours and the characters a pixel:
    // "16 16 4 1" needs at least 16 x 16 x 1 = 256 bytes.
    const std::size_t quote = text.find('"');
    if (!looksLikeXpm(bytes) || quote == std::string::npos)
        return std::nullopt;
    std::size_t at = quote + 1;
    const auto width = numberAt(text, at), height = numberAt(text, at);
    const auto colours = numberAt(text, at), perPixel = numberAt(text, at);
    if (!width || !height || !colours || !perPixel)
        return std::nullopt;
    return header(*width, *height, 4, *width * *height * std::max<std::uint64_t>(1, *perPixel),
                  bytes.size());
}
