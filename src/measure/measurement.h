#pragma once

#include "measure/window_state.h"
#include "toolkit/toolkit.h"

#include <string>

// The controls the three-press measurement works, and the locale's decimal separator.
struct MeasureControls {
    ComboBox& unitChooser;
    PictureArea& picture;
    TextField& salientResult;
    TextField& reentrantResult;
    Messages& messages;
    Announcer& announcer;
    std::string decimalSeparator;
};

inline constexpr Rgb armColour{255, 0, 0};

// Presses on the picture counted in cycles of three (first arm end, vertex, second arm end);
// the third draws the arms and shows the salient and re-entrant angles.
class Measurement {
public:
    Measurement(WindowState& state, MeasureControls controls);

    // Once, before the window is first shown: Pi, the unit chooser, the defaults.
    void setUp();
    // A press by keyboard also tells which point it placed.
    void press(PicturePoint at, PressSource source = PressSource::Mouse);
    // Forgets the arms and empties both results; the cycle and the points stay.
    void clear();

private:
    void readUnitChooser();
    void completeCycle(PressSource source);
    void showNoResult();

    WindowState& m_state;
    MeasureControls m_controls;
};
