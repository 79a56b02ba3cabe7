#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/load_control.h"
#include "picture/picture_format.h"
#include "picture/picture_header.h"

// Decodes a TGA of any of its kinds (true colour, grey or colour-mapped, uncompressed or
// run-length coded, 8 to 32 bits a pixel), with or without the footer of its second version:
// the image plugin reads only some true-colour files that have it.
DecodedPicture decodeTga(const ByteReader& bytes, const PictureFormat& format,
                         const PictureHeader& header, LoadControl* control);
