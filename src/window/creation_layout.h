#pragma once

#include "toolkit/toolkit.h"

// Where the controls of the main window stand when it is created, in twips.
namespace creation {

inline constexpr Twips clientWidth = 12525;
inline constexpr Twips clientHeight = 7050;

inline constexpr TwipsRect picture1{120, 120, 9525, 6825};
inline constexpr TwipsRect file1{9725, 480, 2415, 1845};
inline constexpr TwipsRect combo1{9725, 120, 2415, 315};
inline constexpr TwipsRect combo2{9725, 2520, 2415, 315};
inline constexpr TwipsRect label1{9720, 3360, 2415, 255};
inline constexpr TwipsRect resultat1{9725, 3600, 2415, 375};
inline constexpr TwipsRect effacer{9725, 4920, 2415, 375};
inline constexpr TwipsRect label2{9725, 4200, 2415, 255};
inline constexpr TwipsRect resultat2{9725, 4440, 2415, 375};

inline constexpr const char* initialPattern = "*.JPG";

} // namespace creation
