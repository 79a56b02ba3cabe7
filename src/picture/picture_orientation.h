#pragma once

#include "picture/byte_reader.h"

// EXIF orientations (1 to 8, 1 being upright, 1 when the bytes say nothing), for the formats
// whose image plugins leave it unread, and that of JPEG and TIFF as the table of formats asks.

// The orientation tag of EXIF data (a TIFF structure, with or without the "Exif\0\0" prefix).
int exifOrientation(const ByteReader& exif);

// PNG: an eXIf chunk, the orNT chunk some tools write, or the "Raw profile type exif" (or
// "APP1") text chunk of ImageMagick, whose EXIF bytes are written in hexadecimal.
int pngOrientation(const ByteReader& png);

// WebP: its EXIF chunk.
int webpOrientation(const ByteReader& webp);
