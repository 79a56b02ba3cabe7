/*
 * Takes three points to an angle in steps that feed one another: CosSommet gets a cosine from the
 * Segment lengths, ArcCos turns it into radians, and TexteResultats writes the two texts through
 * valueInUnit. Nothing is kept between calls. Failures travel in the returned values, so a caller
 * must look at failure before using value or radians, which are 0 then.
 */
#include "geometry/angle.h"

#include "geometry/number_text.h"
#include "geometry/units.h"

#include <cmath>
#include <limits>

namespace {

std::optional<std::int16_t> difference16(std::int16_t to, std::int16_t from) {
    // Subtracted as int, where two 16-bit values cannot overflow: 20000 - (-20000) is 40000, which
    // is then refused.
    const int difference = int{to} - int{from};
    if (difference < std::numeric_limits<std::int16_t>::min() ||
        difference > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(difference);
}

double square(double value) {
    return std::pow(value, 2.0);
}

} // namespace

std::optional<double> Segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    const auto dx = difference16(x2, x1);
    const auto dy = difference16(y2, y1);
    if (!dx || !dy)
        return std::nullopt;
    return std::sqrt(square(static_cast<double>(*dx)) + square(static_cast<double>(*dy)));
}

Cosine CosSommet(Point16 p1, Point16 p2, Point16 p3) {
    const auto a = Segment(p3.x, p3.y, p2.x, p2.y);
    const auto b = Segment(p1.x, p1.y, p3.x, p3.y);
    const auto c = Segment(p2.x, p2.y, p1.x, p1.y);
    if (!a || !b || !c)
        return {0, AngleFailure::Overflow};
    // b is the side facing the vertex p2. With p1 (3, 0), p2 (0, 0) and p3 (0, 4), a = 4, b = 5
    // and c = 3, so 16 + 9 - 25 = 0: a right angle.
    const double numerator = (square(*a) + square(*c)) - square(*b);
    const double denominator = (2 * *a) * *c;
    if (denominator == 0)
        return {0, AngleFailure::ZeroLengthArm};
    return {numerator / denominator, AngleFailure::None};
}

Angle ArcCos(double x, bool& erreur) {
    if (x == 1.0)
        return {0, AngleFailure::None};
    // The absolute value lets through a cosine that rounding pushed just past 1 or -1.
    const double s = std::sqrt(std::fabs(-x * x + 1));
    if (s == 0) {
        // Only ever set here, never cleared: the caller has to reset it before the next angle.
        erreur = true;
        return {0, AngleFailure::FlatAngle};
    }
    const double q = -x / s;
    return {std::atan(q) + 2 * std::atan(1.0), AngleFailure::None};
}

std::optional<double> valueInUnit(double angle, std::int16_t unite, double pi) {
    const auto unit = unitOfMode(unite);
    if (!unit)
        return std::nullopt;
    double scaled = angle * unit->multiplier;
    if (unit->dividedByPi)
        scaled = scaled / pi;
    // Truncated, never rounded: a right angle computed a hair short reads 89,99.
    return std::floor(scaled) / unit->divisor;
}

ResultTexts TexteResultats(double angle, std::int16_t unite, double pi,
                           std::string_view separator) {
    const auto salient = valueInUnit(angle, unite, pi);
    if (!salient)
        return {};
    ResultTexts texts;
    texts.salient = numberText(*salient, separator);
    // Subtracting the text as shown makes the two results add up to the full turn: 89.99 gives
    // 270.01.
    const auto shown = readNumberText(texts.salient, separator);
    texts.reentrant = numberText(unitOfMode(unite)->fullTurn - shown.value_or(*salient), separator);
    return texts;
}
