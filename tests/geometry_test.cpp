/*
 * Checks the angle arithmetic and its texts: numbers written and read, lengths and cosines from
 * 16-bit points, salient and reentrant angles, the direction of an arm and the largest change a
 * one-pixel move makes. Every test but segmentRefusesOverflow takes its rows from the _data method
 * of its name, which QTest calls first. Angle texts are expected truncated, not rounded, so some
 * rows turn on the last bits of a double. The last test draws random points and compares
 * directions and changes with a long double computation made here from cross and dot products.
 */
#include "geometry/angle.h"
#include "geometry/arm_direction.h"
#include "geometry/number_text.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Passed to the functions that write angles, which take pi as an argument, and the base of the
// bounds in arcCos_data.
const double pi = std::atan(1.0) * 4;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

class GeometryTest : public QObject {
    Q_OBJECT

private slots:
    void numberTextWritesFifteenDigitsPlain_data();
    void numberTextWritesFifteenDigitsPlain();
    void readNumberTextGivesNearestDouble_data();
    void readNumberTextGivesNearestDouble();
    void readNumberTextRefusesOtherTexts_data();
    void readNumberTextRefusesOtherTexts();
    void segmentRefusesOverflow();
    void arcCos_data();
    void arcCos();
    void texteResultats_data();
    void texteResultats();
    void anglesOfPointTriples_data();
    void anglesOfPointTriples();
    void armDirectionText_data();
    void armDirectionText();
    void onePixelChangeText_data();
    void onePixelChangeText();
    void directionsAndChangesAgreeWithAnIndependentComputation_data();
    void directionsAndChangesAgreeWithAnIndependentComputation();
};

// The rows expect at most 15 significant digits, with no exponent, no grouping and no zeros left
// at the end of the fraction.
void GeometryTest::numberTextWritesFifteenDigitsPlain_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << ","
                          << "0";
    QTest::newRow("negative zero") << -0.0 << ","
                                   << "0";
    QTest::newRow("whole number has no separator") << 360.0 << ","
                                                   << "360";
    QTest::newRow("comma separator") << 89.99 << ","
                                     << "89,99";
    QTest::newRow("point separator") << 89.99 << "."
                                     << "89.99";
    QTest::newRow("leading zero below one") << 0.5 << ","
                                            << "0,5";
    QTest::newRow("small value stays plain") << 0.00001 << ","
                                             << "0,00001";
    QTest::newRow("large value stays plain") << 1e20 << ","
                                             << "100000000000000000000";
    QTest::newRow("no grouping") << 1234567.25 << ","
                                 << "1234567,25";
    QTest::newRow("rounded to 15 digits") << 1.0 / 3 << ","
                                          << "0,333333333333333";
    QTest::newRow("rounded up at the 15th digit") << 2.0 / 3 << ","
                                                  << "0,666666666666667";
    // As a double the sum is 0.30000000000000004; to 15 digits that is 0.300000000000000, of which
    // 0,3 remains.
    QTest::newRow("trailing zeros after rounding dropped") << 0.1 + 0.2 << ","
                                                           << "0,3";
    QTest::newRow("full radian turn minus four thousandths") << 6.2831 - 0.004 << ","
                                                             << "6,2791";
    QTest::newRow("full radian turn minus 1.57") << 6.2831 - 1.57 << ","
                                                 << "4,7131";
    QTest::newRow("carry into a new digit") << 99.9999999999999999 << ","
                                            << "100";
    QTest::newRow("negative") << -1.5 << ","
                              << "-1,5";
    // This separator takes two bytes in UTF-8, so it has to be handled as a string and not as a
    // single char.
    QTest::newRow("multi-byte separator") << 2.5 << "\u066B"
                                          << "2\u066B5";
    // NaN and infinity have no digits to write; an empty text is expected for both.
    QTest::newRow("not a number") << std::nan("") << ","
                                  << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << ","
                              << "";
}

void GeometryTest::numberTextWritesFifteenDigitsPlain() {
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QCOMPARE(q(numberText(value, separator.toStdString())), text);
}

void GeometryTest::readNumberTextGivesNearestDouble_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("value");

    QTest::newRow("whole") << "360"
                           << "," << 360.0;
    QTest::newRow("comma") << "89,99"
                           << "," << 89.99;
    QTest::newRow("point") << "89.99"
                           << "." << 89.99;
    QTest::newRow("radian turn") << "6,2831"
                                 << "," << 6.2831;
    QTest::newRow("below one") << "0,001"
                               << "," << 0.001;
    QTest::newRow("negative") << "-1,5"
                              << "," << -1.5;
    QTest::newRow("fifteen digits") << "0,333333333333333"
                                    << "," << 0.333333333333333;
    // More digits than a double can hold are not an error: the text is accepted and must come out
    // as pi.
    QTest::newRow("many digits") << "3,14159265358979323846264338327950288"
                                 << "," << pi;
}

void GeometryTest::readNumberTextGivesNearestDouble() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(double, value);
    const auto read = readNumberText(text.toStdString(), separator.toStdString());
    // QVERIFY leaves the method on failure, so the next line does not dereference an empty
    // optional.
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
}

// A text is refused whole when any part of it does not fit: no leading number is taken, so 1e5
// must not read as 1, nor 1-2 as 1.
void GeometryTest::readNumberTextRefusesOtherTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");

    QTest::newRow("empty") << ""
                           << ",";
    QTest::newRow("minus alone") << "-"
                                 << ",";
    QTest::newRow("separator alone") << ","
                                     << ",";
    QTest::newRow("other locale's separator") << "1.5"
                                              << ",";
    QTest::newRow("two separators") << "1,2,3"
                                    << ",";
    // The separator is a point here and in the nan row, the one C's own number syntax uses, so
    // only the letters can be the reason for refusing.
    QTest::newRow("exponent") << "1e5"
                              << ".";
    QTest::newRow("letters") << "abc"
                             << ",";
    QTest::newRow("spaces") << " 12"
                            << ",";
    QTest::newRow("plus sign") << "+12"
                               << ",";
    QTest::newRow("minus inside") << "1-2"
                                  << ",";
    QTest::newRow("nan") << "nan"
                         << ".";
    // About 1e400, past the largest double of about 1.8e308: the text must be refused, not read as
    // infinity.
    QTest::newRow("too large for a double") << QString(400, '9') << ",";
}

void GeometryTest::readNumberTextRefusesOtherTexts() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QVERIFY(!readNumberText(text.toStdString(), separator.toStdString()).has_value());
}

void GeometryTest::segmentRefusesOverflow() {
    // A length is never negative, so the -1 taken for an empty result fails the comparison.
    QCOMPARE(Segment(0, 0, 3, 4).value_or(-1), 5.0);
    // 32767 is the largest difference that fits 16 bits. The sum of the squares, over two thousand
    // million, must still come out right.
    QCOMPARE(Segment(0, 0, 32767, 32767).value_or(-1), std::sqrt(2.0 * 32767.0 * 32767.0));
    // Both ends fit 16 bits but their difference, 65535, does not.
    QVERIFY(!Segment(-32768, 0, 32767, 0).has_value());
    // The difference is 32769 one way and -32769 the other, so it lies just outside the 16-bit
    // range whichever end is subtracted.
    QVERIFY(!Segment(0, 32767, 0, -2).has_value());
}

// The angle must lie from low to high, both included. Equal bounds ask for that very double, as
// for a cosine of 0.
void GeometryTest::arcCos_data() {
    QTest::addColumn<double>("cosine");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("flat");

    QTest::newRow("exactly one") << 1.0 << 0.0 << 0.0 << false;
    // Only a cosine of exactly -1 counts as flat; it is reported as a failure, with 0 as the
    // angle.
    QTest::newRow("exactly minus one") << -1.0 << 0.0 << 0.0 << true;
    QTest::newRow("zero") << 0.0 << 2 * std::atan(1.0) << 2 * std::atan(1.0) << false;
    // Rounding can push a cosine slightly past 1, where std::acos gives NaN. A tiny angle is
    // expected instead: for 1 + 2.2e-16 about 2e-8, the square root of twice the excess being of
    // that size.
    QTest::newRow("just above one") << std::nextafter(1.0, 2.0) << 1e-9 << 1e-7 << false;
    // The same on the other side: past -1 the angle falls just short of pi and is not flat, unlike
    // at -1 itself.
    QTest::newRow("just below minus one")
        << std::nextafter(-1.0, -2.0) << pi - 1e-7 << pi - 1e-9 << false;
    QTest::newRow("one half") << 0.5 << pi / 3 - 1e-15 << pi / 3 + 1e-15 << false;
}

void GeometryTest::arcCos() {
    QFETCH(double, cosine);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, flat);
    bool erreur = false;
    const Angle angle = ArcCos(cosine, erreur);
    // NaN fails both comparisons, so it cannot pass. The message shows 17 digits, enough to tell
    // any two doubles apart.
    QVERIFY2(angle.radians >= low && angle.radians <= high,
             qPrintable(QString::number(angle.radians, 'g', 17)));
    // A flat angle is reported twice, through the reference argument and in the result's failure;
    // the two must agree.
    QCOMPARE(erreur, flat);
    QCOMPARE(angle.failure, flat ? AngleFailure::FlatAngle : AngleFailure::None);
}

// The unit is given by its half turn, 180 for degrees and 200 for grads, while 1 means radians.
// Degrees and grads keep two decimals, radians three, and the rest is cut off.
void GeometryTest::texteResultats_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("unite");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("salient");
    QTest::addColumn<QString>("reentrant");

    const double right = 2 * std::atan(1.0);
    QTest::newRow("zero degrees") << 0.0 << 180 << ","
                                  << "0"
                                  << "360";
    QTest::newRow("zero grads") << 0.0 << 200 << ","
                                << "0"
                                << "400";
    // The full turn in radians is taken as 6.2831, so the reentrant text is 6,2831 and not the
    // 6,283 that cutting 2 pi to thousandths would give.
    QTest::newRow("zero radians") << 0.0 << 1 << ","
                                  << "0"
                                  << "6,2831";
    QTest::newRow("zero radians, point") << 0.0 << 1 << "."
                                         << "0"
                                         << "6.2831";
    QTest::newRow("right angle degrees") << right << 180 << ","
                                         << "90"
                                         << "270";
    QTest::newRow("right angle grads") << right << 200 << ","
                                       << "100"
                                       << "300";
    QTest::newRow("right angle radians") << right << 1 << ","
                                         << "1,57"
                                         << "4,7131";
    QTest::newRow("right angle radians, point") << right << 1 << "."
                                                << "1.57"
                                                << "4.7131";
    // One radian is 57.2957 degrees, cut to 57,29. The reentrant angle is the full turn less this
    // cut value, 360 - 57.29 = 302.71, whereas cutting the exact 302.7042 would give 302,70. The
    // two texts thus add up to a full turn.
    QTest::newRow("truncated, not rounded") << 1.0 << 180 << ","
                                            << "57,29"
                                            << "302,71";
    QTest::newRow("radians truncated to thousandths") << 0.0049999 << 1 << ","
                                                      << "0,004"
                                                      << "6,2791";
    // A unit other than the three gives two empty texts.
    QTest::newRow("unknown unit mode") << 1.0 << 7 << ","
                                       << ""
                                       << "";
}

void GeometryTest::texteResultats() {
    QFETCH(double, angle);
    QFETCH(int, unite);
    QFETCH(QString, separator);
    QFETCH(QString, salient);
    QFETCH(QString, reentrant);
    const ResultTexts texts =
        TexteResultats(angle, static_cast<std::int16_t>(unite), pi, separator.toStdString());
    QCOMPARE(q(texts.salient), salient);
    QCOMPARE(q(texts.reentrant), reentrant);
}

// Each row goes through the whole chain, from points to cosine, to angle, to texts. The second
// point is the vertex. A row with a failure other than None names the step's reason and leaves its
// texts empty.
void GeometryTest::anglesOfPointTriples_data() {
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<int>("x3");
    QTest::addColumn<int>("y3");
    QTest::addColumn<int>("unite");
    QTest::addColumn<QString>("salient");
    QTest::addColumn<QString>("reentrant");
    QTest::addColumn<AngleFailure>("failure");

    const auto none = AngleFailure::None;
    // The arms (-1, -1) and (1, 1) have squared lengths 2 and 2, and their ends are 8 apart,
    // squared: the law of cosines gives (2 + 2 - 8) / (2 * 2) = -1, which is flat.
    QTest::newRow("diagonal, whole lengths: flat")
        << 199 << 199 << 200 << 200 << 201 << 201 << 180 << ""
        << "" << AngleFailure::FlatAngle;
    QTest::newRow("horizontal: flat") << 10 << 5 << 20 << 5 << 400 << 5 << 180 << ""
                                      << "" << AngleFailure::FlatAngle;
    // The points are on one line too, but the second arm is twice as long and the rounded roots do
    // not give exactly -1. The angle falls just short of 180 degrees, and cutting it leaves
    // 179,99.
    QTest::newRow("collinear, rounding misses -1, degrees")
        << 199 << 199 << 200 << 200 << 202 << 202 << 180 << "179,99"
        << "180,01" << none;
    QTest::newRow("collinear, rounding misses -1, grads")
        << 199 << 199 << 200 << 200 << 202 << 202 << 200 << "199,99"
        << "200,01" << none;
    // The arms (302, -239) and (-302, 239) are exactly opposite, yet 179,99 is expected. The row
    // fixes how the squares are rounded: computing them in another way can change the text.
    QTest::newRow("square by pow, not by a multiplication")
        << 627 << 3 << 325 << 242 << 23 << 481 << 180 << "179,99"
        << "180,01" << none;
    // The arms (1, 26) and (-26, 1) have a dot product of 0, so the true angle is right. The
    // rounded lengths leave it slightly under, and truncation turns that into 89,99.
    QTest::newRow("right angle a hair short, degrees")
        << 101 << 126 << 100 << 100 << 74 << 101 << 180 << "89,99"
        << "270,01" << none;
    QTest::newRow("right angle a hair short, grads")
        << 101 << 126 << 100 << 100 << 74 << 101 << 200 << "99,99"
        << "300,01" << none;
    // Both arms are the same, so the cosine is 1 and the angle 0. That is a valid result, unlike
    // the flat angle.
    QTest::newRow("arm ends equal") << 50 << 60 << 10 << 10 << 50 << 60 << 180 << "0"
                                    << "360" << none;
    QTest::newRow("vertex on first arm end") << 10 << 10 << 10 << 10 << 50 << 60 << 180 << ""
                                             << "" << AngleFailure::ZeroLengthArm;
    QTest::newRow("vertex on second arm end") << 50 << 60 << 10 << 10 << 10 << 10 << 180 << ""
                                              << "" << AngleFailure::ZeroLengthArm;
    QTest::newRow("all three equal") << 10 << 10 << 10 << 10 << 10 << 10 << 180 << ""
                                     << "" << AngleFailure::ZeroLengthArm;
    // Each coordinate fits 16 bits, but the first arm spans 60000 columns.
    QTest::newRow("difference past 16 bits") << -30000 << 0 << 30000 << 0 << 0 << 100 << 180 << ""
                                             << "" << AngleFailure::Overflow;
}

void GeometryTest::anglesOfPointTriples() {
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(int, x3);
    QFETCH(int, y3);
    QFETCH(int, unite);
    QFETCH(QString, salient);
    QFETCH(QString, reentrant);
    QFETCH(AngleFailure, failure);

    // The casts are needed because braces do not allow an int to be narrowed to 16 bits.
    const auto p = [](int x, int y) {
        return Point16{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    };
    const Cosine cosine = CosSommet(p(x1, y1), p(x2, y2), p(x3, y3));
    // A failed cosine has no angle to go on with, so the row ends here. Where the row expected
    // none, the comparison fails.
    if (cosine.failure != AngleFailure::None) {
        QCOMPARE(cosine.failure, failure);
        return;
    }
    // Reached with a valid cosine; the failure that can still follow is the flat angle, which
    // ArcCos finds and CosSommet does not.
    bool erreur = false;
    const Angle angle = ArcCos(cosine.value, erreur);
    QCOMPARE(angle.failure, failure);
    if (angle.failure != AngleFailure::None)
        return;
    const ResultTexts texts =
        TexteResultats(angle.radians, static_cast<std::int16_t>(unite), pi, ",");
    QCOMPARE(q(texts.salient), salient);
    QCOMPARE(q(texts.reentrant), reentrant);
}

namespace {

Point16 point(int x, int y) {
    return Point16{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

} // namespace

// Directions run anticlockwise from the right, from 0 up to a full turn. Each geometry is written
// once and tested in three units.
void GeometryTest::armDirectionText_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("unite");
    QTest::addColumn<QString>("text");

    // From the vertex (100, 100); picture rows grow downwards, so a negative dy points up.
    const struct {
        const char* name;
        int dx, dy;
        const char *degrees, *grads, *radians;
    } rows[] = {
        {"right", 10, 0, "0", "0", "0"},
        {"up", 0, -10, "90", "100", "1,57"},
        {"left", -10, 0, "180", "200", "3,141"},
        {"down", 0, 10, "270", "300", "4,712"},
        {"up and right", 7, -7, "45", "50", "0,785"},
        {"up and left", -7, -7, "135", "150", "2,356"},
        {"down and left", -7, 7, "225", "250", "3,926"},
        {"down and right", 7, 7, "315", "350", "5,497"},
        // atan(1/2) = 26,5650511771 degrees = 29,5167235301 grads = 0,463647609 radians.
        {"shallow, up", 2, -1, "26,56", "29,51", "0,463"},
        {"shallow, down", 2, 1, "333,43", "370,48", "5,819"},
        {"one pixel below the axis, far", 32767, 1, "359,99", "399,99", "6,283"},
        {"on the vertex", 0, 0, "", "", ""},
    };
    // One geometry gives three rows, named after it and the unit. For "shallow, down" the degrees
    // are 360 - 26.5651 = 333.4349, cut to 333,43.
    for (const auto& row : rows) {
        QTest::addRow("%s, degrees", row.name) << row.dx << row.dy << 180 << row.degrees;
        QTest::addRow("%s, grads", row.name) << row.dx << row.dy << 200 << row.grads;
        QTest::addRow("%s, radians", row.name) << row.dx << row.dy << 1 << row.radians;
    }
    QTest::newRow("unknown unit") << 10 << 0 << 7 << "";
}

void GeometryTest::armDirectionText() {
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, unite);
    QFETCH(QString, text);
    // With dx at 32767 a vertex at column 100 would put the end at 32867, past 16 bits, so this
    // row starts from column 0.
    const Point16 vertex = dx == 32767 ? point(0, 100) : point(100, 100);
    const Point16 end = point(vertex.x + dx, vertex.y + dy);
    // The leading :: picks the free function; inside the class the plain name means this test
    // method, which hides it.
    QCOMPARE(q(::armDirectionText(vertex, end, static_cast<std::int16_t>(unite), pi, ",")), text);
}

void GeometryTest::onePixelChangeText_data() {
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y2");
    QTest::addColumn<int>("x3");
    QTest::addColumn<int>("y3");
    QTest::addColumn<int>("unite");
    QTest::addColumn<QString>("text");

    // A right angle with arms of length n changes most when the vertex moves one pixel
    // diagonally into the angle: each arm then turns by atan(1 / (n - 1)), together
    // 2 atan(1/9) = 12,6803834918 degrees for n = 10, 2 atan(1/999) = 0,1147062270 for n = 1000.
    QTest::newRow("short arms, degrees") << 110 << 100 << 100 << 100 << 100 << 90 << 180 << "12,68";
    // 12.6803834918 degrees are 14.0893 grads, cut to 14,08; in radians they are 0.2213, cut to
    // 0,221.
    QTest::newRow("short arms, grads") << 110 << 100 << 100 << 100 << 100 << 90 << 200 << "14,08";
    QTest::newRow("short arms, radians") << 110 << 100 << 100 << 100 << 100 << 90 << 1 << "0,221";
    QTest::newRow("long arms, degrees") << 1100 << 1000 << 100 << 1000 << 100 << 0 << 180 << "0,11";
    QTest::newRow("long arms, grads") << 1100 << 1000 << 100 << 1000 << 100 << 0 << 200 << "0,12";
    QTest::newRow("long arms, radians") << 1100 << 1000 << 100 << 1000 << 100 << 0 << 1 << "0,002";
    // 180 - atan(1/10) = 174,2894 degrees; the vertex moved to (101, 99) gives
    // 180 - atan(1/11) - atan(2/9) = 162,2768, which moves most. The second point moved to
    // (110, 100) makes the angle flat, a change of atan(1/10) only.
    QTest::newRow("nearly flat, a neighbour is flat")
        << 90 << 100 << 100 << 100 << 110 << 101 << 180 << "12,01";
    // A one-pixel arm: a neighbour on the vertex gives no angle and is left out.
    QTest::newRow("one-pixel arm") << 101 << 100 << 100 << 100 << 100 << 90 << 180 << "90";
    // A flat angle or a vertex on an arm end gives no starting angle to measure a change from, so
    // the text is empty.
    QTest::newRow("flat") << 90 << 100 << 100 << 100 << 110 << 100 << 180 << "";
    QTest::newRow("vertex on an arm end") << 100 << 100 << 100 << 100 << 110 << 100 << 180 << "";
    // The short right angle again, with its vertex on the largest column and row. Moves beyond
    // them do not exist, but the diagonal move into the angle, to (32766, 32766), does, so the
    // answer stays 12,68.
    QTest::newRow("at the corner of the 16-bit range")
        << 32767 << 32757 << 32767 << 32767 << 32757 << 32767 << 180 << "12,68";
}

void GeometryTest::onePixelChangeText() {
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, x2);
    QFETCH(int, y2);
    QFETCH(int, x3);
    QFETCH(int, y3);
    QFETCH(int, unite);
    QFETCH(QString, text);
    QCOMPARE(q(::onePixelChangeText(point(x1, y1), point(x2, y2), point(x3, y3),
                                    static_cast<std::int16_t>(unite), pi, ",")),
             text);
}

namespace {

// The same quantities computed another way: in long double, the angle between two arms from
// their exact cross and dot products rather than by the law of cosines, truncated as shown.
struct Exact {
    // In radians, whatever the unit it is later shown in.
    long double value;
    int unite;

    // Scales by the half turn of the unit. A unit other than 180 or 200 counts as radians, where
    // the factor comes to 1.
    long double inUnit() const {
        const long double half = unite == 180   ? 180.0L
                                 : unite == 200 ? 200.0L
                                                : 3.14159265358979323846264338327950288L;
        return value / 3.14159265358979323846264338327950288L * half;
    }
    // Digits are compared only away from a truncation boundary: there the last bit of a double
    // decides, and only the computation the program defines says which way.
    bool nearBoundary() const {
        // Counts in steps of the last digit shown: thousandths for radians, hundredths otherwise.
        // An exact 90 degrees is 9000 steps, a whole number, and so is left out of the comparison.
        const long double steps = inUnit() * (unite == 1 ? 1000 : 100);
        return std::fabs(steps - std::nearbyint(steps)) < 1e-7L;
    }
    QString text() const {
        // Cuts on the whole step before dividing back: 26.5650 degrees are 2656.5 steps, floored
        // to 2656, and give 26.56. The point must match the separator the test passes to the
        // program.
        const long double steps = std::floor(inUnit() * (unite == 1 ? 1000 : 100));
        return q(numberText(static_cast<double>(steps) / (unite == 1 ? 1000 : 100), "."));
    }
};

// The rows are subtracted the other way round because they grow downwards. atan2 gives -pi to pi,
// so the lower half gets a full turn added: an end straight below gives -pi/2, which becomes 3
// pi/2. The two points must differ.
long double exactDirection(Point16 vertex, Point16 end) {
    const long double a = std::atan2(static_cast<long double>(vertex.y - end.y),
                                     static_cast<long double>(end.x - vertex.x));
    return a < 0 ? a + 2 * 3.14159265358979323846264338327950288L : a;
}

// The angle between the arms, from 0 to pi, or nothing when an arm has no length. atan2 of the
// cross product's size and the dot product stays accurate near 0 and pi, and a flat angle is an
// ordinary result here.
std::optional<long double> exactAngle(Point16 first, Point16 vertex, Point16 second) {
    // Differences can reach 65535 and their products over four thousand million, too much for 32
    // bits.
    const long long ax = first.x - vertex.x, ay = first.y - vertex.y;
    const long long bx = second.x - vertex.x, by = second.y - vertex.y;
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
        return std::nullopt;
    return std::atan2(std::fabs(static_cast<long double>(ax * by - ay * bx)),
                      static_cast<long double>(ax * bx + ay * by));
}

// Tries the eight neighbours of each of the three points, one point moved at a time, and keeps the
// largest change of the angle. The unmoved points must form an angle, since it is dereferenced
// without a check.
std::optional<long double> exactChange(Point16 first, Point16 vertex, Point16 second) {
    const auto angle = exactAngle(first, vertex, second);
    long double largest = 0;
    for (int moved = 0; moved < 3; ++moved)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Copied afresh for each move, so that no earlier move remains.
                Point16 points[3] = {first, vertex, second};
                const int x = points[moved].x + dx, y = points[moved].y + dy;
                // Tested as int, before point narrows the values: 32768 would otherwise wrap to
                // -32768 and pass for a far-off point.
                if ((dx == 0 && dy == 0) || x < -32768 || x > 32767 || y < -32768 || y > 32767)
                    continue;
                points[moved] = point(x, y);
                // A move that puts the vertex on an arm end gives no angle and does not count.
                if (const auto other = exactAngle(points[0], points[1], points[2]))
                    largest = std::max(largest, std::fabs(*other - *angle));
            }
    return largest;
}

} // namespace

// The three sizes go from very short arms, where one pixel turns an arm by many degrees, to the
// longest whose differences between drawn points fit 16 bits.
void GeometryTest::directionsAndChangesAgreeWithAnIndependentComputation_data() {
    QTest::addColumn<int>("largest");
    QTest::addColumn<int>("unite");
    for (const int unite : {180, 200, 1}) {
        QTest::addRow("within 20 pixels, unit %d", unite) << 20 << unite;
        QTest::addRow("within 2000 pixels, unit %d", unite) << 2000 << unite;
        QTest::addRow("within 32767 pixels, unit %d", unite) << 32767 << unite;
    }
}

void GeometryTest::directionsAndChangesAgreeWithAnIndependentComputation() {
    QFETCH(int, largest);
    QFETCH(int, unite);
    // The seed comes from the row, such as 20180 for 20 pixels in degrees, so a failing row can be
    // run again with the same points.
    std::mt19937 random(static_cast<unsigned>(largest * 1000 + unite));
    std::uniform_int_distribution<int> coordinate(0, largest);
    const auto unit = static_cast<std::int16_t>(unite);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        const Point16 first = point(coordinate(random), coordinate(random));
        const Point16 vertex = point(coordinate(random), coordinate(random));
        const Point16 second = point(coordinate(random), coordinate(random));
        const auto angle = exactAngle(first, vertex, second);
        // Points that coincide with the vertex are likely in the smallest square; the triple is
        // passed over whole.
        if (!angle)
            continue;
        for (const Point16 end : {first, second}) {
            const Exact direction{exactDirection(vertex, end), unite};
            // Horizontal, vertical and diagonal arms fall on whole steps in degrees and are
            // skipped here; armDirectionText_data has them.
            if (direction.nearBoundary())
                continue;
            QCOMPARE(q(::armDirectionText(vertex, end, unit, pi, ".")), direction.text());
            ++compared;
        }
        // The program's angles come from the law of cosines, which loses digits on a nearly
        // flat or nearly closed angle; such angles are left to the table above.
        if (*angle < 0.01L || *angle > 3.13L)
            continue;
        // Both conditions hold by now: the angle exists, and exactChange always returns a value.
        const Exact change{*exactChange(first, vertex, second), unite};
        if (change.nearBoundary())
            continue;
        QCOMPARE(q(::onePixelChangeText(first, vertex, second, unit, pi, ".")), change.text());
    }
    // Guards against the skips emptying the test: 3000 triples offer 6000 directions, and more
    // than 5000 must really have been compared. Changes are not counted.
    QVERIFY(compared > 5000);
}

QTEST_APPLESS_MAIN(GeometryTest)
#include "geometry_test.moc"
