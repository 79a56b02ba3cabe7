/*
 * Maps a format's name to the functions that read its header, read its orientation and decode it.
 */
#include "picture/format_decoders.h"

#include "picture/heif_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture_headers.h"
#include "picture/picture_orientation.h"
#include "picture/qt_decoder.h"
#include "picture/tga_decoder.h"

#include <algorithm>
#include <string_view>
#include <utility>

const FormatDecoder* decoderOf(const PictureFormat& format) {
    // Each row holds the header parser, the orientation reader (null where the format has none
    // here) and the decoder. Several formats share the image plugin decoder, and "heif" and "avif"
    // share all their functions. The table is static, so the pointer returned stays valid after
    // the call.
    static const std::pair<std::string_view, FormatDecoder> decoders[] = {
        {"jpeg", {jpegHeader, jpegOrientation, decodeJpeg}},
        {"png", {pngHeader, pngOrientation, decodeWithImagePlugin}},
        {"gif", {gifHeader, nullptr, decodeWithImagePlugin}},
        {"bmp", {bmpHeader, nullptr, decodeWithImagePlugin}},
        {"tiff", {tiffHeader, tiffOrientation, decodeWithImagePlugin}},
        {"webp", {webpHeader, webpOrientation, decodeWithImagePlugin}},
        {"ppm", {pnmHeader, nullptr, decodeWithImagePlugin}},
        {"ico", {icoHeader, nullptr, decodeWithImagePlugin}},
        {"xpm", {xpmHeader, nullptr, decodeWithImagePlugin}},
        {"xbm", {xbmHeader, nullptr, decodeWithImagePlugin}},
        {"heif", {heifHeader, nullptr, decodeHeif}},
        {"avif", {heifHeader, nullptr, decodeHeif}},
        {"tga", {tgaHeader, nullptr, decodeTga}},
        {"wbmp", {wbmpHeader, nullptr, decodeWithImagePlugin}},
    };
    // Names must match exactly, case included; a name without a row gives null, which callers must
    // check for.
    const auto found = std::find_if(std::begin(decoders), std::end(decoders),
                                    [&](const auto& row) { return row.first == format.name; });
    return found != std::end(decoders) ? &found->second : nullptr;
}
