#pragma once

#include <QImage>
#include <QString>

enum class JpegOutcome {
    Decoded,
    NotJpeg,     // the file does not start like a JPEG
    LeftToQt,    // a JPEG of a kind decoded elsewhere (CMYK)
    Unreadable,  // the file cannot be opened
    TooLarge,    // a side over the largest picture side
    Damaged,     // not decodable
    OutOfMemory, // no room for the picture
};

// Decodes a JPEG file, open for reading at its start, with libjpeg-turbo straight into the
// picture's buffer (32-bit colour, or 8-bit grey for a grey-scale JPEG), reading the file a
// little at a time, so that the picture is the only large allocation. The EXIF orientation is
// not applied here. The file stays open.
JpegOutcome decodeJpegFile(int file, int largestSide, QImage& picture);

// The same from JPEG bytes in memory (a picture compiled into the program).
JpegOutcome decodeJpegData(const QByteArray& bytes, int largestSide, QImage& picture);
