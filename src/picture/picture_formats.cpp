#include "picture/picture_formats.h"

#include "picture/heif_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_headers.h"
#include "picture/picture_orientation.h"
#include "picture/qt_decoder.h"
#include "picture/tga_decoder.h"

#include <algorithm>
#include <cctype>
#include <string>

const std::vector<PictureFormat>& pictureFormats() {
    static const std::vector<PictureFormat> formats = {
        {"jpeg",
         startsLikeJpeg,
         jpegHeader,
         jpegOrientation,
         decodeJpeg,
         {"jpg", "jpeg", "jpe", "jfif"},
         {"image/jpeg"}},
        {"png",
         looksLikePng,
         pngHeader,
         pngOrientation,
         decodeWithImagePlugin,
         {"png"},
         {"image/png"}},
        {"gif", looksLikeGif, gifHeader, nullptr, decodeWithImagePlugin, {"gif"}, {"image/gif"}},
        {"bmp",
         looksLikeBmp,
         bmpHeader,
         nullptr,
         decodeWithImagePlugin,
         {"bmp", "dib"},
         {"image/bmp"}},
        {"tiff",
         looksLikeTiff,
         tiffHeader,
         tiffOrientation,
         decodeWithImagePlugin,
         {"tif", "tiff"},
         {"image/tiff"}},
        {"webp",
         looksLikeWebp,
         webpHeader,
         webpOrientation,
         decodeWithImagePlugin,
         {"webp"},
         {"image/webp"}},
        {"ppm",
         looksLikePnm,
         pnmHeader,
         nullptr,
         decodeWithImagePlugin,
         {"pbm", "pgm", "ppm", "pnm"},
         {"image/x-portable-bitmap", "image/x-portable-graymap", "image/x-portable-pixmap",
          "image/x-portable-anymap"}},
        {"ico",
         looksLikeIco,
         icoHeader,
         nullptr,
         decodeWithImagePlugin,
         {"ico"},
         {"image/vnd.microsoft.icon"}},
        {"xpm",
         looksLikeXpm,
         xpmHeader,
         nullptr,
         decodeWithImagePlugin,
         {"xpm"},
         {"image/x-xpixmap"}},
        {"xbm",
         looksLikeXbm,
         xbmHeader,
         nullptr,
         decodeWithImagePlugin,
         {"xbm"},
         {"image/x-xbitmap"}},
        {"heif",
         looksLikeHeic,
         heifHeader,
         nullptr,
         decodeHeif,
         {"heic", "heif", "hif"},
         {"image/heic", "image/heif"}},
        {"avif", looksLikeAvif, heifHeader, nullptr, decodeHeif, {"avif"}, {"image/avif"}},
        {"tga", nullptr, tgaHeader, nullptr, decodeTga, {"tga"}, {"image/x-tga"}},
        {"wbmp",
         nullptr,
         wbmpHeader,
         nullptr,
         decodeWithImagePlugin,
         {"wbmp"},
         {"image/vnd.wap.wbmp"}},
    };
    return formats;
}

const PictureFormat* formatOf(const ByteReader& bytes, std::string_view extension,
                              std::string_view mimeType) {
    const auto& formats = pictureFormats();
    for (const PictureFormat& format : formats)
        if (format.looksLike && format.looksLike(bytes))
            return &format;
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const PictureFormat& format : formats) {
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
