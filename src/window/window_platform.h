#pragma once

#include <optional>
#include <string>

// The environment variables that decide which window system the program runs on; an empty
// variable counts as unset, as it does for Qt.
struct WindowSystemEnvironment {
    std::string qtPlatform;     // QT_QPA_PLATFORM
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string x11Display;     // DISPLAY
};

// The Qt platform to run on when the program chooses one, or nothing to leave it to Qt and the
// user. In a Wayland session that also offers an X display, the program runs through it: only
// there can it centre its window on the screen, and read the clipboard with a bound of its own.
std::optional<std::string> chosenPlatform(const WindowSystemEnvironment& environment);
