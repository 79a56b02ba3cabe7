#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the clipboard or a drop offers for files: a list of addresses, and the list that file
// managers copy (a "copy" or "cut" line, then the addresses).
inline constexpr const char* uriListType = "text/uri-list";
inline constexpr const char* copiedFilesType = "x-special/gnome-copied-files";

// The local file that pasted or dropped bytes of this type name first, as the bytes of its
// name: the first local address of a list of either type, or text that is one absolute path
// or one local address, after any spaces (type "text"). Nothing for remote addresses and other text. Touches no file: whether the
// name is a picture file is for its load to find, off the user-interface thread.
std::optional<std::string> pastedFilePath(std::string_view type, std::string_view bytes);

// The MIME types of every format the program opens, the lossless PNG first.
std::vector<std::string_view> pictureMimeTypes();

// The open dialog's filter: the extensions of every format the program opens, then any file.
QString pictureFileFilter();
