// Decoding a JPEG with restart markers in bands, one decompressor each: the pixels are those of
// one decode of the whole file. The files are made here with cjpeg -restart. A file whose coded
// data stops early is black from there, in one piece and in bands alike. And a decode that is
// abandoned, in bands or not, by libjpeg or an image plugin, stops soon.
#include "picture/jpeg_bands.h"
#include "picture/picture_loader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// Gradients with grain, as a photo has, so that every block codes something of its own.
QByteArray photoLikePpm(int width, int height) {
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(width) + " " +
                     QByteArray::number(height) + "\n255\n";
    quint32 noise = 2463534242u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int grain = int(noise & 31) - 16;
            for (const int base :
                 {x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height)})
                ppm += char(std::clamp(base + grain, 0, 255));
        }
    return ppm;
}

QByteArray cjpeg(const QByteArray& ppm, const QStringList& options) {
    QProcess encoder;
    encoder.start("cjpeg", options);
    if (!encoder.waitForStarted())
        return {};
    encoder.write(ppm);
    encoder.closeWriteChannel();
    encoder.waitForFinished();
    return encoder.readAllStandardOutput();
}

// Where each segment before the entropy-coded data starts (its marker), and where that data
// starts, in a JPEG as cjpeg writes it.
struct HeaderSegments {
    std::vector<qsizetype> starts;
    qsizetype dataStart = 0;
};

HeaderSegments headerSegments(const QByteArray& jpeg) {
    HeaderSegments found;
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        found.starts.push_back(at);
        const auto length = qsizetype(quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
        at += 2 + length;
        if (quint8(jpeg[found.starts.back() + 1]) == 0xDA) {
            found.dataStart = at;
            break;
        }
    }
    return found;
}

// Bytes in memory are decoded in one piece.
QImage singleDecode(const QByteArray& jpeg) {
    return loadPictureBytes({jpeg.constData(), std::size_t(jpeg.size())}).picture;
}

} // namespace

class JpegBandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bandsGiveTheSinglePixels_data();
    void bandsGiveTheSinglePixels();
    void notBanded_data();
    void notBanded();
    void markersReadAsLibjpegReadsThem_data();
    void markersReadAsLibjpegReadsThem();
    void loaderDecodesLargeFilesInBands();
    void cutFileIsBlackFromWhereItsDataStops_data();
    void cutFileIsBlackFromWhereItsDataStops();
    void abandonedLoadStopsSoon_data();
    void abandonedLoadStopsSoon();
};

void JpegBandsTest::initTestCase() {
    if (QStandardPaths::findExecutable("cjpeg").isEmpty())
        QFAIL("cjpeg (libjpeg-turbo-progs) is needed to make the files");
}

void JpegBandsTest::bandsGiveTheSinglePixels_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("threads");

    QTest::newRow("4:2:0, a restart every row of MCUs")
        << QStringList{"-restart", "1"} << QSize(640, 480) << 4;
    QTest::newRow("4:2:0, a restart every 8 rows, one row short of an MCU")
        << QStringList{"-restart", "8"} << QSize(333, 401) << 3;
    QTest::newRow("4:2:0, more threads than bands")
        << QStringList{"-restart", "8"} << QSize(320, 300) << 16;
    QTest::newRow("4:4:4") << QStringList{"-sample", "1x1", "-restart", "2"} << QSize(500, 300)
                           << 5;
    QTest::newRow("4:2:2") << QStringList{"-sample", "2x1", "-restart", "1"} << QSize(400, 250)
                           << 7;
    QTest::newRow("4:4:0") << QStringList{"-sample", "1x2", "-restart", "1"} << QSize(300, 260)
                           << 4;
    QTest::newRow("grey") << QStringList{"-grayscale", "-restart", "3"} << QSize(350, 420) << 4;
    // Intervals of 7 MCUs: only some of them start a row.
    QTest::newRow("restarts in the middle of rows")
        << QStringList{"-restart", "7B"} << QSize(16 * 14, 16 * 30) << 4;
    QTest::newRow("optimised Huffman tables")
        << QStringList{"-optimize", "-restart", "2"} << QSize(400, 400) << 6;
}

void JpegBandsTest::bandsGiveTheSinglePixels() {
    QFETCH(QStringList, options);
    QFETCH(QSize, size);
    QFETCH(int, threads);
    const QByteArray jpeg = cjpeg(photoLikePpm(size.width(), size.height()), options);
    QVERIFY(!jpeg.isEmpty());
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const JpegSegments segments = findJpegSegments(bytes, std::size_t(jpeg.size()));
    QVERIFY(segments.banded());
    const QImage single = singleDecode(jpeg);

    QImage banded(size, single.format());
    QCOMPARE(decodeJpegInBands(bytes, std::size_t(jpeg.size()), segments, threads, nullptr, banded),
             BandOutcome::Decoded);
    for (int y = 0; y < size.height(); ++y)
        QVERIFY2(std::memcmp(banded.constScanLine(y), single.constScanLine(y),
                             std::size_t(single.width() * single.depth() / 8)) == 0,
                 qPrintable(QString("row %1").arg(y)));
}

void JpegBandsTest::notBanded_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("cut");

    QTest::newRow("no restart markers") << QStringList{} << 0;
    QTest::newRow("progressive") << QStringList{"-progressive", "-restart", "1"} << 0;
    QTest::newRow("arithmetic coding") << QStringList{"-arithmetic", "-restart", "1"} << 0;
    QTest::newRow("cut in the middle") << QStringList{"-restart", "1"} << 4000;
}

void JpegBandsTest::notBanded() {
    QFETCH(QStringList, options);
    QFETCH(int, cut);
    QByteArray jpeg = cjpeg(photoLikePpm(320, 240), options);
    QVERIFY(!jpeg.isEmpty());
    if (cut > 0)
        jpeg.truncate(cut);
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const JpegSegments segments = findJpegSegments(bytes, std::size_t(jpeg.size()));
    QVERIFY(!segments.banded());
    QImage picture(320, 240, QImage::Format_RGB32);
    QCOMPARE(decodeJpegInBands(bytes, std::size_t(jpeg.size()), segments, 4, nullptr, picture),
             BandOutcome::NotBanded);
}

void JpegBandsTest::markersReadAsLibjpegReadsThem_data() {
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<bool>("beforeRestarts"); // or else before the frame header
    QTest::addColumn<bool>("banded");

    QTest::newRow("fill bytes before each restart marker")
        << QByteArray("\xFF\xFF") << true << true;
    QTest::newRow("fill bytes before the frame header")
        << QByteArray("\xFF\xFF\xFF") << false << true;
    // Skipped by libjpeg with a warning: the file is decoded in one piece, which reads it so.
    QTest::newRow("stray bytes before the frame header")
        << QByteArray("\x12\x34\x56") << false << false;
    QTest::newRow("a stuffed zero before the frame header")
        << QByteArray("\xFF\x00", 2) << false << false;
}

// Bytes between markers that the file's pixels do not depend on: the bands, when they take the
// file, and the single decode give the pixels of the file without them.
void JpegBandsTest::markersReadAsLibjpegReadsThem() {
    QFETCH(QByteArray, inserted);
    QFETCH(bool, beforeRestarts);
    QFETCH(bool, banded);
    const QByteArray plain = cjpeg(photoLikePpm(320, 240), {"-restart", "1"});
    QVERIFY(!plain.isEmpty());
    const HeaderSegments header = headerSegments(plain);
    QVERIFY(header.dataStart > 0);
    QByteArray jpeg = plain;
    if (beforeRestarts) {
        // In entropy-coded data a 0xFF is always followed by 0x00 or a marker.
        for (qsizetype at = jpeg.size() - 2; at >= header.dataStart; --at)
            if (quint8(jpeg[at]) == 0xFF && (quint8(jpeg[at + 1]) & 0xF8) == 0xD0)
                jpeg.insert(at, inserted);
    } else {
        qsizetype frame = 0;
        for (const qsizetype start : header.starts)
            if (quint8(plain[start + 1]) == 0xC0)
                frame = start;
        QVERIFY(frame > 0);
        jpeg.insert(frame, inserted);
    }
    const QImage expected = singleDecode(plain);
    QCOMPARE(singleDecode(jpeg), expected);

    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const JpegSegments segments = findJpegSegments(bytes, std::size_t(jpeg.size()));
    QCOMPARE(segments.banded(), banded);
    QImage picture(expected.size(), expected.format());
    QCOMPARE(decodeJpegInBands(bytes, std::size_t(jpeg.size()), segments, 4, nullptr, picture),
             banded ? BandOutcome::Decoded : BandOutcome::NotBanded);
    if (banded)
        QCOMPARE(picture, expected);
}

// Through the loader, as the window opens a photo: over a megapixel, bands on every core.
void JpegBandsTest::loaderDecodesLargeFilesInBands() {
    const QByteArray jpeg = cjpeg(photoLikePpm(1400, 1000), {"-restart", "1"});
    QTemporaryDir folder;
    QFile file(folder.filePath("photo.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    LoadControl control;
    const LoadedPicture loaded = loadPictureFile(file.fileName().toStdString(), &control);
    QVERIFY2(loaded.failure.empty(), loaded.failure.c_str());
    QCOMPARE(loaded.picture, singleDecode(jpeg));
    QCOMPARE(control.percent.load(), 100);
}

void JpegBandsTest::cutFileIsBlackFromWhereItsDataStops_data() {
    // As cjpeg's -sample, or grey.
    QTest::addColumn<QString>("sampling");
    // The cut is in the middle of this row of MCUs, which is one restart interval.
    QTest::addColumn<int>("cutInMcuRow");
    // What is left after the cut: nothing, or the end of image, which closes the bands too.
    QTest::addColumn<bool>("endKept");

    QTest::newRow("4:2:0, cut in the first row") << "2x2" << 0 << false;
    QTest::newRow("4:2:0, cut at a third") << "2x2" << 5 << false;
    QTest::newRow("4:2:0, cut in the last row") << "2x2" << 14 << false;
    QTest::newRow("4:4:4, cut in the middle") << "1x1" << 14 << false;
    QTest::newRow("4:2:2, cut in the middle") << "2x1" << 17 << false;
    QTest::newRow("4:4:0, cut in the middle") << "1x2" << 8 << false;
    QTest::newRow("grey, cut in the middle") << "grey" << 20 << false;
    QTest::newRow("4:2:0, an early end of image") << "2x2" << 7 << true;
    QTest::newRow("4:2:0, an early end of image in the last band") << "2x2" << 14 << true;
    QTest::newRow("grey, an early end of image in the last band") << "grey" << 29 << true;
}

void JpegBandsTest::cutFileIsBlackFromWhereItsDataStops() {
    QFETCH(QString, sampling);
    QFETCH(int, cutInMcuRow);
    QFETCH(bool, endKept);
    const QSize size(320, 240);
    const QStringList options = sampling == "grey"
                                    ? QStringList{"-grayscale", "-restart", "1"}
                                    : QStringList{"-sample", sampling, "-restart", "1"};
    const bool halfHeightColour = sampling.endsWith("x2");
    const int mcuHeight = halfHeightColour ? 16 : 8;
    const QByteArray whole = cjpeg(photoLikePpm(size.width(), size.height()), options);
    const auto* wholeBytes = reinterpret_cast<const unsigned char*>(whole.constData());
    const JpegSegments intervals = findJpegSegments(wholeBytes, std::size_t(whole.size()));
    QCOMPARE(qsizetype(intervals.segments.size()), (size.height() + mcuHeight - 1) / mcuHeight);
    const auto& interval = intervals.segments[std::size_t(cutInMcuRow)];
    QByteArray cut = whole.left(qsizetype(interval.start + interval.end) / 2);
    if (endKept)
        cut += "\xFF\xD9";
    const QImage full = singleDecode(whole);
    const int blackFrom = cutInMcuRow * mcuHeight;
    // Colour kept at half height is smoothed from the row below, missing or not.
    const int smoothedRows = halfHeightColour ? 1 : 0;
    const auto check = [&](const QImage& picture) {
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.format(), full.format());
        const auto rowBytes = std::size_t(picture.width() * picture.depth() / 8);
        for (int y = 0; y < blackFrom - smoothedRows; ++y)
            QVERIFY2(std::memcmp(picture.constScanLine(y), full.constScanLine(y), rowBytes) == 0,
                     qPrintable(QString("row %1 differs from the whole file's").arg(y)));
        for (int y = blackFrom; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(picture.pixel(x, y) == qRgb(0, 0, 0),
                         qPrintable(QString("pixel %1, %2 is %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(picture.pixel(x, y), 0, 16)));
    };

    const LoadedPicture single = loadPictureBytes({cut.constData(), std::size_t(cut.size())});
    QVERIFY2(single.failure.empty(), single.failure.c_str());
    QVERIFY(single.incomplete);
    check(single.picture);

    // Bands are made only from a file whose every interval is there, up to its end of image.
    const auto* bytes = reinterpret_cast<const unsigned char*>(cut.constData());
    const JpegSegments segments = findJpegSegments(bytes, std::size_t(cut.size()));
    QCOMPARE(segments.banded(), endKept && cutInMcuRow + 1 == int(intervals.segments.size()));
    if (!segments.banded())
        return;
    QImage banded(size, full.format());
    QCOMPARE(decodeJpegInBands(bytes, std::size_t(cut.size()), segments, 4, nullptr, banded),
             BandOutcome::Incomplete);
    check(banded);
    QCOMPARE(banded, single.picture);
}

void JpegBandsTest::abandonedLoadStopsSoon_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray ppm = photoLikePpm(3000, 2400);
    QImage picture;
    QVERIFY(picture.loadFromData(ppm, "PPM"));
    const auto written = [&](const char* format, int quality, bool progressive) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        writer.setProgressiveScanWrite(progressive);
        writer.write(picture);
        return bytes;
    };
    QTest::newRow("JPEG") << "photo.jpg" << written("jpeg", 90, false);
    QTest::newRow("progressive JPEG") << "photo.jpg" << written("jpeg", 90, true);
    QTest::newRow("JPEG in bands") << "photo.jpg" << cjpeg(ppm, {"-restart", "1"});
    // Stored without compression, so that it is quick to make and still long to read.
    QTest::newRow("PNG, by the image plugin") << "photo.png" << written("png", 100, false);
}

void JpegBandsTest::abandonedLoadStopsSoon() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    LoadControl control;
    LoadedPicture loaded;
    QElapsedTimer sinceAbandoned;
    std::thread worker([&] { loaded = loadPictureFile(file.fileName().toStdString(), &control); });
    // Abandoned in the middle: once the decoder says it has begun, or a moment after the start
    // for the plugins, which say nothing.
    const QDeadlineTimer started(name.endsWith(".png") ? 5 : 2000);
    while (control.percent < 1 && !started.hasExpired())
        std::this_thread::yield();
    control.abandoned = true;
    sinceAbandoned.start();
    worker.join();
    QVERIFY2(loaded.failure.find("abandonné") != std::string::npos, loaded.failure.c_str());
    QVERIFY(loaded.picture.isNull());
    QVERIFY2(sinceAbandoned.elapsed() < 1000,
             qPrintable(QString::number(sinceAbandoned.elapsed())));
}

QTEST_MAIN(JpegBandsTest)
#include "jpeg_bands_test.moc"
