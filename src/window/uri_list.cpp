#include "window/uri_list.h"

#include "picture/hex_digit.h"

namespace {

// The first line that is neither empty nor a comment, without its line end.
std::string_view firstAddress(std::string_view list) {
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty() && line.front() != '#')
            return line;
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return {};
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != start[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> firstLocalPath(std::string_view uriList) {
    std::string_view address = firstAddress(uriList);
    if (!startsWithIgnoringCase(address, "file:"))
        return std::nullopt;
    address.remove_prefix(5);
    // A query or a fragment is no part of the path; a '#' or '?' in a name is escaped.
    address = address.substr(0, address.find_first_of("?#"));
    if (address.substr(0, 2) == "//") {
        address.remove_prefix(2);
        const std::size_t slash = address.find('/');
        const std::string_view host = address.substr(0, slash);
        if (slash == std::string_view::npos ||
            !(host.empty() || (host.size() == 9 && startsWithIgnoringCase(host, "localhost"))))
            return std::nullopt;
        address.remove_prefix(slash);
    }
    if (address.empty() || address.front() != '/')
        return std::nullopt;
    std::string path;
    path.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const int high =
            address[i] == '%' && i + 2 < address.size() ? hexDigit(address[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(address[i + 2]) : -1;
        if (low >= 0) {
            path += char(high << 4 | low);
            i += 2;
        } else {
            path += address[i];
        }
    }
    // A name cannot hold a NUL byte: such an address names no file.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}
