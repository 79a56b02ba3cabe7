#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/load_control.h"
#include "picture/picture_format.h"
#include "picture/picture_header.h"

#include <optional>

// The decoding half of the table of formats: how each row of picture_formats.h is read. It links
// the decoding libraries, so only the decoder program (and the tests) link it, never the window.
struct FormatDecoder {
    // What its pixels cost, read before anything is allocated.
    std::optional<PictureHeader> (*readHeader)(const ByteReader& bytes);
    // Its EXIF orientation, 1 to 8; none when the format has none.
    int (*orientation)(const ByteReader& bytes);
    // Control, when given, hears how far it has come and may abandon it.
    DecodedPicture (*decode)(const ByteReader& bytes, const PictureFormat& format,
                             const PictureHeader& header, LoadControl* control);
};

// Nothing only for a row added to the table of formats without its decoding row, which the
// tests look for.
const FormatDecoder* decoderOf(const PictureFormat& format);
