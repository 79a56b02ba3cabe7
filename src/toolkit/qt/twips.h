#pragma once

#include "toolkit/toolkit.h"

#include <cmath>

// 15 twips to a logical pixel; a logical pixel is a picture pixel at any screen scale.
inline constexpr int twipsPerPixel = 15;

inline int toPixels(Twips twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixel));
}

inline Twips toTwips(int pixels) {
    return pixels * twipsPerPixel;
}

// A length set in twips and read back: the twips last set while the widget still has the
// pixel length they gave, otherwise what the widget really has.
class TwipsLength {
public:
    void set(Twips twips) { m_twips = twips; }
    Twips read(int actualPixels) const {
        return toPixels(m_twips) == actualPixels ? m_twips : toTwips(actualPixels);
    }

private:
    Twips m_twips = 0;
};
