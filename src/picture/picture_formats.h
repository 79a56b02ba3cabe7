#pragma once

#include "picture/picture_format.h"

#include <string_view>
#include <vector>

// Every format the program reads, in the order their signatures are tried. The loader, the
// open dialog's filter, the drop and clipboard readers and the desktop entry's types all come
// from here: a new format is one row, and one decoder file.
const std::vector<PictureFormat>& pictureFormats();

// The format the bytes start like; else, for the formats without a signature, the one the
// extension (without its dot, any case) or the MIME type names. Nothing when none does.
const PictureFormat* formatOf(const ByteReader& bytes, std::string_view extension,
                              std::string_view mimeType = {});
