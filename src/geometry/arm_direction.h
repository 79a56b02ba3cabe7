#pragma once

#include "geometry/angle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a measurement says beyond its angle: where each arm points, and how far the salient
// angle moves when a point is misplaced by one pixel. Pure computation, as the angle is.

// The direction of the arm from the vertex towards its end, as a protractor on the screen reads
// it: 0 to the right, growing counter-clockwise (picture rows grow downwards), in the unit mode
// `unite` and in [0, full turn), truncated as the results are. Nothing when the end is on the
// vertex or the mode is unknown.
std::optional<double> armDirection(Point16 vertex, Point16 end, std::int16_t unite, double pi);

// The largest change of the salient angle, in radians, when one of the three points moves to
// one of its 8 neighbours (24 cases; a neighbour outside the 16-bit range, or on which no angle
// exists, is left out; one that makes the points collinear gives a half turn). Nothing when
// the points themselves give no salient angle, a flat one included.
std::optional<double> onePixelChange(Point16 first, Point16 vertex, Point16 second, double pi);

// The two as the row of a measurement shows them: number texts, "" where there is no value.
std::string armDirectionText(Point16 vertex, Point16 end, std::int16_t unite, double pi,
                             std::string_view separator);
std::string onePixelChangeText(Point16 first, Point16 vertex, Point16 second, std::int16_t unite,
                               double pi, std::string_view separator);
