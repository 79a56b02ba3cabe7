#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The three units of the unit chooser, in the chooser's order. `unite` is the unit mode the
// window state keeps; a salient value is floor(angle * multiplier [/ Pi]) / divisor.
struct Unit {
    std::string_view label;
    std::string_view spokenName; // after a value, as a screen reader says it
    std::int16_t unite;
    double multiplier;
    bool dividedByPi;
    double divisor;
    double fullTurn;
};

// The radian full turn is 6.2831, not 2 pi: the re-entrant texts shown depend on it.
inline constexpr std::array<Unit, 3> units{{
    {"Degrés", "degrés", 180, 18000, true, 100, 360},
    {"Grades", "grades", 200, 20000, true, 100, 400},
    {"Radians", "radians", 1, 1000, false, 1000, 6.2831},
}};

inline std::optional<Unit> unitOfMode(std::int16_t unite) {
    for (const Unit& unit : units)
        if (unit.unite == unite)
            return unit;
    return std::nullopt;
}
