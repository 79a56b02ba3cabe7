/*
 * Turns a small text file into a list of UTF-8 strings. The file is read into memory up to a fixed
 * limit, shortened to its last separator when it is longer, and the bytes then go to the parser.
 * The parser strips a byte order mark, converts what is not UTF-8, drops NULs and only then splits
 * the text into items. No state is kept between calls.
 */
#include "window/format_list.h"

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined keep their Latin-1 meaning.
constexpr std::array<char32_t, 32> windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte carries the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at the start of text, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    // The text must not be empty, as its first byte is read at once. The cast keeps bytes from
    // 0x80 up positive where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t smallest = 0;
    char32_t c = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, smallest = 0x80, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, smallest = 0x800, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, smallest = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, values past the Unicode range and surrogates are refused: E0 80 80 has the
    // right shape but decodes to 0, below 0x800.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length > 0) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes.front());
        // An ASCII byte is a valid sequence by itself, so b is at least 0x80 here and the index
        // cannot go below zero. A lone E9 before a comma becomes C3 A9.
        appendUtf8(out, b < 0xA0 ? windows1252High[b - 0x80] : char32_t{b});
        bytes.remove_prefix(1);
    }
    return out;
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}
bool isSeparator(char c) {
    return c == ',' || isLineBreak(c);
}
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> parseFormatList(std::string_view bytes) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    // Converting before splitting is harmless to the separators, since no byte of a multi-byte
    // UTF-8 sequence equals a comma, quote or line break.
    std::string text = toUtf8(bytes);
    std::erase(text, '\0');

    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end) {
        while (i < end && isSpace(text[i]))
            ++i;
        std::string item;
        if (i < end && text[i] == '"') {
            // A quoted item runs to the closing quote, or to the end of its line when the
            // quote is never closed; what follows the closing quote on the item is ignored.
            ++i;
            // Commas and spaces inside the quotes belong to the item: "a, b" gives the single item
            // a, b.
            while (i < end && text[i] != '"' && !isLineBreak(text[i]))
                item += text[i++];
            while (i < end && !isSeparator(text[i]))
                ++i;
        } else {
            const std::size_t start = i;
            while (i < end && !isSeparator(text[i]))
                ++i;
            std::size_t stop = i;
            while (stop > start && isSpace(text[stop - 1]))
                --stop;
            item.assign(text, start, stop - start);
        }
        if (!item.empty())
            items.push_back(std::move(item));
        if (i < end)
            ++i; // the separator; "\r\n" leaves an empty item behind, which gives nothing
    }
    return items;
}

std::optional<FormatList> readFormatListFile(const std::string& path) {
    // Not blocking, so that a named pipe or a device is refused instead of waited on.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat status {};
    // The one extra byte tells a file of exactly 65536 bytes, kept whole, from a longer one.
    std::string bytes(formatListReadLimit + 1, '\0');
    std::size_t got = 0;
    // The check is made on the open descriptor, so it concerns the very file that is read.
    bool failed = ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode);
    while (!failed && got < bytes.size()) {
        // A read may return fewer bytes than asked, so reading goes on until the end of the file
        // or a full buffer.
        const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
        if (n < 0)
            failed = true;
        else if (n == 0)
            break;
        else
            got += static_cast<std::size_t>(n);
    }
    ::close(file);
    if (failed)
        return std::nullopt;
    bytes.resize(got);

    FormatList list;
    if (bytes.size() > formatListReadLimit) {
        // The item the limit cuts through is dropped with what follows it.
        const std::size_t lastBreak = bytes.find_last_of(",\r\n", formatListReadLimit - 1);
        // With no separator within the limit nothing is kept: the list is empty, yet marked as
        // cut.
        bytes.resize(lastBreak == std::string::npos ? 0 : lastBreak);
        list.cut = true;
    }
    list.items = parseFormatList(bytes);
    if (list.items.size() > formatListMostItems) {
        list.items.resize(formatListMostItems);
        list.cut = true;
    }
    return list;
}
