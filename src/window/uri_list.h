#pragma once

#include <optional>
#include <string>
#include <string_view>

// The local path that a text/uri-list (from the clipboard or a drop) names first, as the bytes
// of the file's name: percent escapes are decoded as bytes, with no step through UTF-8, so a name
// that is not UTF-8 opens as it does from the command line. Nothing when the first address is
// not a local file: another scheme, another host, or no path.
std::optional<std::string> firstLocalPath(std::string_view uriList);
