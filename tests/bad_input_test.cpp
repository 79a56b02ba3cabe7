/*
 * Builds malformed, oversized, cut and oddly named files and checks that the loader and the main
 * window answer with a picture or a French message, within bounds of time and memory. The helpers
 * at the top assemble the bytes in memory. Loader tests write them to a temporary folder and read
 * the result of loadPictureFile, while window tests fill a program folder, then load, show and
 * wait for the listing before they click a name. That wait matters because the folder is listed
 * off the user-interface thread. Functions ending in _data supply the rows that the test of the
 * same name fetches.
 */
#include "picture/picture_loader.h"
#include "toolkit/qt/folder_listing.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "fixtures/hostile_pictures.h"
#include "fixtures/stalling_share.h"
#include "heif_grid.h"
#include "window_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <QSet>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A well-formed PNG (with correct checksums) claiming width x height, and no pixels.
QByteArray pngHeader(quint32 width, quint32 height) {
    // The empty IDAT keeps the file at 57 bytes whatever size is claimed: 8 of signature, 25 for
    // IHDR and 12 each for IDAT and IEND. A loader that reserved memory from the header alone
    // would have nothing to fill it with.
    return QByteArray::fromHex("89504E470D0A1A0A") +
           pngChunk("IHDR", bigEndian(width) + bigEndian(height) +
                                QByteArray::fromHex("0802000000")) + // 8-bit RGB
           pngChunk("IDAT", {}) +
           pngChunk("IEND", {});
}

// A valid picture of one colour. Tests give each file its own size, so that the size of the
// picture on view tells which file was opened.
QByteArray jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return encoded(image, "JPG");
}

// A small JPEG whose frame header claims width x height.
QByteArray jpegClaiming(int width, int height) {
    QByteArray bytes = jpeg(16, 16);
    // After the two marker bytes come two of length and one of precision, so the height starts 5
    // bytes in and the width 7, high byte first: 32767 is written as 7F FF. The coded pixels are
    // left as they were, enough for 16 x 16 only.
    const qsizetype frame = bytes.indexOf(QByteArray::fromHex("FFC0"));
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width);
    return bytes;
}

// From now on the peak resident memory counts from what the process holds now.
void restartPeakResidentMemory() {
    // Linux resets the peak to the present resident size when 5 is written here. If the file can't
    // be opened the earlier peak stays, which can only make a later rise look larger, so a memory
    // check gets stricter and not looser.
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A field of the process's status, in kilobytes: VmHWM (the peak) or VmRSS (now).
long statusKilobytes(const QByteArray& field = "VmHWM:") {
    // Gives -1 when the status can't be read or has no such field. For a line "VmHWM:   123456 kB"
    // the field name is cut off, the blanks are trimmed and the first word, 123456, is the result.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak never falls by itself, so callers compare it with a value taken before the work they
// measure, or restart it first.
long peakResidentKilobytes() {
    return statusKilobytes();
}

// A picture whose rows each have their own colour, so that a row shows whether it was decoded.
QImage stripedRows(int width, int height) {
    // Green rises by 7 a row and, 7 being odd, repeats only after 256 rows. Row 1 therefore has
    // green 7, which the test of cut files looks for. Blue depends on the column, so a row isn't
    // one flat colour that compresses to almost nothing.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(200, (y * 7) % 256, (x * 3) % 256));
    return picture;
}

// A GIF of a picture of 256 colours at most, its codes all 9 bits long: a clear code before
// the table of codes would need longer ones.
QByteArray gifOf(const QImage& indexed) {
    // Padding to 256 entries fixes the colour table at 768 bytes whatever the picture uses. The
    // pixels then start at a known place, 13 + 768, which the row with a second frame relies on.
    QList<QRgb> colours = indexed.colorTable();
    colours.resize(256, qRgb(0, 0, 0));
    QByteArray bytes = QByteArray("GIF89a") + hostile::littleEndian16(quint16(indexed.width())) +
                       hostile::littleEndian16(quint16(indexed.height())) +
                       QByteArray::fromHex("F70000");
    // The one-byte array in the middle makes this a joining of bytes. Three plain chars would be
    // added together as integers and give one wrong byte per colour.
    for (const QRgb colour : colours)
        bytes += char(qRed(colour)) + QByteArray(1, char(qGreen(colour))) + char(qBlue(colour));
    bytes += QByteArray::fromHex("2C00000000") + hostile::littleEndian16(quint16(indexed.width())) +
             hostile::littleEndian16(quint16(indexed.height())) + QByteArray::fromHex("0008");
    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    // Packs 9-bit codes lowest bit first. The clear code 256 gives the byte 00 and leaves a single
    // 1 pending; a following code 3 is shifted by one and joined to it, giving the byte 07 with
    // two bits left. At most 7 bits wait between calls, so 32 bits are ample.
    const auto put = [&](quint32 code) {
        pending |= code << pendingBits;
        for (pendingBits += 9; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            codes += char(pending & 0xFF);
    };
    // With 8 bits a pixel the codes 0 to 255 are the colours themselves, and the two after them
    // are reserved by the format. That is why codes start at 9 bits.
    constexpr quint32 clear = 256, end = 257;
    int sinceClear = 0;
    put(clear);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            // A decoder adds a table entry for each code after the first, starting at 258, and
            // widens its codes once the table reaches 512. A clear goes out after 249 pixels, when
            // the last entry is 505, so the 9-bit codes written here stay in step with the reader.
            // The counter restarts at 1 because the current pixel follows the clear.
            if (++sinceClear == 250) {
                put(clear);
                sinceClear = 1;
            }
            put(quint32(indexed.pixelIndex(x, y)));
        }
    put(end);
    // The last code rarely ends on a byte boundary. Without this the end code could lose its top
    // bits.
    if (pendingBits > 0)
        codes += char(pending & 0xFF);
    // GIF data travels in blocks led by a byte for their size, hence 255 at most. The zero byte
    // after the loop is the empty block that ends the frame, and the byte after it ends the file.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes += char(block.size()) + block;
    }
    return bytes + QByteArray::fromHex("003B");
}

// A run-length coded TGA of 24 bits a pixel, top row first, each row in packets of raw
// pixels.
QByteArray runLengthTgaOf(const QImage& picture) {
    // The header is 18 bytes: 2, the kind, 9 zeros, width and height of 2 each, the depth and the
    // descriptor. Starting the sum with a byte array makes the chars after it append instead of
    // adding up as numbers.
    QByteArray bytes = QByteArray(2, '\0') + char(10) + QByteArray(9, '\0') +
                       hostile::littleEndian16(quint16(picture.width())) +
                       hostile::littleEndian16(quint16(picture.height())) + char(24) + char(0x20);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); x += 128) {
            // A packet's first byte is its count less one, and a set top bit would mean a repeated
            // pixel, so raw packets stop at 128. A row of 300 gives packets of 128, 128 and 44,
            // led by 127, 127 and 43. Restarting at each row keeps packets from crossing rows.
            const int count = std::min(128, picture.width() - x);
            bytes += char(count - 1);
            for (int i = 0; i < count; ++i) {
                const QRgb colour = picture.pixel(x + i, y);
                bytes +=
                    char(qBlue(colour)) + QByteArray(1, char(qGreen(colour))) + char(qRed(colour));
            }
        }
    return bytes;
}

// The same PNG with its pixels in chunks of 16 bytes: as a large file, in many chunks.
QByteArray inSmallChunks(const QByteArray& png) {
    // Non-pixel chunks keep their order and their side of the pixel data, as PNG requires of
    // headers and palettes. They are copied whole, checksum included, while the pixel chunks are
    // stripped to their content and wrapped again.
    QByteArray before, pixels, after;
    // The walk starts past the 8-byte signature. A chunk takes at least 12 bytes, for length, name
    // and checksum, so the bound keeps the reads of the length inside the array.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        // The bytes are made unsigned before they are widened. Where char is signed, a byte of 80
        // or more would otherwise spread ones over the higher bytes of the length.
        const qsizetype length =
            qsizetype(quint32(quint8(png[at])) << 24 | quint32(quint8(png[at + 1])) << 16 |
                      quint32(quint8(png[at + 2])) << 8 | quint8(png[at + 3]));
        const QByteArray chunk = png.mid(at, 12 + length);
        if (chunk.mid(4, 4) == "IDAT")
            pixels += chunk.mid(8, length);
        else
            (pixels.isEmpty() ? before : after) += chunk;
        at += 12 + length;
    }
    // The content of a PNG's pixel chunks is one compressed stream, which may be split anywhere.
    // Sixteen bytes a chunk means that a cut leaves many complete chunks before it, so a reader
    // that drops an unfinished chunk still has rows to give.
    QByteArray made = png.left(8) + before;
    for (qsizetype at = 0; at < pixels.size(); at += 16)
        made += pngChunk("IDAT", pixels.mid(at, 16));
    return made + after;
}

// Low byte first, as the "II" at the head of the TIFF announces; bits beyond the size asked are
// dropped. The value 10 in two bytes becomes 0A 00.
void putLittle(QByteArray& bytes, quint32 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i) & 0xFF);
}

// An 8-bit RGB TIFF with its directory first, then its strips, each deflated: cut, it keeps
// the directory and the strips before the cut.
QByteArray deflatedTiff(const QImage& picture, int rowsPerStrip) {
    const int width = picture.width(), height = picture.height();
    QList<QByteArray> strips;
    // Strips are compressed one by one, so that each can be read without those after it. The last
    // is shorter when the height isn't a multiple: min stops it at the picture's bottom. 96 rows
    // in strips of 8 make 12 strips.
    for (int top = 0; top < height; top += rowsPerStrip) {
        QByteArray raw;
        for (int y = top; y < std::min(height, top + rowsPerStrip); ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = picture.pixel(x, y);
                raw += char(qRed(pixel));
                raw += char(qGreen(pixel));
                raw += char(qBlue(pixel));
            }
        strips << qCompress(raw).mid(4); // the zlib stream, without Qt's length
    }
    // Positions are worked out before anything is written, since the directory points ahead. It
    // follows the 8-byte header and takes 2 + 10 * 12 + 4 bytes, so the bit depths are at 134 and
    // the strip offsets at 140. With 12 strips the sizes are at 188 and the data at 236. A new
    // entry must also raise the count here, or the later positions are off.
    const quint32 entries = 10, bitsAt = 8 + 2 + entries * 12 + 4;
    const quint32 offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * quint32(strips.size());
    quint32 dataAt = countsAt + 4 * quint32(strips.size());
    // The length is given because the fourth byte is a NUL, at which a plain literal would stop.
    QByteArray tiff("II*\0", 4);
    putLittle(tiff, 8, 4);
    putLittle(tiff, entries, 2);
    // Writes the 12 bytes of a directory entry. The last four hold the value itself when it fits
    // and its position in the file when it doesn't. A lone short also works written as four bytes,
    // because its low bytes come first.
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        putLittle(tiff, tag, 2);
        putLittle(tiff, type, 2);
        putLittle(tiff, count, 4);
        putLittle(tiff, value, 4);
    };
    const quint16 shortType = 3, longType = 4;
    const auto stripCount = quint32(strips.size());
    // TIFF wants its entries in rising order of tag, so a new one has its place in this sequence.
    // There must be as many calls as the count written above.
    entry(256, longType, 1, quint32(width));
    entry(257, longType, 1, quint32(height));
    entry(258, shortType, 3, bitsAt);
    entry(259, shortType, 1, 8);
    entry(262, shortType, 1, 2);
    // Offsets and sizes are four bytes per strip, so from two strips on they don't fit in the
    // entry and it points to a table. The pictures passed here must be cut into at least two
    // strips for that to hold.
    entry(273, longType, stripCount, offsetsAt);
    entry(277, shortType, 1, 3);
    entry(278, longType, 1, quint32(rowsPerStrip));
    entry(279, longType, stripCount, countsAt);
    entry(284, shortType, 1, 1);
    // No further directory follows: the file holds one picture. From here on the order of writing
    // must match the positions computed above: bit depths, offsets, sizes, then the strips.
    putLittle(tiff, 0, 4);
    for (int i = 0; i < 3; ++i)
        putLittle(tiff, 8, 2);
    for (const QByteArray& strip : strips) {
        // Each offset is that of the strip before it plus that strip's length, in step with the
        // loop at the end that appends the strips without gaps.
        putLittle(tiff, dataAt, 4);
        dataAt += quint32(strip.size());
    }
    for (const QByteArray& strip : strips)
        putLittle(tiff, quint32(strip.size()), 4);
    for (const QByteArray& strip : strips)
        tiff += strip;
    return tiff;
}

} // namespace

// No state is shared between tests: each builds its own folder and window, so they can run alone
// or in another order. Within a test the folder is declared before the window, so that the window
// is destroyed first and the files outlast it.
class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void startUpCompletesWithAnyFormatList_data();
    void startUpCompletesWithAnyFormatList();
    void oversizedPngIsRefused();
    void hostilePicturesEndInTimeAndMemory_data();
    void hostilePicturesEndInTimeAndMemory();
    void hostilePicturesAreRefusedBeforeAllocating_data();
    void hostilePicturesAreRefusedBeforeAllocating();
    void tgaColoursAndOpacityAreRead_data();
    void tgaColoursAndOpacityAreRead();
    void pixelsTheFileLacksAreBlack();
    void cutFilesShowWhatTheyHoldAndSaySo_data();
    void cutFilesShowWhatTheyHoldAndSaySo();
    void pixelsARunLengthCodeSkipsAreBlack();
    void unsupportedKindsAreToldFromDamage_data();
    void unsupportedKindsAreToldFromDamage();
    void corruptedJpegsNeverCrash();
    void namesAreBytes();
    void markupInANameIsShownAsText();
    void hiddenCharactersInANameAreShown_data();
    void hiddenCharactersInANameAreShown();
    void unlistableFolderIsToldOnce();
    void aNameTheFileSystemNeverTellsIsLeftOut();
    void aPastedOrDroppedNameThatNeverAnswersWaitsNothing_data();
    void aPastedOrDroppedNameThatNeverAnswersWaitsNothing();
    void awkwardNamesAndFoldersWork_data();
    void awkwardNamesAndFoldersWork();
};

// An entry count of -1 means the number isn't checked, and an empty message that none may be
// shown. The message texts are fragments of the French sentence, looked up by content.
void BadInputTest::startUpCompletesWithAnyFormatList_data() {
    QTest::addColumn<QByteArray>("formats");
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<int>("entryCount");
    QTest::addColumn<QString>("message");

    QByteArray manyItems;
    // The first 64 KiB of this list hold more than 10000 of the short items, so it is the limit of
    // 1000 items that decides here. The single long line in the rows below meets the limit in
    // bytes instead.
    for (int i = 0; i < 100000; ++i)
        manyItems += "E" + QByteArray::number(i) + "\n";
    // As 7919 is odd, the low byte runs through all 256 values in each 256 steps, line ends and
    // NUL among them. How many items that makes isn't the point, hence the -1 in its row.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);

    const QString regular = "regular", sparse = "1 GB, sparse", fifo = "named pipe";
    const QString none, tooLong = "trop long", unreadable = "introuvable ou illisible";
    QTest::newRow("empty") << QByteArray() << regular << 0 << none;
    QTest::newRow("CRLF") << QByteArray("JPG\r\nPNG\r\n") << regular << 2 << none;
    QTest::newRow("unbalanced quotes") << QByteArray("\"JPG\n\"PNG,\"\n\"") << regular << 2 << none;
    QTest::newRow("binary bytes") << binary << regular << -1 << none;
    // The explicit length keeps the NUL in the data. The item before it must still count as one.
    QTest::newRow("PNG then a NUL") << QByteArray("PNG\0", 4) << regular << 1 << none;
    // Only whole items within the first 64 KiB are read, and at most 1000 of them.
    QTest::newRow("one 5-megabyte line") << QByteArray(5 << 20, 'J') << regular << 0 << tooLong;
    QTest::newRow("100000 items") << manyItems << regular << 1000 << tooLong;
    // Only the two lines are written from here; the test then stretches the file to its full size.
    QTest::newRow("1 GB: two lines, then zeros")
        << QByteArray("JPG\nPNG\n") << sparse << 2 << tooLong;
    QTest::newRow("a named pipe") << QByteArray() << fifo << 0 << unreadable;
    // These are accepted as five entries of the list. What matters comes after: choosing one must
    // not bring in a file from elsewhere, which the loop over the formats checks.
    QTest::newRow("paths and wildcards")
        << QByteArray("../../etc\n*\n/etc/*\n..\n*/*\n") << regular << 5 << none;
}

// Start-up always completes, and whatever the format chosen, File1 lists only files of the
// program's folder.
void BadInputTest::startUpCompletesWithAnyFormatList() {
    // The program's folder sits inside an outer one, so that there is a place above it for a file
    // which must not be listed.
    QFETCH(QByteArray, formats);
    QFETCH(QString, fileKind);
    QFETCH(int, entryCount);
    QFETCH(QString, message);

    QTemporaryDir outer;
    QDir(outer.path()).mkpath("program/sub");
    const QString folder = outer.filePath("program");
    const QString formatsPath = folder + "/formats.txt";
    if (fileKind == "named pipe") {
        // Opening a pipe for reading normally waits until someone writes to it. Nobody does here,
        // so a start-up that opened it like a plain file would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(formatsPath).constData(), 0600), 0);
    } else {
        writeFile(formatsPath, formats);
        // Growing the file adds zeros without filling the disk. Reading the whole of it would
        // still cost a gigabyte of memory.
        if (fileKind == "1 GB, sparse")
            QVERIFY(QFile::resize(formatsPath, qint64(1) << 30));
    }
    writeFile(folder + "/photo.jpg", "x");
    writeFile(folder + "/sub/hidden.jpg", "x");
    writeFile(outer.filePath("outside.jpg"), "x");

    MessageAnswerer messages;
    MainWindow window;
    window.load(folder);
    window.show();
    waitUntilListed(window);
    if (message.isEmpty()) {
        QVERIFY(messages.shown.isEmpty());
    } else {
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("Liste des formats"));
        QVERIFY2(messages.shown[0].text.contains(message), qPrintable(messages.shown[0].text));
    }
    // These two don't depend on the format list, so they show that start-up went on after it, with
    // or without a message.
    QCOMPARE(window.findChild<QComboBox*>("Combo2")->count(), 3);
    QCOMPARE(window.form1().state().Unite, std::int16_t{180});

    auto* combo1 = window.findChild<QComboBox*>("Combo1");
    if (entryCount >= 0)
        QCOMPARE(combo1->count(), entryCount);
    auto* file1 = window.findChild<QListWidget*>("File1");
    // At most 40 formats are tried, even for the list of 1000, because each one waits for a fresh
    // listing of the folder.
    for (int i = 0; i < std::min(combo1->count(), 40); ++i) {
        combo1->setCurrentIndex(i);
        // Setting the index in code doesn't send activated, which Qt keeps for a choice by the
        // user. The window would not list the files of the new format without this line.
        emit combo1->activated(i);
        waitUntilListed(window);
        for (int row = 0; row < file1->count(); ++row) {
            const QString name = file1->item(row)->text();
            // A name without a slash that is a file directly in the folder can't be hidden.jpg or
            // outside.jpg, nor the directory sub.
            QVERIFY2(!name.contains('/') && QFileInfo(folder + "/" + name).isFile(),
                     qPrintable(name));
        }
    }
}

// A side of 100000 is well over the 32767 the loader takes. At 4 bytes a pixel the picture would
// need 40 GB, so the refusal has to come from the header.
void BadInputTest::oversizedPngIsRefused() {
    QTemporaryDir folder;
    writeFile(folder.filePath("formats.txt"), "PNG\n");
    writeFile(folder.filePath("huge.png"), pngHeader(100000, 100000));
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder.path());
    window.show();
    waitUntilListed(window);
    auto* combo1 = window.findChild<QComboBox*>("Combo1");
    combo1->setCurrentIndex(0);
    emit combo1->activated(0);
    waitUntilListed(window);
    clickName(*window.findChild<QListWidget*>("File1"), 0);

    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].text.contains("trop grande"), qPrintable(messages.shown[0].text));
    // This is the size of the picture in the view before any file is opened. Finding it again
    // shows that a refusal leaves the view as it was.
    QCOMPARE(window.findChild<PictureView*>("Picture1")->picture().size(), QSize(631, 451));
}

// Besides the file and its name, a row gives a fragment of the expected message, the size shown
// and the limits in milliseconds and megabytes. Rows that end in a picture matter as much as
// refusals: they keep the loader's checks from turning away files that are merely unusual.
void BadInputTest::hostilePicturesEndInTimeAndMemory_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty when the picture is shown
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("megabytes");

    using namespace hostile;
    const QString tooShort = "le fichier est trop court pour une image de ";
    const QString damaged = "l'image est endommagée ou tronquée";
    const QString unsupported = "ce type d'image n'est pas pris en charge.";
    const QString tooLarge = "plus de 32767 pixels de côté";
    const QSize none;
    QTest::newRow("progressive JPEG, 20000 empty scans, 8192 x 8192")
        << scanBomb(20000, 8192) << "bomb.jpg"
        << "passes" << none << 2000 << 300;
    // Scans times blocks are bounded, so that what is taken decodes in about a second.
    QTest::newRow("progressive JPEG, 36 empty scans after its own, 4096 x 4096")
        << scanBomb(36, 4096) << "scans.jpg"
        << "" << QSize(4096, 4096) << 2000 << 300;
    // Together with the row of 36 scans at the same size this brackets the bound: 36 are decoded,
    // 60 refused. A change of the bound has to leave it between the two, or these rows must change
    // with it.
    QTest::newRow("progressive JPEG, 60 empty scans after its own, 4096 x 4096")
        << scanBomb(60, 4096) << "scans.jpg"
        << "passes" << none << 2000 << 300;
    QTest::newRow("progressive JPEG, 99 empty scans after its own, 8192 x 8192")
        << scanBomb(99, 8192) << "scans.jpg"
        << "passes" << none << 2000 << 300;
    // Deflate expands by about 1032 to 1 at best, so 64 KB can yield some 68 MB. Even one 16-bit
    // sample a pixel would need over 2 GB at this size, which proves the file too short without
    // decoding it.
    QTest::newRow("16-bit PNG claiming 32767 x 32767 in 64 KB")
        << pngClaiming(32767, 16, 64 * 1024) << "deep.png" << tooShort + "32767 × 32767" << none
        << 2000 << 300;
    // Uncompressed, the pixels would take 3 bytes each, over 3 GB, so the file's length alone
    // settles it.
    QTest::newRow("PPM claiming 32767 x 32767 in 19 bytes")
        << QByteArray("P6\n32767 32767\n255\n") << "huge.ppm" << tooShort + "32767 × 32767" << none
        << 2000 << 300;
    QTest::newRow("ASCII PGM claiming 30000 x 30000")
        << QByteArray("P2\n30000 30000\n255\n0 0 0 0\n") << "huge.pgm" << tooShort << none << 2000
        << 300;
    QTest::newRow("arithmetic-coded JPEG claiming 32767 x 32767 in 1 KB")
        << arithmeticJpeg(32767, 1024) << "arithmetic.jpg" << tooShort << none << 2000 << 300;
    // The counterpart of the row above: arithmetic coding stores a flat grey in very few bytes,
    // and the picture is still whole. A check that expected a fixed number of bytes per pixel
    // would refuse it.
    QTest::newRow("arithmetic-coded JPEG of one grey, 2000 x 2000")
        << flatArithmeticJpeg(2000) << "flat.jpg"
        << "" << QSize(2000, 2000) << 2000 << 300;
    // The icon's own entry claims a modest size; the large one shows up only in the PNG inside.
    // Checking the outer header alone would miss it.
    QTest::newRow("icon whose 256 x 256 entry holds a 32767 x 32767 PNG")
        << iconHolding(pngClaiming(32767, 8, 4 << 20)) << "huge.ico" << damaged << none << 2000
        << 300;
    QTest::newRow("TIFF claiming 30000 x 30000 in 210 bytes")
        << tiffClaiming(30000, 30000, 1, 210) << "huge.tif" << tooShort << none << 2000 << 300;
    QTest::newRow("deflated TIFF claiming 30000 x 30000 in 4 KB")
        << tiffClaiming(30000, 30000, 8, 4096) << "deflated.tif" << tooShort << none << 2000 << 300;
    QTest::newRow("GIF claiming 30000 x 30000")
        << gifClaiming(30000, 30000) << "huge.gif" << tooShort << none << 2000 << 300;
    // Both GIF claims are false, but 30000 is within the permitted side and is refused for the
    // file's length, while 65535 is refused for the side itself. The two rows keep the reasons
    // apart.
    QTest::newRow("GIF claiming 65535 x 65535")
        << gifClaiming(65535, 65535) << "wide.gif" << tooLarge << none << 2000 << 300;
    QTest::newRow("BMP claiming 30000 x 30000")
        << bmpClaiming(30000, -30000, 0) << "huge.bmp" << tooShort << none << 2000 << 300;
    QTest::newRow("run-length BMP claiming 30000 x 30000")
        << bmpClaiming(30000, 30000, 1) << "runs.bmp" << tooShort << none << 2000 << 300;
    // Here the refusal names the reader's limit on pixels, 400 million being too many for it, and
    // not a file too short. The small picture in the next row shows that this kind of BMP is
    // otherwise read.
    QTest::newRow("run-length BMP of 20000 x 20000")
        << runLengthBmp(20000, 20000) << "runs.bmp"
        << "l'image a plus de pixels que son lecteur n'en lit (20000 × 20000 pixels" << none << 2000
        << 300;
    QTest::newRow("run-length BMP of 300 x 200") << runLengthBmp(300, 200) << "runs.bmp"
                                                 << "" << QSize(300, 200) << 2000 << 300;
    QTest::newRow("lossless WebP claiming 16384 x 16384")
        << webpLosslessClaiming(16384, 16384) << "huge.webp" << tooShort << none << 2000 << 300;
    // One colour compresses losslessly to a tiny file, so this large picture comes with few bytes
    // and is complete. It guards the length check for WebP against refusing too much.
    QImage white(1920, 1080, QImage::Format_RGB32);
    white.fill(Qt::white);
    QTest::newRow("lossless WebP of one white, 1920 x 1080")
        << encoded(white, "WEBP", 100) /* lossless */ << "white.webp"
        << "" << QSize(1920, 1080) << 2000 << 300;
    // The first 12 bytes of a good header are kept, and the width, height, depth and descriptor
    // that follow are replaced.
    QTest::newRow("TGA claiming 30000 x 30000")
        << tga(2, 2, 2).left(12) + littleEndian16(30000) + littleEndian16(30000) + "\x18\x20"
        << "huge.tga" << tooShort << none << 2000 << 300;
    QTest::newRow("XPM claiming 30000 x 30000")
        << QByteArray("/* XPM */\nstatic char* x[] = {\n\"30000 30000 1 1\",\n\"  c #000\"};")
        << "huge.xpm" << tooShort << none << 2000 << 300;

    // The next four rows bend the layout between segments in ways that leave the picture readable.
    // Each must still be shown at its 16 x 16, so a scan of the segments may not be stricter than
    // the decoder.
    const QByteArray jpeg = smallJpeg();
    QTest::newRow("JPEG with junk between segments")
        << withAfterFirstSegment(jpeg, "junk") << "junk.jpg"
        << "" << QSize(16, 16) << 2000 << 300;
    QTest::newRow("JPEG with 0xFF 0x00 between segments")
        << withAfterFirstSegment(jpeg, QByteArray::fromHex("FF00FF00")) << "ff00.jpg"
        << "" << QSize(16, 16) << 2000 << 300;
    // The length of 7 counts its own two bytes and the five of the name, so the eight bytes after
    // it lie outside the segment. A scan has to get over them to find the next marker.
    QTest::newRow("JPEG with an Adobe segment shorter than its content")
        << withAfterFirstSegment(jpeg, QByteArray::fromHex("FFEE0007") + "Adobe" +
                                           QByteArray::fromHex("0064000000000001"))
        << "app14.jpg"
        << "" << QSize(16, 16) << 2000 << 300;
    QTest::newRow("JPEG with zeros after a segment")
        << withAfterFirstSegment(jpeg, QByteArray(7, '\0')) << "zeros.jpg"
        << "" << QSize(16, 16) << 2000 << 300;
    QTest::newRow("12-bit JPEG") << jpegOfProcess(char(0xC1), 12) << "deep.jpg" << unsupported
                                 << none << 2000 << 300;
    QTest::newRow("lossless JPEG")
        << jpegOfProcess(char(0xC3), 8) << "lossless.jpg" << unsupported << none << 2000 << 300;
    // The directory is said to start at 4000 in a file of 72 bytes, so nothing of it can be read.
    QTest::newRow("cut TIFF") << QByteArray("II*\0", 4) + littleEndian32(4000) + QByteArray(64, 1)
                              << "cut.tif" << damaged << none << 2000 << 300;
    // libtiff wrote before its buffer when the read of a strip past the end failed.
    QTest::newRow("deflated TIFF whose strip starts past its end")
        << tiffClaiming(12, 9, 8, 300, 4000) << "beyond.tif" << damaged << none << 2000 << 300;
    for (const int kind : {2, 3, 10, 11})
        QTest::addRow("TGA of kind %d", kind) << tga(quint8(kind), 8, 4) << "kind.tga"
                                              << "" << QSize(8, 4) << 2000 << 300;
    // Entries of 8, 0 and 64 bits are refused as damage. The sizes that are read, 15, 16, 24 and
    // 32 bits, have rows of their own in the test of TGA colours.
    QTest::newRow("TGA whose colour map has 8-bit entries")
        << oneColourTga(1, 8, QByteArray::fromHex("7F")) << "map8.tga" << damaged << none << 2000
        << 300;
    QTest::newRow("TGA whose colour map has 0-bit entries")
        << oneColourTga(1, 0, {}) << "map0.tga" << damaged << none << 2000 << 300;
    QTest::newRow("TGA whose colour map has 64-bit entries")
        << oneColourTga(1, 64, QByteArray(8, '\x7F')) << "map64.tga" << damaged << none << 2000
        << 300;
    // Grids of HEIC tiles that claim more than their coded tiles hold.
    QImage quarters(64, 64, QImage::Format_RGB32);
    quarters.fill(Qt::darkCyan);
    // The picture of 64 x 64 is coded as four tiles of 32 x 32. An empty size claims nothing
    // false, and 0 distinct tiles leaves each with its own data, where 1 makes the four places
    // name the same tile.
    const auto grid = [&](QSize claimedGrid, QSize claimedTile, int distinctTiles) {
        HeifGrid how;
        how.tile = {32, 32};
        how.exifOrientation = false;
        how.claimedGrid = claimedGrid;
        how.claimedTile = claimedTile;
        how.distinctTiles = distinctTiles;
        return encodedHeifGrid(quarters, how);
    };
    QTest::newRow("HEIC grid of 2 x 2 tiles") << grid({}, {}, 0) << "grid.heic"
                                              << "" << QSize(64, 64) << 2000 << 300;
    // The claim is consistent in itself, 2 tiles of 15000 making 30000, so adding up the grid
    // finds nothing wrong. Naming one tile four times also keeps the file small.
    QTest::newRow("HEIC grid of 2 x 2 tiles claiming 30000 x 30000, one tile named four times")
        << grid({30000, 30000}, {15000, 15000}, 1) << "bomb.heic"
        << "30000 × 30000 pixels" << none << 1000 << 100;
    QTest::newRow("HEIC grid of 2 x 2 distinct tiles claiming 16000 x 16000")
        << grid({16000, 16000}, {8000, 8000}, 0) << "bomb.heic" << tooShort + "16000 × 16000 pixels"
        << none << 1000 << 100;
    // At 30 x 30 the first tile of 32 x 32 covers the whole picture, which leaves the second
    // column and the second row outside it.
    QTest::newRow("HEIC grid with a column and a row of tiles beyond it")
        << grid({30, 30}, {}, 0) << "beyond.heic" << damaged << none << 1000 << 100;
    // What is left is the 18-byte header and 40 bytes of pixel data. The picture must still come
    // out at its full claimed size.
    QTest::newRow("run-length TGA cut short") << tga(10, 300, 4).left(58) << "cut.tga"
                                              << "" << QSize(300, 4) << 2000 << 300;
}

// Each within its time and memory (peak resident memory, from the process's status).
void BadInputTest::hostilePicturesEndInTimeAndMemory() {
    // The loader is called directly, without a window, so that the time and memory measured are
    // those of the load alone.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(QSize, shown);
    QFETCH(int, milliseconds);
    QFETCH(int, megabytes);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    writeFile(path, bytes);
    bytes = {};

    // Counted from what the process holds before the load: freed memory that the sanitizers'
    // quarantine keeps resident is not this load's.
    restartPeakResidentMemory();
    // Taken after the peak is restarted and before the load, so that the difference below is what
    // the load added. The peak has to be read right after the load, before the checks use memory
    // of their own.
    const long before = statusKilobytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const LoadedPicture loaded = loadPictureFile(QFile::encodeName(path).toStdString());
    const qint64 elapsed = clock.elapsed();
    const long peak = peakResidentKilobytes() - before;

    const QString failure = QString::fromStdString(loaded.failure);
    if (reason.isEmpty()) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(loaded.picture.size(), shown);
    } else {
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        // A refusal carries a reason and no picture; a caller can tell the two outcomes apart by
        // either.
        QVERIFY(loaded.picture.isNull());
    }
    QVERIFY2(elapsed < milliseconds, qPrintable(QString::number(elapsed) + " ms"));
    // The status counts in kilobytes, so a limit of 300 MB is compared as 307200.
    QVERIFY2(peak < megabytes * 1024l, qPrintable(QString::number(peak / 1024) + " MB"));
    qInfo("%lld ms, peak %ld MB", elapsed, peak / 1024);
}

// Hundreds of JPEGs with bytes changed or cut short: each loads or is refused with a reason.
void BadInputTest::corruptedJpegsNeverCrash() {
    // Pixels that vary in both directions give the file plenty of coded data, so that random
    // changes often land in it and not just in the headers.
    QImage noisy(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(x * 4, (x * y) & 255, (y * 29) & 255));
    const QByteArray original = encoded(noisy, "JPG");

    QTemporaryDir folder;
    const QString path = folder.filePath("corrupt.jpg");
    // The seed is fixed, so the same changes are made on each run and a failing round can be found
    // again.
    quint32 random = 12345;
    const auto next = [&] {
        random = random * 1664525u + 1013904223u;
        // In a generator of this form the lowest bits repeat after a few steps, the very lowest
        // just alternating. They are dropped because the callers take remainders, which would show
        // the pattern.
        return random >> 8;
    };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = original;
        // One to six bytes are changed. The first two are spared, so that the file still starts as
        // a JPEG and the damage reaches the decoder instead of stopping at the check of its kind.
        for (quint32 changes = 1 + next() % 6; changes > 0; --changes)
            bytes[2 + next() % (bytes.size() - 2)] = char(next());
        // Rounds 0, 3, 6 and so on, 134 of the 400, are also cut, to at least two bytes and always
        // short of the full length.
        if (round % 3 == 0)
            bytes.truncate(2 + next() % (bytes.size() - 2));
        writeFile(path, bytes);
        const LoadedPicture result = loadPictureFile(QFile::encodeName(path).toStdString());
        if (result.picture.isNull()) {
            QVERIFY(!result.failure.empty());
            ++refused;
        } else {
            // A changed byte can fall in the frame's width or height, so what loads is held to the
            // same largest side as any picture.
            QVERIFY(result.picture.width() <= largestPictureSide);
            QVERIFY(result.picture.height() <= largestPictureSide);
            ++loaded;
        }
    }
    // If the outcome were the same in all rounds, the changes would be too weak or too strong to
    // test anything.
    QVERIFY(loaded > 0 && refused > 0);
}

// The kind tells the test how to put the file in place: as it is, stretched to 4 GB, or as a pipe
// without content.
void BadInputTest::hostilePicturesAreRefusedBeforeAllocating_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // 32767 is still a permitted side, so the claim passes that check and is refused for the
    // length of the file. The next row, at 65535, fails on the side.
    QTest::newRow("header only, claiming 32767 x 32767")
        << jpegClaiming(32767, 32767) << "file"
        << "le fichier est trop court pour une image de 32767 × 32767 pixels.";
    QTest::newRow("65535 x 65535") << jpegClaiming(65535, 65535) << "file"
                                   << "plus de 32767 pixels de côté";
    QTest::newRow("4 GB, sparse, starting like a JPEG") << QByteArray::fromHex("FFD8FF") << "4 GB"
                                                        << "l'image est endommagée ou tronquée";
    QTest::newRow("a named pipe put in its place") << QByteArray() << "pipe"
                                                   << "ce n'est pas un fichier.";
}

void BadInputTest::hostilePicturesAreRefusedBeforeAllocating() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    // The window first sees a good picture under this name. That gets it into the list, and the
    // swap afterwards puts the loader in front of something the listing never examined.
    writeFile(folder.filePath("formats.txt"), "JPG\n");
    const QString path = folder.filePath("hostile.jpg");
    writeFile(path, jpeg(40, 30));
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder.path());
    window.show();
    waitUntilListed(window);
    // Listed as a picture, then replaced.
    QFile::remove(path);
    if (kind == "pipe") {
        // No one writes to this pipe, so a loader that opened and read it like a file would never
        // return from the click.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        writeFile(path, bytes);
        if (kind == "4 GB")
            QVERIFY(QFile::resize(path, qint64(4) << 30));
    }

    // The peak isn't restarted here, so the difference is growth beyond anything reached earlier.
    // A buffer for 32767 x 32767 at 4 bytes a pixel would add over 4 GB, far past the 100 MB
    // allowed.
    const long peakBefore = peakResidentKilobytes();
    clickName(*window.findChild<QListWidget*>("File1"), 0);
    QVERIFY(peakResidentKilobytes() - peakBefore < 100 * 1024);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].title, QString("Image illisible"));
    QVERIFY2(messages.shown[0].text.contains(reason), qPrintable(messages.shown[0].text));
    QCOMPARE(window.findChild<PictureView*>("Picture1")->picture().size(), QSize(631, 451));

    // The window measures as before.
    measureRightAngle(window);
    QCOMPARE(window.findChild<QLabel*>("Resultat2")->text(), localised("270.01"));
}

// Each row is a picture of one pixel with the colour expected, opacity included. The bytes are a
// colour map entry for kind 1 and the pixel itself for kinds 2 and 3.
void BadInputTest::tgaColoursAndOpacityAreRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("colour");

    using hostile::oneColourTga;
    // 16 bits: x RRRRR GGGGG BBBBB, little-endian, the top bit opaque when the descriptor
    // counts a bit of opacity.
    QTest::newRow("15-bit colour map")
        << oneColourTga(1, 15, QByteArray::fromHex("007C")) << uint(qRgb(255, 0, 0));
    QTest::newRow("16-bit colour map, opaque")
        << oneColourTga(1, 16, QByteArray::fromHex("E083"), 0x21) << uint(qRgb(0, 255, 0));
    // The same two bytes appear in this row and the next. Their top bit is clear, which means
    // transparent when the descriptor counts a bit of opacity and nothing when it doesn't, so the
    // second is opaque.
    QTest::newRow("16-bit colour map, transparent")
        << oneColourTga(1, 16, QByteArray::fromHex("E003"), 0x21) << uint(qRgba(0, 255, 0, 0));
    QTest::newRow("16-bit colour map without opacity")
        << oneColourTga(1, 16, QByteArray::fromHex("E003")) << uint(qRgb(0, 255, 0));
    QTest::newRow("24-bit colour map")
        << oneColourTga(1, 24, QByteArray::fromHex("00FF00")) << uint(qRgb(0, 255, 0));
    QTest::newRow("32-bit colour map") << oneColourTga(1, 32, QByteArray::fromHex("FF000080"), 0x28)
                                       << uint(qRgba(0, 0, 255, 0x80));
    QTest::newRow("16-bit true colour, transparent")
        << oneColourTga(2, 16, QByteArray::fromHex("007C"), 0x21) << uint(qRgba(255, 0, 0, 0));
    // Stored as blue, green, red, opacity: 10 20 30 40 is red 30, green 20, blue 10 with opacity
    // 40. Four different values make a swap of any two show up.
    QTest::newRow("32-bit true colour")
        << oneColourTga(2, 32, QByteArray::fromHex("10203040"), 0x28)
        << uint(qRgba(0x30, 0x20, 0x10, 0x40));
    QTest::newRow("grey") << oneColourTga(3, 8, QByteArray::fromHex("40"))
                          << uint(qRgb(0x40, 0x40, 0x40));
    QTest::newRow("grey and opacity") << oneColourTga(3, 16, QByteArray::fromHex("4080"), 0x28)
                                      << uint(qRgba(0x40, 0x40, 0x40, 0x80));
}

// Each entry size of a colour map, and the opacity a TGA stores, as the file holds them.
void BadInputTest::tgaColoursAndOpacityAreRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(uint, colour);
    QTemporaryDir folder;
    writeFile(folder.filePath("one.tga"), bytes);
    const LoadedPicture loaded =
        loadPictureFile(QFile::encodeName(folder.filePath("one.tga")).toStdString());
    QVERIFY2(loaded.failure.empty(), loaded.failure.c_str());
    QCOMPARE(loaded.picture.size(), QSize(1, 1));
    // Compared as hexadecimal text so that a failure prints readable channels. The transparent
    // rows expect their colour to survive an opacity of zero, which an image with premultiplied
    // colours couldn't keep.
    QCOMPARE(QString::number(loaded.picture.pixel(0, 0), 16), QString::number(colour, 16));
}

// A BMP cut after 13 of its 64 rows (stored bottom up): the rows it lacks are black, not
// whatever memory held.
void BadInputTest::pixelsTheFileLacksAreBlack() {
    QImage red(64, 64, QImage::Format_RGB888);
    red.fill(Qt::red);
    const QByteArray whole = encoded(red, "BMP");
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.bmp");
    // The headers take 54 bytes and a row 64 * 3 = 192, a multiple of 4 that needs no padding.
    // Thirteen rows stored bottom up are rows 63 to 51, so row 50, checked below, is the first one
    // missing.
    writeFile(path, whole.left(54 + 13 * 64 * 3));

    const LoadedPicture loaded = loadPictureFile(QFile::encodeName(path).toStdString());
    if (loaded.picture.isNull())
        QSKIP("the BMP reader refuses a cut file");
    QCOMPARE(loaded.picture.pixelColor(10, 63), QColor(Qt::red));
    for (const int y : {0, 20, 50})
        QCOMPARE(loaded.picture.pixelColor(10, y), QColor(Qt::black));
}

// The cuts are made well inside the pixel data, so that the header is whole and some rows come
// before the end. Each format has its whole file beside the cut one, against marking a good
// picture as incomplete.
void BadInputTest::cutFilesShowWhatTheyHoldAndSaySo_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("incomplete");

    // Shown, or refused as cut when the reader gives nothing of it: never shown as whole.
    const QImage picture = stripedRows(64, 96);
    const QByteArray jpeg = encoded(picture, "JPG", 90);
    const QByteArray png = encoded(picture, "PNG");
    const QByteArray tiff = deflatedTiff(picture, 8);
    QTest::newRow("whole JPEG") << jpeg << "whole.jpg" << false;
    QTest::newRow("JPEG cut in its pixels") << jpeg.left(jpeg.size() * 2 / 3) << "cut.jpg" << true;
    QTest::newRow("whole PNG") << png << "whole.png" << false;
    // Its image plugin reads no row of a chunk of pixels that stops short.
    QTest::newRow("PNG cut in its only chunk of pixels: refused")
        << png.left(png.size() * 2 / 3) << "cut.png" << true;
    const QByteArray chunked = inSmallChunks(png);
    QTest::newRow("PNG in small chunks cut in its pixels")
        << chunked.left(chunked.size() * 2 / 3) << "chunks.png" << true;
    // The last 12 bytes are the end chunk. The pixels are complete without it, and the picture
    // must still be marked as incomplete.
    QTest::newRow("PNG without its end chunk") << png.left(png.size() - 12) << "cut.png" << true;
    QTest::newRow("whole TIFF") << tiff << "whole.tif" << false;
    // The strips come last in this file and its directory first, so the cut costs some of the
    // final rows and nothing needed to find the others.
    QTest::newRow("TIFF cut in its last strip") << tiff.left(tiff.size() - 40) << "cut.tif" << true;
    // Each row of the colour the striped picture's row starts with; a GIF's later frames are
    // not the picture shown.
    QImage rows(picture.size(), QImage::Format_Indexed8);
    // The row number serves as colour index, which 96 rows allow within the 256 entries. Row 1
    // gets red 200 and green 7, the values the test expects of each format.
    for (int y = 0; y < rows.height(); ++y) {
        rows.setColor(y, picture.pixel(0, y));
        std::memset(rows.scanLine(y), y, std::size_t(rows.width()));
    }
    const QByteArray gif = gifOf(rows);
    QTest::newRow("whole GIF") << gif << "whole.gif" << false;
    QTest::newRow("GIF cut in its pixels") << gif.left(gif.size() * 2 / 3) << "cut.gif" << true;
    // The end byte is taken off, then 200 bytes from just after the header and colour table are
    // repeated, which starts a second frame and breaks it off. The first is whole, so nothing
    // counts as missing.
    QTest::newRow("GIF cut in a later frame")
        << gif.chopped(1) + gif.mid(13 + 768, 200) << "frames.gif" << false;
    const QByteArray tga = runLengthTgaOf(picture);
    QTest::newRow("whole run-length TGA") << tga << "whole.tga" << false;
    // A row is one packet of 1 + 64 * 3 = 193 bytes, and the file has 18546. Two thirds are 12364
    // bytes, which hold the header, 63 whole rows and part of the next.
    QTest::newRow("run-length TGA cut in its pixels")
        << tga.left(tga.size() * 2 / 3) << "cut.tga" << true;
}

// A file that stops early shows what it holds, marked as incomplete; a whole one never is.
void BadInputTest::cutFilesShowWhatTheyHoldAndSaySo() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, incomplete);
    QTemporaryDir folder;
    writeFile(folder.filePath(name), bytes);
    const LoadedPicture loaded =
        loadPictureFile(QFile::encodeName(folder.filePath(name)).toStdString());
    // The end of the row's name selects this branch. Renaming that row changes what is checked,
    // since its "incomplete" column isn't looked at here.
    if (QByteArray(QTest::currentDataTag()).endsWith("refused")) {
        QVERIFY(loaded.picture.isNull());
        QVERIFY2(loaded.failure.find("tronquée") != std::string::npos, loaded.failure.c_str());
        return;
    }
    QVERIFY2(loaded.failure.empty(), loaded.failure.c_str());
    // A cut picture keeps the size its header gives; the part that is lacking isn't trimmed away.
    QCOMPARE(loaded.picture.size(), QSize(64, 96));
    QCOMPARE(loaded.incomplete, incomplete);
    // The first rows are there, as the file held them.
    const QColor first = loaded.picture.pixelColor(5, 1);
    // The tolerance of 16 allows for JPEG's losses, and a row left black fails on red. Blue isn't
    // compared: at column 5 it is 15 in the striped picture but 0 in the GIF, whose rows have one
    // colour.
    QVERIFY2(std::abs(first.red() - 200) < 16 && std::abs(first.green() - 7) < 16,
             qPrintable(first.name()));
}

// Names that are not UTF-8 are listed, shown with the replacement character, and each opens
// its own file, also beside a name that is that replacement character.
void BadInputTest::namesAreBytes() {
    QTemporaryDir folder;
    writeFile(folder.filePath("formats.txt"), "JPG\n");
    // The first two names aren't valid UTF-8, while the third is the replacement character itself,
    // properly encoded. The last two therefore look the same in the list, and the sizes tell which
    // file was opened.
    const std::pair<QByteArray, QSize> files[] = {
        {"caf\xe9.jpg", {40, 30}}, {"\xff.jpg", {50, 20}}, {"\xef\xbf\xbd.jpg", {60, 25}}};
    for (const auto& [name, size] : files) {
        const QByteArray path = QFile::encodeName(folder.path()) + "/" + name;
        const QByteArray bytes = jpeg(size.width(), size.height());
        // The file is made with the system call because a QString can't carry these bytes
        // unchanged; going through one would create a file of another name.
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(file);
    }
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder.path());
    window.show();
    waitUntilListed(window);

    auto* file1 = window.findChild<QListWidget*>("File1");
    QStringList shown;
    QList<QSize> opened;
    for (int row = 0; row < file1->count(); ++row) {
        shown << file1->item(row)->text();
        clickName(*file1, row);
        opened << window.findChild<PictureView*>("Picture1")->picture().size();
    }
    QCOMPARE(shown,
             (QStringList{QString::fromUtf8("caf\uFFFD.jpg"), QString::fromUtf8("\uFFFD.jpg"),
                          QString::fromUtf8("\uFFFD.jpg")}));
    QCOMPARE(opened[0], QSize(40, 30));
    // Two rows with the same text may come in either order, so their sizes are compared as a set.
    // A set of two also proves that the rows opened two different files.
    QCOMPARE(QSet<QSize>(opened.begin() + 1, opened.end()), (QSet<QSize>{{50, 20}, {60, 25}}));
    QVERIFY(messages.shown.isEmpty());
}

// A name is text, whatever it holds: markup in it neither styles the message nor loads a picture.
void BadInputTest::markupInANameIsShownAsText() {
    QTemporaryDir folder;
    writeFile(folder.filePath("formats.txt"), "JPG\n");
    // There is no slash in the markup, so the whole of it can be one file name. The content isn't
    // a picture, which brings up the message that quotes the name.
    const QString name = "<img src=\"grand.png\"><font size=7 color=red>gros.jpg";
    writeFile(folder.filePath(name), "not a picture");
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder.path());
    window.show();
    waitUntilListed(window);

    clickName(*window.findChild<QListWidget*>("File1"), 0);
    QTRY_COMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains("« " + name + " »"));
    // Qt guesses the format of a message by default and would take this name for rich text.
    // Setting plain text is what keeps the tags visible.
    QCOMPARE(messages.shown[0].format, Qt::PlainText);
}

// Controls with a symbol of their own are shown by that symbol, as the tab by U+2409. Those
// without one are written out as their code in brackets.
void BadInputTest::hiddenCharactersInANameAreShown_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("right-to-left override")
        << QByteArray("\u202Egpj.exe.jpg") << QString::fromUtf8("[U+202E]gpj.exe.jpg");
    QTest::newRow("newline") << QByteArray("two\nlines.jpg")
                             << QString::fromUtf8("two\u21B5lines.jpg");
    QTest::newRow("tab, escape and delete")
        << QByteArray("a\tb\x1B\x7F.jpg") << QString::fromUtf8("a\u2409b\u241B\u2421.jpg");
    QTest::newRow("isolate and zero-width space")
        << QByteArray("a\u2067b\u200Bc.jpg") << QString::fromUtf8("a[U+2067]b[U+200B]c.jpg");
    QTest::newRow("C1 control") << QByteArray("a\u0085b.jpg")
                                << QString::fromUtf8("a[U+0085]b.jpg");
    // The emoji is two characters held together by U+200D, which has no width either. It must
    // stay, or the picture falls apart into its two halves, so the rule can't be to replace
    // whatever is invisible.
    QTest::newRow("accents and a joined emoji stay")
        << QByteArray("\u00E9t\u00E9 \U0001F469\u200D\U0001F52C.jpg")
        << QString::fromUtf8("\u00E9t\u00E9 \U0001F469\u200D\U0001F52C.jpg");
}

// Characters that hide themselves or reorder the rest are shown in the list and in messages,
// and the picture still opens by its real name.
void BadInputTest::hiddenCharactersInANameAreShown() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    StartedWindow started("JPG\n", [&](const QTemporaryDir& folder) {
        // The name is joined to the folder as bytes and decoded once, so the file gets exactly the
        // bytes of the row.
        writeFile(QFile::decodeName(QFile::encodeName(folder.path()) + "/" + name), jpeg(40, 30));
    });
    auto* file1 = started.window.findChild<QListWidget*>("File1");
    QCOMPARE(file1->count(), 1);
    QCOMPARE(file1->item(0)->text(), shown);
    clickName(*file1, 0);
    QVERIFY(started.messages.shown.isEmpty());
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(40, 30));

    // The same file is overwritten while it is still listed. The second click must reach it by its
    // real name to find it unreadable, and the message must use the form with the characters
    // shown.
    writeFile(QFile::decodeName(QFile::encodeName(started.folder.path()) + "/" + name), "x");
    clickName(*file1, 0);
    QTRY_COMPARE(started.messages.shown.size(), 1);
    QVERIFY2(started.messages.shown[0].text.contains("« " + shown + " »"),
             qPrintable(started.messages.shown[0].text));
}

void BadInputTest::unlistableFolderIsToldOnce() {
    QTemporaryDir outer;
    MessageAnswerer messages;
    MainWindow window;
    // This folder is never created, so both the format list and the listing fail, each with its
    // own message.
    window.load(outer.filePath("gone"));
    window.show();
    waitUntilListed(window);
    auto* combo1 = window.findChild<QComboBox*>("Combo1");
    // No format could be read, so one is added by hand. Choosing it lists the missing folder
    // again, and the folder's message must not come a second time.
    combo1->addItem("PNG");
    combo1->setCurrentIndex(0);
    emit combo1->activated(0);
    waitUntilListed(window);

    // The folder is listed off the user-interface thread: its message follows the format
    // list's.
    QStringList titles;
    for (const ShownMessage& message : messages.shown)
        titles << message.title;
    QCOMPARE(titles, (QStringList{"Liste des formats", "Dossier du programme"}));
    QVERIFY2(messages.shown[1].text.contains("ne peut pas être lu"),
             qPrintable(messages.shown[1].text));
    QCOMPARE(window.findChild<QListWidget*>("File1")->count(), 0);
}

// A link in the program's folder into a file system that never answers (a network share gone
// away): the folder is listed without it, and the window answers all along.
void BadInputTest::aNameTheFileSystemNeverTellsIsLeftOut() {
    StallingShare share;
    if (!share.mounted())
        QSKIP("no FUSE file system can be started here");
    // Looking up gone.jpg leads into the share and gets no answer. The other link points to a
    // local file and must be listed, so leaving out links altogether would fail the test.
    StartedWindow started("JPG\n", [&](const QTemporaryDir& folder) {
        writeFile(folder.filePath("photo.jpg"), jpeg(40, 30));
        QVERIFY(QFile::link(share.path("gone.jpg"), folder.filePath("gone.jpg")));
        QVERIFY(QFile::link(folder.filePath("photo.jpg"), folder.filePath("same.jpg")));
    });
    // Measured on while the folder is being listed.
    measureRightAngle(started.window);
    // Reached while the look into the share is still waiting. Had it been made on the
    // user-interface thread, the measurement would never come to an end.
    QCOMPARE(started.window.findChild<QLabel*>("Resultat2")->text(), localised("270.01"));
    auto* file1 = started.window.findChild<QListWidget*>("File1");
    QTRY_COMPARE(file1->count(), 2);
    QCOMPARE(file1->item(0)->text(), QString("photo.jpg"));
    QCOMPARE(file1->item(1)->text(), QString("same.jpg"));
    clickName(*file1, 1);
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(40, 30));
    QVERIFY(started.messages.shown.isEmpty());
    // The share answers again, before its link is removed with the folder.
    share.release();
    // The look that was left waiting must come back before the test ends, so that it doesn't run
    // on into the next one.
    QTRY_VERIFY(!nameLookStillWaiting());
}

// The two ways in deliver the same address, one through the clipboard and a key, the other through
// drag events.
void BadInputTest::aPastedOrDroppedNameThatNeverAnswersWaitsNothing_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("pasted") << false;
    QTest::newRow("dropped") << true;
}

// The address of a file on a share that never answers, pasted or dropped: the window answers
// all along, and the load ends once the share answers.
void BadInputTest::aPastedOrDroppedNameThatNeverAnswersWaitsNothing() {
    QFETCH(bool, dropped);
    StallingShare share;
    if (!share.mounted())
        QSKIP("no FUSE file system can be started here");
    StartedWindow started("JPG\n", [&](const QTemporaryDir& folder) {
        writeFile(folder.filePath("photo.jpg"), jpeg(40, 30));
    });
    // The events only borrow the data, so the test keeps it alive until it returns. The clipboard
    // takes ownership, which is why the other branch releases it.
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(share.path("gone.jpg"))});
    if (dropped) {
        // Qt offers a drop to a window only after an enter, so the test sends both in that order.
        QDragEnterEvent enter({300, 100}, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&started.window, &enter);
        QDropEvent drop({300, 100}, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&started.window, &drop);
        QVERIFY(drop.isAccepted());
    } else {
        QGuiApplication::clipboard()->setMimeData(data.release());
        QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    }
    // Proves that the load is under way before the window is tried. The checks after it would mean
    // nothing if the load had not started or had already failed.
    QTRY_VERIFY(started.window.isLoading());
    measureRightAngle(started.window);
    QCOMPARE(started.window.findChild<QLabel*>("Resultat2")->text(), localised("270.01"));
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(631, 451));
    QVERIFY(started.messages.shown.isEmpty());
    // Answered at last, the load ends in a message.
    share.release();
    // The wait is longer than the usual one, since the load first has to get its answer from the
    // share and then fail on it.
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 10000);
    QVERIFY2(started.messages.shown[0].text.contains("gone.jpg"),
             qPrintable(started.messages.shown[0].text));
}

// An 8 x 4 palette BMP (red, green) whose run-length data fills the bottom row, then skips
// with a delta code to four pixels of the third row, and ends.
void BadInputTest::pixelsARunLengthCodeSkipsAreBlack() {
    // The first run fills the bottom row, y = 3, with colour 1. The line end moves to y = 2 and
    // the delta goes 4 right and 1 up, so the four pixels of colour 0 land at x = 4 to 7 of y = 1.
    // The end code then leaves the row above untouched.
    const QByteArray runs = QByteArray::fromHex("0801"
                                                "0000"
                                                "00020401"
                                                "0400"
                                                "0001");
    const QByteArray palette = QByteArray::fromHex("0000FF00"
                                                   "00FF0000");
    QByteArray info = QByteArray::fromHex("28000000"
                                          "08000000"
                                          "04000000"
                                          "0100"
                                          "0800"
                                          "01000000"
                                          "00000000"
                                          "130B0000"
                                          "130B0000"
                                          "02000000"
                                          "02000000");
    // 14 + 40 + 8 = 62, where the pixel data starts. It fits in one byte, so the field is that
    // byte followed by three zeros; a larger palette would need it written in full.
    const auto pixelsAt = 14 + info.size() + palette.size();
    const QByteArray bmp = QByteArray("BM") +
                           QByteArray::fromHex("00000000"
                                               "00000000") +
                           char(pixelsAt) + QByteArray(3, 0) + info + palette + runs;
    QTemporaryDir folder;
    writeFile(folder.filePath("runs.bmp"), bmp);

    const LoadedPicture loaded =
        loadPictureFile(QFile::encodeName(folder.filePath("runs.bmp")).toStdString());
    QCOMPARE(loaded.picture.size(), QSize(8, 4));
    QCOMPARE(loaded.picture.pixelColor(0, 3), QColor(Qt::green));
    QCOMPARE(loaded.picture.pixelColor(5, 1), QColor(Qt::red));
    // One point for each way of being skipped: the top row, which the data never reaches, the part
    // of y = 1 before the delta lands, and y = 2, which it jumps over.
    for (const QPoint skipped : {QPoint(0, 0), QPoint(7, 0), QPoint(1, 1), QPoint(3, 2)})
        QCOMPARE(loaded.picture.pixelColor(skipped), QColor(Qt::black));
}

// The same 16-bit RGB appears cut and whole. Because the whole one is read, the cut one must be
// called damaged and not unsupported, whereas the first three are intact files of kinds that
// aren't read.
void BadInputTest::unsupportedKindsAreToldFromDamage_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("reason");

    const QString unsupported = "ce type d'image n'est pas pris en charge.";
    QTest::newRow("16-bit RGB, plane by plane") << "planar-16-bit.tiff" << unsupported;
    QTest::newRow("12-bit grey") << "grey-12-bit.tiff" << unsupported;
    QTest::newRow("16-bit CMYK") << "cmyk-16-bit.tiff" << unsupported;
    QTest::newRow("16-bit RGB, cut short") << "rgb-16-bit-cut.tiff"
                                           << "endommagée";
    QTest::newRow("16-bit RGB") << "rgb-16-bit.tiff"
                                << "";
}

void BadInputTest::unsupportedKindsAreToldFromDamage() {
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    // The folder of fixtures is a macro set by the build and joined to the slash as a literal, so
    // it has to expand to a quoted string.
    const LoadedPicture loaded = loadPictureFile(
        QFile::encodeName(QStringLiteral(TIRAVEL_FIXTURES "/") + fixture).toStdString());
    const QString failure = QString::fromStdString(loaded.failure);
    if (reason.isEmpty()) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // An empty failure alone could hide an empty or black picture, so a pixel is checked too.
        QCOMPARE(loaded.picture.pixelColor(3, 2), QColor(Qt::red));
    } else {
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }
}

void BadInputTest::awkwardNamesAndFoldersWork_data() {
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("spaces, accents and quotes in the name") << "program"
                                                            << "l'été \"au lac\" n°2.jpg";
    QTest::newRow("spaces and accents in the folder") << "Mes images d'été"
                                                      << "photo.jpg";
    // Brackets have a meaning in wildcard patterns and a leading dash in command lines; here both
    // are plain text. With the lower-case names of the other rows, the capitals also show that the
    // list's "JPG" matches in either case.
    QTest::newRow("leading dash and brackets") << "[dossier]"
                                               << "-[x] (1).JPG";
}

void BadInputTest::awkwardNamesAndFoldersWork() {
    QFETCH(QString, folderName);
    QFETCH(QString, fileName);

    QTemporaryDir outer;
    QDir(outer.path()).mkdir(folderName);
    const QString folder = outer.filePath(folderName);
    writeFile(folder + "/formats.txt", "JPG\n");
    writeFile(folder + "/" + fileName, jpeg(40, 30));
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder);
    window.show();
    waitUntilListed(window);

    auto* file1 = window.findChild<QListWidget*>("File1");
    // No format is chosen by the test: loading the folder already lists the files of its one
    // format.
    QCOMPARE(file1->count(), 1);
    QCOMPARE(file1->item(0)->text(), fileName);
    clickName(*file1, 0);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(window.findChild<PictureView*>("Picture1")->picture().size(), QSize(40, 30));
}

// The windows and the clipboard need a full application object, which this macro creates before it
// runs the tests.
QTEST_MAIN(BadInputTest)

#include "bad_input_test.moc"
