#include "picture/picture_orientation.h"
#include "picture/hex_digit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace {

// EXIF data this long at most is read: the orientation is in the first directory.
constexpr std::uint64_t exifReadLimit = 64 * 1024;
// A file of millions of empty chunks is not walked to its end.
constexpr int mostPngChunks = 100000;

int valid(int orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

std::vector<unsigned char> bytesOf(const ByteReader& bytes, std::uint64_t limit) {
    std::vector<unsigned char> data(std::size_t(std::min(bytes.size(), limit)));
    if (!bytes.read(0, data.data(), data.size()))
        data.clear();
    return data;
}

// zTXt and compressed iTXt text, inflated to the limit at most.
std::string inflated(const std::vector<unsigned char>& compressed, std::size_t limit) {
    std::string text(limit, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<unsigned char*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<unsigned char*>(text.data());
    stream.avail_out = uInt(text.size());
    const int result = inflate(&stream, Z_FINISH);
    text.resize(result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK ? stream.total_out
                                                                                  : 0);
    inflateEnd(&stream);
    return text;
}

// ImageMagick's raw profile: "\nexif\n   <length>\n" then the bytes in hexadecimal, in lines.
int rawProfileOrientation(std::string_view profile) {
    std::size_t at = profile.find_first_not_of('\n');
    at = profile.find('\n', at); // after the profile's name
    if (at == std::string_view::npos)
        return 1;
    at = profile.find('\n', profile.find_first_not_of(" \t\n", at)); // after the length
    if (at == std::string_view::npos)
        return 1;
    std::vector<unsigned char> exif;
    int high = -1;
    for (++at; at < profile.size() && exif.size() < exifReadLimit; ++at) {
        const int digit = hexDigit(profile[at]);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            exif.push_back(static_cast<unsigned char>(high << 4 | digit));
            high = -1;
        }
    }
    return exifOrientation(ByteReader::ofBytes(exif.data(), exif.size()));
}

// The orientation a PNG text chunk holds, if it is a raw EXIF profile.
int textChunkOrientation(const ByteReader& chunk, bool compressed, bool international) {
    const auto text = bytesOf(chunk, 4 * exifReadLimit);
    const auto nul = std::find(text.begin(), text.end(), '\0');
    const std::string_view keyword(reinterpret_cast<const char*>(text.data()),
                                   std::size_t(nul - text.begin()));
    if (nul == text.end() ||
        (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1"))
        return 1;
    std::size_t at = keyword.size() + 1;
    if (international) {
        // Compression flag and method, then a language tag and a translated keyword.
        if (at + 2 > text.size())
            return 1;
        compressed = text[at] != 0;
        at += 2;
        for (int field = 0; field < 2; ++field) {
            const auto end = std::find(text.begin() + long(at), text.end(), '\0');
            if (end == text.end())
                return 1;
            at = std::size_t(end - text.begin()) + 1;
        }
    } else if (compressed) {
        ++at; // the compression method
    }
    if (at > text.size())
        return 1;
    const std::vector<unsigned char> body(text.begin() + long(at), text.end());
    const std::string profile =
        compressed ? inflated(body, 4 * exifReadLimit) : std::string(body.begin(), body.end());
    return rawProfileOrientation(profile);
}

} // namespace

int exifOrientation(const ByteReader& exifBytes) {
    const ByteReader exif =
        exifBytes.startsWith({"Exif\0\0", 6}) ? exifBytes.part(6, exifBytes.size()) : exifBytes;
    bool little = true;
    if (exif.startsWith("MM"))
        little = false;
    else if (!exif.startsWith("II"))
        return 1;
    const auto directory = exif.u32(4, little);
    const auto entries = directory ? exif.u16(*directory, little) : std::nullopt;
    if (!entries)
        return 1;
    for (unsigned i = 0; i < *entries; ++i) {
        const std::uint64_t entry = *directory + 2 + 12ull * i;
        const auto tag = exif.u16(entry, little);
        const auto type = exif.u16(entry + 2, little);
        if (!tag || !type)
            return 1;
        if (*tag == 0x0112 && *type == 3) { // orientation, a SHORT
            const auto value = exif.u16(entry + 8, little);
            return value ? valid(*value) : 1;
        }
    }
    return 1;
}

int pngOrientation(const ByteReader& png) {
    // Chunks before the pixels: the EXIF data must come before them, text may follow them.
    bool pixelsSeen = false;
    int chunks = 0;
    for (std::uint64_t at = 8; at + 8 <= png.size() && chunks < mostPngChunks; ++chunks) {
        const auto length = png.u32be(at);
        if (!length)
            return 1;
        const ByteReader chunk = png.part(at + 8, *length);
        if (png.startsWith("IEND", at + 4))
            return 1;
        if (png.startsWith("IDAT", at + 4)) {
            pixelsSeen = true;
        } else if (png.startsWith("eXIf", at + 4) && !pixelsSeen) {
            return exifOrientation(chunk);
        } else if (png.startsWith("orNT", at + 4) && *length == 1 && !pixelsSeen) {
            return valid(chunk.u8(0).value_or(1));
        } else if (png.startsWith("tEXt", at + 4) || png.startsWith("zTXt", at + 4) ||
                   png.startsWith("iTXt", at + 4)) {
            const int found = textChunkOrientation(chunk, png.startsWith("z", at + 4),
                                                   png.startsWith("i", at + 4));
            if (found != 1)
                return found;
        }
        at += 12ull + *length;
    }
    return 1;
}

int webpOrientation(const ByteReader& webp) {
    if (!webp.startsWith("RIFF") || !webp.startsWith("WEBP", 8))
        return 1;
    // The EXIF chunk usually follows the pixels: chunks are skipped by their sizes.
    for (std::uint64_t at = 12; at + 8 <= webp.size();) {
        const auto length = webp.u32le(at + 4);
        if (!length)
            return 1;
        if (webp.startsWith("EXIF", at))
            return exifOrientation(webp.part(at + 8, *length));
        at += 8ull + *length + (*length & 1);
    }
    return 1;
}
