/*
 * Drives a Measurement through fake controls and checks what reaches the fields, the picture, the
 * message box, the announcer and the table of rows. A measurement takes three presses, first
 * point, vertex and second point, and the tests follow the press counter in the shared WindowState
 * as it goes 0, 1, 2, 3 and then back to 1. The fakes write to one common event log, so tests can
 * compare the order of effects across controls as well as their values. Every test function builds
 * its own Bench, so nothing carries over from one data row to the next.
 */
#include "measure/measurement.h"
#include "measure/measurement_rows.h"

#include "fakes/fake_toolkit.h"

#include <QTest>

#include <array>
#include <map>

#include "geometry/number_text.h"

#include <cmath>
#include <random>

namespace {

// A measurement on fake controls, set up as at start-up.
struct Bench {
    // Declared first because members are built in declaration order and several fakes below are
    // given a reference to it. For the same reason the controls and the state come before the
    // measurement, and the table before the rows.
    EventLog log;
    FakeComboBox unitChooser;
    FakePicture picture{log};
    FakeTextField salient{log, "Resultat1"};
    FakeTextField reentrant{log, "Resultat2"};
    FakeMessages messages{log};
    FakeAnnouncer announcer{log};
    WindowState state;
    FakeMeasurementTable table{log};
    Measurement measurement;
    MeasurementRows rows;

    // The separator goes both to the measurement and to the rows, so the fields and the table
    // write numbers alike. The default comma gives texts such as 89,99.
    explicit Bench(std::string separator = ",")
        : measurement(state,
                      {unitChooser, picture, salient, reentrant, messages, announcer, separator}),
          rows(table, separator) {
        // The rows are registered as a listener before set-up, so they are in place before any
        // press can complete a measurement.
        measurement.addListener(rows);
        measurement.setUp();
    }

    // Takes doubles rather than a QPoint so that a test can press between two pixels, as the
    // rounding test does with 100.5.
    void press(double x, double y, PressSource source = PressSource::Mouse) {
        measurement.press({x, y}, source);
    }
    // Three mouse presses make one whole measurement only when the counter stands at 0 or 3.
    // Started in the middle of a cycle, the first of them would be taken as the vertex or the
    // second point.
    void cycle(QPoint first, QPoint vertex, QPoint second) {
        press(first.x(), first.y());
        press(vertex.x(), vertex.y());
        press(second.x(), second.y());
    }
    // Both field texts as one list, salient first, so that a single comparison covers the pair and
    // a failure prints both.
    QStringList results() const {
        return {QString::fromStdString(salient.value), QString::fromStdString(reentrant.value)};
    }
};

// Seen from the vertex the arms are (1, 26) and (-26, 1). Their dot product is -26 + 26 = 0, so
// the angle is exactly right.
const QPoint rightFirst{101, 126}, rightVertex{100, 100}, rightSecond{74, 101};
// The text expected for that right angle is 89,99 and not 90. The other text makes up the full
// turn: 89,99 + 270,01 = 360.
const QStringList rightAngleDegrees{"89,99", "270,01"};

} // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row and
// reads its columns with QFETCH. The column names and types given to addColumn must therefore
// match those in QFETCH.
class MeasureTest : public QObject {
    Q_OBJECT

private slots:
    void setUpFillsUnitChooserAndDefaults();
    void pressCycle_data();
    void pressCycle();
    void thirdPressDrawsTwoRedArmsThenShowsResults();
    void presses1And2KeepPreviousResults();
    void unitIsReadOnEveryPress_data();
    void unitIsReadOnEveryPress();
    void clearKeepsCycleAndPoints();
    void failedMeasurementShowsMessageOnceAndEmptiesResults_data();
    void failedMeasurementShowsMessageOnceAndEmptiesResults();
    void pointsOnThePixelBeforeAreSaidSo_data();
    void pointsOnThePixelBeforeAreSaidSo();
    void cycleStateAndPointsCarriedToAnotherPicture_data();
    void cycleStateAndPointsCarriedToAnotherPicture();
    void cycleAfterFailureWorks();
    void whatIsAnnouncedAndSpoken_data();
    void whatIsAnnouncedAndSpoken();
    void thirdYIsRoundedTiesToEven();
    void coordinateBeyond16BitsGivesNoResult();
    void soakOfRandomPresses();
    void takeBack_data();
    void takeBack();
    void rowOfEachCompletedMeasurement_data();
    void rowOfEachCompletedMeasurement();
    void rowsAreNumberedAndNamedAfterTheirPicture();
};

void MeasureTest::setUpFillsUnitChooserAndDefaults() {
    Bench bench;
    QCOMPARE(bench.unitChooser.entries, (std::vector<std::string>{"Degrés", "Grades", "Radians"}));
    QCOMPARE(bench.unitChooser.selected, 0);
    QCOMPARE(bench.state.Pi, std::atan(1.0) * 4);
    // The number stored stands for the unit: 180 for degrees, 200 for grads and 1 for radians, in
    // the order of the chooser's entries. Degrees must be in place before any press, because typed
    // text in the chooser leaves the stored unit as it is.
    QCOMPARE(bench.state.Unite, std::int16_t{180});
    QCOMPARE(bench.state.Erreur, false);
    QCOMPARE(bench.state.Clic, std::int16_t{0});
}

// Each row: presses already made, then one more press; what it must do.
void MeasureTest::pressCycle_data() {
    QTest::addColumn<int>("pressesBefore");
    QTest::addColumn<int>("clicAfter");
    QTest::addColumn<bool>("clearsDrawing");
    QTest::addColumn<int>("linesAfter");

    // The counter never returns to 0 by pressing on: from 3 the next press gives 1. The drawing is
    // cleared by the press that opens a cycle, so the two arms stay visible until then.
    QTest::newRow("state 0: first point, clear") << 0 << 1 << true << 0;
    QTest::newRow("state 1: vertex") << 1 << 2 << false << 0;
    QTest::newRow("state 2: second arm end, draw") << 2 << 3 << false << 2;
    QTest::newRow("state 3: new cycle, clear") << 3 << 1 << true << 0;
    QTest::newRow("second cycle, vertex") << 4 << 2 << false << 0;
    QTest::newRow("second cycle, draw") << 5 << 3 << false << 2;
}

void MeasureTest::pressCycle() {
    QFETCH(int, pressesBefore);
    QFETCH(int, clicAfter);
    QFETCH(bool, clearsDrawing);
    QFETCH(int, linesAfter);

    Bench bench;
    const QPoint points[] = {rightFirst, rightVertex, rightSecond};
    // The points repeat every three presses. With 4 presses before, the loop sends first, vertex,
    // second, first, and the press under test is points[4 % 3], the vertex.
    for (int i = 0; i < pressesBefore; ++i)
        bench.press(points[i % 3].x(), points[i % 3].y());
    // Emptied so that the first event in the log can only come from the press under test.
    bench.log.clear();
    bench.press(points[pressesBefore % 3].x(), points[pressesBefore % 3].y());

    QCOMPARE(bench.state.Clic, std::int16_t(clicAfter));
    // The size is checked first because a press may log nothing, as the vertex press does, and
    // front() on an empty log is undefined.
    QCOMPARE(bench.log.size() > 0 && bench.log.front() == "clear drawing", clearsDrawing);
    QCOMPARE(int(bench.picture.lines.size()), linesAfter);
}

void MeasureTest::thirdPressDrawsTwoRedArmsThenShowsResults() {
    Bench bench;
    bench.cycle(rightFirst, rightVertex, rightSecond);

    // The whole log is compared, from the construction of the bench on. This also requires that
    // set-up and the second press leave no event, that both fields are written before the
    // announcement, and that the row comes last.
    QCOMPARE(bench.log,
             (EventLog{"clear drawing", "line", "line", "Resultat1 = 89,99", "Resultat2 = 270,01",
                       "announce Angle saillant : 89,99 degrés. Angle rentrant : 270,01 degrés.",
                       "row 1"}));
    // The first arm runs from the first point to the vertex and the second from the vertex to the
    // second point, so the vertex (100, 100) ends one line and starts the other.
    const auto& arms = bench.picture.lines;
    QCOMPARE(arms[0].from.x, 101.0);
    QCOMPARE(arms[0].from.y, 126.0);
    QCOMPARE(arms[0].to.x, 100.0);
    QCOMPARE(arms[1].from.y, 100.0);
    QCOMPARE(arms[1].to.x, 74.0);
    QCOMPARE(arms[1].to.y, 101.0);
    for (const DrawnLine& arm : arms)
        QVERIFY(arm.colour.red == 255 && arm.colour.green == 0 && arm.colour.blue == 0);
}

void MeasureTest::presses1And2KeepPreviousResults() {
    Bench bench;
    bench.cycle(rightFirst, rightVertex, rightSecond);
    bench.press(1, 1);
    // Only the drawing goes at the first press of a new cycle. The result texts stay until the
    // next third press or a clear.
    QCOMPARE(bench.picture.lines.size(), std::size_t{0});
    QCOMPARE(bench.results(), rightAngleDegrees);
    bench.press(2, 2);
    QCOMPARE(bench.results(), rightAngleDegrees);
}

// The chooser as the user leaves it before each of the three presses; -1 is typed text.
void MeasureTest::unitIsReadOnEveryPress_data() {
    QTest::addColumn<QList<int>>("chooserAtPress");
    QTest::addColumn<QStringList>("results");

    // The three numbers are the chooser's index before the first, second and third press. The unit
    // that counts is the last one read from a valid index, whichever press read it.
    QTest::newRow("degrees") << QList<int>{0, 0, 0} << rightAngleDegrees;
    QTest::newRow("grads") << QList<int>{1, 1, 1} << QStringList{"99,99", "300,01"};
    QTest::newRow("radians") << QList<int>{2, 2, 2} << QStringList{"1,57", "4,7131"};
    QTest::newRow("changed before the third press")
        << QList<int>{0, 0, 1} << QStringList{"99,99", "300,01"};
    QTest::newRow("changed after the first press only") << QList<int>{2, 0, 0} << rightAngleDegrees;
    // This row shows that the first press already reads the unit. Radians are selected only then,
    // so reading at the third press alone would find -1 and leave the degrees from set-up.
    QTest::newRow("typed text keeps the last unit read")
        << QList<int>{2, -1, -1} << QStringList{"1,57", "4,7131"};
    QTest::newRow("typed text from the start keeps degrees")
        << QList<int>{-1, -1, -1} << rightAngleDegrees;
}

void MeasureTest::unitIsReadOnEveryPress() {
    QFETCH(QList<int>, chooserAtPress);
    QFETCH(QStringList, results);

    Bench bench;
    const QPoint points[] = {rightFirst, rightVertex, rightSecond};
    for (int i = 0; i < 3; ++i) {
        // Set before the press, since the press itself reads the chooser. Moving this after it
        // would shift every row's choices by one press.
        bench.unitChooser.selected = chooserAtPress[i];
        bench.press(points[i].x(), points[i].y());
    }
    QCOMPARE(bench.results(), results);
}

void MeasureTest::clearKeepsCycleAndPoints() {
    Bench bench;
    bench.cycle(rightFirst, rightVertex, rightSecond);
    // A fourth press, so that the clear falls in the middle of a cycle with the counter at 1 and
    // one point already stored.
    bench.press(rightFirst.x(), rightFirst.y());
    bench.measurement.clear();

    QCOMPARE(bench.results(), (QStringList{"", ""}));
    // Clearing empties the texts but leaves the counter and the unit alone. Resetting the counter
    // here would turn the user's next press into a first point.
    QCOMPARE(bench.state.Clic, std::int16_t{1});
    QCOMPARE(bench.state.Unite, std::int16_t{180});

    // The next press is the vertex and the first point from before the clear is used.
    bench.press(rightVertex.x(), rightVertex.y());
    bench.press(rightSecond.x(), rightSecond.y());
    QCOMPARE(bench.results(), rightAngleDegrees);
}

void MeasureTest::failedMeasurementShowsMessageOnceAndEmptiesResults_data() {
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("vertex");
    QTest::addColumn<QPoint>("second");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString flatTitle = "Division par zéro = angle plat";
    const QString flatText = "Ces 3 points sont alignés et ne forment pas un angle saillant.";
    const QString zeroTitle = "Angle indéfini";
    const QString zeroText =
        "Le sommet est confondu avec une extrémité : ces 3 points ne forment pas un angle.";
    // In the flat rows the vertex lies strictly between the two ends. The vertical row has arms of
    // unequal length, 300 and 150 pixels, and no horizontal extent at all.
    QTest::newRow("flat, diagonal")
        << QPoint(199, 199) << QPoint(200, 200) << QPoint(201, 201) << flatTitle << flatText;
    QTest::newRow("flat, vertical")
        << QPoint(7, 0) << QPoint(7, 300) << QPoint(7, 450) << flatTitle << flatText;
    // A vertex on either end leaves an arm of zero length, which has its own title and text. The
    // row with three equal points has two such arms and must still show a single message.
    QTest::newRow("vertex on first point")
        << QPoint(30, 40) << QPoint(30, 40) << QPoint(90, 10) << zeroTitle << zeroText;
    QTest::newRow("vertex on second point")
        << QPoint(30, 40) << QPoint(90, 10) << QPoint(90, 10) << zeroTitle << zeroText;
    QTest::newRow("one pixel pressed three times")
        << QPoint(5, 5) << QPoint(5, 5) << QPoint(5, 5) << zeroTitle << zeroText;
}

void MeasureTest::failedMeasurementShowsMessageOnceAndEmptiesResults() {
    QFETCH(QPoint, first);
    QFETCH(QPoint, vertex);
    QFETCH(QPoint, second);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Bench bench;
    // A good measurement comes first so that the fields hold texts that the failure has to remove.
    bench.cycle(rightFirst, rightVertex, rightSecond);
    std::string spokenWhileOpen;
    // Runs while the message is open, the only moment at which the state behind it can be seen. By
    // the time the press returns, the fields have been emptied.
    bench.messages.whileOpen = [&] { spokenWhileOpen = bench.salient.spoken; };
    bench.cycle(first, vertex, second);

    // Behind the message the earlier results still show, and are said to be earlier ones.
    QCOMPARE(QString::fromStdString(spokenWhileOpen), QString("89,99 degrés, mesure précédente"));
    QCOMPARE(QString::fromStdString(bench.salient.spoken), QString("aucune mesure"));
    QCOMPARE(bench.messages.shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(bench.messages.shown[0].first), title);
    QCOMPARE(QString::fromStdString(bench.messages.shown[0].second), text);
    QCOMPARE(bench.results(), (QStringList{"", ""}));
    // The arms are drawn even when the measurement fails, so the user can see the points the
    // message speaks of.
    QCOMPARE(bench.picture.lines.size(), std::size_t{2});
    // The error flag is down again once the press has returned, so it cannot mark the next
    // measurement as failed.
    QCOMPARE(bench.state.Erreur, false);

    // The message comes before any result is written, and the fields only ever receive "": a
    // result that showed for a moment would be announced.
    const auto message =
        std::find(bench.log.begin(), bench.log.end(), "message " + title.toStdString());
    // Searches backwards for the clear that opened the failing cycle, skipping the one from the
    // first cycle. base() turns the reverse iterator into a forward one just past that event, so
    // the range up to the message holds only what the failing cycle did.
    const auto lastCycle = std::find(bench.log.rbegin(), bench.log.rend(), "clear drawing").base();
    // With a start position of 0, rfind can match only at the beginning, which makes it a prefix
    // test. An emptied field is logged as the name followed by " = " and nothing more, which the
    // check on the ending below relies on.
    const auto isResult = [](const std::string& event) { return event.rfind("Resultat", 0) == 0; };
    QVERIFY(std::none_of(lastCycle, message, isResult));
    QVERIFY(std::all_of(message, bench.log.end(), [&](const std::string& event) {
        return !isResult(event) || event.ends_with(" = ");
    }));
}

void MeasureTest::whatIsAnnouncedAndSpoken_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QString>("spokenSalient");

    const QString results = "Angle saillant : 89,99 degrés. Angle rentrant : 270,01 degrés.";
    // Mouse presses announce nothing until the third, which announces the results. Keyboard
    // presses also announce each point, and the third joins its point and the results in one
    // announcement.
    QTest::newRow("mouse presses") << "mouse" << QStringList{results} << "89,99 degrés";
    QTest::newRow("keyboard presses: each point with its position")
        << "keyboard"
        << QStringList{"Premier point, x 101, y 126", "Sommet, x 100, y 100",
                       "Second point, x 74, y 101. " + results}
        << "89,99 degrés";
    // A load under way does not take the points: they are on the picture shown, which it is
    // to replace.
    QTest::newRow("keyboard presses while another picture loads")
        << "keyboard, loading"
        << QStringList{"Premier point, x 101, y 126, sur l'image précédente",
                       "Sommet, x 100, y 100, sur l'image précédente",
                       "Second point, x 74, y 101, sur l'image précédente. " + results}
        << "89,99 degrés";
    QTest::newRow("in grads") << "grads"
                              << QStringList{"Angle saillant : 99,99 grades. Angle rentrant : "
                                             "300,01 grades."}
                              << "99,99 grades";
    // The spoken text keeps the unit it was measured in: choosing grads afterwards neither
    // converts the number nor renames its unit.
    QTest::newRow("unit changed after the measurement")
        << "mouse, then grads chosen" << QStringList{results} << "89,99 degrés";
    QTest::newRow("flat angle: its message only") << "flat" << QStringList{} << "aucune mesure";
    QTest::newRow("Effacer") << "mouse, then Effacer"
                             << QStringList{results, "Côtés et résultats effacés"}
                             << "aucune mesure";
    // The fields keep showing a result that no longer belongs to what is shown.
    QTest::newRow("fourth press") << "mouse, then fourth press" << QStringList{results}
                                  << "89,99 degrés, mesure précédente";
    QTest::newRow("fourth and fifth presses")
        << "mouse, then fourth press, then fifth press" << QStringList{results}
        << "89,99 degrés, mesure précédente";
    QTest::newRow("another picture") << "mouse, then another picture" << QStringList{results}
                                     << "89,99 degrés, mesure précédente";
    QTest::newRow("another picture, then measured")
        << "mouse, then another picture, then measured" << QStringList{results, results}
        << "89,99 degrés";
    // After a clear there is no result left to call an earlier one, so another picture leaves the
    // spoken text at "aucune mesure".
    QTest::newRow("another picture after Effacer")
        << "mouse, then Effacer, then another picture"
        << QStringList{results, "Côtés et résultats effacés"} << "aucune mesure";
}

void MeasureTest::whatIsAnnouncedAndSpoken() {
    QFETCH(QString, steps);
    QFETCH(QStringList, announced);
    QFETCH(QString, spokenSalient);

    Bench bench;
    QCOMPARE(QString::fromStdString(bench.salient.spoken), QString("aucune mesure"));
    // An exact match, so that the row "mouse, then grads chosen" does not select grads here. That
    // row makes its choice after the presses.
    if (steps == "grads")
        bench.unitChooser.select(1);
    const PressSource source =
        steps.startsWith("keyboard") ? PressSource::Keyboard : PressSource::Mouse;
    // Set before the presses, because the wording of each announced point depends on whether a
    // load is running at that press.
    bench.picture.loadRunning = steps.endsWith("loading");
    if (steps == "flat") {
        bench.cycle({199, 199}, {200, 200}, {201, 201});
    } else {
        for (const QPoint at : {rightFirst, rightVertex, rightSecond})
            bench.press(at.x(), at.y(), source);
    }
    if (steps.endsWith("grads chosen"))
        bench.unitChooser.select(1);
    // The steps text is searched for phrases in the fixed order of these conditions, not in the
    // order it is written. A new row must name its steps in this order, and a phrase that matches
    // none of them is silently skipped.
    if (steps.contains("Effacer"))
        bench.measurement.clear();
    if (steps.contains("fourth press"))
        bench.press(rightFirst.x(), rightFirst.y());
    if (steps.contains("fifth press"))
        bench.press(rightVertex.x(), rightVertex.y());
    if (steps.contains("another picture"))
        bench.measurement.pictureReplaced();
    if (steps.endsWith("measured"))
        bench.cycle(rightFirst, rightVertex, rightSecond);

    QStringList said;
    for (const std::string& text : bench.announcer.said)
        said << QString::fromStdString(text);
    QCOMPARE(said, announced);
    QCOMPARE(QString::fromStdString(bench.salient.spoken), spokenSalient);
}

void MeasureTest::pointsOnThePixelBeforeAreSaidSo_data() {
    QTest::addColumn<QPointF>("vertex");
    QTest::addColumn<QString>("vertexSaid");

    // The point before is named only when the vertex falls on the very same pixel. One pixel to
    // the right, at x 102, the position is said as usual.
    QTest::newRow("vertex elsewhere") << QPointF(100, 100) << "Sommet, x 100, y 100";
    QTest::newRow("vertex on the first point")
        << QPointF(101, 126) << "Sommet, sur le premier point";
    QTest::newRow("vertex one pixel off") << QPointF(102, 126) << "Sommet, x 102, y 126";
}

// The zero-length arm is only found at the third press: the second already says it.
void MeasureTest::pointsOnThePixelBeforeAreSaidSo() {
    QFETCH(QPointF, vertex);
    QFETCH(QString, vertexSaid);
    Bench bench;
    bench.press(101, 126, PressSource::Keyboard);
    bench.press(vertex.x(), vertex.y(), PressSource::Keyboard);
    // Only the last announcement is looked at, which is the vertex's, since the first press has
    // already announced its own point.
    QCOMPARE(QString::fromStdString(bench.announcer.said.back()), vertexSaid);
}

void MeasureTest::cycleStateAndPointsCarriedToAnotherPicture_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("carried");
    QTest::addColumn<QString>("state");

    // The carried column is what the replacement of the picture reports, and stays empty where no
    // replacement takes place or no cycle is under way. The state column is the answer when the
    // picture is asked where the user is.
    QTest::newRow("none placed") << 0 << "same"
                                 << ""
                                 << "Aucun point placé, Espace place le premier point";
    QTest::newRow("first placed") << 1 << "same"
                                  << ""
                                  << "1 point placé, Espace place le sommet";
    QTest::newRow("vertex placed") << 2 << "same"
                                   << ""
                                   << "Premier point et sommet placés, Espace place le second "
                                      "point";
    QTest::newRow("measured") << 3 << "same"
                              << ""
                              << "3 points placés, Espace commence une nouvelle mesure";
    // A completed cycle has nothing left to carry over: no text is returned, and the state does
    // not mention the previous picture.
    QTest::newRow("measured, then another picture")
        << 3 << "replaced"
        << ""
        << "3 points placés, Espace commence une nouvelle mesure";
    QTest::newRow("first placed, then another picture")
        << 1 << "replaced"
        << "1 point déjà placé, sur l'image précédente"
        << "1 point placé sur l'image précédente, Espace place le sommet";
    QTest::newRow("vertex placed, then another picture")
        << 2 << "replaced"
        << "2 points déjà placés, sur l'image précédente"
        << "Premier point et sommet placés sur l'image précédente, Espace place le second point";
    // The fourth press is made after the replacement, so its point lies on the new picture and the
    // wording about the previous one is gone.
    QTest::newRow("another picture, then a new cycle") << 4 << "replaced"
                                                       << ""
                                                       << "1 point placé, Espace place le sommet";
    // The points stay on the picture shown while another loads to replace it.
    QTest::newRow("first placed, another picture loading")
        << 1 << "loading"
        << ""
        << "1 point placé sur l'image précédente, Espace place le sommet";
    QTest::newRow("none placed, another picture loading")
        << 0 << "loading"
        << ""
        << "Aucun point placé, Espace place le premier point";
    // The wording follows the load as it stands when asked: once the load has ended without a
    // replacement, the point is again simply on the picture shown.
    QTest::newRow("first placed, a load that failed") << 1 << "failed"
                                                      << ""
                                                      << "1 point placé, Espace place le sommet";
}

// What the load of another picture tells of a cycle under way, and what the picture says when
// asked where the user is.
void MeasureTest::cycleStateAndPointsCarriedToAnotherPicture() {
    QFETCH(int, presses);
    QFETCH(QString, picture);
    QFETCH(QString, carried);
    QFETCH(QString, state);
    Bench bench;
    const QPoint points[] = {rightFirst, rightVertex, rightSecond};
    // For a replacement with 4 presses, three are made before it and one after. In the other rows
    // all presses come first and the second loop does nothing.
    const int before = picture == "replaced" && presses == 4 ? 3 : presses;
    for (int i = 0; i < before; ++i)
        bench.press(points[i].x(), points[i].y());
    QString told;
    bench.picture.loadRunning = picture == "loading" || picture == "failed";
    if (picture == "replaced")
        told = QString::fromStdString(bench.measurement.pictureReplaced());
    for (int i = before; i < presses; ++i)
        bench.press(points[i % 3].x(), points[i % 3].y());
    if (picture == "failed")
        bench.picture.loadRunning = false;
    QCOMPARE(told, carried);
    QCOMPARE(QString::fromStdString(bench.measurement.cycleState()), state);
    // The picture must give the same text as the measurement itself, so that the two cannot drift
    // apart.
    QCOMPARE(QString::fromStdString(bench.picture.spokenCycle()), state);
}

void MeasureTest::cycleAfterFailureWorks() {
    Bench bench;
    bench.cycle({199, 199}, {200, 200}, {201, 201});
    bench.cycle(rightFirst, rightVertex, rightSecond);
    // Still one message after two cycles: the failure of the first does not make the second fail
    // or repeat it.
    QCOMPARE(bench.messages.shown.size(), std::size_t{1});
    QCOMPARE(bench.results(), rightAngleDegrees);
}

void MeasureTest::thirdYIsRoundedTiesToEven() {
    Bench bench;
    bench.press(101, 126);
    bench.press(100, 100);
    // The two halves are needed together. Rounding halves up would turn 100.5 into 101 and fail
    // here, while cutting off the fraction would pass here but turn 101.5 into 101 and fail below.
    bench.press(74, 100.5);
    QCOMPARE(bench.state.Y3, std::int16_t{100});
    bench.cycle({1, 1}, {2, 2}, {3, 3});
    bench.press(1, 1);
    bench.press(1, 1);
    bench.press(1, 101.5);
    QCOMPARE(bench.state.Y3, std::int16_t{102});
}

void MeasureTest::coordinateBeyond16BitsGivesNoResult() {
    Bench bench;
    bench.cycle(rightFirst, rightVertex, rightSecond);
    // 40000 is above 32767, the largest signed 16-bit value. The cycle still runs through its
    // three presses, but it ends with empty fields and no message.
    bench.cycle({40000, 10}, {100, 100}, {10, 200});
    QCOMPARE(bench.results(), (QStringList{"", ""}));
    QVERIFY(bench.messages.shown.empty());

    bench.cycle(rightFirst, rightVertex, rightSecond);
    // 70000 does not fit 16 bits even without a sign, and this time it is in the third point.
    // Wrapped, it would become 4464, a plausible coordinate with a wrong angle.
    bench.cycle({10, 10}, {100, 100}, {10, 70000});
    QCOMPARE(bench.results(), (QStringList{"", ""}));
    QVERIFY(bench.messages.shown.empty());
    QCOMPARE(bench.state.Clic, std::int16_t{3});
}

// Random presses, clears and unit changes; after every third press either the measurement
// failed (both fields empty, its message shown once) or both texts are numbers in the unit
// chosen that add up to the full turn, the salient one below the half turn.
void MeasureTest::soakOfRandomPresses() {
    Bench bench;
    // The fixed seed makes a failing run repeatable with the same standard library. The
    // distribution's algorithm is left to the implementation, so another library may draw other
    // presses.
    std::mt19937 random(20261218);
    const auto draw = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Half and full turn for each stored unit. The full turn in radians is 6.2831, because the
    // texts add up to that cut value: 1,57 + 4,7131 = 6,2831.
    const std::map<std::int16_t, std::pair<double, double>> turns{
        {180, {180, 360}}, {200, {200, 400}}, {1, {std::atan(1.0) * 4, 6.2831}}};

    std::int16_t unite = 180;
    int flat = 0, undefined = 0, measured = 0;
    QPoint points[3];
    for (int step = 0; step < 30000; ++step) {
        const int action = draw(0, 19);
        if (action == 0) {
            bench.measurement.clear();
            QCOMPARE(bench.results(), (QStringList{"", ""}));
            continue;
        }
        if (action == 1)
            bench.unitChooser.selected = draw(-1, 2);
        // Repeats the rule for the unit: an index from 0 to 2 replaces it, and -1 keeps the one
        // before. It is worked out just before the press that will read the chooser.
        if (bench.unitChooser.selected >= 0)
            unite =
                std::array<std::int16_t, 3>{180, 200, 1}[std::size_t(bench.unitChooser.selected)];

        // Mostly a few pixels apart, so that flat angles and zero-length arms are frequent.
        const int range = action < 6 ? 600 : 6;
        // Counter values 0 and 3 both give index 0, since either is followed by a first point. The
        // local points therefore stay in step with the cycle, and clears do not disturb them.
        const int index = bench.state.Clic % 3;
        QPoint at(draw(0, range), draw(0, range));
        // Mirrors the first point in the vertex: (2, 3) and (5, 5) give (8, 7). This produces flat
        // angles with arms longer than the small range would give.
        if (action == 2 && index == 2)
            at = points[1] * 2 - points[0]; // the vertex halfway between the arm ends
        // The mirrored point can fall left of or above the picture. The vertex is used instead,
        // which makes a zero-length arm.
        if (at.x() < 0 || at.y() < 0)
            at = points[1];
        points[index] = at;
        const std::size_t messagesBefore = bench.messages.shown.size();
        bench.press(at.x(), at.y());
        if (bench.state.Clic != 3)
            continue;

        const std::size_t messages = bench.messages.shown.size() - messagesBefore;
        QCOMPARE(bench.state.Unite, unite);
        QCOMPARE(bench.state.Erreur, false);
        // Worked out from the points alone, so the title of the message is checked against
        // something other than the measurement's own verdict.
        const bool zeroLength = points[1] == points[0] || points[1] == points[2];
        // A zero-length arm enters this branch even when no message came, and the count below then
        // fails. Any other message must be the one for a flat angle.
        if (zeroLength || messages > 0) {
            QCOMPARE(messages, std::size_t{1});
            QCOMPARE(bench.results(), (QStringList{"", ""}));
            QCOMPARE(bench.messages.shown.back().first == "Angle indéfini", zeroLength);
            ++(zeroLength ? undefined : flat);
            continue;
        }
        ++measured;
        // The table holds what the fields show, digit for digit.
        QCOMPARE(bench.table.rows.back()[5], bench.salient.value);
        QCOMPARE(bench.table.rows.back()[6], bench.reentrant.value);
        const auto salient = readNumberText(bench.salient.value, ",");
        const auto reentrant = readNumberText(bench.reentrant.value, ",");
        QVERIFY2(salient && reentrant, qPrintable(bench.results().join(" ")));
        const auto [halfTurn, fullTurn] = turns.at(unite);
        // The half turn itself is excluded: a flat angle has to arrive as a message and not as a
        // result.
        QVERIFY(*salient >= 0 && *salient < halfTurn);
        // The sum is taken from the displayed texts, so the two must agree to the last digit. The
        // tolerance only absorbs the binary rounding of decimal fractions.
        QVERIFY2(std::fabs(*salient + *reentrant - fullTurn) < 1e-9,
                 qPrintable(bench.results().join(" ")));
    }
    // Makes sure the random presses really reached all three outcomes often enough. Otherwise a
    // change to the ranges above could leave a branch untested without any failure.
    QVERIFY(flat > 50 && undefined > 50 && measured > 1000);
}

// Presses (a point each) and Backspaces (a "-"), then whatever presses complete the cycle; the
// measurement is that of the points kept.
void MeasureTest::takeBack_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicAfter");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("after the first press")
        << QStringList{"5,5", "-", "101,126", "100,100", "74,101"} << 3
        << QStringList{"Point retiré"} << rightAngleDegrees;
    QTest::newRow("after the second press")
        << QStringList{"101,126", "7,7", "-", "100,100", "74,101"} << 3
        << QStringList{"Sommet retiré"} << rightAngleDegrees;
    QTest::newRow("both points, one after the other")
        << QStringList{"1,1", "2,9", "-", "-", "101,126", "100,100", "74,101"} << 3
        << QStringList{"Sommet retiré", "Point retiré"} << rightAngleDegrees;
    QTest::newRow("before any press: nothing")
        << QStringList{"-"} << 0 << QStringList{} << QStringList{"", ""};
    // Backspace steps the counter back from 2 to 1 to 0 and stops there, with no announcement for
    // the press that changes nothing.
    QTest::newRow("a third Backspace does nothing")
        << QStringList{"1,1", "2,9", "-", "-", "-"} << 0
        << QStringList{"Sommet retiré", "Point retiré"} << QStringList{"", ""};
    QTest::newRow("after a third press: nothing")
        << QStringList{"101,126", "100,100", "74,101", "-"} << 3 << QStringList{}
        << rightAngleDegrees;
    // The arms went at the first press of the new cycle and stay gone; the results stay.
    QTest::newRow("after a first press that followed a measurement")
        << QStringList{"101,126", "100,100", "74,101", "9,9", "-"} << 3
        << QStringList{"Point retiré"} << rightAngleDegrees;
    // The first measurement uses other points, so the right angle expected at the end can only
    // come from the new cycle.
    QTest::newRow("the next measurement after it")
        << QStringList{"10,10", "20,60", "90,10", "9,9", "-", "101,126", "100,100", "74,101"} << 3
        << QStringList{"Point retiré"} << rightAngleDegrees;
}

void MeasureTest::takeBack() {
    QFETCH(QStringList, steps);
    QFETCH(int, clicAfter);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, results);

    Bench bench;
    std::size_t lines = 0;
    for (const QString& step : steps) {
        if (step == "-") {
            // A copy, so that the values from before the Backspace are still there to compare
            // with.
            const WindowState before = bench.state;
            lines = bench.picture.lines.size();
            bench.measurement.takeBack();
            // Nothing but the cycle changes: the points stored, the arms and the fields stay.
            QCOMPARE(bench.state.X1, before.X1);
            QCOMPARE(bench.state.X2, before.X2);
            QCOMPARE(bench.state.Y2, before.Y2);
            QCOMPARE(bench.picture.lines.size(), lines);
        } else {
            const QStringList xy = step.split(',');
            bench.press(xy[0].toInt(), xy[1].toInt());
        }
    }
    QCOMPARE(bench.state.Clic, std::int16_t(clicAfter));
    QStringList said;
    // The announcements of results are left out, and mouse presses do not announce their points,
    // so what remains is what the Backspaces said.
    for (const std::string& text : bench.announcer.said)
        if (!text.starts_with("Angle saillant"))
            said << QString::fromStdString(text);
    QCOMPARE(said, announced);
    QCOMPARE(bench.results(), results);
}

void MeasureTest::rowOfEachCompletedMeasurement_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QStringList>("row");

    const QList<QPoint> right{rightFirst, rightVertex, rightSecond};
    const QStringList rightPoints{"101 ; 126", "100 ; 100", "74 ; 101"};
    // The first arm points down and a little right (-atan(26) = 272,2026 degrees), the second
    // left and a little down (180 + atan(1/26) = 182,2026); the ± is the vertex moved one pixel
    // diagonally into the angle.
    QTest::newRow("right angle, French")
        << "," << 0 << right
        << QStringList{"1", "papier millimétré"} + rightPoints +
               QStringList{"89,99", "270,01", "Degrés", "272,2", "182,2", "4,57"};
    QTest::newRow("right angle, English")
        << "." << 0 << right
        << QStringList{"1", "papier millimétré"} + rightPoints +
               QStringList{"89.99", "270.01", "Degrés", "272.2", "182.2", "4.57"};
    // Values are cut, not rounded: 182,2026 degrees is 202,447 grads and appears as 202,44.
    QTest::newRow("grads") << "," << 1 << right
                           << QStringList{"1", "papier millimétré"} + rightPoints +
                                  QStringList{"99,99",  "300,01", "Grades",
                                              "302,44", "202,44", "5,08"};
    // The ± worked through: the vertex moves to (99, 101), the arms become (2, 25) and (-25, 0),
    // and the angle grows from 90 to 94,574 degrees. The difference is 4,57 degrees or 0.0798
    // radians, shown as 0.079.
    QTest::newRow("radians") << "." << 2 << right
                             << QStringList{"1", "papier millimétré"} + rightPoints +
                                    QStringList{"1.57", "4.7131", "Radians",
                                                "4.75", "3.18",   "0.079"};
    // Directions are counted anticlockwise from the right as seen on the screen, where y grows
    // downwards. The arm (-1, -1) points up and left, hence 135, and (1, 1) points down and right,
    // hence 315. The title takes the place of the salient angle, and the reentrant angle and the ±
    // stay empty.
    QTest::newRow("flat angle: the message's title")
        << "," << 0 << QList<QPoint>{{199, 199}, {200, 200}, {201, 201}}
        << QStringList{"1",         "papier millimétré",
                       "199 ; 199", "200 ; 200",
                       "201 ; 201", "Division par zéro = angle plat",
                       "",          "Degrés",
                       "135",       "315",
                       ""};
    // The first arm has no length and so an empty direction, while the second points straight
    // right and gives 0. An empty cell and a 0 mean different things here.
    QTest::newRow("zero arm: no direction for it")
        << "," << 0 << QList<QPoint>{{30, 40}, {30, 40}, {90, 40}}
        << QStringList{"1",       "papier millimétré",
                       "30 ; 40", "30 ; 40",
                       "90 ; 40", "Angle indéfini",
                       "",        "Degrés",
                       "",        "0",
                       ""};
}

void MeasureTest::rowOfEachCompletedMeasurement() {
    QFETCH(QString, separator);
    QFETCH(int, unit);
    QFETCH(QList<QPoint>, points);
    QFETCH(QStringList, row);

    Bench bench(separator.toStdString());
    bench.unitChooser.select(unit);
    bench.cycle(points[0], points[1], points[2]);
    QCOMPARE(bench.table.rows.size(), std::size_t{1});
    QStringList shown;
    for (const std::string& text : bench.table.rows[0])
        shown << QString::fromStdString(text);
    QCOMPARE(shown, row);
    // Ties the number of cells to the list of columns, so that a column added to only one of them
    // is noticed.
    QCOMPARE(shown.size(), int(measurementColumns.size()));
    // After the fields and what is said of them.
    QCOMPARE(bench.log.back(), std::string("row 1"));
}

void MeasureTest::rowsAreNumberedAndNamedAfterTheirPicture() {
    Bench bench;
    bench.cycle(rightFirst, rightVertex, rightSecond);
    bench.press(1, 1);
    bench.press(2, 2);
    // The name changes between the second and third press of a cycle. The row is made at the third
    // press, so it takes the new name although two of its points were placed before.
    bench.rows.setPictureName("jardin.PNG");
    // A cycle begun on one picture ends on the picture shown at its third press.
    bench.press(3, 1);
    // Clearing empties the fields but neither removes rows nor restarts their numbering: the next
    // measurement becomes row 3.
    bench.measurement.clear();
    bench.cycle(rightFirst, rightVertex, rightSecond);
    // Presses that give no row: beyond 16 bits, neither a result nor a message.
    bench.cycle({40000, 10}, {100, 100}, {10, 200});
    bench.cycle(rightFirst, rightVertex, rightSecond);

    QStringList numbers, pictures;
    for (const auto& row : bench.table.rows) {
        numbers << QString::fromStdString(row[0]);
        pictures << QString::fromStdString(row[1]);
    }
    // The cycle beyond 16 bits uses up no number, so the measurement after it is 4 and the numbers
    // have no gap.
    QCOMPARE(numbers, (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(pictures,
             (QStringList{"papier millimétré", "jardin.PNG", "jardin.PNG", "jardin.PNG"}));
}

// Supplies a main function without creating an application object, so the tests run without a
// display. The moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(MeasureTest)
#include "measure_test.moc"
