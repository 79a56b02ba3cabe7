#pragma once

// JPEGs that Qt's writer cannot make, made at test time with TurboJPEG.

#include <QByteArray>

#include <turbojpeg.h>

#include <cstddef>
#include <vector>

// A CMYK JPEG (pure cyan), as print workflows write them.
inline QByteArray cmykJpeg(int width, int height) {
    // Stored inverted, as Adobe applications write CMYK: cyan with no black is 0, 255, 255, 255.
    std::vector<unsigned char> cyan(std::size_t(width) * std::size_t(height) * 4, 255);
    for (std::size_t i = 0; i < cyan.size(); i += 4)
        cyan[i] = 0;
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, cyan.data(), width, 0, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95,
                0);
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(compressor);
    return bytes;
}
