/*
 * Shows a completed measurement in two text fields and announces it, through two independent
 * listeners. The first writes the angles as shown text, then gives each field a spoken text with
 * the unit added. It keeps that unit, which later tells whether there are results to mark as
 * previous. The second keeps nothing and builds one sentence from each successful measurement.
 */
#include "measure/result_fields.h"

#include "geometry/units.h"
#include "measure/spoken_points.h"

namespace {

const std::string noMeasurement = "aucune mesure";
const std::string previousMeasurement = ", mesure précédente";

// A mode that matches no unit is spoken as the first of the units, so there is a name to say.
std::string spokenUnit(std::int16_t unite) {
    return std::string(unitOfMode(unite).value_or(units[0]).spokenName);
}

} // namespace

ResultFields::ResultFields(TextField& salient, TextField& reentrant)
    : m_salient(salient), m_reentrant(reentrant) {}

void ResultFields::measured(const CompletedMeasurement& measurement) {
    // A failed computation writes only the empty texts: a result field that showed the texts of
    // the angle 0 for a moment would have them announced by a screen reader.
    if (!measurement.failure.empty()) {
        showNone();
        return;
    }
    m_salient.setText(measurement.salient);
    m_reentrant.setText(measurement.reentrant);
    // Said with the unit the values were computed in, whatever the chooser shows later.
    m_unit = spokenUnit(measurement.unite);
    m_salient.setSpokenText(measurement.salient + " " + m_unit);
    m_reentrant.setSpokenText(measurement.reentrant + " " + m_unit);
}

void ResultFields::showNone() {
    m_unit.clear();
    m_salient.setText("");
    m_reentrant.setText("");
    sayNone();
}

void ResultFields::sayNone() {
    m_salient.setSpokenText(noMeasurement);
    m_reentrant.setSpokenText(noMeasurement);
}

void ResultFields::markPrevious() {
    // The unit is cleared along with the fields, so without results the spoken "aucune mesure"
    // stays.
    if (m_unit.empty())
        return;
    // Rebuilt from the shown text, not the spoken one, so that a second call does not add the
    // suffix twice.
    for (TextField* field : {&m_salient, &m_reentrant})
        field->setSpokenText(field->text() + " " + m_unit + previousMeasurement);
}

void SpokenResults::measured(const CompletedMeasurement& measurement) {
    if (!measurement.failure.empty())
        return;
    const std::string unit = spokenUnit(measurement.unite);
    const auto atPixel = [](Point16 point) {
        return PicturePoint{static_cast<double>(point.x), static_cast<double>(point.y)};
    };
    // Only a second point placed by keyboard is said first: at (300, 100) with the vertex
    // elsewhere, "Second point, x 300, y 100. ".
    const std::string placed = measurement.source == PressSource::Keyboard
                                   ? spokenPointPlaced("Second point", atPixel(measurement.second),
                                                       atPixel(measurement.vertex), "sommet") +
                                         (measurement.onPictureReplaced ? onEarlierPicture : "") +
                                         ". "
                                   : "";
    m_announcer.announce(placed + "Angle saillant : " + measurement.salient + " " + unit +
                         ". Angle rentrant : " + measurement.reentrant + " " + unit + ".");
}
