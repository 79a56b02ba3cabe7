#pragma once

#include "toolkit/toolkit.h"

#include <cmath>
#include <string>

// Said after points placed on a picture that another replaces, or is replacing.
inline const std::string onEarlierPicture = ", sur l'image précédente";

// What is said of a point placed by keyboard: its name and where it is, "x 152, y 100".
inline std::string spokenPosition(PicturePoint at) {
    return "x " + std::to_string(std::lround(at.x)) + ", y " + std::to_string(std::lround(at.y));
}

// "Sommet, x 300, y 100", or "Sommet, sur le premier point" when it is on the point before.
inline std::string spokenPointPlaced(const std::string& point, PicturePoint at, PicturePoint before,
                                     const std::string& beforeName) {
    const bool samePixel =
        std::lround(at.x) == std::lround(before.x) && std::lround(at.y) == std::lround(before.y);
    return point + ", " + (samePixel ? "sur le " + beforeName : spokenPosition(at));
}
