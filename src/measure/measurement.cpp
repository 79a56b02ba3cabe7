#include "measure/measurement.h"

#include "geometry/angle.h"
#include "geometry/units.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Nearest integer, ties to even (the default rounding mode); nothing outside 16 bits.
std::optional<std::int16_t> rounded16(double value) {
    const double whole = std::nearbyint(value);
    if (!(whole >= -32768.0 && whole <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(whole);
}

const std::string flatAngleTitle = "Division par zéro = angle plat";
const std::string flatAngleText = "Ces 3 points sont alignés et ne forment pas un angle saillant.";
const std::string undefinedAngleTitle = "Angle indéfini";
const std::string undefinedAngleText =
    "Le sommet est confondu avec une extrémité : ces 3 points ne forment pas un angle.";
const std::string noMeasurement = "aucune mesure";
const std::string previousMeasurement = ", mesure précédente";

} // namespace

Measurement::Measurement(WindowState& state, MeasureControls controls)
    : m_state(state), m_controls(std::move(controls)) {}

void Measurement::setUp() {
    m_state.Pi = std::atan(1.0) * 4;
    for (const Unit& unit : units)
        m_controls.unitChooser.append(std::string(unit.label));
    m_controls.unitChooser.select(0);
    m_state.Unite = units[0].unite;
    m_state.Erreur = false;
    m_controls.salientResult.setSpokenText(noMeasurement);
    m_controls.reentrantResult.setSpokenText(noMeasurement);
}

void Measurement::press(PicturePoint at, PressSource source) {
    readUnitChooser();

    m_state.Clic = static_cast<std::int16_t>(m_state.Clic + 1);
    if (m_state.Clic == 4)
        m_state.Clic = 1;

    switch (m_state.Clic) {
    case 1:
        m_state.X1 = static_cast<float>(at.x);
        m_state.Y1 = static_cast<float>(at.y);
        m_controls.picture.clearDrawing();
        markResultsPrevious();
        if (source == PressSource::Keyboard)
            m_controls.announcer.announce("Premier point");
        break;
    case 2:
        m_state.X2 = static_cast<float>(at.x);
        m_state.Y2 = static_cast<float>(at.y);
        if (source == PressSource::Keyboard)
            m_controls.announcer.announce("Sommet");
        break;
    default: {
        m_state.X3 = static_cast<float>(at.x);
        const auto y3 = rounded16(at.y);
        if (!y3) {
            showNoResult();
            return;
        }
        m_state.Y3 = *y3;
        completeCycle(source);
    }
    }
}

void Measurement::clear() {
    m_controls.picture.clearDrawing();
    showNoResult();
    m_controls.announcer.announce("Côtés et résultats effacés");
}

void Measurement::pictureReplaced() {
    markResultsPrevious();
}

void Measurement::readUnitChooser() {
    const int index = m_controls.unitChooser.selectedIndex();
    if (index >= 0 && index < static_cast<int>(units.size()))
        m_state.Unite = units[static_cast<std::size_t>(index)].unite;
}

void Measurement::completeCycle(PressSource source) {
    const PicturePoint first{m_state.X1, m_state.Y1};
    const PicturePoint vertex{m_state.X2, m_state.Y2};
    const PicturePoint second{m_state.X3, static_cast<double>(m_state.Y3)};
    // Drawn before computing, so the arms stay when the computation fails.
    m_controls.picture.drawLine(first, vertex, armColour);
    m_controls.picture.drawLine(vertex, second, armColour);

    const auto x1 = rounded16(m_state.X1), y1 = rounded16(m_state.Y1);
    const auto x2 = rounded16(m_state.X2), y2 = rounded16(m_state.Y2);
    const auto x3 = rounded16(m_state.X3);
    if (!x1 || !y1 || !x2 || !y2 || !x3) {
        showNoResult();
        return;
    }

    const Cosine cosine = CosSommet({*x1, *y1}, {*x2, *y2}, {*x3, m_state.Y3});
    if (cosine.failure == AngleFailure::ZeroLengthArm) {
        markResultsPrevious();
        m_controls.messages.showInformation(undefinedAngleTitle, undefinedAngleText);
    }
    if (cosine.failure != AngleFailure::None) {
        showNoResult();
        return;
    }

    const Angle angle = ArcCos(cosine.value, m_state.Erreur);
    if (angle.failure == AngleFailure::FlatAngle) {
        // The fields still show the earlier results while the message is open.
        markResultsPrevious();
        m_controls.messages.showInformation(flatAngleTitle, flatAngleText);
    }

    // A failed computation writes only the empty texts: a result field that showed the texts of
    // the angle 0 for a moment would have them announced by a screen reader.
    if (m_state.Erreur) {
        m_state.Erreur = false;
        showNoResult();
        return;
    }
    const ResultTexts texts =
        TexteResultats(angle.radians, m_state.Unite, m_state.Pi, m_controls.decimalSeparator);
    m_controls.salientResult.setText(texts.salient);
    m_controls.reentrantResult.setText(texts.reentrant);

    // Said with the unit the values were computed in, whatever the chooser shows later.
    m_resultUnit = unitOfMode(m_state.Unite).value_or(units[0]).spokenName;
    const std::string& unit = m_resultUnit;
    m_controls.salientResult.setSpokenText(texts.salient + " " + unit);
    m_controls.reentrantResult.setSpokenText(texts.reentrant + " " + unit);
    m_controls.announcer.announce(
        std::string(source == PressSource::Keyboard ? "Second point. " : "") + "Angle saillant : " +
        texts.salient + " " + unit + ". Angle rentrant : " + texts.reentrant + " " + unit + ".");
}

void Measurement::showNoResult() {
    m_resultUnit.clear();
    m_controls.salientResult.setText("");
    m_controls.reentrantResult.setText("");
    m_controls.salientResult.setSpokenText(noMeasurement);
    m_controls.reentrantResult.setSpokenText(noMeasurement);
}

void Measurement::markResultsPrevious() {
    if (m_resultUnit.empty())
        return;
    for (TextField* field : {&m_controls.salientResult, &m_controls.reentrantResult})
        field->setSpokenText(field->text() + " " + m_resultUnit + previousMeasurement);
}
