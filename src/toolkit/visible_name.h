#pragma once

#include <string>
#include <string_view>

// A file name as shown to the user: characters that would hide themselves or reorder the rest
// are made visible, so that "\u202Egpj.exe" cannot pass for another name and a newline cannot
// cut one in two. Control characters become their control pictures (a newline ↵), the marks
// that change the direction of text and the invisible ones their code point ("[U+202E]").
// Bytes that are not UTF-8 are left as they are. Only for showing: a file is always opened by
// its real name.
inline std::string visibleName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    const auto codePoint = [&shown](unsigned value) {
        static const char digits[] = "0123456789ABCDEF";
        shown += "[U+";
        for (int shift = 12; shift >= 0; shift -= 4)
            shown += digits[(value >> shift) & 15];
        shown += ']';
    };
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        const auto next = [&](std::size_t ahead) {
            return at + ahead < name.size() ? static_cast<unsigned char>(name[at + ahead]) : 0u;
        };
        if (byte == '\n') {
            shown += "\u21B5";
        } else if (byte < 0x20) {
            // U+2400 and on: ␀ to ␟, as three bytes of UTF-8.
            shown += "\xE2\x90";
            shown += char(0x80 + byte);
        } else if (byte == 0x7F) {
            shown += "\u2421";
        } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            codePoint(next(1)); // C1 controls, U+0080 to U+009F
            ++at;
        } else if (byte == 0xD8 && next(1) == 0x9C) {
            codePoint(0x061C); // Arabic letter mark
            ++at;
        } else if (byte == 0xE2 && (next(1) == 0x80 || next(1) == 0x81) && next(2) >= 0x80 &&
                   next(2) <= 0xBF) {
            const unsigned value = 0x2000u + ((next(1) & 0x3Fu) << 6) + (next(2) & 0x3Fu);
            // Zero-width space and the direction marks, line and paragraph separators, the
            // embeddings and overrides, invisible operators and the isolates; not the joiners,
            // which emoji need.
            const bool hidden = value == 0x200B || value == 0x200E || value == 0x200F ||
                                (value >= 0x2028 && value <= 0x202E) ||
                                (value >= 0x2060 && value <= 0x2069);
            if (hidden) {
                codePoint(value);
                at += 2;
            } else {
                shown += name[at];
            }
        } else if (byte == 0xEF && next(1) == 0xBB && next(2) == 0xBF) {
            codePoint(0xFEFF); // zero-width no-break space
            at += 2;
        } else {
            shown += name[at];
        }
    }
    return shown;
}
