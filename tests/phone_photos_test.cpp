// Phone photos: HEIC (HEVC) and AVIF (AV1) files, encoded here with libheif's own encoders,
// shown as the same picture written as PNG is shown: upright, cropped, at 8 bits, with alpha.
#include "picture/heif_decoder.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"
#include "window/picture_sources.h"

#include "heif_fixtures.h"
#include "heif_grid.h"
#include "window_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QTransform>
#include <QUrl>

#include <memory>

// Draws test pictures, encodes them as HEIC or AVIF, has the program open them and compares what
// its view holds with a picture known to be right. That expected picture is turned and cropped
// here, written as PNG and loaded through the same window, so both sides take the same path to the
// view. `quadrants` and `blocks` draw the pictures, `turned` gives the expected orientation, and
// `difference` measures what lossy coding changed. Each data row gets a window of its own from
// `init`, and refusals are read from the messages recorded with it. The progress test decodes
// directly instead.
Q_DECLARE_METATYPE(HeifFixture)
Q_DECLARE_METATYPE(HeifGrid)

namespace {

// Four quadrants of their own colours, so that every turn and mirror shows; with alpha, the
// right half is transparent.
QImage quadrants(QSize size, bool alpha) {
    QImage image(size, QImage::Format_ARGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves put the middle line of an odd side in the later half: at 45 x 31, the
            // right half starts at column 22 and the bottom half at row 15.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            QColor colour = !right && !bottom  ? QColor(220, 40, 40)
                            : right && !bottom ? QColor(40, 200, 60)
                            : !right           ? QColor(40, 60, 220)
                                               : QColor(240, 230, 60);
            if (alpha && right)
                colour.setAlpha(0);
            image.setPixelColor(x, y, colour);
        }
    return image;
}

// How the stored picture is turned to be shown, as EXIF numbers the orientations.
QImage turned(const QImage& stored, heif_orientation orientation) {
    switch (orientation) {
    case heif_orientation_flip_horizontally:
        return stored.mirrored(true, false);
    case heif_orientation_rotate_90_cw:
        // QTransform turns clockwise for a positive angle, since y grows downwards; a 64 x 48
        // picture comes out 48 x 64.
        return stored.transformed(QTransform().rotate(90));
    case heif_orientation_rotate_270_cw:
        return stored.transformed(QTransform().rotate(270));
    case heif_orientation_rotate_90_cw_then_flip_horizontally:
        // The order matters: turning and then mirroring keeps red at the top left and swaps green
        // with blue, while mirroring first would bring yellow to the top left.
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    // An orientation without a case above is expected unturned, so a data row that uses a new one
    // needs a case here.
    default:
        return stored;
    }
}

// The largest difference of one channel, and the mean of all, between two pictures of one size.
struct Difference {
    int largest = 0;
    double mean = 0;
};

// The caller must check that the sizes are equal, since the loops follow `a` alone. Both pictures
// are brought to one format so that their channels can be subtracted. Empty pictures give 0 / 0, a
// NaN, which fails a `<` check on the mean.
Difference difference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    Difference found;
    double total = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            // Where both are transparent, the colour does not show.
            const bool hidden = qAlpha(p) < 16 && qAlpha(q) < 16;
            // Alpha always counts, so a pixel transparent in one picture and opaque in the other
            // differs by 255 even where the colours match.
            for (const int d :
                 {qAlpha(p) - qAlpha(q), hidden ? 0 : qRed(p) - qRed(q),
                  hidden ? 0 : qGreen(p) - qGreen(q), hidden ? 0 : qBlue(p) - qBlue(q)}) {
                found.largest = std::max(found.largest, std::abs(d));
                total += std::abs(d);
            }
        }
    // Four channels a pixel: one channel off by 8 in a picture of two pixels gives 8 / 8 = 1.
    found.mean = total / (4.0 * left.width() * left.height());
    return found;
}

// Blocks of 16 x 16 pixels, each of a colour of its own: a tile out of its place, a turn or a crop
// shifted by a pixel all show.
QImage blocks(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int column = x / 16, row = y / 16;
            // Each channel stays within 40 to 219: block (1, 0) is (63, 40, 90) and block (0, 1)
            // is (40, 77, 90). As 23 and 37 share no factor with 180, red repeats only after 180
            // columns of blocks and green after 180 rows.
            image.setPixel(
                x, y,
                qRgb(40 + column * 23 % 180, 40 + row * 37 % 180, 40 + (column + row) * 50 % 180));
        }
    return image;
}

} // namespace

class PhonePhotosTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Qt Test pairs slots by name: the one ending in `_data` fills a table and its partner runs
    // once for each row, so the two must be renamed together.
    void shownAsTheSamePictureInPng_data();
    void shownAsTheSamePictureInPng();
    void gridShownAsTheSamePictureInPng_data();
    void gridShownAsTheSamePictureInPng();
    void loadTellsHowFarItIs_data();
    void loadTellsHowFarItIs();
    void openedByEveryWayUpright_data();
    void openedByEveryWayUpright();
    void namedInTheOpenDialogAndTheDesktopEntry();
    void brokenOrOversizedIsRefusedWithAReason_data();
    void brokenOrOversizedIsRefusedWithAReason();

private:
    // Loads a picture of the program's folder through the file list; its picture as shown.
    QImage pick(const QString& name);

    // Lives for one data row: Qt Test calls `init` before and `cleanup` after each, so the
    // messages of one row cannot fail the next.
    std::unique_ptr<StartedWindow> m_started;
};

void PhonePhotosTest::init() {
    m_started = std::make_unique<StartedWindow>("HEIC\nAVIF\nPNG\n");
}

void PhonePhotosTest::cleanup() {
    m_started.reset();
}

QImage PhonePhotosTest::pick(const QString& name) {
    auto* combo1 = m_started->window.findChild<QComboBox*>("Combo1");
    // MatchFixedString ignores case, so the suffix `heic` finds an entry `HEIC`.
    const int index = combo1->findText(QFileInfo(name).suffix(), Qt::MatchFixedString);
    combo1->setCurrentIndex(index);
    // Setting the index in code does not emit `activated`, which Qt keeps for a choice by the
    // user, so it is emitted by hand, even when the index was already the current one.
    emit combo1->activated(index);
    waitUntilListed(m_started->window);
    auto* file1 = m_started->window.findChild<QListWidget*>("File1");
    const auto found = file1->findItems(name, Qt::MatchExactly);
    // A name not listed exactly once gives an empty picture, not the one left in the view by an
    // earlier pick.
    if (found.size() != 1)
        return {};
    clickName(*file1, file1->row(found[0]));
    return m_started->window.findChild<PictureView*>("Picture1")->picture();
}

void PhonePhotosTest::shownAsTheSamePictureInPng_data() {
    QTest::addColumn<HeifFixture>("how");
    QTest::addColumn<QSize>("size");

    // The fixtures below give their values in this order: coding, orientation, bits per channel,
    // alpha, thumbnail, clean aperture.
    const auto hevc = heif_compression_HEVC;
    const auto av1 = heif_compression_AV1;
    QTest::newRow("HEIC") << HeifFixture{hevc} << QSize(64, 48);
    QTest::newRow("HEIC turned a quarter clockwise")
        << HeifFixture{hevc, heif_orientation_rotate_90_cw} << QSize(64, 48);
    QTest::newRow("HEIC turned a quarter anticlockwise")
        << HeifFixture{hevc, heif_orientation_rotate_270_cw} << QSize(64, 48);
    QTest::newRow("HEIC mirrored")
        << HeifFixture{hevc, heif_orientation_flip_horizontally} << QSize(64, 48);
    QTest::newRow("HEIC turned and mirrored")
        << HeifFixture{hevc, heif_orientation_rotate_90_cw_then_flip_horizontally} << QSize(64, 48);
    // A thumbnail shown in place of the picture would fail the size check.
    QTest::newRow("HEIC with a thumbnail")
        << HeifFixture{hevc, heif_orientation_normal, 8, false, true} << QSize(128, 96);
    // The odd sides must come back as exactly 45 x 31, with no column or row added to make them
    // even.
    QTest::newRow("HEIC cropped by a clean aperture")
        << HeifFixture{hevc, heif_orientation_normal, 8, false, false, true} << QSize(45, 31);
    QTest::newRow("AVIF") << HeifFixture{av1} << QSize(64, 48);
    QTest::newRow("AVIF turned a quarter clockwise")
        << HeifFixture{av1, heif_orientation_rotate_90_cw} << QSize(64, 48);
    QTest::newRow("AVIF with alpha")
        << HeifFixture{av1, heif_orientation_normal, 8, true} << QSize(64, 48);
    // Debian 12's aom encoder stops on an assertion at 10 bits, so deep pictures are HEIC here.
    QTest::newRow("HEIC at 10 bits, turned")
        << HeifFixture{hevc, heif_orientation_rotate_270_cw, 10} << QSize(64, 48);
    QTest::newRow("HEIC with alpha")
        << HeifFixture{hevc, heif_orientation_normal, 8, true} << QSize(64, 48);
    QTest::newRow("HEIC at 12 bits")
        << HeifFixture{hevc, heif_orientation_normal, 12} << QSize(64, 48);
}

void PhonePhotosTest::shownAsTheSamePictureInPng() {
    QFETCH(HeifFixture, how);
    QFETCH(QSize, size);
    const QImage stored = quadrants(size, how.alpha);
    const QString name = how.format == heif_compression_AV1 ? "photo.avif" : "photo.heic";
    const QByteArray photo = encodedHeif(stored, how);
    QVERIFY(!photo.isEmpty());
    writeFile(m_started->folder.filePath(name), photo);
    // Saved already turned, so the expected side does not rest on the program's own handling of
    // orientation.
    writeFile(m_started->folder.filePath("same.png"),
              encoded(turned(stored, how.orientation), "PNG"));

    const QImage expected = pick("same.png");
    const QImage shown = pick(name);
    QVERIFY2(m_started->messages.shown.isEmpty(),
             qPrintable(m_started->messages.shown.value(0).text));
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown.hasAlphaChannel(), how.alpha);
    // Four bytes a pixel even for the rows at 10 and 12 bits, whose channels have to be brought
    // down to 8.
    QVERIFY(shown.depth() == 32);
    // Lossy coding blurs the edges between quadrants a little, and nothing more.
    const Difference found = difference(shown, expected);
    QVERIFY2(found.mean < 6, qPrintable(QString::number(found.mean)));
    // One pixel in from each corner, so each point falls in a quadrant of its own. Any two
    // quadrant colours differ by at least 160 in some channel, so a wrong turn or mirror goes far
    // past the limit of 24, which is there for coding loss.
    for (const QPoint inside :
         {QPoint(1, 1), QPoint(shown.width() - 2, 1), QPoint(1, shown.height() - 2),
          QPoint(shown.width() - 2, shown.height() - 2)}) {
        const QImage one = shown.copy(QRect(inside, QSize(1, 1)));
        const QImage other = expected.copy(QRect(inside, QSize(1, 1)));
        QVERIFY2(difference(one, other).largest < 24,
                 qPrintable(QString("%1, %2").arg(inside.x()).arg(inside.y())));
    }
}

void PhonePhotosTest::gridShownAsTheSamePictureInPng_data() {
    QTest::addColumn<HeifGrid>("how");
    QTest::addColumn<QSize>("size");

    // Three anticlockwise quarter turns make one clockwise, so 192 x 128 is shown as 128 x 192.
    QTest::newRow("3 x 2 tiles, turned a quarter clockwise, EXIF saying so")
        << HeifGrid{{64, 64}, 8, 3} << QSize(192, 128);
    // Two by two tiles cover 1024 x 1024, so the grid cuts off 24 columns and 424 rows; the clean
    // aperture then keeps 900 x 560 from (16, 32).
    QTest::newRow("last row and column of 512 x 512 tiles cut by the grid and a clean aperture")
        << HeifGrid{{512, 512}, 8, 0, QRect(16, 32, 900, 560)} << QSize(1000, 600);
    // Three by two tiles cover 384 x 256, cut to 320 x 240 by the grid and to 300 x 200 by the
    // aperture before the half turn.
    QTest::newRow("10 bits, cut, turned a half turn")
        << HeifGrid{{128, 128}, 10, 2, QRect(0, 0, 300, 200), false} << QSize(320, 240);
}

void PhonePhotosTest::gridShownAsTheSamePictureInPng() {
    QFETCH(HeifGrid, how);
    QFETCH(QSize, size);
    const QImage stored = blocks(size);
    const QByteArray photo = encodedHeifGrid(stored, how);
    QVERIFY(!photo.isEmpty());
    writeFile(m_started->folder.filePath("grid.heic"), photo);
    // The crop comes before the turn because the aperture is given in the stored picture's
    // coordinates. An empty rectangle means no crop.
    const QImage kept = how.cleanAperture.isEmpty() ? stored : stored.copy(how.cleanAperture);
    writeFile(
        m_started->folder.filePath("same.png"),
        encoded(kept.transformed(QTransform().rotate(-90 * how.anticlockwiseQuarterTurns)), "PNG"));

    const QImage expected = pick("same.png");
    const QImage shown = pick("grid.heic");
    QVERIFY2(m_started->messages.shown.isEmpty(),
             qPrintable(m_started->messages.shown.value(0).text));
    QCOMPARE(shown.size(), expected.size());
    const Difference found = difference(shown, expected);
    QVERIFY2(found.mean < 3, qPrintable(QString::number(found.mean)));
    // The middle of every block, away from the blur of its edges.
    for (int y = 8; y < shown.height(); y += 16)
        for (int x = 8; x < shown.width(); x += 16) {
            // The aperture at (16, 32) starts on a block boundary, so in that crop the middles
            // stay at 8, 24, 40 and so on.
            const QRect middle(x - 1, y - 1, 3, 3);
            QVERIFY2(difference(shown.copy(middle), expected.copy(middle)).largest < 24,
                     qPrintable(QString("%1, %2").arg(x).arg(y)));
        }
}

void PhonePhotosTest::loadTellsHowFarItIs_data() {
    QTest::addColumn<QByteArray>("photo");
    // 256 x 128 in tiles of 64 makes eight coded pictures, against a single one in the next row.
    QTest::newRow("grid") << encodedHeifGrid(blocks({256, 128}), HeifGrid{{64, 64}});
    QTest::newRow("one coded picture, converted by the HEVC decoder")
        << encodedHeif(blocks({256, 128}), HeifFixture{});
}

// The HEVC decoder tells of each coded picture it has decoded, a whole picture or a tile.
void PhonePhotosTest::loadTellsHowFarItIs() {
    QFETCH(QByteArray, photo);
    // Decodes from memory without the window; `photo` outlives `heif`, so its bytes stay readable
    // throughout.
    HeifPicture heif(ByteReader::ofBytes(photo.constData(), std::size_t(photo.size())));
    LoadControl control;
    QImage picture;
    QCOMPARE(heif.decode(&control, picture), HeifOutcome::Decoded);
    // Checked after the outcome, so 100 belongs to a finished decoding, whether of eight tiles or
    // of one picture.
    QCOMPARE(control.percent.load(), 100);
}

void PhonePhotosTest::openedByEveryWayUpright_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<HeifFixture>("how");

    // Turned as a phone held upright writes its photos.
    const HeifFixture heic{heif_compression_HEVC, heif_orientation_rotate_90_cw};
    const HeifFixture avif{heif_compression_AV1, heif_orientation_rotate_90_cw};
    for (const QString way : {"command line", "drop", "copied file", "copied bytes"}) {
        QTest::newRow(qPrintable("HEIC, " + way)) << way << heic;
        QTest::newRow(qPrintable("AVIF, " + way)) << way << avif;
    }
}

void PhonePhotosTest::openedByEveryWayUpright() {
    QFETCH(QString, way);
    QFETCH(HeifFixture, how);
    const bool av1 = how.format == heif_compression_AV1;
    // Apart from the window's own folder, so that the photo is reached by the way under test and
    // not through the file list.
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(av1 ? "IMG_0001.AVIF" : "IMG_0001.HEIC");
    const QImage stored = quadrants({64, 48}, false);
    const QByteArray photo = encodedHeif(stored, how);
    writeFile(path, photo);
    writeFile(m_started->folder.filePath("same.png"),
              encoded(turned(stored, how.orientation), "PNG"));
    const QImage expected = pick("same.png");
    MainWindow& window = m_started->window;

    // Makes a new object for each use, because the owners differ: the drop's data stays owned by
    // this test, while the clipboard takes over what it is given, hence the `release` below.
    const auto urls = [&] {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(path)});
        return data;
    };
    if (way == "command line") {
        window.openFile(path.toStdString());
    } else if (way == "drop") {
        // Has to outlive both events, which hold only a plain pointer to it.
        const auto data = urls();
        // A drop reaches a widget only once it has accepted the drag entering it, so that event
        // comes first and its acceptance is checked.
        QDragEnterEvent enter({100, 100}, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop({100, 100}, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&window, &drop);
        // Runs the event loop until the load has begun, so that the wait below is for the end of
        // this load.
        QTRY_VERIFY(window.isLoading());
    } else {
        auto data = way == "copied file" ? urls() : std::make_unique<QMimeData>();
        // Bytes alone carry no file name, so the kind of picture can be told only from the MIME
        // type or the bytes themselves.
        if (way == "copied bytes")
            data->setData(av1 ? "image/avif" : "image/heic", photo);
        QGuiApplication::clipboard()->setMimeData(data.release());
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    }
    waitForLoad(window);
    QVERIFY2(m_started->messages.shown.isEmpty(),
             qPrintable(m_started->messages.shown.value(0).text));
    const QImage shown = window.findChild<PictureView*>("Picture1")->picture();
    // The photo is stored as 64 x 48, so one left unturned fails here; `difference` also needs the
    // sizes to agree.
    QCOMPARE(shown.size(), QSize(48, 64));
    QVERIFY(difference(shown, expected).mean < 6);
}

void PhonePhotosTest::namedInTheOpenDialogAndTheDesktopEntry() {
    const QString filter = pictureFileFilter();
    // The space or bracket after the pattern makes it a whole entry, not the start of a longer
    // one.
    for (const QString pattern : {"*.heic", "*.HEIC", "*.heif", "*.avif", "*.AVIF"})
        QVERIFY2(filter.contains(pattern + " ") || filter.contains(pattern + ")"),
                 qPrintable(filter));
    QFile entry(QStringLiteral(TIRAVEL_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The semicolon ends an entry in the desktop file's list, so a longer type with the same
    // beginning does not count.
    for (const char* type : {"image/heic;", "image/heif;", "image/avif;"})
        QVERIFY2(text.contains(type), type);
}

void PhonePhotosTest::brokenOrOversizedIsRefusedWithAReason_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray photo = encodedHeif(quadrants({64, 48}, false), {});
    QTest::newRow("only its file type box") << photo.left(24) << "endommagée";
    QTest::newRow("cut in its coded picture") << photo.left(photo.size() - 40) << "endommagée";
    // The image's size box (ispe) claims 40000 x 48.
    QByteArray wide = photo;
    const qsizetype size = wide.indexOf("ispe");
    // Counted from the start of `ispe`, four bytes of name and four of version and flags lead to
    // the width at offset 8; the height follows at 12. Numbers are big-endian, and 9C40 is 40000.
    wide.replace(size + 8, 4, QByteArray::fromHex("00009C40"));
    QTest::newRow("claiming 40000 pixels across") << wide << "trop grande";
    // A coded picture far larger than its size box says is a damaged file, not a lack of memory.
    QByteArray small = encodedHeif(quadrants({256, 192}, false), {});
    const qsizetype claimed = small.indexOf("ispe");
    // Replaces width and height together: 16 x 12 is claimed for a coded picture of 256 x 192.
    small.replace(claimed + 8, 8, QByteArray::fromHex("000000100000000C"));
    QTest::newRow("coded larger than its size box says") << small << "endommagée";
}

void PhonePhotosTest::brokenOrOversizedIsRefusedWithAReason() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    writeFile(m_started->folder.filePath("photo.heic"), bytes);
    const QImage shown = pick("photo.heic");
    // A refusal leaves a picture of 631 x 451 in the view. An unlisted name would have given an
    // empty one, so this also shows that the file was picked.
    QCOMPARE(shown.size(), QSize(631, 451));
    QCOMPARE(m_started->messages.shown.size(), 1);
    QVERIFY2(m_started->messages.shown[0].text.contains(reason),
             qPrintable(m_started->messages.shown[0].text));
    // A file reported as damaged must not be put down to memory as well; the row for the oversized
    // picture is not held to this.
    if (reason == "endommagée")
        QVERIFY2(!m_started->messages.shown[0].text.contains("mémoire"),
                 qPrintable(m_started->messages.shown[0].text));
}

QTEST_MAIN(PhonePhotosTest)
#include "phone_photos_test.moc"
