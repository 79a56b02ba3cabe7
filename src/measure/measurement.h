#pragma once

#include "measure/completed_measurement.h"
#include "measure/result_fields.h"
#include "measure/window_state.h"
#include "toolkit/toolkit.h"

#include <string>
#include <vector>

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
// the third draws the arms and hands the completed measurement to its listeners: first the
// result fields, then what is said of them, then any added.
class Measurement {
public:
    Measurement(WindowState& state, MeasureControls controls);

    // Once, before the window is first shown: Pi, the unit chooser, the defaults.
    void setUp();
    // A press by keyboard also tells which point it placed, and where; while another picture
    // loads, that it is on the picture this one replaces.
    void press(PicturePoint at, PressSource source = PressSource::Mouse);
    // Takes back the last point of a cycle not yet complete: the cycle is back where it was before
    // that press, and the next press takes its place. Nothing else changes; after a third press
    // it does nothing.
    void takeBack();
    // Forgets the arms and empties both results; the cycle and the points stay.
    void clear();
    // Another picture is shown: the results stay on screen but belong to the earlier one, and
    // so do the points of a cycle under way. Returns what to tell of those points ("" if none).
    std::string pictureReplaced();
    // Where the cycle is, and what the next press places ("1 point placé, Espace place le
    // sommet"); the points of a cycle under way are said to be on the picture before, once
    // another has come or while it loads.
    std::string cycleState() const;
    // Told of every completed measurement after the result fields; it must outlive this.
    void addListener(MeasurementListener& listener) { m_listeners.push_back(&listener); }

private:
    void readUnitChooser();
    void completeCycle(PressSource source, bool onPictureReplaced);
    void completed(const CompletedMeasurement& measurement);

    WindowState& m_state;
    MeasureControls m_controls;
    ResultFields m_fields;
    SpokenResults m_spoken;
    std::vector<MeasurementListener*> m_listeners;
    // The points of the cycle under way were placed on a picture no longer shown.
    bool m_pointsOnEarlierPicture = false;
    // Where the cycle was before its first press: 0 at the start, 3 after a measurement.
    std::int16_t m_clicBeforeFirstPress = 0;
};
