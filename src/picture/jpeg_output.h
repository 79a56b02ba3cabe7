#pragma once

#include <QtGlobal>

#include <cstdio>

#include <jpeglib.h>

// What libjpeg writes, for the single decode and the bands alike: grey bytes for a grey picture,
// and otherwise the 32-bit words of QImage::Format_RGB32 in this machine's byte order.
inline J_COLOR_SPACE jpegOutputSpace(bool grey) {
    if (grey)
        return JCS_GRAYSCALE;
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
}
