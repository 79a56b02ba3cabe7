#pragma once

#include <optional>
#include <string>
#include <string_view>

// How numbers are written for the user and read back: 15 significant digits, plain decimal
// with the locale's separator. Neither the C locale nor Qt can change what these return.

// The value rounded to 15 significant digits, without exponent, grouping or trailing zeros;
// "" for an infinite or NaN value.
std::string numberText(double value, std::string_view separator);

// The double nearest to the decimal written in text, which must have the form numberText
// writes (an optional minus, digits, at most one separator); nothing for any other text.
std::optional<double> readNumberText(std::string_view text, std::string_view separator);
