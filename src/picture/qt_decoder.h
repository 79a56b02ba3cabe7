#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/load_control.h"
#include "picture/picture_format.h"
#include "picture/picture_header.h"

// Decodes with the image plugin of the format's name, the EXIF orientation left unapplied, a
// grey-scale picture kept at 8 bits a pixel, an animation's first frame. Pixels the decoder
// leaves undefined (a run-length code that skips some, rows missing at the end of a cut file)
// are transparent, or black, never what memory held.
DecodedPicture decodeWithImagePlugin(const ByteReader& bytes, const PictureFormat& format,
                                     const PictureHeader& header, LoadControl* control);
