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
    // Another picture is shown: the results stay on screen but belong to the earlier one.
    void pictureReplaced();

private:
    void readUnitChooser();
    void completeCycle(PressSource source);
    void showNoResult();
    // Said of the results shown once they no longer belong to what is shown; they stay on screen.
    void markResultsPrevious();

    WindowState& m_state;
    MeasureControls m_controls;
    // The unit the results shown were computed in, as spoken ("" while none is shown).
    std::string m_resultUnit;
};
