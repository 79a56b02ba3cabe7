#pragma once

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// What libjpeg writes, for the single decode and the bands alike: grey bytes for a grey picture,
// and otherwise the 32-bit words of QImage::Format_RGB32 in this machine's byte order.
inline J_COLOR_SPACE jpegOutputSpace(bool grey) {
    if (grey)
        return JCS_GRAYSCALE;
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
}

// The rows from `first` on are ones the file does not define: black, as for any other format,
// where libjpeg leaves them mid-grey.
inline void blackenRowsFrom(QImage& picture, int first) {
    for (int y = std::max(0, first); y < picture.height(); ++y) {
        if (picture.format() == QImage::Format_Grayscale8)
            std::memset(picture.scanLine(y), 0, std::size_t(picture.width()));
        else
            std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)), picture.width(),
                        qRgb(0, 0, 0));
    }
}
