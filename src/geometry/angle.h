#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The angle at a vertex, from three points on the picture to the two texts the window shows.
// Every function computes in double precision in the order written, with no fused operations:
// the truncation of the salient value makes the digits shown depend on it.

struct Point16 {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

enum class AngleFailure {
    None,
    Overflow,      // a coordinate difference leaves the 16-bit range
    ZeroLengthArm, // the vertex is on an arm end: the cosine would be 0/0
    FlatAngle,     // the cosine is exactly -1
};

// Distance between (x1, y1) and (x2, y2); nothing when a difference overflows 16 bits.
std::optional<double> Segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

struct Cosine {
    double value = 0;
    AngleFailure failure = AngleFailure::None;
};

// Cosine of the angle at p2 (first arm end p1, second arm end p3) by the law of cosines.
Cosine CosSommet(Point16 p1, Point16 p2, Point16 p3);

struct Angle {
    double radians = 0;
    AngleFailure failure = AngleFailure::None;
};

// Arc cosine in [0, pi]. On failure (x exactly -1) the angle is 0, failure is FlatAngle and
// erreur is set; the caller shows the message.
Angle ArcCos(double x, bool& erreur);

struct ResultTexts {
    std::string salient;
    std::string reentrant;
};

// An angle in radians in the unit mode `unite`, truncated to the digits the results show;
// nothing for an unknown mode.
std::optional<double> valueInUnit(double angle, std::int16_t unite, double pi);

// The salient and re-entrant texts of an angle in radians for the unit mode `unite`; both ""
// for an unknown mode. The re-entrant value is the full turn minus the salient text read back.
ResultTexts TexteResultats(double angle, std::int16_t unite, double pi, std::string_view separator);
