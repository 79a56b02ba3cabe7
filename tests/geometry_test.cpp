#include "geometry/angle.h"
#include "geometry/number_text.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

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
};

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
    QTest::newRow("multi-byte separator") << 2.5 << "\u066B"
                                          << "2\u066B5";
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
    QTest::newRow("many digits") << "3,14159265358979323846264338327950288"
                                 << "," << pi;
}

void GeometryTest::readNumberTextGivesNearestDouble() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(double, value);
    const auto read = readNumberText(text.toStdString(), separator.toStdString());
    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
}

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
    QTest::newRow("too large for a double") << QString(400, '9') << ",";
}

void GeometryTest::readNumberTextRefusesOtherTexts() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QVERIFY(!readNumberText(text.toStdString(), separator.toStdString()).has_value());
}

void GeometryTest::segmentRefusesOverflow() {
    QCOMPARE(Segment(0, 0, 3, 4).value_or(-1), 5.0);
    QCOMPARE(Segment(0, 0, 32767, 32767).value_or(-1), std::sqrt(2.0 * 32767.0 * 32767.0));
    QVERIFY(!Segment(-32768, 0, 32767, 0).has_value());
    QVERIFY(!Segment(0, 32767, 0, -2).has_value());
}

void GeometryTest::arcCos_data() {
    QTest::addColumn<double>("cosine");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("flat");

    QTest::newRow("exactly one") << 1.0 << 0.0 << 0.0 << false;
    QTest::newRow("exactly minus one") << -1.0 << 0.0 << 0.0 << true;
    QTest::newRow("zero") << 0.0 << 2 * std::atan(1.0) << 2 * std::atan(1.0) << false;
    QTest::newRow("just above one") << std::nextafter(1.0, 2.0) << 1e-9 << 1e-7 << false;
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
    QVERIFY2(angle.radians >= low && angle.radians <= high,
             qPrintable(QString::number(angle.radians, 'g', 17)));
    QCOMPARE(erreur, flat);
    QCOMPARE(angle.failure, flat ? AngleFailure::FlatAngle : AngleFailure::None);
}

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
    QTest::newRow("truncated, not rounded") << 1.0 << 180 << ","
                                            << "57,29"
                                            << "302,71";
    QTest::newRow("radians truncated to thousandths") << 0.0049999 << 1 << ","
                                                      << "0,004"
                                                      << "6,2791";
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
    QTest::newRow("diagonal, whole lengths: flat")
        << 199 << 199 << 200 << 200 << 201 << 201 << 180 << ""
        << "" << AngleFailure::FlatAngle;
    QTest::newRow("horizontal: flat") << 10 << 5 << 20 << 5 << 400 << 5 << 180 << ""
                                      << "" << AngleFailure::FlatAngle;
    QTest::newRow("collinear, rounding misses -1, degrees")
        << 199 << 199 << 200 << 200 << 202 << 202 << 180 << "179,99"
        << "180,01" << none;
    QTest::newRow("collinear, rounding misses -1, grads")
        << 199 << 199 << 200 << 200 << 202 << 202 << 200 << "199,99"
        << "200,01" << none;
    QTest::newRow("square by pow, not by a multiplication")
        << 627 << 3 << 325 << 242 << 23 << 481 << 180 << "179,99"
        << "180,01" << none;
    QTest::newRow("right angle a hair short, degrees")
        << 101 << 126 << 100 << 100 << 74 << 101 << 180 << "89,99"
        << "270,01" << none;
    QTest::newRow("right angle a hair short, grads")
        << 101 << 126 << 100 << 100 << 74 << 101 << 200 << "99,99"
        << "300,01" << none;
    QTest::newRow("arm ends equal") << 50 << 60 << 10 << 10 << 50 << 60 << 180 << "0"
                                    << "360" << none;
    QTest::newRow("vertex on first arm end") << 10 << 10 << 10 << 10 << 50 << 60 << 180 << ""
                                             << "" << AngleFailure::ZeroLengthArm;
    QTest::newRow("vertex on second arm end") << 50 << 60 << 10 << 10 << 10 << 10 << 180 << ""
                                              << "" << AngleFailure::ZeroLengthArm;
    QTest::newRow("all three equal") << 10 << 10 << 10 << 10 << 10 << 10 << 180 << ""
                                     << "" << AngleFailure::ZeroLengthArm;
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

    const auto p = [](int x, int y) {
        return Point16{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    };
    const Cosine cosine = CosSommet(p(x1, y1), p(x2, y2), p(x3, y3));
    if (cosine.failure != AngleFailure::None) {
        QCOMPARE(cosine.failure, failure);
        return;
    }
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

QTEST_APPLESS_MAIN(GeometryTest)
#include "geometry_test.moc"
