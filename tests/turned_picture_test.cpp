// A picture turned as its EXIF orientation says, on the machine's cores, against the same turn
// made with Qt's mirrors and rotations: every pixel in its place, for each orientation, kind of
// pixel and shape (wider or taller than a tile of the turn, sides that no tile divides).
#include "picture/turned_picture.h"

#include <QTest>
#include <QTransform>

namespace {

// Every pixel different from its neighbours, so that any misplaced one shows.
QImage numbered(int width, int height, QImage::Format format) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba(x & 255, y & 255, (x * 7 + y * 13) & 255, (x + y) | 1));
    return picture.convertToFormat(format);
}

QImage turnedByQt(const QImage& picture, int orientation) {
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return picture.mirrored(true, false);
    case 3:
        return picture.mirrored(true, true);
    case 4:
        return picture.mirrored(false, true);
    case 5:
        return picture.mirrored(false, true).transformed(quarter);
    case 6:
        return picture.transformed(quarter);
    case 7:
        return picture.mirrored(true, false).transformed(quarter);
    case 8:
        return picture.transformed(QTransform().rotate(270));
    default:
        return picture;
    }
}

} // namespace

class TurnedPictureTest : public QObject {
    Q_OBJECT

private slots:
    void everyPixelIsWhereQtPutsIt_data();
    void everyPixelIsWhereQtPutsIt();
};

void TurnedPictureTest::everyPixelIsWhereQtPutsIt_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("orientation");
    const struct {
        const char* name;
        QImage::Format format;
    } kinds[] = {{"colour", QImage::Format_RGB32},
                 {"colour and alpha", QImage::Format_ARGB32},
                 {"grey", QImage::Format_Grayscale8},
                 {"palette", QImage::Format_Indexed8},
                 {"one bit", QImage::Format_Mono}};
    for (const auto& kind : kinds)
        for (const QSize size : {QSize(300, 131), QSize(67, 450), QSize(1, 1)})
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%s, %d x %d, orientation %d", kind.name, size.width(), size.height(),
                              orientation)
                    << numbered(size.width(), size.height(), kind.format) << orientation;
}

void TurnedPictureTest::everyPixelIsWhereQtPutsIt() {
    QFETCH(QImage, picture);
    QFETCH(int, orientation);
    const QImage expected = turnedByQt(picture, orientation);
    const QImage turned = turnedAsShown(picture, orientation);
    QCOMPARE(turned.format(), expected.format());
    QCOMPARE(turned.size(), expected.size());
    QVERIFY(turned == expected);
}

QTEST_GUILESS_MAIN(TurnedPictureTest)
#include "turned_picture_test.moc"
