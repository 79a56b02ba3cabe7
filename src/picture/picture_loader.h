#pragma once

#include "picture/load_control.h"

#include <QImage>
#include <QString>

#include <string>

// Pictures larger than this in either direction are refused: positions on the picture are
// computed in 16-bit coordinates.
inline constexpr int largestPictureSide = 32767;

struct LoadedPicture {
    QImage picture;      // null on failure
    std::string failure; // why, in French, on failure
};

// Decodes a picture file in any format the image plugins read, its EXIF orientation applied,
// a grey-scale picture kept at 8 bits a pixel, an animation's first frame. The path is the
// file's name as bytes, whatever they are. A picture that cannot fit in memory, or that its
// file is too short to hold, is refused before it is allocated. Safe on any thread; control,
// when given, may abandon the decode (the result is then to be dropped) and hears its progress.
LoadedPicture loadPictureFile(const std::string& path, LoadControl* control = nullptr);

// The picture the clipboard holds, such as a screenshot.
LoadedPicture pictureFromClipboard();
