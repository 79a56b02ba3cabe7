#pragma once

#include "picture/byte_reader.h"
#include "picture/picture_header.h"

#include <optional>

// For each format the program reads: whether bytes start like it, and what its header says its
// pixels cost. A header reader gives nothing when the header itself cannot be read.

bool looksLikePng(const ByteReader& bytes);
bool looksLikeGif(const ByteReader& bytes);
bool looksLikeBmp(const ByteReader& bytes);
bool looksLikeTiff(const ByteReader& bytes);
bool looksLikeWebp(const ByteReader& bytes);
bool looksLikePnm(const ByteReader& bytes);
bool looksLikeIco(const ByteReader& bytes);
bool looksLikeXpm(const ByteReader& bytes);
bool looksLikeXbm(const ByteReader& bytes);
// JPEG is told by jpeg_structure.h's startsLikeJpeg; TGA and WBMP have no signature.

std::optional<PictureHeader> jpegHeader(const ByteReader& bytes);
std::optional<PictureHeader> pngHeader(const ByteReader& bytes);
std::optional<PictureHeader> gifHeader(const ByteReader& bytes);
std::optional<PictureHeader> bmpHeader(const ByteReader& bytes);
std::optional<PictureHeader> tiffHeader(const ByteReader& bytes);
std::optional<PictureHeader> webpHeader(const ByteReader& bytes);
std::optional<PictureHeader> pnmHeader(const ByteReader& bytes);
// Of the icon the decoder reads, the first: the size of the PNG or bitmap really stored there.
std::optional<PictureHeader> icoHeader(const ByteReader& bytes);
std::optional<PictureHeader> tgaHeader(const ByteReader& bytes);
std::optional<PictureHeader> wbmpHeader(const ByteReader& bytes);
std::optional<PictureHeader> xbmHeader(const ByteReader& bytes);
std::optional<PictureHeader> xpmHeader(const ByteReader& bytes);

int jpegOrientation(const ByteReader& bytes);
int tiffOrientation(const ByteReader& bytes);
