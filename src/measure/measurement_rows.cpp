/*
 * Turns each completed measurement into a row of texts and appends it to a table. The unit and pi
 * come from the measurement itself, so a row does not depend on what is chosen in the window by
 * then. The number and the picture's name come from MeasurementRows.
 */
#include "measure/measurement_rows.h"

#include "geometry/arm_direction.h"
#include "geometry/units.h"

namespace {

std::string pointText(Point16 point) {
    return std::to_string(point.x) + " ; " + std::to_string(point.y);
}

} // namespace

std::vector<std::string> measurementRow(long long number, const std::string& picture,
                                        const CompletedMeasurement& measurement,
                                        std::string_view separator) {
    const Point16 first = measurement.first, vertex = measurement.vertex,
                  second = measurement.second;
    const auto unit = unitOfMode(measurement.unite);
    const bool failed = !measurement.failure.empty();
    const double pi = measurement.pi;
    const std::int16_t unite = measurement.unite;
    // The order here is the order of the columns. A failure title takes the place of the salient
    // value, yet the arm directions are still given; an arm of zero length gives an empty text.
    return {
        std::to_string(number),
        picture,
        pointText(first),
        pointText(vertex),
        pointText(second),
        failed ? measurement.failure : measurement.salient,
        failed ? std::string() : measurement.reentrant,
        unit ? std::string(unit->label) : std::string(),
        armDirectionText(vertex, first, unite, pi, separator),
        armDirectionText(vertex, second, unite, pi, separator),
        failed ? std::string() : onePixelChangeText(first, vertex, second, unite, pi, separator),
    };
}

MeasurementRows::MeasurementRows(MeasurementTable& table, std::string separator)
    : m_table(table), m_separator(std::move(separator)) {}

void MeasurementRows::measured(const CompletedMeasurement& measurement) {
    // Counted before use, and failed measurements take a number too.
    m_table.append(measurementRow(++m_count, m_picture, measurement, m_separator));
}
