// Decoding in the decoder process: what a decoder that crashes, loops, overruns its memory or
// meets a file cut under it gives (a message, and the program goes on), abandoning, and the
// window keeping its picture and measurement through it all.
#include "decoder/decoder_process.h"
#include "picture/picture_bounds.h"
#include "picture/picture_loader.h"
#include "toolkit/qt/picture_view.h"

#include "address_space_limit.h"
#include "heif_fixtures.h"
#include "heif_grid.h"
#include "jpeg_fixtures.h"
#include "window_support.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string nameOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The children of this process, by any of its threads, each with its state ("Z" once it has
// ended unreaped).
QList<std::pair<QString, QByteArray>> childStates() {
    QList<std::pair<QString, QByteArray>> found;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status("/proc/" + pid + "/stat");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses: the state, then the parent's pid.
        const QByteArray stat = status.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 2 && fields[1] == self)
            found.append({pid, fields[0]});
    }
    return found;
}

struct Children {
    int running = 0;
    int unreaped = 0;
};

Children childProcesses() {
    Children found;
    for (const auto& [pid, state] : childStates())
        ++(state == "Z" ? found.unreaped : found.running);
    return found;
}

// A restart-marker JPEG of a photo's size, made with cjpeg; empty when cjpeg is missing.
QByteArray restartJpeg(int width, int height) {
    QByteArray ppm =
        "P6\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n255\n";
    quint32 noise = 2463534242u;
    ppm.reserve(ppm.size() + qsizetype(width) * height * 3);
    for (int i = 0; i < width * height * 3; ++i) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        ppm += char(noise & 255);
    }
    QProcess encoder;
    encoder.start("cjpeg", {"-restart", "1", "-quality", "90"});
    if (!encoder.waitForStarted())
        return {};
    encoder.write(ppm);
    encoder.closeWriteChannel();
    encoder.waitForFinished(60000);
    return encoder.readAllStandardOutput();
}

// The pids of this process's children that are running.
QStringList runningChildren() {
    QStringList found;
    for (const auto& [pid, state] : childStates())
        if (state != "Z")
            found.append(pid);
    return found;
}

// Kills this process's running children once the scope has lasted `limit`: a load that waits
// on a decoder for ever then returns, and its test fails instead of holding the suite.
class StuckDecoderGuard {
public:
    explicit StuckDecoderGuard(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
                  for (const QString& pid : runningChildren())
                      ::kill(pid.toInt(), SIGKILL);
          }) {}
    ~StuckDecoderGuard() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

QByteArray procFile(const QString& pid, const char* name) {
    QFile file("/proc/" + pid + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A decode on a thread of its own, abandoned and waited for at the end of the scope whatever
// the test found.
class BackgroundDecode {
public:
    explicit BackgroundDecode(const QString& path)
        : m_thread([this, name = nameOf(path)] {
              m_loaded = decodeFileInDecoder(name, m_control);
              m_returned = true;
          }) {}
    ~BackgroundDecode() {
        m_control.abandoned = true;
        m_thread.join();
    }
    void abandon() { m_control.abandoned = true; }
    bool returned() const { return m_returned; }
    // Once returned.
    const LoadedPicture& loaded() const { return m_loaded; }

private:
    LoadControl m_control;
    LoadedPicture m_loaded;
    std::atomic<bool> m_returned{false};
    std::thread m_thread;
};

// A small flat AVIF whose size box claims width x height.
QByteArray avifClaiming(int width, int height) {
    HeifFixture how;
    how.format = heif_compression_AV1;
    QByteArray avif = encodedHeif(filled(64, 64, Qt::gray), how);
    const qsizetype box = avif.indexOf("ispe");
    if (box < 0)
        return {};
    // After the box's type: its version and flags, then the width and the height.
    avif.replace(box + 8, 8, bigEndian(quint32(width)) + bigEndian(quint32(height)));
    return avif;
}

} // namespace

class DecoderTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void decoderFaultsAreMessages_data();
    void decoderFaultsAreMessages();
    void abandoningKillsTheDecoderAtOnce();
    void unsentRequestEndsItsDecoder();
    void fileCutWhileItLoadsIsAMessage();
    void restartMarkerJpegDecodesInBandsInTheDecoder();
    void decoderThatCannotStartThreadsDecodesOnOne_data();
    void decoderThatCannotStartThreadsDecodesOnOne();
    void pictureNamedAtStartDecodesAsAnyOther_data();
    void pictureNamedAtStartDecodesAsAnyOther();
    void budgetKeepsWithinTheAddressSpaceLimit();
    void decoderHoldsNothingOfTheProgram();
    void hostilePicturesInTheDecoder_data();
    void hostilePicturesInTheDecoder();
    void windowKeepsItsPictureThroughDecoderFaults();
    void goodPictureLoadsAfterThreeBlockedPicks();
    void quickPicksLeaveOnlyTheLastDecoding();
};

void DecoderTest::init() {
    // The decoders an earlier test started ended, and none waiting.
    QThreadPool::globalInstance()->waitForDone();
    setDecoderProgram(TIRAVEL_FAULTY_DECODER);
    setDecoderTimeLimit(std::chrono::seconds(30));
}

void DecoderTest::decoderFaultsAreMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a decoder that crashes") << "crash.fault.jpg"
                                            << "endommagée";
    QTest::newRow("a decoder that never ends") << "loop.fault.jpg"
                                               << "ne répond pas";
    QTest::newRow("a decoder that says what is not a message, and goes on") << "nonsense.fault.jpg"
                                                                            << "endommagée";
    QTest::newRow("a decoder that allocates past its budget") << "allocate.fault.jpg"
                                                              << "trop grande pour la mémoire";
    QTest::newRow("a file that is not one") << "pipe.jpg"
                                            << "ce n'est pas un fichier";
}

void DecoderTest::decoderFaultsAreMessages() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    if (name.startsWith("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        writeFile(path, encoded(filled(8, 8, Qt::red), "JPG"));
    writeFile(folder.filePath("good.jpg"), encoded(filled(40, 30, Qt::blue), "JPG"));
    setDecoderTimeLimit(std::chrono::seconds(4));

    LoadedPicture loaded;
    {
        // Within the budget's reach of the machine's memory, whatever the machine has.
        const AddressSpaceLimit limit(512ull << 20);
        LoadControl control;
        const StuckDecoderGuard guard(std::chrono::seconds(20));
        loaded = decodeFileInDecoder(nameOf(path), control);
    }
    QVERIFY(loaded.picture.isNull());
    QVERIFY2(QString::fromStdString(loaded.failure).contains(reason), loaded.failure.c_str());

    // The program goes on: the next decode is whole, and no decoder is left unreaped.
    LoadControl control;
    const LoadedPicture good = decodeFileInDecoder(nameOf(folder.filePath("good.jpg")), control);
    QCOMPARE(good.picture.size(), QSize(40, 30));
    const QRgb centre = good.picture.pixel(20, 15);
    QVERIFY(qBlue(centre) > 240 && qRed(centre) < 16 && qGreen(centre) < 16);
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

void DecoderTest::abandoningKillsTheDecoderAtOnce() {
    QTemporaryDir folder;
    const QString path = folder.filePath("loop.fault.jpg");
    writeFile(path, "any");
    BackgroundDecode decode(path);
    QTest::qWait(300);
    QVERIFY(!decode.returned());
    const QStringList decoding = runningChildren();
    QCOMPARE(decoding.size(), 1);
    decode.abandon();
    // Long before its time limit (30 s) would end it.
    QTRY_VERIFY_WITH_TIMEOUT(decode.returned(), 5000);
    QCOMPARE(decode.loaded().failure, std::string("le chargement a été abandonné."));
    QVERIFY(!runningChildren().contains(decoding[0]));
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

// A request that cannot be given to the decoder waiting for it (here bytes whose type is longer
// than a message holds) ends that decoder, which would wait for ever, and fails the load at once.
void DecoderTest::unsentRequestEndsItsDecoder() {
    warmUpDecoder();
    QTRY_COMPARE(runningChildren().size(), 1);
    const QString waiting = runningChildren().value(0);
    LoadedPicture loaded;
    {
        const StuckDecoderGuard guard(std::chrono::seconds(20));
        LoadControl control;
        loaded = decodeBytesInDecoder("any", std::string(std::size_t(1) << 16, 'x'), control);
    }
    QVERIFY(loaded.picture.isNull());
    QCOMPARE(loaded.failure, std::string("le décodeur d'images n'a pas pu recevoir la demande."));
    const auto stillThere = [&] {
        const auto children = childStates();
        return std::any_of(children.cbegin(), children.cend(),
                           [&](const auto& child) { return child.first == waiting; });
    };
    QTRY_VERIFY(!stillThere());
}

// The file is cut to a tenth of its size once the decoder has read its start: in the program's
// own process, the band decoder's mapping of the file faulted on the missing pages and ended the
// program.
void DecoderTest::fileCutWhileItLoadsIsAMessage() {
    const QByteArray jpeg = restartJpeg(3000, 2000);
    if (jpeg.isEmpty())
        QSKIP("cjpeg is not installed");
    setDecoderProgram(TIRAVEL_FAULTY_DECODER);
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.jpg");
    writeFile(path, jpeg);

    const int watch = ::inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_ACCESS) >= 0);
    std::thread cutter([&] {
        char event[sizeof(inotify_event) + 256];
        if (::read(watch, event, sizeof event) > 0)
            ::truncate(QFile::encodeName(path).constData(), jpeg.size() / 10);
    });
    LoadControl control;
    const LoadedPicture loaded = decodeFileInDecoder(nameOf(path), control);
    cutter.join();
    ::close(watch);
    QVERIFY(loaded.picture.isNull());
    const QString failure = QString::fromStdString(loaded.failure);
    QVERIFY2(failure.contains("endommagée") || failure.contains("trop court"),
             loaded.failure.c_str());
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

// Whatever the program has open, and wherever its session's display and bus are, the decoder
// sees its channel alone, no display and no bus; once it decodes, its system calls are filtered
// and its address space limited.
void DecoderTest::decoderHoldsNothingOfTheProgram() {
    qputenv("DISPLAY", ":93");
    qputenv("WAYLAND_DISPLAY", "wayland-7");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/no-bus");
    QTemporaryDir folder;
    // Open across a start of a program, as a library may leave one.
    const int held = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    const QString path = folder.filePath("loop.fault.jpg");
    writeFile(path, "any");
    const auto confined = [](const QString& pid) {
        return procFile(pid, "status").contains("Seccomp:\t2");
    };
    const auto check = [&](const QString& pid) {
        const QStringList descriptors =
            QDir("/proc/" + pid + "/fd")
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray environment = procFile(pid, "environ");
        for (const char* variable : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="})
            QVERIFY2(!environment.startsWith(variable) &&
                         !environment.contains(QByteArray(1, '\0') + variable),
                     variable);
        if (!confined(pid)) {
            QCOMPARE(descriptors, QStringList({"0", "1", "2", "3"}));
            return;
        }
        // Beyond those: the picture's file alone.
        QVERIFY2(descriptors.size() == 5, qPrintable(descriptors.join(' ')));
        QVERIFY(procFile(pid, "status").contains("NoNewPrivs:\t1"));
#if !defined(__SANITIZE_ADDRESS__)
        const QByteArray limits = procFile(pid, "limits");
        const qsizetype space = limits.indexOf("Max address space");
        QVERIFY(space >= 0);
        QVERIFY(!limits.mid(space, limits.indexOf('\n', space) - space).contains("unlimited"));
#endif
    };
    {
        // The decoder of the load, once confined.
        const BackgroundDecode decode(path);
        QTRY_COMPARE(runningChildren().size(), 1);
        const QString decoding = runningChildren().value(0);
        QTRY_VERIFY(confined(decoding));
        check(decoding);
    }
    // The one then waiting for the next load.
    QTRY_COMPARE(runningChildren().size(), 1);
    QVERIFY(!confined(runningChildren().value(0)));
    check(runningChildren().value(0));
    ::close(held);
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Confined, the decoder still spreads a restart-marker JPEG's bands over the shared thread pool,
// and gives the pixels the program's own process decodes.
void DecoderTest::restartMarkerJpegDecodesInBandsInTheDecoder() {
    const QByteArray jpeg = restartJpeg(2000, 1500);
    if (jpeg.isEmpty())
        QSKIP("cjpeg is not installed");
    QTemporaryDir folder;
    const QString path = folder.filePath("bands.jpg");
    writeFile(path, jpeg);
    LoadControl control;
    const LoadedPicture loaded = decodeFileInDecoder(nameOf(path), control);
    QVERIFY2(!loaded.picture.isNull(), loaded.failure.c_str());
    const LoadedPicture here = loadPictureFile(nameOf(path));
    QCOMPARE(loaded.picture.size(), QSize(2000, 1500));
    QVERIFY(loaded.picture.convertToFormat(here.picture.format()) == here.picture);
    QCOMPARE(childProcesses().unreaped, 0);
}

// A decoder process left no room for a thread's stack decodes on its own thread what it would
// decode on every core, to the same pixels: no « endommagée », no end of the process, and no
// decode waiting for ever on workers that never started.
void DecoderTest::decoderThatCannotStartThreadsDecodesOnOne_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 479, (x ^ y) & 255));
    const QByteArray bands = restartJpeg(2000, 1500);
    if (!bands.isEmpty())
        QTest::newRow("restart-marker JPEG, in bands") << "bands.jpg" << bands;
    QTest::newRow("HEIC of one coded picture, in wavefronts")
        << "photo.heic" << encodedHeif(picture, {});
    QTest::newRow("HEIC grid, its tiles at once")
        << "grid.heic" << encodedHeifGrid(picture, HeifGrid{{128, 128}});
    HeifFixture av1;
    av1.format = heif_compression_AV1;
    QTest::newRow("AVIF of one coded picture") << "photo.avif" << encodedHeif(picture, av1);
}

void DecoderTest::decoderThatCannotStartThreadsDecodesOnOne() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir folder;
    const QString threadless = folder.filePath("nothreads.fault." + name);
    writeFile(threadless, bytes);
    writeFile(folder.filePath(name), bytes);
    // A decode waiting for ever ends at the decoder's time limit, as « ne répond pas ».
    LoadControl control;
    const LoadedPicture loaded = decodeFileInDecoder(nameOf(threadless), control);
    QVERIFY2(!loaded.picture.isNull(), loaded.failure.c_str());
    const LoadedPicture usual = decodeFileInDecoder(nameOf(folder.filePath(name)), control);
    QVERIFY2(!usual.picture.isNull(), usual.failure.c_str());
    QVERIFY(loaded.picture == usual.picture);
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

// A decoder started for a picture named on the command line loads only the decoders of its
// picture's format, before its filter: each kind of decoder still has what it needs.
void DecoderTest::pictureNamedAtStartDecodesAsAnyOther_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = filled(48, 32, QColor(40, 160, 90));
    QTest::newRow("JPEG") << "photo.jpg" << encoded(picture, "JPG");
    QTest::newRow("CMYK JPEG, left to the image plugin") << "print.jpg" << cmykJpeg(48, 32);
    QTest::newRow("PNG") << "drawing.png" << encoded(picture, "PNG");
    QTest::newRow("TIFF, by an image plugin") << "scan.tif" << encoded(picture, "TIFF");
    QTest::newRow("WebP named .png, by the plugin its bytes tell")
        << "drawing.png" << encoded(picture, "WEBP", 100);
    QTest::newRow("HEIC, by libheif") << "phone.heic" << encodedHeif(picture, {});
    HeifFixture av1;
    av1.format = heif_compression_AV1;
    QTest::newRow("AVIF, by libheif") << "phone.avif" << encodedHeif(picture, av1);
}

void DecoderTest::pictureNamedAtStartDecodesAsAnyOther() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    writeFile(path, bytes);
    startDecodingFile(nameOf(path));
    LoadControl control;
    const LoadedPicture loaded = decodeFileInDecoder(nameOf(path), control);
    QVERIFY2(!loaded.picture.isNull(), loaded.failure.c_str());
    const LoadedPicture here = loadPictureFile(nameOf(path));
    QVERIFY(loaded.picture == here.picture);
}

void DecoderTest::budgetKeepsWithinTheAddressSpaceLimit() {
    const auto unlimited = memoryLeftForPictures();
    QVERIFY(unlimited.has_value());
    const AddressSpaceLimit limit(1ull << 30);
    const auto limited = memoryLeftForPictures();
    QVERIFY(limited.has_value());
    QVERIFY(*limited < (1ull << 30));
    QVERIFY(*limited <= *unlimited);
}

// Pictures whose every copy is more than the memory left are refused with the reason; those
// that fit are shown in a format the window draws as it is, converted by the decoder.
void DecoderTest::hostilePicturesInTheDecoder_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint64>("addressSpace");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("format");

    QImage oneBit(32767, 32767, QImage::Format_Mono);
    oneBit.fill(0);
    const QByteArray oneBitPng = encoded(oneBit, "PNG");
    QImage palette(32767, 32767, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    palette.fill(1);
    const QByteArray palettePng = encoded(palette, "PNG");
    const quint64 threeGigabytes = 3ull << 30, noLimit = 0;
    const QString shown;
    QTest::newRow("1-bit PNG of 32767 x 32767 under a 3 GB limit")
        << oneBitPng << "bits.png" << threeGigabytes << "trop grande pour la mémoire" << 0;
    QTest::newRow("palette PNG of 32767 x 32767 under a 3 GB limit")
        << palettePng << "palette.png" << threeGigabytes << "trop grande pour la mémoire" << 0;
    QTest::newRow("flat AVIF claiming 16000 x 16000 under a 3 GB limit")
        << avifClaiming(16000, 16000) << "flat.avif" << threeGigabytes
        << "trop grande pour la mémoire" << 0;

    QImage smallBits(2000, 1000, QImage::Format_Mono);
    smallBits.fill(1);
    QTest::newRow("1-bit PNG, shown in 32 bits") << encoded(smallBits, "PNG") << "small-bits.png"
                                                 << noLimit << shown << int(QImage::Format_RGB32);
    QImage smallPalette(2000, 1000, QImage::Format_Indexed8);
    smallPalette.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    smallPalette.fill(1);
    QTest::newRow("palette PNG, shown in 32 bits")
        << encoded(smallPalette, "PNG") << "small-palette.png" << noLimit << shown
        << int(QImage::Format_RGB32);
    QTest::newRow("1-bit TIFF, shown in 32 bits") << encoded(smallBits, "TIFF") << "small-bits.tif"
                                                  << noLimit << shown << int(QImage::Format_RGB32);
}

void DecoderTest::hostilePicturesInTheDecoder() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(quint64, addressSpace);
    QFETCH(QString, reason);
    QFETCH(int, format);
    QTemporaryDir folder;
    writeFile(folder.filePath(name), bytes);
    LoadedPicture loaded;
    {
        std::optional<AddressSpaceLimit> limit;
        if (addressSpace)
            limit.emplace(addressSpace);
        LoadControl control;
        loaded = decodeFileInDecoder(nameOf(folder.filePath(name)), control);
    }
    if (!reason.isEmpty()) {
        QVERIFY(loaded.picture.isNull());
        QVERIFY2(QString::fromStdString(loaded.failure).contains(reason), loaded.failure.c_str());
        return;
    }
    QVERIFY2(!loaded.picture.isNull(), loaded.failure.c_str());
    QCOMPARE(int(loaded.picture.format()), format);
}

// The window shows its picture and its measurement through every fault of the decoder.
void DecoderTest::windowKeepsItsPictureThroughDecoderFaults() {
    const struct {
        const char* name;
        const char* reason;
    } faults[] = {{"crash.fault.jpg", "endommagée"},
                  {"allocate.fault.jpg", "trop grande pour la mémoire"},
                  {"loop.fault.jpg", "ne répond pas"}};
    StartedWindow started("JPG\n", [&](const QTemporaryDir& folder) {
        writeFile(folder.filePath("photo.jpg"), encoded(filled(300, 200, Qt::darkGreen), "JPG"));
        for (const auto& fault : faults)
            writeFile(folder.filePath(fault.name), "any");
    });
    setDecoderTimeLimit(std::chrono::seconds(4));
    started.window.openFile(nameOf(started.folder.filePath("photo.jpg")));
    waitForLoad(started.window);
    auto* picture = started.window.findChild<PictureView*>("Picture1");
    QCOMPARE(picture->picture().size(), QSize(300, 200));
    measureRightAngle(started.window);
    auto* result = started.window.findChild<QLabel*>("Resultat1");
    const QString measured = result->text();
    QVERIFY(!measured.isEmpty());

    const AddressSpaceLimit limit(512ull << 20);
    for (const auto& fault : faults) {
        started.messages.shown.clear();
        started.window.openFile(nameOf(started.folder.filePath(fault.name)));
        waitForLoad(started.window);
        QTRY_COMPARE(started.messages.shown.size(), 1);
        QVERIFY2(started.messages.shown[0].text.contains(fault.reason),
                 qPrintable(started.messages.shown[0].text));
        QCOMPARE(picture->picture().size(), QSize(300, 200));
        QCOMPARE(picture->lineCount(), 2);
        QCOMPARE(result->text(), measured);
    }
}

// Picks of files on a file system that never answers, each abandoned by the next pick: none of
// them holds a place, and a good picture then loads.
void DecoderTest::goodPictureLoadsAfterThreeBlockedPicks() {
    StartedWindow started("JPG\n", [](const QTemporaryDir& folder) {
        writeFile(folder.filePath("photo.jpg"), encoded(filled(320, 240, Qt::darkBlue), "JPG"));
        writeFile(folder.filePath("loop.fault.jpg"), "any");
    });
    for (int pick = 0; pick < 3; ++pick) {
        started.window.openFile(nameOf(started.folder.filePath("loop.fault.jpg")));
        QTest::qWait(100);
        QVERIFY(started.window.isLoading());
    }
    started.window.openFile(nameOf(started.folder.filePath("photo.jpg")));
    waitForLoad(started.window);
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(320, 240));
    QCOMPARE(started.messages.shown.size(), 0);
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

// Picks in quick succession of pictures whose decoder cannot stop mid-way: each pick kills the
// decoder of the one before, so that only one holds memory, and only the last is shown.
void DecoderTest::quickPicksLeaveOnlyTheLastDecoding() {
    HeifFixture how;
    how.format = heif_compression_AV1;
    StartedWindow started("AVIF\n", [&](const QTemporaryDir& folder) {
        for (int i = 1; i <= 6; ++i)
            writeFile(folder.filePath(QString("photo%1.avif").arg(i)),
                      encodedHeif(filled(600 + i, 400, Qt::darkCyan), how));
    });
    for (int i = 1; i <= 6; ++i) {
        started.window.openFile(nameOf(started.folder.filePath(QString("photo%1.avif").arg(i))));
        QTest::qWait(5);
        // The decoder of the pick, the one waiting for the next, and at most one being killed.
        QVERIFY(childProcesses().running <= 3);
    }
    waitForLoad(started.window);
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(606, 400));
    QCOMPARE(started.messages.shown.size(), 0);
    QTRY_COMPARE(childProcesses().running, 1);
    QTRY_COMPARE(childProcesses().unreaped, 0);
}

QTEST_MAIN(DecoderTest)

#include "decoder_test.moc"
