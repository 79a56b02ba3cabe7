// The device pixels the painter draws, whether it fills the target's own buffer in place or draws
// from a buffer of its own, in bands of rows: each against the picture pixel that the mapping
// gives it, read one at a time.
#include "toolkit/qt/picture_levels.h"
#include "toolkit/qt/picture_mapping.h"
#include "toolkit/qt/picture_painter.h"

#include <QPainter>
#include <QTest>

// Paints a picture of numbered pixels onto a filled target, then reads back every target pixel and
// asks for an exact match. The expected colour is worked out one pixel at a time through
// `PictureMapping`, from the picture itself at zoom 1 and above and from a reduced level below it.
// Pixels outside the exposed part or outside the picture must keep the fill. The rows in the loop
// run with and without a clip, which switches the painter between its two ways of drawing.
class PicturePainterTest : public QObject {
    Q_OBJECT

private slots:
    void everyDevicePixelShowsItsPicturePixel_data();
    void everyDevicePixelShowsItsPicturePixel();
};

namespace {

// Every pixel a colour of its own, so that a pixel taken from a neighbour shows; none is blue.
QImage numbered(QSize size, QImage::Format format) {
    QImage picture(size, QImage::Format_RGB32);
    // Red and green count within 256 and blue carries the rest: (300, 260) becomes (44, 4, 17).
    // The colours are unique while both sides stay within 4096; a conversion to grey can make
    // different pixels alike.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    return picture.convertToFormat(format);
}

// What the target holds where nothing is to be painted.
constexpr QRgb untouched = qRgb(0, 0, 255);

} // namespace

void PicturePainterTest::everyDevicePixelShowsItsPicturePixel_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QImage::Format>("pictureFormat");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QSize>("targetSize");
    QTest::addColumn<QImage::Format>("targetFormat");
    QTest::addColumn<QRect>("exposed");
    // A clip makes the painter draw from a buffer of its own.
    QTest::addColumn<bool>("clipped");

    const QImage::Format rgb = QImage::Format_RGB32;
    const QImage::Format premultiplied = QImage::Format_ARGB32_Premultiplied;
    const QSize odd(97, 61), large(401, 333), target(203, 151);
    // Leaves a margin on every side of the target, so painting past the exposed part shows.
    const QRect part(5, 9, 181, 127);
    for (const bool clipped : {false, true}) {
        const QByteArray how = clipped ? ", own buffer" : ", in place";
        QTest::newRow("enlarged 1.41, odd sizes" + how)
            << odd << rgb << 1.0 << std::sqrt(2.0) << QPointF(3.3, 7.7) << QPointF(0, 0) << target
            << rgb << part << clipped;
        QTest::newRow("enlarged 3, corner inside a device pixel" + how)
            << odd << rgb << 1.25 << 3.0 << QPointF(10.5, 4.2) << QPointF(0.25, 0.75) << target
            << premultiplied << QRect(QPoint(0, 0), target) << clipped;
        // 97 columns at 1.25 take 121.25 of the target's 203 device pixels, so the right of the
        // exposed part must stay unpainted.
        QTest::newRow("natural size at 1.25" + how)
            << odd << rgb << 1.25 << 1.0 << QPointF(0, 0) << QPointF(2.5, 1.25) << target << rgb
            << QRect(QPoint(0, 0), target) << clipped;
        QTest::newRow("quickly reduced 0.71" + how)
            << large << rgb << 1.0 << std::sqrt(0.5) << QPointF(20.5, 11.25) << QPointF(0, 0)
            << target << rgb << part << clipped;
        // The picture starts at 0.5 + 30.3 x 1.5 = 45.95, so device columns 0 to 45 are exposed
        // and yet must keep the fill.
        QTest::newRow("quickly reduced 0.3, picture smaller than the view" + how)
            << large << rgb << 1.5 << 0.3 << QPointF(-30.3, -20.6) << QPointF(0.5, 0.5) << target
            << rgb << QRect(QPoint(0, 0), target) << clipped;
        QTest::newRow("natural size, part of a larger picture" + how)
            << large << rgb << 1.0 << 1.0 << QPointF(20, 11) << QPointF(0, 0) << target
            << premultiplied << part << clipped;
        // Bands of 32 rows: two, the second of one row; and a single short one.
        QTest::newRow("33 rows exposed" + how)
            << odd << rgb << 1.0 << 2.0 << QPointF(1, 2) << QPointF(0, 0) << target << rgb
            << QRect(7, 40, 150, 33) << clipped;
        QTest::newRow("5 rows exposed" + how)
            << odd << rgb << 1.0 << 2.0 << QPointF(1, 2) << QPointF(0, 0) << target << rgb
            << QRect(7, 100, 150, 5) << clipped;
    }
    // These last rows vary the picture's format and run in place only.
    QTest::newRow("grey picture enlarged")
        << odd << QImage::Format_Grayscale8 << 1.0 << std::sqrt(2.0) << QPointF(3.3, 7.7)
        << QPointF(0, 0) << target << rgb << part << false;
    QTest::newRow("grey picture quickly reduced")
        << large << QImage::Format_Grayscale8 << 1.0 << 0.5 << QPointF(7, 3) << QPointF(0, 0)
        << target << rgb << part << false;
    QTest::newRow("picture with an alpha channel, enlarged")
        << odd << QImage::Format_ARGB32 << 1.0 << 1.5 << QPointF(3.3, 7.7) << QPointF(0, 0)
        << target << rgb << part << false;
}

void PicturePainterTest::everyDevicePixelShowsItsPicturePixel() {
    QFETCH(QSize, pictureSize);
    QFETCH(QImage::Format, pictureFormat);
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);
    QFETCH(QPointF, origin);
    QFETCH(QSize, targetSize);
    QFETCH(QImage::Format, targetFormat);
    QFETCH(QRect, exposed);
    QFETCH(bool, clipped);

    const QImage picture = numbered(pictureSize, pictureFormat);
    const PictureMapping mapping(scale, zoom, offset, origin);
    QImage target(targetSize, targetFormat);
    target.fill(untouched);
    {
        // The block ends the QPainter before `target` is read. `onTarget` is declared last and so
        // is destroyed first, while `painter` still exists.
        PicturePainter painter;
        painter.setPicture(&picture);
        // Quick drawing is what allows an exact comparison: each expected colour is a single pixel
        // of one level, with no blending between neighbours.
        painter.setQuick(true);
        QPainter onTarget(&target);
        // The clip covers the whole target, so it hides nothing and changes only the way the
        // painter works.
        if (clipped)
            onTarget.setClipRect(target.rect());
        painter.paint(onTarget, mapping, exposed);
    }

    // Levels built here, apart from the painter, to read the expected pixels from.
    PictureLevels levels;
    levels.setPicture(&picture);
    const QImage& source = zoom >= 1 ? picture : levels.level(PicturePainter::quickLevel(zoom));
    const QRect shown = exposed.intersected(mapping.deviceRect(picture.rect()));
    // A row with nothing to paint would pass without testing the painter.
    QVERIFY(!shown.isEmpty());
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            QRgb expected = untouched;
            if (shown.contains(x, y)) {
                const QPoint pixel = mapping.pixelAt({x, y});
                // Brings picture coordinates to the level's size, multiplying before dividing: in
                // a level 200 wide, column 300 of 401 becomes 300 * 200 / 401 = 149, where
                // dividing first would give 0. At zoom 1 and above the sizes are equal and the
                // pixel stays as it is.
                expected = source.pixel(pixel.x() * source.width() / picture.width(),
                                        pixel.y() * source.height() / picture.height());
            }
            // `QImage::pixel` gives alpha 255 for opaque pixels, as `qRgb` does for the fill, so
            // whole values can be compared.
            if (target.pixel(x, y) != expected)
                QFAIL(qPrintable(QString("device pixel (%1, %2): %3 where %4 was expected")
                                     .arg(x)
                                     .arg(y)
                                     .arg(target.pixel(x, y), 8, 16)
                                     .arg(expected, 8, 16)));
        }
    }
}

QTEST_MAIN(PicturePainterTest)
#include "picture_painter_test.moc"
