#pragma once

#include "picture/byte_reader.h"

#include <string_view>
#include <vector>

// One format the program reads: a row of the table of formats (picture_formats.h). What the
// window needs of it, which no decoding library is linked for; how it is decoded is its row of
// the decoding half (format_decoders.h), which only the decoder program links.
struct PictureFormat {
    // The image plugins' name for it.
    std::string_view name;
    // Whether bytes start like it; none for a format told only by its extension or type.
    bool (*looksLike)(const ByteReader& bytes);
    // In lower case, without the dot.
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> mimeTypes;
};
