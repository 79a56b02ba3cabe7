#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/load_control.h"
#include "picture/picture_header.h"

#include <optional>
#include <string_view>
#include <vector>

// One format the program reads: a row of the table of formats (picture_formats.h).
struct PictureFormat {
    // The image plugins' name for it.
    std::string_view name;
    // Whether bytes start like it; none for a format told only by its extension or type.
    bool (*looksLike)(const ByteReader& bytes);
    // What its pixels cost, read before anything is allocated.
    std::optional<PictureHeader> (*readHeader)(const ByteReader& bytes);
    // Its EXIF orientation, 1 to 8; none when the format has none.
    int (*orientation)(const ByteReader& bytes);
    // Control, when given, hears how far it has come and may abandon it.
    DecodedPicture (*decode)(const ByteReader& bytes, const PictureFormat& format,
                             const PictureHeader& header, LoadControl* control);
    // In lower case, without the dot.
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> mimeTypes;
};
