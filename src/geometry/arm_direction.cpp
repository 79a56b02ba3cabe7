/*
 * Works out where an arm points and how sensitive an angle is to a misplaced point. Both go
 * through valueInUnit, so they are scaled and truncated as the angle itself is. The sensitivity is
 * found by trial: the points are moved one pixel at a time and the angle is computed again through
 * CosSommet and ArcCos. The text functions only format these values.
 */
#include "geometry/arm_direction.h"

#include "geometry/number_text.h"
#include "geometry/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The salient angle as the results compute it; a flat angle, which the results refuse, is a
// half turn here, since a neighbour may well make the points collinear.
std::optional<double> salientAngle(Point16 first, Point16 vertex, Point16 second, double pi) {
    const Cosine cosine = CosSommet(first, vertex, second);
    if (cosine.failure != AngleFailure::None)
        return std::nullopt;
    bool erreur = false;
    const Angle angle = ArcCos(cosine.value, erreur);
    if (angle.failure == AngleFailure::FlatAngle)
        return pi;
    return angle.radians;
}

// The sum is made in int, so a point at 32767 moved right gives 32768 and is refused instead of
// wrapping round to -32768.
std::optional<Point16> neighbour(Point16 point, int dx, int dy) {
    const int x = point.x + dx;
    const int y = point.y + dy;
    constexpr int lowest = std::numeric_limits<std::int16_t>::min();
    constexpr int highest = std::numeric_limits<std::int16_t>::max();
    if (x < lowest || x > highest || y < lowest || y > highest)
        return std::nullopt;
    return Point16{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

std::string textOf(std::optional<double> value, std::string_view separator) {
    return value ? numberText(*value, separator) : std::string();
}

} // namespace

std::optional<double> armDirection(Point16 vertex, Point16 end, std::int16_t unite, double pi) {
    const auto unit = unitOfMode(unite);
    const int dx = end.x - vertex.x;
    const int up = vertex.y - end.y;
    if (!unit || (dx == 0 && up == 0))
        return std::nullopt;

    // On an axis or a diagonal the direction is a whole eighth of a turn. Computed through the
    // arc tangent it could land a hair below, and truncation would show 44,99 for 45.
    if (dx == 0 || up == 0 || std::abs(dx) == std::abs(up)) {
        const double eighth = std::atan2(up, dx) / (pi / 4);
        // Rounding removes the error of the arc tangent. For dx = 0 and up = -5, atan2 gives
        // -pi/2, hence -2 eighths, then 6 after the wrap: 270 degrees.
        int eighths = static_cast<int>(std::lround(eighth));
        if (eighths < 0)
            eighths += 8;
        // Units divided by pi have a whole number per eighth, so pi drops out and nothing needs
        // truncating: 18000 / 100 / 4 = 45 degrees, 20000 / 100 / 4 = 50 grades. Radians still
        // need pi and are truncated.
        if (unit->dividedByPi)
            return eighths * (unit->multiplier / unit->divisor / 4);
        return valueInUnit(eighths * (pi / 4), unite, pi);
    }

    double direction = std::atan2(static_cast<double>(up), static_cast<double>(dx));
    // atan2 answers between -pi and pi; a negative angle, for an end below the vertex, gains a
    // full turn.
    if (direction < 0)
        direction = direction + 2 * pi;
    return valueInUnit(direction, unite, pi);
}

std::optional<double> onePixelChange(Point16 first, Point16 vertex, Point16 second, double pi) {
    const auto angle = salientAngle(first, vertex, second, pi);
    // Exact equality works because salientAngle hands back this very pi for a flat angle.
    if (!angle || *angle == pi)
        return std::nullopt;

    double largest = 0;
    for (std::size_t moved = 0; moved < 3; ++moved)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                // A fresh copy each time, so that only one point is ever off its place.
                std::array<Point16, 3> points{first, vertex, second};
                const auto to = neighbour(points[moved], dx, dy);
                if (!to)
                    continue;
                points[moved] = *to;
                if (const auto other = salientAngle(points[0], points[1], points[2], pi))
                    largest = std::max(largest, std::fabs(*other - *angle));
            }
    return largest;
}

std::string armDirectionText(Point16 vertex, Point16 end, std::int16_t unite, double pi,
                             std::string_view separator) {
    return textOf(armDirection(vertex, end, unite, pi), separator);
}

std::string onePixelChangeText(Point16 first, Point16 vertex, Point16 second, std::int16_t unite,
                               double pi, std::string_view separator) {
    const auto change = onePixelChange(first, vertex, second, pi);
    return textOf(change ? valueInUnit(*change, unite, pi) : std::nullopt, separator);
}
