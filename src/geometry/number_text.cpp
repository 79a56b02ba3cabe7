/*
 * Writes a double as decimal text and reads such text back. Writing lets to_chars do the rounding,
 * then moves the decimal point by hand to get rid of the exponent. Reading checks the form
 * character by character while building a copy with a plain point, which from_chars can parse.
 */
#include "geometry/number_text.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int significantDigits = 15;

} // namespace

std::string numberText(double value, std::string_view separator) {
    if (!std::isfinite(value))
        return {};
    // Also catches negative zero, which would otherwise be written with a minus.
    if (value == 0)
        return "0";

    // Scientific form with 15 digits is the exact decimal value correctly rounded:
    // [-]d.dddddddddddddde[+-]x
    char buffer[40];
    // The precision counts the digits after the point, hence one less than the significant digits.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific, significantDigits - 1);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

    const bool negative = scientific.front() == '-';
    if (negative)
        scientific.remove_prefix(1);
    const auto e = scientific.find('e');
    std::string digits;
    digits += scientific[0];
    // Starts at 2 to skip the point, so digits holds the bare digits.
    digits += scientific.substr(2, e - 2);
    std::string_view exponentText = scientific.substr(e + 1);
    // from_chars does not accept a leading plus.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // How many digits stand before the separator. 89.99 has digits 8999 and exponent 1, so 2: 89,
    // separator, 99. 0.05 has digit 5 and exponent -2, so -1: one zero is added after the
    // separator. 360 has digits 36 and exponent 2, so 3: one zero is added at the end.
    const int wholeDigits = exponent + 1;
    const int digitCount = static_cast<int>(digits.size());
    std::string text = negative ? "-" : "";
    if (wholeDigits <= 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-wholeDigits), '0');
        text += digits;
    } else if (wholeDigits >= digitCount) {
        text += digits;
        text.append(static_cast<std::size_t>(wholeDigits - digitCount), '0');
    } else {
        text += std::string_view(digits).substr(0, static_cast<std::size_t>(wholeDigits));
        text += separator;
        text += std::string_view(digits).substr(static_cast<std::size_t>(wholeDigits));
    }
    return text;
}

std::optional<double> readNumberText(std::string_view text, std::string_view separator) {
    // An empty separator would match at any position.
    if (separator.empty())
        return std::nullopt;

    std::string plain;
    plain.reserve(text.size());
    bool seenSeparator = false;
    bool seenDigit = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '-' && i == 0) {
            plain += c;
            ++i;
        } else if (c >= '0' && c <= '9') {
            plain += c;
            seenDigit = true;
            ++i;
        } else if (!seenSeparator && text.substr(i, separator.size()) == separator) {
            plain += '.';
            seenSeparator = true;
            // The separator may be longer than one byte, so it is stepped over whole.
            i += separator.size();
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;

    double value = 0;
    const auto parsed =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
    // Refuses a value out of range for a double, and text that was not consumed to its end.
    if (parsed.ec != std::errc() || parsed.ptr != plain.data() + plain.size())
        return std::nullopt;
    return value;
}
