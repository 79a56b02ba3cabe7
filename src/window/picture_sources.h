#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The local file that a list of addresses (text/uri-list, from the clipboard or a drop) names
// first, as the bytes of its name, if it is a regular file. Nothing for remote addresses,
// folders or files that are not there.
std::optional<std::string> localFileOf(std::string_view uriList);

// The MIME types of every format the program opens, the lossless PNG first.
std::vector<std::string_view> pictureMimeTypes();

// The open dialog's filter: the extensions of every format the program opens, then any file.
QString pictureFileFilter();
