#pragma once

#include <QSize>

#include <optional>

// What a Wayland compositor tells of its desktop, in its own logical pixels, asked over a
// connection of the program's own.
struct WaylandDesktop {
    // The size a maximised window gets: the output less what panels keep.
    QSize freeArea;
    // The whole output, as a full-screen window gets it.
    QSize output;
    // Whether the compositor frames windows itself when asked (xdg-decoration).
    bool framesWindows = false;
};

// Asked once, of the compositor the session's WAYLAND_DISPLAY names, and kept: two windows that
// are never shown (one maximised, one full screen) are given their sizes. Nothing when no
// compositor answers within a fraction of a second.
const std::optional<WaylandDesktop>& waylandDesktop();
