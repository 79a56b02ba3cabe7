/*
 * Answers "xcb" when both displays are set and no Qt platform is.
 */
#include "window/window_platform.h"

std::optional<std::string> chosenPlatform(const WindowSystemEnvironment& environment) {
    if (!environment.qtPlatform.empty() || environment.waylandDisplay.empty() ||
        environment.x11Display.empty())
        return std::nullopt;
    return "xcb";
}
