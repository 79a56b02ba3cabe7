#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/load_control.h"
#include "picture/picture_format.h"
#include "picture/picture_header.h"

// Decodes a JPEG with libjpeg-turbo straight into the picture's buffer (32-bit colour, or 8-bit
// grey for a grey-scale JPEG), reading the bytes a little at a time, so that the picture is the
// only large allocation. A CMYK JPEG is left to the image plugin. The orientation is not applied.
DecodedPicture decodeJpeg(const ByteReader& bytes, const PictureFormat& format,
                          const PictureHeader& header, LoadControl* control);
