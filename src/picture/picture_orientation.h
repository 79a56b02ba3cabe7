#pragma once

#include <cstdint>

// The EXIF orientation of a picture file (1 to 8, 1 being upright), for the formats whose
// image plugins leave it unread: PNG (an eXIf chunk, or the orNT chunk some tools write) and
// WebP (an EXIF chunk). 1 when the file says nothing.
int pngOrientation(int file, std::uint64_t fileSize);
int webpOrientation(int file, std::uint64_t fileSize);

// The orientation tag of EXIF data (a TIFF structure, with or without the "Exif\0\0" prefix).
int exifOrientation(const unsigned char* data, std::uint64_t size);
