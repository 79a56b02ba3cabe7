/*
 * Turns presses on a picture into angle measurements. press advances the counter Clic and stores
 * each point in the window state; the third press leads to completeCycle, which draws the arms,
 * rounds the points, computes the angle and hands a record to the listeners through completed. A
 * flat or undefined angle still reaches the listeners, with a failure title, but a coordinate or
 * difference outside 16 bits just empties the results. setUp has to run before the first press,
 * since it provides Pi and the unit.
 */
#include "measure/measurement.h"

#include "geometry/angle.h"
#include "geometry/units.h"
#include "measure/spoken_points.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Nearest integer, ties to even (the default rounding mode); nothing outside 16 bits.
std::optional<std::int16_t> rounded16(double value) {
    const double whole = std::nearbyint(value);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (!(whole >= -32768.0 && whole <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(whole);
}

const std::string flatAngleTitle = "Division par zéro = angle plat";
const std::string flatAngleText = "Ces 3 points sont alignés et ne forment pas un angle saillant.";
const std::string undefinedAngleTitle = "Angle indéfini";
const std::string undefinedAngleText =
    "Le sommet est confondu avec une extrémité : ces 3 points ne forment pas un angle.";

} // namespace

// The fields and the announcer are taken from m_controls, not from the parameter, which has been
// moved from; m_controls must therefore stay declared before them. The listener list holds
// addresses of this object's own members, so the object must stay where it was built.
Measurement::Measurement(WindowState& state, MeasureControls controls)
    : m_state(state), m_controls(std::move(controls)),
      m_fields(m_controls.salientResult, m_controls.reentrantResult),
      m_spoken(m_controls.announcer), m_listeners{&m_fields, &m_spoken} {}

void Measurement::setUp() {
    m_state.Pi = std::atan(1.0) * 4;
    // Appended in the order of units, because readUnitChooser uses the selected index directly in
    // that table.
    for (const Unit& unit : units)
        m_controls.unitChooser.append(std::string(unit.label));
    m_controls.unitChooser.select(0);
    m_state.Unite = units[0].unite;
    m_state.Erreur = false;
    m_fields.sayNone();
    m_controls.picture.setSpokenCycle([this] { return cycleState(); });
}

void Measurement::press(PicturePoint at, PressSource source) {
    // Read at every press, so the unit chosen when the third press comes is the one the results
    // use.
    readUnitChooser();

    // Only a press that opens a cycle finds 0 or 3 here; takeBack needs to know which of them to
    // return to.
    if (m_state.Clic == 0 || m_state.Clic == 3)
        m_clicBeforeFirstPress = m_state.Clic;
    // Clic counts the points placed: 0 at the start, then 1, 2, 3, and the 4 that follows wraps to
    // 1 to open a new cycle.
    m_state.Clic = static_cast<std::int16_t>(m_state.Clic + 1);
    if (m_state.Clic == 4)
        m_state.Clic = 1;

    const bool byKeyboard = source == PressSource::Keyboard;
    // A load under way does not take the points: they stay on the picture it replaces.
    const std::string onWhichPicture = m_controls.picture.replacing() ? onEarlierPicture : "";
    switch (m_state.Clic) {
    case 1:
        m_pointsOnEarlierPicture = false;
        m_state.X1 = static_cast<float>(at.x);
        m_state.Y1 = static_cast<float>(at.y);
        m_controls.picture.clearDrawing();
        m_fields.markPrevious();
        if (byKeyboard)
            m_controls.announcer.announce("Premier point, " + spokenPosition(at) + onWhichPicture);
        break;
    case 2:
        m_state.X2 = static_cast<float>(at.x);
        m_state.Y2 = static_cast<float>(at.y);
        if (byKeyboard)
            m_controls.announcer.announce(
                spokenPointPlaced("Sommet", at, {m_state.X1, m_state.Y1}, "premier point") +
                onWhichPicture);
        break;
    default: {
        m_pointsOnEarlierPicture = false;
        m_state.X3 = static_cast<float>(at.x);
        // Y3 is the one coordinate stored already rounded, so it is checked before any arm is
        // drawn. On failure Clic stays at 3, and the next press opens a new cycle.
        const auto y3 = rounded16(at.y);
        if (!y3) {
            m_fields.showNone();
            return;
        }
        m_state.Y3 = *y3;
        completeCycle(source, !onWhichPicture.empty());
    }
    }
}

// Only the counter moves back; the stored coordinates stay until the next press overwrites them.
// After a measurement, a fourth press takes Clic from 3 to 1, and taking it back restores 3, so
// cycleState again tells of three points placed.
void Measurement::takeBack() {
    if (m_state.Clic == 1) {
        m_state.Clic = m_clicBeforeFirstPress;
        m_controls.announcer.announce("Point retiré");
    } else if (m_state.Clic == 2) {
        m_state.Clic = 1;
        m_controls.announcer.announce("Sommet retiré");
    }
}

void Measurement::clear() {
    m_controls.picture.clearDrawing();
    m_fields.showNone();
    m_controls.announcer.announce("Côtés et résultats effacés");
}

std::string Measurement::pictureReplaced() {
    m_fields.markPrevious();
    if (m_state.Clic != 1 && m_state.Clic != 2)
        return {};
    // Stays set until a first or third press clears it, so that cycleState keeps saying where the
    // points lie.
    m_pointsOnEarlierPicture = true;
    return m_state.Clic == 1 ? "1 point déjà placé" + onEarlierPicture
                             : "2 points déjà placés" + onEarlierPicture;
}

std::string Measurement::cycleState() const {
    // Two cases count as the earlier picture: the new one has already come (the flag), or it is
    // still loading (replacing).
    const std::string earlier =
        m_pointsOnEarlierPicture || m_controls.picture.replacing() ? " sur l'image précédente" : "";
    switch (m_state.Clic) {
    case 1:
        return "1 point placé" + earlier + ", Espace place le sommet";
    case 2:
        return "Premier point et sommet placés" + earlier + ", Espace place le second point";
    case 3:
        return "3 points placés, Espace commence une nouvelle mesure";
    default:
        return "Aucun point placé, Espace place le premier point";
    }
}

void Measurement::readUnitChooser() {
    const int index = m_controls.unitChooser.selectedIndex();
    // An index outside the table, such as for no selection, leaves the unit as it was.
    if (index >= 0 && index < static_cast<int>(units.size()))
        m_state.Unite = units[static_cast<std::size_t>(index)].unite;
}

void Measurement::completeCycle(PressSource source, bool onPictureReplaced) {
    // The arms follow the stored coordinates, which are not rounded except for Y3; the angle is
    // computed from the rounded ones below.
    const PicturePoint first{m_state.X1, m_state.Y1};
    const PicturePoint vertex{m_state.X2, m_state.Y2};
    const PicturePoint second{m_state.X3, static_cast<double>(m_state.Y3)};
    // Drawn before computing, so the arms stay when the computation fails.
    m_controls.picture.drawLine(first, vertex, armColour);
    m_controls.picture.drawLine(vertex, second, armColour);

    const auto x1 = rounded16(m_state.X1), y1 = rounded16(m_state.Y1);
    const auto x2 = rounded16(m_state.X2), y2 = rounded16(m_state.Y2);
    const auto x3 = rounded16(m_state.X3);
    // The arms are already drawn at this point: they stay, the results are emptied and no listener
    // is told.
    if (!x1 || !y1 || !x2 || !y2 || !x3) {
        m_fields.showNone();
        return;
    }

    CompletedMeasurement measurement;
    measurement.first = {*x1, *y1};
    measurement.vertex = {*x2, *y2};
    measurement.second = {*x3, m_state.Y3};
    // The unit and Pi go into the record, so a listener can compute further values that agree with
    // these results.
    measurement.unite = m_state.Unite;
    measurement.pi = m_state.Pi;
    measurement.source = source;
    measurement.onPictureReplaced = onPictureReplaced;

    const Cosine cosine = CosSommet(measurement.first, measurement.vertex, measurement.second);
    if (cosine.failure == AngleFailure::Overflow) {
        m_fields.showNone();
        return;
    }
    if (cosine.failure == AngleFailure::ZeroLengthArm) {
        m_fields.markPrevious();
        m_controls.messages.showInformation(undefinedAngleTitle, undefinedAngleText);
        measurement.failure = undefinedAngleTitle;
        completed(measurement);
        return;
    }

    // ArcCos raises Erreur in the window state itself. It has to be lowered below, or the next
    // good measurement would also end there without its texts.
    const Angle angle = ArcCos(cosine.value, m_state.Erreur);
    if (angle.failure == AngleFailure::FlatAngle) {
        // The fields still show the earlier results while the message is open.
        m_fields.markPrevious();
        m_controls.messages.showInformation(flatAngleTitle, flatAngleText);
        measurement.failure = flatAngleTitle;
    }
    if (m_state.Erreur) {
        m_state.Erreur = false;
        completed(measurement);
        return;
    }
    const ResultTexts texts =
        TexteResultats(angle.radians, m_state.Unite, m_state.Pi, m_controls.decimalSeparator);
    measurement.salient = texts.salient;
    measurement.reentrant = texts.reentrant;
    completed(measurement);
}

void Measurement::completed(const CompletedMeasurement& measurement) {
    // Runs in the order of the list. A listener must not call addListener from measured, since
    // growing the vector would invalidate this loop.
    for (MeasurementListener* listener : m_listeners)
        listener->measured(measurement);
}
