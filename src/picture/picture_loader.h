#pragma once

#include "picture/load_control.h"
#include "picture/loaded_picture.h"
#include "picture/picture_format.h"

#include <string>
#include <string_view>

// Decodes a picture file in any format of the table of formats, its EXIF orientation applied.
// The path is the file's name as bytes, whatever they are. A picture that cannot fit in memory,
// with every copy the load makes, or that its file is too short to hold, is refused before it
// is allocated. Touches nothing of the user interface: safe on any thread. Control, when given,
// may abandon the decode (the result is then to be dropped) and hears its progress.
LoadedPicture loadPictureFile(const std::string& path, LoadControl* control = nullptr);

// The two halves of loadPictureFile(), for a caller that must hold the file open before it
// decodes: the file opened for reading (its descriptor, or -1 and why not), and its decode.
struct OpenedPictureFile {
    int file = -1;
    LoadedPicture failure;
};
OpenedPictureFile openPictureFile(const std::string& path);
LoadedPicture loadOpenPictureFile(int file, const std::string& path, LoadControl* control);

// The format of the table that an open file's first bytes, or its name's extension, tell;
// nothing when none does.
const PictureFormat* formatOfOpenFile(int file, const std::string& path);

// The same from bytes in memory (the clipboard's, a picture compiled into the program); the
// MIME type tells the formats that have no signature.
LoadedPicture loadPictureBytes(std::string_view bytes, std::string_view mimeType = {},
                               LoadControl* control = nullptr);
