#pragma once

#include "measure/completed_measurement.h"
#include "toolkit/toolkit.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::array<std::string_view, 11> measurementColumns{
    "N°",    "Image",  "Point 1", "Sommet",   "Point 2", "Angle saillant", "Angle rentrant",
    "Unité", "Côté 1", "Côté 2",  "± 1 pixel"};

// The texts of a measurement's row, one a column: the angles exactly as the fields showed them;
// a failed measurement has the title of its message in place of the angles.
std::vector<std::string> measurementRow(long long number, const std::string& picture,
                                        const CompletedMeasurement& measurement,
                                        std::string_view separator);

// Each completed measurement as a row of the table, numbered from 1, with the picture it was
// made on.
class MeasurementRows final : public MeasurementListener {
public:
    MeasurementRows(MeasurementTable& table, std::string separator);
    // The name the rows give the picture shown from now on.
    void setPictureName(std::string name) { m_picture = std::move(name); }
    void measured(const CompletedMeasurement& measurement) override;

private:
    MeasurementTable& m_table;
    std::string m_separator;
    std::string m_picture = "papier millimétré";
    long long m_count = 0;
};
