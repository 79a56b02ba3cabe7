#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The format list file names the extensions offered for browsing: items separated by line
// breaks or commas, an item between double quotes taken without them.

// The items of the file's bytes, as UTF-8, in file order. Spaces around an unquoted item are
// dropped, empty items give nothing, bytes that are not valid UTF-8 are read as Windows-1252.
std::vector<std::string> parseFormatList(std::string_view bytes);

// The items of the file at path; nothing when it is missing, not a regular file or unreadable.
std::optional<std::vector<std::string>> readFormatListFile(const std::string& path);
