#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The format list file names the extensions offered for browsing: items separated by line
// breaks or commas, an item between double quotes taken without them.

// The items of the file's bytes, as UTF-8, in file order. Spaces around an unquoted item are
// dropped, NUL bytes dropped from items, empty items give nothing, bytes that are not valid
// UTF-8 are read as Windows-1252.
std::vector<std::string> parseFormatList(std::string_view bytes);

// A format list is a few lines: more than this is never read, whatever the file is.
inline constexpr std::size_t formatListReadLimit = 64 * 1024;
inline constexpr std::size_t formatListMostItems = 1000;

struct FormatList {
    std::vector<std::string> items;
    // The file held more than the limits let through: only its first items are kept.
    bool cut = false;
};

// The items of the file at path, up to the last whole item within the limits; nothing when it
// is missing, not a regular file or unreadable.
std::optional<FormatList> readFormatListFile(const std::string& path);
