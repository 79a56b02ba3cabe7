/*
 * Drives the application's main window through Qt Test to check how pictures are loaded, shown,
 * measured on and refused. Each test gets a freshly started window over its own folder; it writes
 * encoded files there, picks them through the format box and the file list, then reads the widgets
 * and the form's state. The helpers at the top build files whose bytes Qt's writer does not
 * produce by itself, such as orientation chunks and a header without pixels. The last three tests
 * leave the window aside and drive the progress display and the background loader directly, with
 * figures and decoders under the test's control.
 */
#include "toolkit/qt/corner_overlay.h"
#include "toolkit/qt/load_progress.h"
#include "toolkit/qt/picture_loading.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "jpeg_fixtures.h"
#include "window_support.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The fill is needed because a new QImage holds uninitialised pixels. The format matters to the
// file written: Grayscale8 gives a grey picture, ARGB32 one that can carry transparency.
QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// EXIF data saying that the picture is to be turned a quarter turn clockwise.
const QByteArray quarterTurnExif = QByteArray::fromHex("457869660000"             // "Exif\0\0"
                                                       "4D4D002A00000008"         // big-endian
                                                       "0001"                     // one entry
                                                       "011200030000000100060000" // orientation 6
                                                       "00000000");               // last IFD

// Lowest byte first whatever the machine, each cast keeping the low eight bits of the shifted
// value: 32 gives 20 00 00 00.
QByteArray littleEndian(quint32 value) {
    return QByteArray(1, char(value)) + char(value >> 8) + char(value >> 16) + char(value >> 24);
}

// The picture in a format, its file saying it is to be turned a quarter turn clockwise, the
// way that format carries it.
QByteArray withQuarterTurn(const QImage& upright, const QString& how) {
    // The segment goes right after the two-byte start marker. Its length is big-endian and counts
    // its own two bytes but not the marker: 32 bytes of EXIF give 34, written 00 22. The high byte
    // is fixed at zero, so the EXIF data must stay below 254 bytes.
    if (how == "JPEG, APP1") {
        const QByteArray jpeg = encoded(upright, "JPG");
        return jpeg.left(2) + QByteArray::fromHex("FFE1") + char(0) +
               char(quarterTurnExif.size() + 2) + quarterTurnExif + jpeg.mid(2);
    }
    // Tested before the plain "PNG" prefix below, which would match these names too.
    if (how.startsWith("PNG, raw profile")) {
        // ImageMagick's text chunk: the EXIF bytes in hexadecimal, in lines, after a header.
        const QByteArray exif = quarterTurnExif.mid(6);
        // The header is the profile's name, then its length in bytes (not in hexadecimal digits)
        // padded to eight columns. Without the six bytes of "Exif\0\0", 26 remain.
        QByteArray profile = "\nexif\n" + QByteArray::number(exif.size()).rightJustified(8) + "\n";
        // 36 bytes make a line of 72 digits, so the 26 bytes here fill one shorter line.
        for (qsizetype at = 0; at < exif.size(); at += 36)
            profile += exif.mid(at, 36).toHex() + "\n";
        // The explicit length of 22 keeps the zero byte that ends the keyword: 21 letters and
        // spaces, then the zero. Built from the literal alone, the array would stop before it.
        const QByteArray keyword("Raw profile type exif\0", 22);
        // zTXt has one more byte after the keyword, the compression method, 0 for zlib. qCompress
        // puts a four-byte length of its own ahead of the zlib stream, which PNG does not expect,
        // hence mid(4).
        const QByteArray chunk = how.endsWith("compressed")
                                     ? pngChunk("zTXt", keyword + '\0' + qCompress(profile).mid(4))
                                     : pngChunk("tEXt", keyword + profile);
        // Before the end chunk, after the pixels.
        const QByteArray png = encoded(upright, "PNG");
        // The end chunk has no data, so it is 12 bytes: length, type and checksum, four each.
        return png.left(png.size() - 12) + chunk + png.right(12);
    }
    if (how.startsWith("PNG")) {
        // After the header chunk: the signature (8 bytes) and IHDR (25 bytes).
        const QByteArray png = encoded(upright, "PNG");
        // eXIf holds the EXIF block without its "Exif\0\0" prefix, so the first six bytes are
        // dropped. orNT holds a single byte, the same orientation 6 as in the EXIF data.
        const QByteArray chunk = how == "PNG, eXIf" ? pngChunk("eXIf", quarterTurnExif.mid(6))
                                                    : pngChunk("orNT", QByteArray(1, char(6)));
        return png.left(33) + chunk + png.mid(33);
    }
    // Any other name ends here. A RIFF chunk is a four-letter name, a little-endian size and the
    // data; odd data would need a padding byte, but 32 is even.
    QByteArray webp = encoded(upright, "WEBP") + "EXIF" +
                      littleEndian(quint32(quarterTurnExif.size())) + quarterTurnExif;
    // The size at offset 4 counts all that follows the first eight bytes, so it has to be
    // rewritten once the chunk is appended, or a reader would stop before it.
    return webp.replace(4, 4, littleEndian(quint32(webp.size() - 8)));
}

// A BMP header claiming 40000 x 10 pixels, with no pixels behind it.
QByteArray oversizedBmpHeader() {
    // The 14-byte file header and the 40-byte picture header make the 54 bytes announced as the
    // start of the pixels. Numbers are little-endian: 40 9C is 0x9C40, 40000.
    QByteArray header = QByteArray::fromHex("424D"     // "BM"
                                            "00000000" // file size (unused)
                                            "00000000" // reserved
                                            "36000000" // pixels at 54
                                            "28000000" // 40-byte header
                                            "409C0000" // width 40000
                                            "0A000000" // height 10
                                            "0100"     // one plane
                                            "1800"     // 24 bits a pixel
                                            "00000000" // no compression
                                            "00000000"
                                            "130B0000"
                                            "130B0000"
                                            "00000000"
                                            "00000000");
    return header;
}

// Everything a failed load must leave as it was.
struct Snapshot {
    // The cache key of the image. It changes when another image takes its place, even one with
    // equal pixels, so a needless reload would show as well.
    qint64 picture;
    int lines;
    QRect window;
    // Geometries are relative to the parent widget, while the window's includes its frame and its
    // place on the screen.
    QRect file1;
    QRect effacer;
    std::int16_t clic;
    float x1;
    QString results;

    // Compares member by member, the float exactly: nothing may be recomputed, not even to a
    // nearly equal value.
    bool operator==(const Snapshot&) const = default;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the test of the same name, which then runs once for each row.
class LoadingTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and again before each row of a table, so rows may write files of the
    // same name without meeting each other's.
    void init();
    void cleanup();

    void pictureThatFitsSizesAndCentresTheWindow();
    void smallPictureStillShowsTheColumn();
    void largePictureScrollsInsideTheScreen();
    void pictureTooLongOneWayScrollsThatWayOnly_data();
    void pictureTooLongOneWayScrollsThatWayOnly();
    void pressLandsOnThePixelWhateverTheScroll();
    void loadingKeepsTheCycleAndForgetsTheArms();
    void formatChangeKeepsThePicture();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void jpegKindsLoad_data();
    void jpegKindsLoad();
    void exifOrientationIsApplied_data();
    void exifOrientationIsApplied();
    void greyScaleStaysEightBits();
    void transparentPartsShowTheBackground();
    void windowAnswersWhileAPictureLoads();
    void newerPickWins_data();
    void newerPickWins();
    void progressShowsOnlyAfterAMoment();
    void longLoadIsTold();
    void quickPicksDecodeOnlyAFewAtOnce();

private:
    // Helpers stay out of the slots section, as Qt Test would otherwise take those without
    // parameters for tests.
    void showFormat(const QString& extension);
    void click(const QString& name);
    void pick(const QString& name);
    void press(QPoint at);
    Snapshot snapshot() const;
    // Finds a widget by its object name and its type. A wrong name or type gives null, and callers
    // use the result directly, so both must match the window's own.
    template <typename T> T* control(const char* name) const {
        return m_started->window.findChild<T*>(name);
    }

    // Holds the window, its folder and the messages it has shown, for the length of one test or
    // row.
    std::unique_ptr<StartedWindow> m_started;
};

// The four formats are in the order that formatChangeKeepsThePicture relies on when it picks by
// index. That test also counts the two JPEG files written here, so a third one would break it.
void LoadingTest::init() {
    m_started =
        std::make_unique<StartedWindow>("JPG\nPNG\nBMP\nWEBP\n", [](const QTemporaryDir& folder) {
            // 631 x 451 is also the size of the graph paper shown at the start, so points measured
            // on one fall within the other.
            writeFile(folder.filePath("paper.jpg"), encoded(filled(631, 451, Qt::white), "JPG"));
            writeFile(folder.filePath("tiny.jpg"), encoded(filled(20, 10, Qt::blue), "JPG"));
        });
}

// Runs even when the test failed, so nothing of its window carries over to the next.
void LoadingTest::cleanup() {
    m_started.reset();
}

// Chooses the format in Combo1, which lists the folder anew.
void LoadingTest::showFormat(const QString& extension) {
    auto* combo1 = control<QComboBox>("Combo1");
    const int index = combo1->findText(extension, Qt::MatchFixedString);
    // A failed check in a helper returns from the helper only; the test is marked as failed but
    // goes on with the caller's next line.
    QVERIFY2(index >= 0, qPrintable(extension));
    combo1->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the
    // signal is sent by hand. It goes out even when the format is already current, which lets the
    // list take in new files.
    emit combo1->activated(index);
    waitUntilListed(m_started->window);
}

// Goes by the suffix, and the format search ignores case, so "tiny.jpg" finds "JPG". Listing first
// is what makes a file written by the test itself appear; write it before calling this.
void LoadingTest::pick(const QString& name) {
    showFormat(QFileInfo(name).suffix());
    click(name);
}

// Selects the name in the file list as the user would, by clicking it.
void LoadingTest::click(const QString& name) {
    auto* file1 = control<QListWidget>("File1");
    const auto found = file1->findItems(name, Qt::MatchExactly);
    // Exactly one match is required: none means the file was not listed, and the next line takes
    // the first.
    QVERIFY2(found.size() == 1, qPrintable(name));
    clickName(*file1, file1->row(found[0]));
}

// The point is in the viewport's coordinates, what is seen, not in the picture's: once scrolled,
// the two differ by the scroll bars' values.
void LoadingTest::press(QPoint at) {
    QTest::mouseClick(control<PictureView>("Picture1")->viewport(), Qt::LeftButton, {}, at);
}

// The values are given by position, so their order must follow the fields of Snapshot.
Snapshot LoadingTest::snapshot() const {
    auto* picture = control<PictureView>("Picture1");
    return {picture->picture().cacheKey(),
            picture->lineCount(),
            m_started->window.frameGeometry(),
            control<QListWidget>("File1")->geometry(),
            control<QPushButton>("Effacer")->geometry(),
            m_started->window.form1().state().Clic,
            m_started->window.form1().state().X1,
            control<QLabel>("Resultat1")->text() + "|" + control<QLabel>("Resultat2")->text()};
}

void LoadingTest::pictureThatFitsSizesAndCentresTheWindow() {
    // The control is four pixels larger than its picture each way: 631 + 4 = 635 pixels, which at
    // 15 twips a pixel are 9525 twips.
    pick("paper.jpg");
    QVERIFY(m_started->messages.shown.isEmpty());
    // 9525 + 3000 by 6825 + 800 twips outside, centred on the 1280 x 1024 screen.
    QCOMPARE(m_started->window.frameGeometry().size(), QSize(835, 508));
    // (1280 - 835) / 2 is 222.5, cut to 222, and (1024 - 508) / 2 is 258.
    QCOMPARE(m_started->window.frameGeometry().topLeft(), QPoint(222, 258));
    QCOMPARE(control<PictureView>("Picture1")->geometry(), QRect(8, 8, 635, 455));
    // The column starts five pixels right of the picture: 8 + 635 + 5 = 648.
    for (const char* name :
         {"File1", "Combo1", "Combo2", "Label1", "Resultat1", "Label2", "Resultat2", "Effacer"})
        QCOMPARE(control<QWidget>(name)->x(), 648);
    QCOMPARE(control<QWidget>("Effacer")->y(), 328);
}

void LoadingTest::smallPictureStillShowsTheColumn() {
    pick("tiny.jpg");
    QCOMPARE(control<PictureView>("Picture1")->geometry(), QRect(8, 8, 24, 14));
    QCOMPARE(control<QWidget>("File1")->x(), 37);
    QCOMPARE(control<QWidget>("Label1")->x(), 37);
    // The client area reaches 120 twips (8 pixels) below Effacer.
    QCOMPARE(m_started->window.height(), 361);
    // Outside, the window is 24 + 200 = 224 pixels wide (3000 twips are 200 pixels). width()
    // leaves out the frame, hence the 4 taken off.
    QCOMPARE(m_started->window.width(), 224 - 4);
}

void LoadingTest::largePictureScrollsInsideTheScreen() {
    writeFile(m_started->folder.filePath("photo.png"),
              encoded(filled(4000, 3000, Qt::gray, QImage::Format_Grayscale8), "PNG"));
    pick("photo.png");
    QVERIFY(m_started->messages.shown.isEmpty());
    auto* picture = control<PictureView>("Picture1");
    // The picture keeps its full size; only the view on it is limited.
    QCOMPARE(picture->picture().size(), QSize(4000, 3000));
    QCOMPARE(picture->pos(), QPoint(8, 8));
    // 1080 is what the screen leaves beside the column: 1280 - 200. In height, 970 pixels and 800
    // twips make 1023.3 pixels, just within 1024.
    QCOMPARE(picture->size(), QSize(1080, 970));
    QVERIFY(picture->horizontalScrollBar()->maximum() > 0);
    QVERIFY(picture->verticalScrollBar()->maximum() > 0);
    const QRect screen(0, 0, 1280, 1024);
    QVERIFY(screen.contains(m_started->window.frameGeometry()));
    QCOMPARE(control<QWidget>("File1")->x(), 1093);
    QVERIFY(control<QWidget>("Effacer")->geometry().bottom() < m_started->window.height());
}

void LoadingTest::pictureTooLongOneWayScrollsThatWayOnly_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide and low") << QSize(3000, 60);
    QTest::newRow("tall and narrow") << QSize(60, 3000);
}

// The side that fits takes the scroll bar's room as well: every row (or column) shows, and the
// one bar that the long side needs is the only one.
void LoadingTest::pictureTooLongOneWayScrollsThatWayOnly() {
    QFETCH(QSize, size);
    writeFile(m_started->folder.filePath("strip.png"),
              encoded(filled(size.width(), size.height(), Qt::gray), "PNG"));
    pick("strip.png");
    auto* picture = control<PictureView>("Picture1");
    QCOMPARE(picture->picture().size(), size);
    const bool wide = size.width() > size.height();
    // "along" is the bar of the long side, which must scroll; "across" is the other one, which
    // must stay away.
    QScrollBar* along = wide ? picture->horizontalScrollBar() : picture->verticalScrollBar();
    QScrollBar* across = wide ? picture->verticalScrollBar() : picture->horizontalScrollBar();
    // The scroll bars settle as the layout's events come, which a loaded machine may delay.
    const auto acrossSide = [&] {
        const QSize shown = picture->viewport()->size();
        return wide ? shown.height() : shown.width();
    };
    // A bar along the long side takes its room from the short one. Had the view not grown by as
    // much, fewer than the 60 rows would show and the second bar would appear as well.
    QTRY_COMPARE(acrossSide(), wide ? size.height() : size.width());
    QVERIFY(along->maximum() > 0);
    QCOMPARE(across->maximum(), 0);
    QVERIFY(!across->isVisible());
    QVERIFY(QRect(0, 0, 1280, 1024).contains(m_started->window.frameGeometry()));
}

void LoadingTest::pressLandsOnThePixelWhateverTheScroll() {
    writeFile(m_started->folder.filePath("photo.png"),
              encoded(filled(4000, 3000, Qt::white, QImage::Format_Grayscale8), "PNG"));
    pick("photo.png");
    auto* picture = control<PictureView>("Picture1");
    picture->horizontalScrollBar()->setValue(2000);
    picture->verticalScrollBar()->setValue(1500);
    // The picture's point is the scroll value plus the viewport's: 2000 + 10 and 1500 + 20.
    press({10, 20});
    QCOMPARE(m_started->window.form1().state().X1, 2010.0f);
    QCOMPARE(m_started->window.form1().state().Y1, 1520.0f);
    press({10, 60});
    // Third press of the cycle: from the corner at (10, 60), one arm goes straight up and the
    // other straight right, hence 90.
    press({50, 60});
    QCOMPARE(control<QLabel>("Resultat1")->text(), QString("90"));

    // The arms belong to the picture: scrolled away and back, they are where they were.
    picture->horizontalScrollBar()->setValue(0);
    // Ten pixels less than before, so the arms show ten pixels further right: the corner pressed
    // at x 10 is now at 20.
    picture->horizontalScrollBar()->setValue(1990);
    const QImage shown = picture->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(20, 40), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(40, 60), QColor(255, 0, 0));
    // The row just below the arm is clear, so the line is one pixel thick and lies on the row
    // pressed.
    QVERIFY(shown.pixelColor(40, 61) != QColor(255, 0, 0));
}

void LoadingTest::loadingKeepsTheCycleAndForgetsTheArms() {
    press({101, 126});
    // Second press of three: the load comes before the angle is complete. Had it restarted the
    // cycle, the press at (74, 101) would count as a first one and give no angle.
    press({100, 100});
    pick("paper.jpg");
    press({74, 101});
    // From (100, 100) the arms are (1, 26) and (-26, 1). The window gives 89.99 for these points
    // and not 90, so points and text have to be changed together.
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("89.99"));
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 2);

    pick("tiny.jpg");
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 0);
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("89.99"));
    // Still at the third press: a load clears the lines but neither the count nor the result.
    QCOMPARE(m_started->window.form1().state().Clic, std::int16_t{3});
}

void LoadingTest::formatChangeKeepsThePicture() {
    pick("paper.jpg");
    // One press gives Clic and X1 values that a careless reset would change.
    press({1, 1});
    const Snapshot before = snapshot();
    auto* combo1 = control<QComboBox>("Combo1");
    // Index 2 is BMP, of which the folder has none, so the list empties while the picture stays.
    combo1->setCurrentIndex(2);
    emit combo1->activated(2);
    waitUntilListed(m_started->window);
    QCOMPARE(control<QListWidget>("File1")->count(), 0);
    QCOMPARE(snapshot(), before);

    combo1->setCurrentIndex(0);
    emit combo1->activated(0);
    waitUntilListed(m_started->window);
    QCOMPARE(control<QListWidget>("File1")->count(), 2);
}

void LoadingTest::badFileChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // A valid file, cut in the third row at FF DA, the marker that opens the pixel data. The
    // headers remain, so it is still known as a JPEG and reported as damaged rather than as an
    // unknown format.
    const QByteArray jpeg = encoded(filled(64, 64, Qt::red), "JPG");
    QTest::newRow("empty") << "empty.jpg" << QByteArray() << "format connu";
    QTest::newRow("random bytes") << "noise.jpg" << QByteArray(5000, '\x5a') << "format connu";
    QTest::newRow("truncated before the pixels")
        << "cut.jpg" << jpeg.left(jpeg.indexOf("\xFF\xDA")) << "endommagée";
    // Only 400000 pixels, far fewer than the 4000 x 3000 picture that loads in another test: it is
    // the width that gets it refused, not the area.
    QTest::newRow("header claiming 40000 x 10")
        << "wide.bmp" << oversizedBmpHeader() << "trop grande";
    QTest::newRow("vanished after listing") << "gone.jpg" << QByteArray() << "introuvable";
}

void LoadingTest::badFileChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    // Three presses complete an angle and a fourth goes beyond it, so the lines, the results and
    // the form's state all hold something that a failed load could spoil.
    pick("paper.jpg");
    press({101, 126});
    press({100, 100});
    press({74, 101});
    press({30, 30});
    writeFile(m_started->folder.filePath(name), bytes);
    showFormat(QFileInfo(name).suffix());
    // Removed after the listing, so that the name can still be clicked.
    if (name == "gone.jpg")
        QFile::remove(m_started->folder.filePath(name));
    // Taken after the format was listed again, so that only the effects of the click are compared.
    const Snapshot before = snapshot();

    click(name);

    QCOMPARE(m_started->messages.shown.size(), 1);
    QCOMPARE(m_started->messages.shown[0].title, QString("Image illisible"));
    QCOMPARE(m_started->messages.shown[0].icon, QMessageBox::Information);
    QVERIFY2(m_started->messages.shown[0].text.contains("« " + name + " »"),
             qPrintable(m_started->messages.shown[0].text));
    QVERIFY2(m_started->messages.shown[0].text.contains(reason),
             qPrintable(m_started->messages.shown[0].text));
    QCOMPARE(snapshot(), before);
}

void LoadingTest::jpegKindsLoad_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColor>("centre");

    const QImage red = filled(48, 32, QColor(200, 30, 30));
    QByteArray progressive;
    {
        // The inner block destroys the writer before the buffer, and both before the bytes are
        // used by a row below.
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        writer.setProgressiveScanWrite(true);
        writer.write(red);
    }
    const QByteArray baseline = encoded(filled(48, 32, QColor(200, 30, 30)), "JPG");
    // Red on top, noise below, so that most of the file is pixels of the lower rows.
    QImage noisy = filled(48, 32, QColor(200, 30, 30));
    // Noise compresses badly and plain red very well, so the lower half fills most of the file and
    // a cut at three quarters falls in it, past the upper rows.
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            noisy.setPixel(x, y,
                           qRgb((x * 97 + y * 31) & 255, (x * 13 ^ y * 57) & 255, x * y & 255));
    const QByteArray truncated = encoded(noisy, "JPG");

    QTest::newRow("baseline colour") << baseline << QColor(200, 30, 30);
    QTest::newRow("progressive") << progressive << QColor(200, 30, 30);
    // The first ink is stored as 0, which inverted means full cyan: no red, full green and blue.
    QTest::newRow("CMYK") << cmykJpeg(48, 32) << QColor(0, 255, 255);
    // Missing data at the end is shown as grey by the decoder, as viewers do.
    QTest::newRow("truncated in the pixels")
        << truncated.left(truncated.size() * 3 / 4) << QColor(200, 30, 30);
}

void LoadingTest::jpegKindsLoad() {
    QFETCH(QByteArray, bytes);
    QFETCH(QColor, centre);
    writeFile(m_started->folder.filePath("kind.jpg"), bytes);
    pick("kind.jpg");
    QVERIFY2(m_started->messages.shown.isEmpty(),
             qPrintable(m_started->messages.shown.value(0).text));
    const QImage& picture = control<PictureView>("Picture1")->picture();
    QCOMPARE(picture.size(), QSize(48, 32));
    // Row 4 lies in the red upper half, which the truncated file still holds whole. The margin of
    // 24 per channel allows for lossy compression and colour conversion.
    const QColor shown = picture.pixelColor(24, 4);
    QVERIFY2(std::abs(shown.red() - centre.red()) < 24 &&
                 std::abs(shown.green() - centre.green()) < 24 &&
                 std::abs(shown.blue() - centre.blue()) < 24,
             qPrintable(shown.name()));
}

void LoadingTest::exifOrientationIsApplied_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    // The first column selects the branch of withQuarterTurn by its exact text or prefix, so the
    // names must agree with the ones tested there.
    QTest::newRow("JPEG") << "JPEG, APP1"
                          << "turned.jpg";
    QTest::newRow("PNG, EXIF chunk") << "PNG, eXIf"
                                     << "turned.png";
    QTest::newRow("PNG, orientation chunk") << "PNG, orNT"
                                            << "turned.png";
    QTest::newRow("PNG, ImageMagick's raw profile") << "PNG, raw profile"
                                                    << "turned.png";
    QTest::newRow("PNG, ImageMagick's raw profile, compressed") << "PNG, raw profile, compressed"
                                                                << "turned.png";
    QTest::newRow("WebP") << "WebP"
                          << "turned.webp";
}

void LoadingTest::exifOrientationIsApplied() {
    QFETCH(QString, how);
    QFETCH(QString, name);
    // Black on the left, white on the right: turned clockwise, black is at the top.
    QImage upright = filled(40, 16, Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            upright.setPixelColor(x, y, Qt::black);
    writeFile(m_started->folder.filePath(name), withQuarterTurn(upright, how));
    pick(name);
    QVERIFY(m_started->messages.shown.isEmpty());
    const QImage& shown = control<PictureView>("Picture1")->picture();
    // Width and height change places. The edge between black and white, at column 20 before, is at
    // row 20 after, so rows 5 and 35 are well inside each half.
    QCOMPARE(shown.size(), QSize(16, 40));
    // Thresholds instead of exact black and white, since JPEG and WebP may alter the values
    // slightly.
    QVERIFY(qGray(shown.pixel(8, 5)) < 64);
    QVERIFY(qGray(shown.pixel(8, 35)) > 192);
}

void LoadingTest::greyScaleStaysEightBits() {
    writeFile(m_started->folder.filePath("grey.jpg"),
              encoded(filled(50, 40, Qt::gray, QImage::Format_Grayscale8), "JPG"));
    pick("grey.jpg");
    // One byte a pixel instead of four: widening grey pictures to 32 bits would take four times
    // the memory.
    QCOMPARE(control<PictureView>("Picture1")->picture().format(), QImage::Format_Grayscale8);
}

// The view paints its whole area itself, the window filling nothing under it.
void LoadingTest::transparentPartsShowTheBackground() {
    // The left 20 columns are made transparent black, so a view that ignored transparency would
    // show black there rather than the window's colour.
    QImage halfClear = filled(40, 30, QColor(255, 0, 0), QImage::Format_ARGB32);
    for (int y = 0; y < halfClear.height(); ++y)
        for (int x = 0; x < halfClear.width() / 2; ++x)
            halfClear.setPixel(x, y, qRgba(0, 0, 0, 0));
    writeFile(m_started->folder.filePath("clear.png"), encoded(halfClear, "PNG"));
    pick("clear.png");
    auto* picture = control<PictureView>("Picture1");
    // Checked first, to tell transparency lost in loading from transparency painted wrongly.
    QVERIFY(picture->picture().hasAlphaChannel());
    const QImage shown = picture->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(5, 5), picture->palette().color(QPalette::Window));
    QCOMPARE(shown.pixelColor(30, 5), QColor(255, 0, 0));
}

// The load runs on while the test does not serve events: what follows a click is what the user
// sees during the load.
void LoadingTest::windowAnswersWhileAPictureLoads() {
    writeFile(m_started->folder.filePath("large.jpg"),
              encoded(filled(2000, 1500, Qt::darkGreen), "JPG"));
    showFormat("JPG");
    auto* file1 = control<QListWidget>("File1");
    const int row = file1->row(file1->findItems("large.jpg", Qt::MatchExactly).value(0));
    const QRect window = m_started->window.frameGeometry();

    // Clicks without waiting for the load, unlike the helper that pick ends with.
    clickNameOnly(*file1, row);
    QVERIFY(m_started->window.isLoading());
    QCOMPARE(file1->currentRow(), row);
    QVERIFY(file1->item(row)->isSelected());
    // Measured on the graph paper still shown, the window as it was.
    measureRightAngle(m_started->window);
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("89.99"));
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(631, 451));
    QCOMPARE(m_started->window.frameGeometry(), window);
    // The black line at the left edge and the white next to it are the graph paper's; the new
    // picture is dark green all over.
    const QImage painted = control<PictureView>("Picture1")->viewport()->grab().toImage();
    QCOMPARE(painted.pixelColor(0, 5), QColor(0, 0, 0));
    QCOMPARE(painted.pixelColor(5, 5), QColor(255, 255, 255));

    waitForLoad(m_started->window);
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(2000, 1500));
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 0);
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("89.99"));
    // The same place as for the 4000 x 3000 picture: 2000 pixels also exceed the 1080 available.
    QCOMPARE(control<QWidget>("File1")->x(), 1093);
    QVERIFY(m_started->messages.shown.isEmpty());
}

void LoadingTest::newerPickWins_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("a picture, then another") << "large.jpg"
                                             << "tiny.jpg" << QSize(20, 10);
    QTest::newRow("a broken file, then a picture") << "broken.jpg"
                                                   << "tiny.jpg" << QSize(20, 10);
    // With the newer pick broken, neither file is shown and the graph paper, 631 x 451, remains.
    QTest::newRow("a picture, then a broken file") << "large.jpg"
                                                   << "broken.jpg" << QSize(631, 451);
    QTest::newRow("the same name twice") << "large.jpg"
                                         << "large.jpg" << QSize(2000, 1500);
}

void LoadingTest::newerPickWins() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QSize, shown);
    writeFile(m_started->folder.filePath("large.jpg"),
              encoded(filled(2000, 1500, Qt::darkGreen), "JPG"));
    writeFile(m_started->folder.filePath("broken.jpg"), "not a picture");
    showFormat("JPG");
    auto* file1 = control<QListWidget>("File1");
    const auto rowOf = [&](const QString& name) {
        return file1->row(file1->findItems(name, Qt::MatchExactly).value(0));
    };

    // The second click must come while the first file is still being read, so this one does not
    // wait.
    clickNameOnly(*file1, rowOf(first));
    clickName(*file1, rowOf(second));
    // Whatever the first decode still does, its result is never shown.
    QTRY_VERIFY(!PictureLoading::anyWorkerBusy());
    // Serves events a little longer, so that a late result of the first pick would arrive before
    // the checks below.
    QTest::qWait(20);
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), shown);
    // A broken file that was given up for a newer pick is not reported; only the last pick may
    // bring a message.
    QCOMPARE(m_started->messages.shown.size(), second == "broken.jpg" ? 1 : 0);
    if (second == "broken.jpg")
        QVERIFY(m_started->messages.shown[0].text.contains("« broken.jpg »"));
    // The list highlights the picture shown: none for the graph paper, when the newer failed.
    QCOMPARE(file1->currentRow(), second == "broken.jpg" ? -1 : rowOf(second));
}

void LoadingTest::progressShowsOnlyAfterAMoment() {
    QWidget area;
    area.resize(300, 200);
    CornerOverlay overlay(area);
    int percent = -1;
    // Reads the figure through a reference, so the test steers the display by changing the
    // variable; -1 stands for no figure.
    LoadProgress progress(overlay, [&] { return percent; });

    progress.start();
    QTest::qWait(LoadProgress::delayMilliseconds / 3);
    QCOMPARE(overlay.text(), QString());
    QTRY_VERIFY(overlay.text().startsWith("Chargement… "));
    // Without a figure from the decoder, the mark moves at every refresh.
    const QString unknown = overlay.text();
    QTRY_VERIFY(overlay.text() != unknown && overlay.text().startsWith("Chargement… "));
    percent = 42;
    QTRY_COMPARE(overlay.text(), QString("Chargement… 42 %"));
    // Decoded, not shown yet: the mark moves again rather than a figure that stays put.
    percent = 100;
    QTRY_VERIFY(overlay.text() != QString("Chargement… 42 %"));
    const QString decoded = overlay.text();
    QVERIFY(!decoded.contains('%'));
    QTRY_VERIFY(overlay.text() != decoded && overlay.text().startsWith("Chargement… "));
    progress.stop();
    QCOMPARE(overlay.text(), QString());

    // A load that ends sooner never shows it.
    progress.start();
    progress.stop();
    // Twice the delay, so that a timer left running by stop() would have shown its text by now.
    QTest::qWait(LoadProgress::delayMilliseconds * 2);
    QCOMPARE(overlay.text(), QString());
}

// After a second, what is loaded; then, every few seconds, how far it has come, when that
// changed. A load that ends sooner is never told.
void LoadingTest::longLoadIsTold() {
    QWidget area;
    CornerOverlay overlay(area);
    int percent = -1;
    QStringList told;
    LoadProgress progress(
        overlay, [&] { return percent; }, [&](const QString& text) { told << text; });

    // Started and stopped at once: its name must not turn up in the list, which is compared whole
    // below.
    progress.start(QStringLiteral("petit.jpg"));
    progress.stop();
    progress.start(QStringLiteral("grand.jpg"));
    QTest::qWait(LoadProgress::toldAfterMilliseconds / 2);
    QVERIFY(told.isEmpty());
    QTRY_COMPARE(told, QStringList{"grand.jpg, en cours de chargement"});
    percent = 42;
    // Two intervals of patience, as the figure is told at the next turn and not when it changes.
    QTRY_COMPARE_WITH_TIMEOUT(told, (QStringList{"grand.jpg, en cours de chargement", "42 %"}),
                              LoadProgress::toldEveryMilliseconds * 2);
    // The same percentage is not told again.
    QTest::qWait(LoadProgress::toldEveryMilliseconds + 200);
    QCOMPARE(told.size(), 2);
    progress.stop();
    percent = 80;
    // A new figure after stop() would be told within this wait if the timer were still running.
    QTest::qWait(LoadProgress::toldEveryMilliseconds + 200);
    QCOMPARE(told.size(), 2);
}

// Ten picks in quick succession, of pictures whose decoder cannot stop before its end: a few
// decode at once, the ones abandoned meanwhile never start, and only the last is handed back.
void LoadingTest::quickPicksDecodeOnlyAFewAtOnce() {
    // Atomic because the decoders run on other threads. handedBack is a plain vector, so results
    // have to be handed back on the test's own thread.
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    PictureLoading loading;
    std::vector<int> handedBack;
    for (int pick = 1; pick <= 10; ++pick) {
        loading.start(
            [&, pick](LoadControl&) {
                // Counted before the wait, so the figure includes decoders still held up. The
                // control is ignored on purpose: these cannot be interrupted.
                ++started;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The width is the number of the pick, which tells later whose picture was handed
                // back.
                return LoadedPicture{filled(pick, 1, Qt::red), {}};
            },
            [&](LoadedPicture loaded) { handedBack.push_back(loaded.picture.width()); });
        // The first three are decoding before the next pick abandons them.
        if (pick <= 3)
            QTRY_COMPARE(started.load(), pick);
    }
    // Leaves time for a fourth decoder to start, if the limit of three did not hold.
    QTest::qWait(50);
    QCOMPARE(started.load(), 3);

    release = true;
    QTRY_VERIFY(!loading.running());
    QTRY_VERIFY(!PictureLoading::anyWorkerBusy());
    QCoreApplication::processEvents();
    // The three first ones and the tenth: picks 4 to 9 were each replaced while waiting for a
    // place.
    QCOMPARE(started.load(), 4);
    // Picks 1 to 3 also ran to their end, but their pictures, 1 to 3 pixels wide, are dropped.
    QCOMPARE(handedBack, std::vector<int>{10});
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so the generated code for its slots has to be included after it.
QTEST_MAIN(LoadingTest)

#include "loading_test.moc"
