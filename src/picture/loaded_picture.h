#pragma once

#include <QImage>

#include <string>

// Pictures larger than this in either direction are refused: positions on the picture are
// computed in 16-bit coordinates.
inline constexpr int largestPictureSide = 32767;

// A load's result, as the window takes it.
struct LoadedPicture {
    QImage picture;      // null on failure
    std::string failure; // why, in French, on failure
    // The file stopped before the end of its pixels; the picture shows what it held.
    bool incomplete = false;
};
