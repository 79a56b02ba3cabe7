/*
 * Holds the table of formats and picks the row for given bytes. formatOf makes two passes:
 * signatures first, then the extension or MIME type, for rows without a signature only. Content
 * therefore wins over the name, and a file called .png whose bytes match no signature is not taken
 * for a PNG.
 */
#include "picture/picture_formats.h"

#include "picture/heif_structure.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_headers.h"

#include <algorithm>
#include <cctype>
#include <string>

// Built at the first call and kept until the program ends, so the row pointers that formatOf hands
// out stay valid.
const std::vector<PictureFormat>& pictureFormats() {
    static const std::vector<PictureFormat> formats = {
        {"jpeg", startsLikeJpeg, {"jpg", "jpeg", "jpe", "jfif"}, {"image/jpeg"}},
        {"png", looksLikePng, {"png"}, {"image/png"}},
        {"gif", looksLikeGif, {"gif"}, {"image/gif"}},
        {"bmp", looksLikeBmp, {"bmp", "dib"}, {"image/bmp"}},
        {"tiff", looksLikeTiff, {"tif", "tiff"}, {"image/tiff"}},
        {"webp", looksLikeWebp, {"webp"}, {"image/webp"}},
        {"ppm",
         looksLikePnm,
         {"pbm", "pgm", "ppm", "pnm"},
         {"image/x-portable-bitmap", "image/x-portable-graymap", "image/x-portable-pixmap",
          "image/x-portable-anymap"}},
        {"ico", looksLikeIco, {"ico"}, {"image/vnd.microsoft.icon"}},
        {"xpm", looksLikeXpm, {"xpm"}, {"image/x-xpixmap"}},
        {"xbm", looksLikeXbm, {"xbm"}, {"image/x-xbitmap"}},
        {"heif", looksLikeHeic, {"heic", "heif", "hif"}, {"image/heic", "image/heif"}},
        {"avif", looksLikeAvif, {"avif"}, {"image/avif"}},
        {"tga", nullptr, {"tga"}, {"image/x-tga"}},
        {"wbmp", nullptr, {"wbmp"}, {"image/vnd.wap.wbmp"}},
    };
    return formats;
}

const PictureFormat* formatOf(const ByteReader& bytes, std::string_view extension,
                              std::string_view mimeType) {
    const auto& formats = pictureFormats();
    // The first match wins, so a row's place in the table decides between two signatures that
    // would both match.
    for (const PictureFormat& format : formats)
        if (format.looksLike && format.looksLike(bytes))
            return &format;
    std::string lower(extension);
    // The parameter is an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const PictureFormat& format : formats) {
        // Only tga and wbmp get past this test. "TGA" matches in any case, while the MIME type is
        // compared exactly as given.
        if (format.looksLike)
            continue;
        const auto& names = format.extensions;
        const auto& types = format.mimeTypes;
        if ((!lower.empty() && std::find(names.begin(), names.end(), lower) != names.end()) ||
            (!mimeType.empty() && std::find(types.begin(), types.end(), mimeType) != types.end()))
            return &format;
    }
    return nullptr;
}
