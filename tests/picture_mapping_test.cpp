// Device pixels to picture pixels and back, at screen scales, zooms, scroll offsets and device
// origins that fall inside a device pixel.
#include "toolkit/qt/picture_mapping.h"

#include <QTest>

#include <cmath>

// Checks the arithmetic that carries positions between device pixels and picture pixels, in both
// directions. A device pixel belongs to the picture pixel under its centre, and a centre exactly
// on a boundary goes to the lower one; the expected numbers in the tables rest on that rule. Two
// tables fix single values each way, and a sweep then checks that the two directions agree. The
// remaining tests cover the offset that puts a chosen position under a point, and pointer
// positions that are a rounding error away from a whole number.
class PictureMappingTest : public QObject {
    Q_OBJECT

private slots:
    void pixelAtDevicePixel_data();
    void pixelAtDevicePixel();
    void deviceRectOfPixel_data();
    void deviceRectOfPixel();
    void everyDevicePixelShowsThePixelWhoseRectHoldsIt_data();
    void everyDevicePixelShowsThePixelWhoseRectHoldsIt();
    void offsetPuttingAPositionUnderAPoint();
    void devicePixelUnderAPointer_data();
    void devicePixelUnderAPointer();
};

namespace {

// The values stand in the order of the columns that `addViewColumns` declares. `scale` is device
// pixels to a logical pixel, `offset` is in logical pixels and `origin` in device pixels; a
// negative offset leaves a gap before the picture.
struct View {
    double scale;
    double zoom;
    QPointF offset;
    QPointF origin;
    PictureMapping mapping() const { return PictureMapping(scale, zoom, offset, origin); }
};

void addViewColumns() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPointF>("origin");
}

// QFETCH finds a column by its name and type, so the names here must match those in
// `addViewColumns`. It reads the current data row, so this is for test functions, not for the
// `_data` ones.
View fetchedView() {
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);
    QFETCH(QPointF, origin);
    return {scale, zoom, offset, origin};
}

} // namespace

void PictureMappingTest::pixelAtDevicePixel_data() {
    addViewColumns();
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("pixel");

    const QPointF none(0, 0);
    QTest::newRow("1, the first device pixel") << 1.0 << 1.0 << none << QPointF(10, 10) << 10 << 0;
    QTest::newRow("1, just before the picture") << 1.0 << 1.0 << none << QPointF(10, 10) << 9 << -1;
    // The area starts at device 12.5: device 12's centre is on its edge, so it is outside.
    QTest::newRow("1.25, centre on the area's edge")
        << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << 12 << -1;
    QTest::newRow("1.25, first inside") << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << 13 << 0;
    QTest::newRow("1.25, next") << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << 14 << 1;
    // (17.5 - 12.5) / 1.25 is exactly 4, the boundary between pixels 3 and 4.
    QTest::newRow("1.25, centre on a boundary: the lower")
        << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << 17 << 3;
    QTest::newRow("1.25, after the boundary")
        << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << 18 << 4;
    QTest::newRow("1.5, two device pixels") << 1.5 << 1.0 << none << QPointF(15, 15) << 16 << 0;
    QTest::newRow("1.5, one device pixel") << 1.5 << 1.0 << none << QPointF(15, 15) << 17 << 1;
    // (16.5 - 15) / 1.5 + 37.5 = 38.5 logical pixels, and 38.5 / 2 = 19.25 lies in pixel 19.
    QTest::newRow("1.5, zoom 2, half-pixel scroll")
        << 1.5 << 2.0 << QPointF(37.5, 37.5) << QPointF(15, 15) << 16 << 19;
    QTest::newRow("1.5, zoom 2, half-pixel scroll, later")
        << 1.5 << 2.0 << QPointF(37.5, 37.5) << QPointF(15, 15) << 19 << 20;
    // (195.5 - 20) / 2 - 87.5 = 0.25, which at 1/8 is position 2, a boundary, so pixel 1.
    QTest::newRow("2, 1/8, centred")
        << 2.0 << 0.125 << QPointF(-87.5, -87.5) << QPointF(20, 20) << 195 << 1;
    // One device pixel earlier the position is -2, a boundary again, and the lower pixel is -3:
    // the choice goes down below zero too, not towards zero.
    QTest::newRow("2, 1/8, left of the picture")
        << 2.0 << 0.125 << QPointF(-87.5, -87.5) << QPointF(20, 20) << 194 << -3;
    // The fraction must survive large offsets: 1048591.43 / 32 is about 32768.48.
    QTest::newRow("1.75, 32, far scrolled")
        << 1.75 << 32.0 << QPointF(1048544, 1048544) << QPointF(17.5, 17.5) << 100 << 32768;
}

void PictureMappingTest::pixelAtDevicePixel() {
    const View view = fetchedView();
    QFETCH(int, device);
    QFETCH(int, pixel);
    const PictureMapping mapping = view.mapping();
    // In every row the x and y of offset and origin are equal, so one expected number serves for
    // columns and rows.
    QCOMPARE(mapping.columnAt(device), pixel);
    QCOMPARE(mapping.rowAt(device), pixel);
    QCOMPARE(mapping.pixelAt({device, device}), QPoint(pixel, pixel));
}

void PictureMappingTest::deviceRectOfPixel_data() {
    addViewColumns();
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QRect>("device");

    const QPointF none(0, 0);
    QTest::newRow("1") << 1.0 << 1.0 << none << QPointF(10, 10) << QPoint(5, 0)
                       << QRect(15, 10, 1, 1);
    // Pixel 0 spans device 15 to 16.5 and owns the centres 15.5 and 16.5, the second being on its
    // upper boundary. That leaves pixel 1 with 17.5 alone.
    QTest::newRow("1.5, pixel 0 takes two")
        << 1.5 << 1.0 << none << QPointF(15, 15) << QPoint(0, 0) << QRect(15, 15, 2, 2);
    QTest::newRow("1.5, pixel 1 takes one")
        << 1.5 << 1.0 << none << QPointF(15, 15) << QPoint(1, 2) << QRect(17, 18, 1, 2);
    QTest::newRow("1.25, inside a device pixel")
        << 1.25 << 1.0 << none << QPointF(12.5, 12.5) << QPoint(3, 4) << QRect(16, 18, 2, 1);
    QTest::newRow("2, 4") << 2.0 << 4.0 << QPointF(2, 0) << QPointF(20, 20) << QPoint(1, 1)
                          << QRect(24, 28, 8, 8);
    // At 1/8 on a scale of 1 most picture pixels get no device pixel of their own.
    QTest::newRow("1/8, none") << 1.0 << 0.125 << none << QPointF(0, 0) << QPoint(1, 1)
                               << QRect(QPoint(0, 0), QPoint(-1, -1));
    // Pixel 3 spans 0.375 to 0.5 and owns the centre at 0.5, its upper boundary. Pixel 1 in the
    // row above ends before any centre, so its rect is empty, with right one less than left.
    QTest::newRow("1/8, one") << 1.0 << 0.125 << none << QPointF(0, 0) << QPoint(3, 3)
                              << QRect(0, 0, 1, 1);
}

void PictureMappingTest::deviceRectOfPixel() {
    const View view = fetchedView();
    QFETCH(QPoint, pixel);
    QFETCH(QRect, device);
    QCOMPARE(view.mapping().deviceRect(pixel), device);
}

void PictureMappingTest::everyDevicePixelShowsThePixelWhoseRectHoldsIt_data() {
    addViewColumns();
    QTest::newRow("1") << 1.0 << 1.0 << QPointF(0, 0) << QPointF(10, 10);
    QTest::newRow("1.25") << 1.25 << 1.0 << QPointF(0, 0) << QPointF(12.5, 11.25);
    QTest::newRow("1.5, 2.83") << 1.5 << std::pow(2, 1.5) << QPointF(137.3, 61) << QPointF(15, 15);
    QTest::newRow("1.75, 1.41") << 1.75 << std::sqrt(2) << QPointF(0.5, 3.25) << QPointF(17.5, 3.5);
    QTest::newRow("2, 32") << 2.0 << 32.0 << QPointF(3001.5, 2333.25) << QPointF(20, 20);
    // One device pixel spans 32 / 1.5, about 21 picture pixels, so many pixels have an empty rect
    // here.
    QTest::newRow("1.5, 1/32") << 1.5 << 1.0 / 32 << QPointF(-12.25, 0) << QPointF(15, 15);
}

// Paint gives each device pixel the pixel that pixelAt names; the rects of the pixels must hold
// exactly those device pixels, with neither gap nor overlap.
void PictureMappingTest::everyDevicePixelShowsThePixelWhoseRectHoldsIt() {
    const PictureMapping mapping = fetchedView().mapping();
    // Starts before the origin, so rows without an offset also run through negative pixels: the
    // mapping does not stop at the picture's edge.
    for (int device = 0; device < 600; ++device) {
        const QPoint pixel = mapping.pixelAt({device, device});
        const QRect rect = mapping.deviceRect(pixel);
        QVERIFY2(rect.contains(device, device),
                 qPrintable(QString("device %1 shows %2").arg(device).arg(pixel.x())));
        const QRect next = mapping.deviceRect(pixel + QPoint(1, 1));
        // This holds for an empty neighbour as well, since its left still marks where it would
        // begin.
        QCOMPARE(next.left(), rect.right() + 1);
    }
}

void PictureMappingTest::offsetPuttingAPositionUnderAPoint() {
    const QPointF picture(489.5, 470.5), device(1000, 300);
    for (const double zoom : {1 / 32.0, 0.7071, 1.0, 2.83, 32.0}) {
        const PictureMapping before(1.5, zoom, {}, {15, 47});
        // At zoom 1/32, column 489.5 lies 15.3 logical pixels into the picture and device 1000
        // lies 656.67 into the view, so the x offset is about -641.4. It must come back as it is,
        // not held to a scroll range.
        const PictureMapping after(1.5, zoom, before.offsetPutting(picture, device), {15, 47});
        const QPointF back = after.toPicture(device);
        QVERIFY(std::abs(back.x() - picture.x()) < 1e-9 && std::abs(back.y() - picture.y()) < 1e-9);
        QVERIFY((after.toDevice(picture) - device).manhattanLength() < 1e-9);
    }
}

void PictureMappingTest::devicePixelUnderAPointer_data() {
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("pixel");
    // 173 / 1.25 * 1.25 and its like come back a hair either side of the whole number.
    QTest::newRow("whole") << QPointF(173, 40) << QPoint(173, 40);
    QTest::newRow("a hair below") << QPointF(172.99999999999997, 39.99999999999999)
                                  << QPoint(173, 40);
    QTest::newRow("a hair above") << QPointF(173.00000000000003, 40.000000000000007)
                                  << QPoint(173, 40);
    // Rounding to the nearest would give 174: only a position within a hair of a whole number is
    // moved up to it, and others are cut down.
    QTest::newRow("inside the pixel") << QPointF(173.6, 40.9) << QPoint(173, 40);
}

void PictureMappingTest::devicePixelUnderAPointer() {
    QFETCH(QPointF, position);
    QFETCH(QPoint, pixel);
    QCOMPARE(PictureMapping::devicePixelAt(position), pixel);
}

QTEST_APPLESS_MAIN(PictureMappingTest)
#include "picture_mapping_test.moc"
