#pragma once

#include "geometry/angle.h"
#include "toolkit/toolkit.h"

#include <cstdint>
#include <string>

// A third press that gave results, or a message in their place.
struct CompletedMeasurement {
    // The points as computed: picture pixels rounded to 16 bits.
    Point16 first;
    Point16 vertex;
    Point16 second;
    // The texts of the two results; "" when the measurement failed.
    std::string salient;
    std::string reentrant;
    std::int16_t unite = 0;
    double pi = 0;
    // The title of the message shown in place of the results; "" when they came out.
    std::string failure;
    PressSource source = PressSource::Mouse;
    // The third press came while another picture was loading, to replace the one it was on.
    bool onPictureReplaced = false;
};

// Whoever is told of each completed measurement, in the order they were added.
class MeasurementListener {
public:
    virtual ~MeasurementListener() = default;
    virtual void measured(const CompletedMeasurement& measurement) = 0;
};
