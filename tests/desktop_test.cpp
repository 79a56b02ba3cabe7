// On an X server of its own with the openbox window manager (run_under_x.sh): presses and keys
// go through the window system as a user's do, sent by xdotool, and window positions are read
// back from the window system, frame included.
#include "picture/picture_bounds.h"
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/qt_announcer.h"
#include "window/main_window.h"

#include "address_space_limit.h"
#include "paints_in_the_old_window.h"
#include "window_support.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

#include <signal.h>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

constexpr QSize screenSize(1280, 1024);

// What a program prints, or nothing when it fails.
std::optional<QString> outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

void xdotool(const QStringList& arguments) {
    QVERIFY2(outputOf("xdotool", arguments).has_value(), qPrintable(arguments.join(' ')));
}

// xdotool arguments that press a button at a point of a widget.
QStringList pressOn(const QWidget& widget, QPoint at, int button = 1) {
    const QPoint inWindow = widget.mapTo(widget.window(), at);
    return {"mousemove",
            "--window",
            QString::number(widget.window()->winId()),
            QString::number(inWindow.x()),
            QString::number(inWindow.y()),
            "click",
            QString::number(button)};
}

// Long enough that the next press on the same spot is not a double click.
void waitPastDoubleClick() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

int number(const QString& text, const QString& label) {
    const QRegularExpression pattern(label + R"(:\s*(-?\d+))");
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The outer frame of a mapped top-level window, as the window system has it: the client area
// from xwininfo, widened by the extents that the window manager sets.
std::optional<QRect> outerFrame(const QString& windowId) {
    const QString client = outputOf("xwininfo", {"-id", windowId}).value_or("");
    const QString extents = outputOf("xprop", {"-id", windowId, "_NET_FRAME_EXTENTS"}).value_or("");
    const auto sides = QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))").match(extents);
    if (!client.contains("IsViewable") || !sides.hasMatch())
        return std::nullopt;
    const int left = sides.captured(1).toInt(), right = sides.captured(2).toInt();
    const int top = sides.captured(3).toInt(), bottom = sides.captured(4).toInt();
    return QRect(number(client, "Absolute upper-left X") - left,
                 number(client, "Absolute upper-left Y") - top,
                 number(client, "Width") + left + right, number(client, "Height") + top + bottom);
}

// The screen's free area in device pixels, as the window manager gives it.
std::optional<QRect> workArea() {
    const QString area = outputOf("xprop", {"-root", "_NET_WORKAREA"}).value_or("");
    const auto sides = QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))").match(area);
    if (!sides.hasMatch())
        return std::nullopt;
    return QRect(sides.captured(1).toInt(), sides.captured(2).toInt(), sides.captured(3).toInt(),
                 sides.captured(4).toInt());
}

bool centredWithinAPixel(const QRect& frame) {
    return std::abs(frame.left() - (screenSize.width() - frame.width()) / 2.0) <= 1 &&
           std::abs(frame.top() - (screenSize.height() - frame.height()) / 2.0) <= 1;
}

QString describe(const QRect& frame) {
    return QString("%1 x %2 at (%3, %4)")
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.left())
        .arg(frame.top());
}

// The id of the program's main window once it is shown, or "" after ten seconds.
QString programWindow() {
    QString id;
    const QDeadlineTimer deadline(10000);
    while (id.isEmpty() && !deadline.hasExpired()) {
        id = outputOf("xdotool", {"search", "--onlyvisible", "--name", "^Tiravel d'angle$"})
                 .value_or("")
                 .trimmed();
        QTest::qWait(20);
    }
    return id;
}

// The frame of that window once it has this outer size, laid out around a picture.
std::optional<QRect> frameOnceSized(const QString& windowId, QSize outer) {
    std::optional<QRect> frame;
    const QDeadlineTimer deadline(10000);
    while (!((frame = outerFrame(windowId)) && frame->size() == outer) && !deadline.hasExpired())
        QTest::qWait(20);
    return frame && frame->size() == outer ? frame : std::nullopt;
}

// A program folder with the program and its format list.
void makeProgramFolder(const QTemporaryDir& folder) {
    // The program and the decoder it finds beside it.
    const QString built = QFileInfo(qEnvironmentVariable("TIRAVEL_PROGRAM")).path();
    for (const QString name : {"tiravel", "tiravel-decoder"}) {
        const QString program = folder.filePath(name);
        QVERIFY(QFile::copy(built + "/" + name, program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    writeFile(folder.filePath("formats.txt"), "JPG\n");
}

// The outer size of the window around a 631 x 451 picture.
constexpr QSize aroundPaperSizedPicture(835, 508);

QImage blank(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// A picture that compresses badly: its file is about as large as its pixels.
QImage noise(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    quint32 random = 7;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, (random = random * 1664525u + 1013904223u) >> 8);
    return picture;
}

// The texts the result fields give each time they announce a new one.
QStringList announcedResults;

// The label tells of its shown text too, as it changes; that is not what the field says.
void recordResultAnnouncement(QAccessibleEvent* event) {
    auto* label = qobject_cast<QLabel*>(event->object());
    if (event->type() != QAccessible::TextUpdated || !label ||
        !label->objectName().startsWith("Resultat"))
        return;
    const QString said = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    if (said != label->text())
        announcedResults.append(label->objectName() + " = " + said);
}

// Every pixel tells where it is: red and green are x and y modulo 256, blue the 256s of each.
QImage coordinatePicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    return picture;
}

QPoint positionShownBy(QRgb colour) {
    return {qRed(colour) + 256 * (qBlue(colour) / 16), qGreen(colour) + 256 * (qBlue(colour) % 16)};
}

// The whole screen as the window system shows it, in device pixels.
QImage screenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The screen once what the window has to paint is painted: two shots a moment apart agree.
QImage settledScreenShot() {
    QImage shot = screenShot();
    const QDeadlineTimer deadline(3000);
    for (;;) {
        QTest::qWait(40);
        QImage next = screenShot();
        if (next == shot || deadline.hasExpired())
            return next;
        shot = std::move(next);
    }
}

// The device pixel of the screen where a window's client area starts.
QPoint clientOrigin(const QWidget& window) {
    const QString client =
        outputOf("xwininfo", {"-id", QString::number(window.winId())}).value_or("");
    return {number(client, "Absolute upper-left X"), number(client, "Absolute upper-left Y")};
}

// Once the window system has the window where and as large as the program last asked: xdotool
// places the pointer from where the window system has it.
void waitUntilPlaced(const QWidget& window) {
    const double scale = window.devicePixelRatioF();
    const auto placed = [&] {
        const QString client =
            outputOf("xwininfo", {"-id", QString::number(window.winId())}).value_or("");
        const QRect onScreen(QPoint(number(client, "Absolute upper-left X"),
                                    number(client, "Absolute upper-left Y")),
                             QSize(number(client, "Width"), number(client, "Height")));
        const QRect asked(window.geometry().topLeft() * scale, window.size() * scale);
        return std::abs(onScreen.left() - asked.left()) <= 1 &&
               std::abs(onScreen.top() - asked.top()) <= 1 &&
               std::abs(onScreen.width() - asked.width()) <= 1 &&
               std::abs(onScreen.height() - asked.height()) <= 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(placed(), 10000);
}

// Moves the window where its client area starts inside a logical pixel, at a fractional scale.
// The window first stands where the program placed it after its load, so that no move of the
// program's own, answered late, takes it back from there; and it is seen to stay. The window
// manager places either the client or the frame where xdotool asks, depending on the gravity
// Qt last gave the window, so the ask is corrected by where the client came.
void placeOffTheLogicalGrid(QWidget& window) {
    const QPoint place(101, 47);
    waitUntilPlaced(window);
    QPoint ask = place;
    for (int tries = 0; tries < 5; ++tries) {
        const QPoint before = clientOrigin(window);
        xdotool({"windowmove", QString::number(window.winId()), QString::number(ask.x()),
                 QString::number(ask.y())});
        const QDeadlineTimer answered(3000);
        while (clientOrigin(window) == before && before != place && !answered.hasExpired())
            QTest::qWait(20);
        QTest::qWait(500);
        const QPoint origin = clientOrigin(window);
        if (origin == place)
            break;
        if (origin != before)
            ask += place - origin;
    }
    QCOMPARE(clientOrigin(window), place);
    const double scale = window.devicePixelRatioF();
    QVERIFY(scale == 1 ||
            (std::fmod(place.x() / scale, 1) != 0 && std::fmod(place.y() / scale, 1) != 0));
}

// The device pixels of the screen that show the picture area, less a pixel on each side.
QRect areaOnScreen(const PictureView& view) {
    const double scale = view.devicePixelRatioF();
    const QPointF corner = QPointF(view.viewport()->mapTo(view.window(), QPoint())) * scale;
    const QRectF area(corner, QSizeF(view.viewport()->size()) * scale);
    return area.toRect().adjusted(1, 1, -1, -1).translated(clientOrigin(*view.window()));
}

QPoint lastStoredPoint(const WindowState& state) {
    switch (state.Clic) {
    case 1:
        return QPoint(qRound(state.X1), qRound(state.Y1));
    case 2:
        return QPoint(qRound(state.X2), qRound(state.Y2));
    default:
        return QPoint(qRound(state.X3), state.Y3);
    }
}

// The window shown, its list filled with the pictures of the first format.
void listFirstFormat(MainWindow& window) {
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto& combo1 = *window.findChild<QComboBox*>("Combo1");
    combo1.setCurrentIndex(0);
    emit combo1.activated(0);
    waitUntilListed(window);
}

constexpr QSize gridSize(700, 450);

void addGridPicture(const QTemporaryDir& folder) {
    QVERIFY(coordinatePicture(gridSize).save(folder.filePath("grid.png")));
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void programOpensAndLoadsCentredByItsOuterFrame();
    void programOpensThePictureOnItsCommandLine();
    void desktopEntryOpensAPicture();
    void quickPressesAllCount_data();
    void quickPressesAllCount();
    void everyPickOfANameLoadsIt();
    void failedMeasurementAnnouncesNoResult();
    void wholeMeasurementByMouseAndKeyboard();
    void pasteFromASilentOwnerGivesUp();
    void pasteFromAnotherProgram_data();
    void pasteFromAnotherProgram();
    void pasteFromAnEndlessOwnerStopsWithinTheMemoryLeft();
    void longPasteShowsItsProgressFromTheReadsStart_data();
    void longPasteShowsItsProgressFromTheReadsStart();
    void dropFromAnotherProgram_data();
    void dropFromAnotherProgram();
    void measuredPictureCopiedForAnotherProgram();
    void measurementsWindowByKeyboardAlone();
    void measurementsWindowFrameLiesWithinTheScreen_data();
    void measurementsWindowFrameLiesWithinTheScreen();
    void windowKeepsTheSizeItsLayoutGives();
    void everyLoadIsCentredThoughTheWindowManagerAnswersLate();
    void loadCentresTheWindowTheUserMoved();
    void loadShowsItsPictureOnlyInItsNewWindow();
    void startWindowFitsTheScreen();
    void largePictureKeepsTheWholeFrameOnTheScreen_data();
    void largePictureKeepsTheWholeFrameOnTheScreen();
    void pictureOnTheCommandLineGetsTheWindowTheListGives();
    void pressGivesThePixelDrawnUnderThePointer_data();
    void pressGivesThePixelDrawnUnderThePointer();
    void zoomAroundThePointerKeepsItsPixel();
    void pressOnTheEdgeDevicePixels_data();
    void pressOnTheEdgeDevicePixels();

private:
    // The window shown on the grid picture, where its client area is off the logical grid.
    void startOnGrid(StartedWindow& started);
};

void DesktopTest::programOpensAndLoadsCentredByItsOuterFrame() {
    QTemporaryDir folder;
    makeProgramFolder(folder);
    QVERIFY(blank({631, 451}).save(folder.filePath("paper.JPG")));

    QProcess running;
    running.start(folder.filePath("tiravel"), {});
    QVERIFY(running.waitForStarted());
    const QString id = programWindow();
    QVERIFY(!id.isEmpty());
    std::optional<QRect> frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = outerFrame(id)).has_value(), 10000);
    // The first place the window shows at is the centred one: there is no correction later.
    QVERIFY2(centredWithinAPixel(*frame), qPrintable(describe(*frame)));

    // The first name of the file list, then the window around the picture.
    xdotool({"mousemove", "--window", id, "680", "40", "click", "1"});
    QVERIFY((frame = frameOnceSized(id, aroundPaperSizedPicture)));
    QTRY_VERIFY2((frame = outerFrame(id)) && centredWithinAPixel(*frame),
                 qPrintable(frame ? describe(*frame) : QString("not shown")));

    running.kill();
    running.waitForFinished();
}

void DesktopTest::programOpensThePictureOnItsCommandLine() {
    QTemporaryDir folder;
    makeProgramFolder(folder);
    QVERIFY(QDir(folder.path()).mkdir("elsewhere"));
    QVERIFY(blank({631, 451}).save(folder.filePath("elsewhere/photo.png")));

    QProcess running;
    running.setWorkingDirectory(folder.filePath("elsewhere"));
    running.start(folder.filePath("tiravel"), {"photo.png"});
    QVERIFY(running.waitForStarted());
    const QString id = programWindow();
    QVERIFY(!id.isEmpty());
    // It opens on the picture, centred around it: the first frame shown is already that one.
    std::optional<QRect> first;
    QTRY_VERIFY_WITH_TIMEOUT((first = outerFrame(id)).has_value(), 10000);
    QCOMPARE(first->size(), aroundPaperSizedPicture);
    const auto frame = frameOnceSized(id, aroundPaperSizedPicture);
    QVERIFY(frame);
    QVERIFY2(centredWithinAPixel(*frame), qPrintable(describe(*frame)));

    running.kill();
    running.waitForFinished();
}

void DesktopTest::desktopEntryOpensAPicture() {
    // Installed in a prefix of its own whose bin is not on the PATH, with a space in its name,
    // the default program for JPEG pictures of a desktop.
    QTemporaryDir prefix(QDir::tempPath() + "/installed here-XXXXXX");
    QVERIFY(outputOf("cmake", {"--install", qEnvironmentVariable("TIRAVEL_BUILD_DIR"), "--prefix",
                               prefix.path()}));
    QVERIFY(QDir(prefix.path()).mkdir("config"));
    writeFile(prefix.filePath("config/mimeapps.list"),
              "[Default Applications]\nimage/jpeg=tiravel.desktop\n");
    QVERIFY(blank({631, 451}).save(prefix.filePath("photo.jpg")));

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.insert("XDG_DATA_HOME", prefix.filePath("share"));
    desktop.insert("XDG_CONFIG_HOME", prefix.filePath("config"));
    QProcess open;
    open.setProcessEnvironment(desktop);
    // The program it starts outlives it: it must not write to a pipe nobody reads any more.
    open.setStandardOutputFile(QProcess::nullDevice());
    open.setStandardErrorFile(QProcess::nullDevice());
    open.start("gio", {"open", prefix.filePath("photo.jpg")});
    QVERIFY(open.waitForFinished(10000));
    QCOMPARE(open.exitCode(), 0);

    const QString id = programWindow();
    QVERIFY(!id.isEmpty());
    const QString pid = outputOf("xdotool", {"getwindowpid", id}).value_or("").trimmed();
    QVERIFY(frameOnceSized(id, aroundPaperSizedPicture));
    QVERIFY(outputOf("kill", {pid}));
    QTRY_VERIFY(outputOf("xdotool", {"search", "--onlyvisible", "--name", "^Tiravel d'angle$"})
                    .value_or("")
                    .trimmed()
                    .isEmpty());
}

void DesktopTest::quickPressesAllCount_data() {
    QTest::addColumn<QList<QPoint>>("presses");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("message");

    const QString flat = "Division par zéro = angle plat";
    const QString undefined = "Angle indéfini";
    QTest::newRow("three presses 3 pixels apart")
        << QList<QPoint>{{200, 200}, {203, 200}, {206, 200}} << 1 << flat;
    QTest::newRow("two on one pixel, then a third")
        << QList<QPoint>{{50, 50}, {50, 50}, {120, 80}} << 1 << undefined;
    QTest::newRow("a triple click")
        << QList<QPoint>{{70, 70}, {70, 70}, {70, 70}} << 1 << undefined;
    QTest::newRow("right button") << QList<QPoint>{{200, 200}, {203, 200}, {206, 200}} << 3 << flat;
}

void DesktopTest::quickPressesAllCount() {
    QFETCH(QList<QPoint>, presses);
    QFETCH(int, button);
    QFETCH(QString, message);

    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    const QWidget& area = *started.window.findChild<PictureView*>("Picture1")->viewport();
    QStringList arguments;
    for (const QPoint at : presses)
        arguments += pressOn(area, at, button);
    xdotool(arguments);

    QTRY_COMPARE(started.messages.shown.size(), 1);
    QCOMPARE(started.messages.shown[0].title, message);
    const WindowState& state = started.window.form1().state();
    QCOMPARE(state.Clic, 3);
    QCOMPARE(QPointF(state.X2, state.Y2), QPointF(presses[1]));
    QCOMPARE(QPointF(state.X3, state.Y3), QPointF(presses[2]));
}

void DesktopTest::everyPickOfANameLoadsIt() {
    StartedWindow started("JPG\n", [](const QTemporaryDir& folder) {
        writeFile(folder.filePath("a.jpg"), "not a picture");
        QVERIFY(blank({40, 30}).save(folder.filePath("b.jpg")));
    });
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    auto& file1 = *started.window.findChild<QListWidget*>("File1");
    const auto& picture = *started.window.findChild<PictureView*>("Picture1");
    const QString a = started.folder.filePath("a.jpg");
    const QPoint firstName = file1.visualItemRect(file1.item(0)).center();

    xdotool(pressOn(*file1.viewport(), firstName));
    QTRY_COMPARE(started.messages.shown.size(), 1);
    QCOMPARE(started.messages.shown[0].title, QString("Image illisible"));

    // The user mends the file and clicks its name, which is still the selected one.
    QVERIFY(blank({50, 20}).save(a, "JPG"));
    waitPastDoubleClick();
    xdotool(pressOn(*file1.viewport(), firstName));
    QTRY_COMPARE(picture.picture().size(), QSize(50, 20));

    // A quick second click on it, which the window system makes the second of a double click,
    // is a second pick too. Both land where the window now stands.
    waitUntilPlaced(started.window);
    waitPastDoubleClick();
    xdotool(pressOn(*file1.viewport(), firstName));
    QVERIFY(blank({60, 25}).save(a, "JPG"));
    xdotool(pressOn(*file1.viewport(), firstName));
    QTRY_COMPARE(picture.picture().size(), QSize(60, 25));

    xdotool({"key", "Down"});
    QTRY_COMPARE(picture.picture().size(), QSize(40, 30));
    xdotool({"key", "Up"});
    QTRY_COMPARE(picture.picture().size(), QSize(60, 25));
    QVERIFY(blank({70, 35}).save(a, "JPG"));
    xdotool({"key", "Return"});
    QTRY_COMPARE(picture.picture().size(), QSize(70, 35));
    QVERIFY(blank({80, 45}).save(a, "JPG"));
    xdotool({"key", "space"});
    QTRY_COMPARE(picture.picture().size(), QSize(80, 45));
    QCOMPARE(started.messages.shown.size(), 1);
}

void DesktopTest::failedMeasurementAnnouncesNoResult() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    // As when a screen reader is listening: Qt sends accessibility events only then.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    const auto previousHandler = QAccessible::installUpdateHandler(recordResultAnnouncement);
    const QWidget& area = *started.window.findChild<PictureView*>("Picture1")->viewport();
    auto& resultat1 = *started.window.findChild<QLabel*>("Resultat1");

    xdotool(pressOn(area, {101, 126}) + pressOn(area, {100, 100}) + pressOn(area, {74, 101}));
    QTRY_COMPARE(resultat1.text(), localised("89.99"));
    announcedResults.clear();
    xdotool(pressOn(area, {300, 90}) + pressOn(area, {350, 90}) + pressOn(area, {400, 90}));
    QTRY_COMPARE(started.messages.shown.size(), 1);
    QTRY_COMPARE(resultat1.text(), QString());
    // While the message is open the earlier results show, said to be earlier ones; then none.
    QCOMPARE(announcedResults.join(" | "),
             (QStringList{"Resultat1 = " + localised("89.99") + " degrés, mesure précédente",
                          "Resultat2 = " + localised("270.01") + " degrés, mesure précédente",
                          "Resultat1 = aucune mesure", "Resultat2 = aucune mesure"})
                 .join(" | "));

    QAccessible::installUpdateHandler(previousHandler);
}

void DesktopTest::wholeMeasurementByMouseAndKeyboard() {
    StartedWindow started("JPG\nPNG\n", [](const QTemporaryDir& folder) {
        QVERIFY(blank({300, 200}).save(folder.filePath("photo.png")));
    });
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    MainWindow& window = started.window;
    auto& combo1 = *window.findChild<QComboBox*>("Combo1");
    auto& file1 = *window.findChild<QListWidget*>("File1");
    const auto& picture = *window.findChild<PictureView*>("Picture1");
    auto& resultat1 = *window.findChild<QLabel*>("Resultat1");
    auto& resultat2 = *window.findChild<QLabel*>("Resultat2");

    xdotool(pressOn(combo1, {20, combo1.height() / 2}));
    QTRY_VERIFY(combo1.hasFocus());
    xdotool({"key", "alt+Down"});
    QTRY_VERIFY(combo1.view()->isVisible());
    xdotool({"key", "Down", "Down", "Return"});
    QTRY_COMPARE(file1.count(), 1);
    QCOMPARE(file1.item(0)->text(), QString("photo.png"));

    xdotool(pressOn(*file1.viewport(), file1.visualItemRect(file1.item(0)).center()));
    QTRY_COMPARE(picture.picture().size(), QSize(300, 200));
    const QWidget& area = *picture.viewport();
    xdotool(pressOn(area, {101, 126}) + pressOn(area, {100, 100}) + pressOn(area, {74, 101}));
    QTRY_COMPARE(resultat2.text(), localised("270.01"));
    QCOMPARE(resultat1.text(), localised("89.99"));
    QCOMPARE(picture.lineCount(), 2);

    auto& effacer = *window.findChild<QPushButton*>("Effacer");
    xdotool(pressOn(effacer, effacer.rect().center()));
    QTRY_COMPARE(picture.lineCount(), 0);
    QCOMPARE(resultat1.text() + resultat2.text(), QString());
    QVERIFY(started.messages.shown.isEmpty());
}

namespace {

// Another program holding the clipboard; ended with the test.
struct ClipboardOwner {
    explicit ClipboardOwner(const QStringList& arguments) {
        process.start(qEnvironmentVariable("TIRAVEL_CLIPBOARD_OWNER"), arguments);
        ready = process.waitForReadyRead(5000) && process.readAll().startsWith("ready");
    }
    ~ClipboardOwner() {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
    bool ready = false;
};

} // namespace

// An owner that never answers: Ctrl+V gives up within two seconds, says so, and the window
// answers again.
void DesktopTest::pasteFromASilentOwnerGivesUp() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    ClipboardOwner owner({"silent"});
    QVERIFY(owner.ready);

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 3000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(started.messages.shown[0].text, QString("Le presse-papiers ne répond pas."));
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(631, 451));

    // The same from a chooser's text part, which first asks whether there is text to paste.
    auto* combo1 = started.window.findChild<QComboBox*>("Combo1");
    combo1->setFocus();
    QTRY_VERIFY(combo1->hasFocus());
    clock.restart();
    QTest::keyClick(combo1->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 2, 3000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(started.messages.shown[1].text, QString("Le presse-papiers ne répond pas."));
}

void DesktopTest::pasteFromAnotherProgram_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("message"); // empty when the picture is shown

    QTest::newRow("in one piece") << "serve" << QSize(120, 80) << "";
    // About a megabyte in pieces of 64 KiB, a quarter of a second apart: longer as a whole than
    // an owner may stay silent.
    QTest::newRow("a large picture arriving steadily") << "steady" << QSize(700, 500) << "";
    QTest::newRow("an owner that stops giving")
        << "stalling" << QSize(700, 500) << "Le presse-papiers ne répond pas.";
    QTest::newRow("an owner that gives a byte every half second")
        << "trickling" << QSize(700, 500) << "Le presse-papiers ne répond pas.";
}

// Pasted from another program, the window answering all along.
void DesktopTest::pasteFromAnotherProgram() {
    QFETCH(QString, mode);
    QFETCH(QSize, size);
    QFETCH(QString, message);
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    QTemporaryDir folder;
    const QString path = folder.filePath("copied.png");
    QVERIFY(noise(size).save(path));
    ClipboardOwner owner({mode, "image/png", path});
    QVERIFY(owner.ready);

    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    measureRightAngle(started.window);
    QCOMPARE(started.window.findChild<QLabel*>("Resultat2")->text(), localised("270.01"));
    if (message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(
            started.window.findChild<PictureView*>("Picture1")->picture().size(), size, 10000);
        QVERIFY(started.messages.shown.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 5000);
        QCOMPARE(started.messages.shown[0].text, message);
        QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(),
                 QSize(631, 451));
    }
}

void DesktopTest::longPasteShowsItsProgressFromTheReadsStart_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message"); // empty when the picture is shown

    // Pieces a quarter of a second apart: the read alone takes four seconds.
    QTest::newRow("a large picture arriving steadily") << "steady"
                                                       << "";
    QTest::newRow("an owner that stops giving") << "stalling"
                                                << "Le presse-papiers ne répond pas.";
}

// The clipboard's read is the first step of its load: a read longer than a moment shows the
// progress in the picture's corner, as any load does, and a load longer than a second is told.
void DesktopTest::longPasteShowsItsProgressFromTheReadsStart() {
    QFETCH(QString, mode);
    QFETCH(QString, message);
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    QTemporaryDir folder;
    const QString path = folder.filePath("copied.png");
    QVERIFY(noise({700, 500}).save(path));
    ClipboardOwner owner({mode, "image/png", path});
    QVERIFY(owner.ready);
    auto& view = *started.window.findChild<PictureView*>("Picture1");
    const auto& told = *started.window.findChild<AnnouncementObject*>("announcement");

    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(view.overlay().text().startsWith("Chargement… "));
    QCOMPARE(view.picture().size(), QSize(631, 451));
    if (message.isEmpty()) {
        QTRY_COMPARE(told.text, QString("presse-papiers, en cours de chargement"));
        QCOMPARE(view.picture().size(), QSize(631, 451));
        QTRY_COMPARE_WITH_TIMEOUT(view.picture().size(), QSize(700, 500), 10000);
        QVERIFY(started.messages.shown.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 5000);
        QCOMPARE(started.messages.shown[0].text, message);
    }
    QTRY_COMPARE(view.overlay().text(), QString());
}

// An owner whose transfer never ends, in a process whose address space is limited: the bytes
// are taken while the memory left holds them, the paste is then refused for that reason, and
// the window lives on.
void DesktopTest::pasteFromAnEndlessOwnerStopsWithinTheMemoryLeft() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    QTemporaryDir folder;
    const QString path = folder.filePath("copied.png");
    QVERIFY(noise({700, 500}).save(path));
    ClipboardOwner owner({"endless", "image/png", path});
    QVERIFY(owner.ready);
    const AddressSpaceLimit limit(320ull << 20);
    const auto room = memoryLeftForPictures();
    QVERIFY(room && *room < (128ull << 20));

    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 30000);
    QCOMPARE(started.messages.shown[0].text,
             QString("L'image « presse-papiers » ne peut pas être ouverte : l'image est trop "
                     "grande pour la mémoire disponible."));
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), QSize(631, 451));
    const QStringList given =
        QString::fromLatin1(owner.process.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!given.isEmpty());
    const quint64 mebibytesGiven = given.last().section(' ', 1).toULongLong();
    QVERIFY2(mebibytesGiven <= *room >> 20, qPrintable(given.last()));
}

void DesktopTest::dropFromAnotherProgram_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a source that gives its list") << "give" << true;
    QTest::newRow("a source that never gives it") << "silent" << false;
}

// A drop from another program: its list is read by the clipboard's reader while the window
// serves its events, and the source hears the answer once the list has come or been given up.
void DesktopTest::dropFromAnotherProgram() {
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    QTemporaryDir folder;
    const QString path = folder.filePath("dropped.png");
    QVERIFY(blank({90, 60}).save(path));
    const QPoint at = started.window.mapToGlobal(QPoint(300, 100));
    ClipboardOwner source({"drag", mode, QString::number(started.window.winId()),
                           QString::number(at.x()), QString::number(at.y()),
                           "file://" + path + "\r\n"});
    QVERIFY(source.ready);
    bool measuredWhileWaiting = false;
    QTimer::singleShot(200, &started.window, [&] {
        measureRightAngle(started.window);
        measuredWhileWaiting =
            !source.process.canReadLine() &&
            started.window.findChild<QLabel*>("Resultat2")->text() == localised("270.01");
    });
    QTRY_VERIFY_WITH_TIMEOUT(source.process.canReadLine(), 10000);
    QCOMPARE(source.process.readLine(), QByteArray(taken ? "finished 1\n" : "finished 0\n"));
    if (taken) {
        QTRY_COMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(),
                     QSize(90, 60));
    } else {
        QVERIFY(measuredWhileWaiting);
        QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(),
                 QSize(631, 451));
    }
    QVERIFY(started.messages.shown.isEmpty());
}

// Ctrl+Shift+C: another program pastes a PNG of the whole picture with the arms drawn.
void DesktopTest::measuredPictureCopiedForAnotherProgram() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    const QWidget& area = *started.window.findChild<PictureView*>("Picture1")->viewport();
    xdotool(pressOn(area, {101, 126}) + pressOn(area, {100, 100}) + pressOn(area, {74, 101}));
    QTRY_COMPARE(started.window.findChild<QLabel*>("Resultat1")->text(), localised("89.99"));
    xdotool({"key", "ctrl+shift+c"});
    QTRY_VERIFY(QGuiApplication::clipboard()->ownsClipboard());

    QProcess paste;
    paste.start(qEnvironmentVariable("TIRAVEL_CLIPBOARD_OWNER"), {"fetch", "image/png"});
    // The window answers the request from its event loop, which the wait keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(paste.state() == QProcess::NotRunning, 10000);
    QCOMPARE(paste.exitCode(), 0);
    const QImage pasted = QImage::fromData(paste.readAllStandardOutput(), "PNG");
    QCOMPARE(pasted.size(), QSize(631, 451));
    // Along the first arm, and the second arm's end.
    QVERIFY(pasted.pixelColor(100, 113) == Qt::red || pasted.pixelColor(101, 113) == Qt::red);
    QCOMPARE(pasted.pixelColor(74, 101), QColor(Qt::red));
    QVERIFY(started.messages.shown.isEmpty());
}

// Ctrl+H: a tool window beside the main one, the keyboard in its table; Escape brings the
// keyboard back to the main window.
void DesktopTest::measurementsWindowByKeyboardAlone() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QWidget& area = *window.findChild<PictureView*>("Picture1")->viewport();
    xdotool(pressOn(area, {101, 126}) + pressOn(area, {100, 100}) + pressOn(area, {74, 101}));
    QTRY_COMPARE(window.measurements().rowCount(), 1);
    QVERIFY(!window.findChild<MeasurementsWindow*>());

    xdotool({"key", "ctrl+h"});
    QTRY_VERIFY(window.findChild<MeasurementsWindow*>());
    MeasurementsWindow& table = window.measurementsWindow();
    QTRY_VERIFY(table.isActiveWindow());
    QTRY_VERIFY(table.table().hasFocus());
    const QString id = QString::number(table.winId());
    const QString type = outputOf("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).value_or("");
    QVERIFY2(type.contains("_NET_WM_WINDOW_TYPE_UTILITY"), qPrintable(type));
    std::optional<QRect> tableFrame, mainFrame;
    QTRY_VERIFY((tableFrame = outerFrame(id)).has_value());
    QVERIFY((mainFrame = outerFrame(QString::number(window.winId()))).has_value());
    QVERIFY2(!tableFrame->intersects(*mainFrame), qPrintable(type));

    xdotool({"key", "Escape"});
    QTRY_VERIFY(!table.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
    xdotool({"key", "ctrl+h"});
    QTRY_VERIFY(table.isActiveWindow());
    xdotool({"key", "ctrl+h"});
    QTRY_VERIFY(!table.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.measurements().rowCount(), 1);
}

void DesktopTest::measurementsWindowFrameLiesWithinTheScreen_data() {
    QTest::addColumn<Qt::Alignment>("mainWindowAt");
    QTest::newRow("centred") << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("top left") << (Qt::AlignTop | Qt::AlignLeft);
    QTest::newRow("bottom left") << (Qt::AlignBottom | Qt::AlignLeft);
    QTest::newRow("bottom right") << (Qt::AlignBottom | Qt::AlignRight);
}

// The tool window's own frame, a grip along its bottom included, stays within the screen's free
// area wherever the main window is, the first time it opens and when it opens again. Also run
// at fractional scales, where frames and the free area are no whole number of logical pixels.
void DesktopTest::measurementsWindowFrameLiesWithinTheScreen() {
    QFETCH(Qt::Alignment, mainWindowAt);
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect free = window.screen()->availableGeometry();
    window.move(QStyle::alignedRect(Qt::LeftToRight, mainWindowAt,
                                    window.frameGeometry().size().boundedTo(free.size()), free)
                    .topLeft());
    waitUntilPlaced(window);
    const std::optional<QRect> area = workArea();
    QVERIFY(area);

    MeasurementsWindow& table = window.measurementsWindow();
    for (const char* opening : {"first", "again"}) {
        QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(table.isVisible());
        waitUntilPlaced(table);
        std::optional<QRect> frame;
        QTRY_VERIFY((frame = outerFrame(QString::number(table.winId()))).has_value());
        QVERIFY2(area->contains(*frame),
                 qPrintable(QString("%1: %2").arg(opening, describe(*frame))));
        QTest::keyClick(&table.table(), Qt::Key_Escape);
        QTRY_VERIFY(!table.isVisible());
    }
}

void DesktopTest::windowKeepsTheSizeItsLayoutGives() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    const QString id = QString::number(started.window.winId());
    std::optional<QRect> frame;
    QTRY_VERIFY((frame = outerFrame(id)).has_value());
    const QRect before = *frame;

    const QString allowed = outputOf("xprop", {"-id", id, "_NET_WM_ALLOWED_ACTIONS"}).value_or("");
    QVERIFY2(allowed.contains("_NET_WM_ACTION_MOVE"), qPrintable(allowed));
    QVERIFY2(!allowed.contains("MAXIMIZE") && !allowed.contains("_NET_WM_ACTION_RESIZE"),
             qPrintable(allowed));
    // A double click on the title bar, then a resize asked of the window manager.
    xdotool({"mousemove", QString::number(before.center().x()), QString::number(before.top() + 5),
             "click", "--repeat", "2", "--delay", "80", "1"});
    xdotool({"windowsize", id, "600", "350"});
    QTest::qWait(500);
    QVERIFY((frame = outerFrame(id)));
    QCOMPARE(frame->size(), before.size());
}

// On a loaded machine the window manager answers a move late, even after the next load has
// started: that is no sign that it places the window itself, and every load is centred.
void DesktopTest::everyLoadIsCentredThoughTheWindowManagerAnswersLate() {
    const pid_t manager = qEnvironmentVariableIntValue("WINDOW_MANAGER_PID");
    if (manager <= 0)
        QSKIP("the window manager cannot be held back here");
    StartedWindow started("PNG\n", [](const QTemporaryDir& folder) {
        QVERIFY(blank({2000, 1500}).save(folder.filePath("big.PNG")));
        QVERIFY(blank({3000, 60}).save(folder.filePath("strip.PNG")));
    });
    listFirstFormat(started.window);
    auto& list = *started.window.findChild<QListWidget*>("File1");
    QCOMPARE(list.count(), 2);
    const QString id = QString::number(started.window.winId());
    const auto centredAround = [&](int row) {
        std::optional<QRect> frame;
        QTRY_VERIFY2_WITH_TIMEOUT((frame = outerFrame(id)) &&
                                      frame->size() == started.window.frameGeometry().size() &&
                                      centredWithinAPixel(*frame),
                                  qPrintable(list.item(row)->text() + ": " +
                                             (frame ? describe(*frame) : QString("not shown"))),
                                  10000);
    };

    clickName(list, 0);
    centredAround(0);
    // The strip's move waits in the window manager while the big picture loads and is laid out.
    QCOMPARE(::kill(manager, SIGSTOP), 0);
    clickName(list, 1);
    std::thread resume([manager] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(manager, SIGCONT);
    });
    clickName(list, 0);
    resume.join();
    centredAround(0);
    for (const int row : {1, 0}) {
        clickName(list, row);
        centredAround(row);
    }
}

// Each load lays the window out and centres it as though it stood where the program last put it,
// wherever the user has moved it since; and a window the user moves right after a load stays
// where the user put it.
void DesktopTest::loadCentresTheWindowTheUserMoved() {
    StartedWindow started("PNG\n", [](const QTemporaryDir& folder) {
        QVERIFY(blank({2000, 1500}).save(folder.filePath("big.PNG")));
        QVERIFY(blank({300, 200}).save(folder.filePath("small.PNG")));
    });
    listFirstFormat(started.window);
    auto& list = *started.window.findChild<QListWidget*>("File1");
    QCOMPARE(list.count(), 2);
    const QString id = QString::number(started.window.winId());
    std::optional<QRect> frame;
    const auto loadAndPlace = [&](int row) {
        clickName(list, row);
        waitUntilPlaced(started.window);
        QVERIFY((frame = outerFrame(id)));
    };
    const auto moveBy = [&](QPoint by) {
        const QPoint before = clientOrigin(started.window);
        const QPoint to = before + by;
        xdotool({"windowmove", id, QString::number(to.x()), QString::number(to.y())});
        QTRY_VERIFY(clientOrigin(started.window) != before);
    };

    loadAndPlace(0);
    const QRect aroundBig = *frame;
    QVERIFY2(centredWithinAPixel(aroundBig), qPrintable(describe(aroundBig)));
    loadAndPlace(1);
    moveBy({-200, -150});
    loadAndPlace(0);
    QVERIFY2(*frame == aroundBig,
             qPrintable(describe(*frame) + " after a move, not " + describe(aroundBig)));

    // Moved as soon as the window manager has the load's new size, which the program asks
    // with its move, then left past the time the window manager is given to answer that move
    // and the move asked again.
    clickName(list, 1);
    const auto clientWidth = [&] {
        return number(outputOf("xwininfo", {"-id", id}).value_or(""), "Width");
    };
    QTRY_COMPARE(clientWidth(), started.window.width());
    moveBy({150, 100});
    const QPoint putThere = clientOrigin(started.window);
    QTest::qWait(3500);
    QCOMPARE(clientOrigin(started.window), putThere);
    loadAndPlace(0);
    QVERIFY2(*frame == aroundBig,
             qPrintable(describe(*frame) + " after a move, not " + describe(aroundBig)));
}

// A load that grows, shrinks or moves the window shows its picture in the window's new size and
// place, never first in the old window, though the window manager answers late.
void DesktopTest::loadShowsItsPictureOnlyInItsNewWindow() {
    const QSize sizes[] = {{300, 200}, {900, 600}, {500, 120}};
    StartedWindow started("PNG\n", [&](const QTemporaryDir& folder) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(noise(sizes[i]).save(folder.filePath(QString("%1.PNG").arg(i))));
    });
    listFirstFormat(started.window);
    auto& list = *started.window.findChild<QListWidget*>("File1");
    QCOMPARE(list.count(), 3);
    PaintsInTheOldWindow paints(*started.window.findChild<PictureView*>("Picture1"),
                                qEnvironmentVariableIntValue("WINDOW_MANAGER_PID"), true);

    for (const int row : {1, 0, 2, 1, 2, 0}) {
        paints.await(sizes[row]);
        clickName(list, row);
        QTRY_VERIFY(paints.painted());
        waitUntilPlaced(started.window);
        paints.placed();
    }
    QVERIFY2(paints.found.isEmpty(), qPrintable(paints.found.join("; ")));
}

// On a laptop's screen at a large scale the window as created would be larger than the screen:
// the graph paper scrolls, and the whole window, its title bar and the column show.
void DesktopTest::startWindowFitsTheScreen() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    const QString id = QString::number(started.window.winId());
    std::optional<QRect> frame;
    QTRY_VERIFY((frame = outerFrame(id)).has_value());
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const QRect onScreen(QPoint(), screen.geometry().size() * screen.devicePixelRatio());
    QVERIFY2(onScreen.contains(*frame), qPrintable(describe(*frame)));
    // Centred by its frame, counted in whole logical pixels before the window first shows.
    const double offCentre = screen.devicePixelRatio() + 1;
    const int leftOver = frame->left() - onScreen.left(),
              rightOver = onScreen.right() - frame->right();
    const int topOver = frame->top() - onScreen.top(),
              bottomOver = onScreen.bottom() - frame->bottom();
    QVERIFY2(std::abs(leftOver - rightOver) <= offCentre &&
                 std::abs(topOver - bottomOver) <= offCentre,
             qPrintable(describe(*frame)));

    const auto& view = *started.window.findChild<PictureView*>("Picture1");
    const QSize created(631, 451);
    const bool smallScreen = screen.availableGeometry().width() < 835 + 40 ||
                             screen.availableGeometry().height() < 470 + 40;
    QCOMPARE(view.horizontalScrollBar()->maximum() > 0 || view.verticalScrollBar()->maximum() > 0,
             smallScreen);
    QCOMPARE(view.picture().size(), created);
    for (const char* name : {"Combo1", "File1", "Combo2", "Resultat1", "Resultat2", "Effacer"}) {
        const QRect control = started.window.findChild<QWidget*>(name)->geometry();
        QVERIFY2(started.window.rect().contains(control), name);
        QVERIFY2(control.left() > view.geometry().right(), name);
    }
}

void DesktopTest::largePictureKeepsTheWholeFrameOnTheScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger both ways") << QSize(3000, 2000);
    QTest::newRow("taller") << QSize(600, 1800);
    QTest::newRow("wider") << QSize(3000, 300);
}

// A picture larger than the screen scrolls in a window whose whole frame lies within the free
// area, to the device pixel at every scale: the title bar stays whole at the screen's top.
void DesktopTest::largePictureKeepsTheWholeFrameOnTheScreen() {
    QFETCH(QSize, size);
    StartedWindow started("PNG\n", [size](const QTemporaryDir& folder) {
        QVERIFY(blank(size).save(folder.filePath("large.PNG")));
    });
    listFirstFormat(started.window);
    clickName(*started.window.findChild<QListWidget*>("File1"), 0);
    waitUntilPlaced(started.window);
    std::optional<QRect> frame;
    QTRY_VERIFY((frame = outerFrame(QString::number(started.window.winId()))).has_value());
    const std::optional<QRect> area = workArea();
    QVERIFY(area);
    QVERIFY2(area->contains(*frame), qPrintable(describe(*frame)));
}

// A picture named on the command line, whose load ends before the window first shows, gets the
// window that its load from the list gives: on a screen smaller than the window as created, it
// once kept the smaller window that a layout from the window's first size gives.
void DesktopTest::pictureOnTheCommandLineGetsTheWindowTheListGives() {
    const QSize size(3000, 2000);
    std::optional<QRect> listed;
    {
        StartedWindow started("PNG\n", [size](const QTemporaryDir& folder) {
            QVERIFY(blank(size).save(folder.filePath("large.PNG")));
        });
        listFirstFormat(started.window);
        clickName(*started.window.findChild<QListWidget*>("File1"), 0);
        waitUntilPlaced(started.window);
        QTRY_VERIFY((listed = outerFrame(QString::number(started.window.winId()))).has_value());
    }
    QTemporaryDir folder;
    makeProgramFolder(folder);
    QVERIFY(blank(size).save(folder.filePath("large.png")));
    QProcess running;
    running.start(folder.filePath("tiravel"), {folder.filePath("large.png")});
    QVERIFY(running.waitForStarted());
    const QString id = programWindow();
    QVERIFY(!id.isEmpty());
    // The frame told before the window shows is rounded up to whole logical pixels, after it
    // to the nearest: a logical pixel apart at most.
    const int logicalPixel =
        int(std::ceil(qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble()));
    const auto alike = [&](const QRect& frame) {
        return std::abs(frame.width() - listed->width()) <= logicalPixel &&
               std::abs(frame.height() - listed->height()) <= logicalPixel;
    };
    std::optional<QRect> frame;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (frame = outerFrame(id)) && alike(*frame),
        qPrintable(describe(frame.value_or(QRect())) + " against " + describe(*listed)), 10000);
    running.kill();
    running.waitForFinished();
}

void DesktopTest::startOnGrid(StartedWindow& started) {
    listFirstFormat(started.window);
    clickName(*started.window.findChild<QListWidget*>("File1"), 0);
    QCOMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), gridSize);
    placeOffTheLogicalGrid(started.window);
}

void DesktopTest::pressGivesThePixelDrawnUnderThePointer_data() {
    QTest::addColumn<int>("zoomStep");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<bool>("tableOpenedFirst");
    QTest::newRow("100 %") << 0 << QPoint(0, 0) << false;
    QTest::newRow("283 %") << 3 << QPoint(0, 0) << false;
    QTest::newRow("283 %, scrolled") << 3 << QPoint(301, 157) << false;
    QTest::newRow("100 %, once the « Mesures » window has been shown") << 0 << QPoint(0, 0) << true;
}

// Wherever the pointer is, the press gives the picture pixel the screen shows under it; also
// once another window of the program has been shown and closed, which must leave the main
// window's widgets as they were, without X windows of their own.
void DesktopTest::pressGivesThePixelDrawnUnderThePointer() {
    QFETCH(int, zoomStep);
    QFETCH(QPoint, scroll);
    QFETCH(bool, tableOpenedFirst);
    StartedWindow started("PNG\n", addGridPicture);
    startOnGrid(started);
    auto& view = *started.window.findChild<PictureView*>("Picture1");
    if (tableOpenedFirst) {
        MeasurementsWindow& table = started.window.measurementsWindow();
        QTest::keyClick(&started.window, Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(table.isVisible());
        QTest::keyClick(&table.table(), Qt::Key_Escape);
        QTRY_VERIFY(!table.isVisible());
        QTRY_VERIFY(started.window.isActiveWindow());
        QVERIFY(!view.internalWinId());
    }
    view.setZoom(std::pow(2.0, zoomStep / 2.0));
    view.horizontalScrollBar()->setValue(scroll.x());
    view.verticalScrollBar()->setValue(scroll.y());
    view.overlay().hide();
    // The scroll bars the zoom needs are laid out.
    QCoreApplication::processEvents();
    const QRect area = areaOnScreen(view);
    const WindowState& state = started.window.form1().state();
    auto& effacer = *started.window.findChild<QPushButton*>("Effacer");

    QStringList misses;
    for (int i = 0; i < 15; ++i) {
        const QPoint at =
            area.topLeft() + QPoint((i * 389 + 3) % area.width(), (i * 241 + 2) % area.height());
        // Once the last press has been painted: its arms cleared, its keyboard cursor drawn.
        const QPoint drawn = positionShownBy(settledScreenShot().pixel(at));
        const int before = state.Clic;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QTRY_VERIFY(state.Clic != before);
        const QPoint pressed = lastStoredPoint(state);
        if (pressed != drawn)
            misses << QString("(%1, %2) shows (%3, %4), pressed (%5, %6)")
                          .arg(at.x())
                          .arg(at.y())
                          .arg(drawn.x())
                          .arg(drawn.y())
                          .arg(pressed.x())
                          .arg(pressed.y());
        if (state.Clic == 3)
            effacer.click();
    }
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join("; ")));
}

// Ten Ctrl+wheel steps in, then ten out: after each, the pointer is over the same pixel.
void DesktopTest::zoomAroundThePointerKeepsItsPixel() {
    StartedWindow started("PNG\n", addGridPicture);
    startOnGrid(started);
    const auto& view = *started.window.findChild<PictureView*>("Picture1");
    const QRect area = areaOnScreen(view);
    const QPoint at = area.topLeft() + QPoint(area.width() * 2 / 7 + 3, area.height() * 3 / 5 + 1);
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QImage shot = settledScreenShot();
    const QPoint under = positionShownBy(shot.pixel(at));

    QStringList moved;
    for (int step = 1; step <= 20; ++step) {
        const bool in = step <= 10;
        xdotool({"keydown", "ctrl", "click", in ? "4" : "5", "keyup", "ctrl"});
        QTRY_COMPARE(view.zoom(), std::pow(2.0, (in ? step : 20 - step) / 2.0));
        const QImage previous = shot;
        QTRY_VERIFY((shot = screenShot()) != previous);
        shot = settledScreenShot();
        const QPoint now = positionShownBy(shot.pixel(at));
        if (now != under)
            moved << QString("at %1 %: (%2, %3)").arg(view.zoom() * 100).arg(now.x()).arg(now.y());
    }
    QVERIFY2(
        moved.isEmpty(),
        qPrintable(QString("under the pointer: (%1, %2), then ").arg(under.x()).arg(under.y()) +
                   moved.join("; ")));
}

void DesktopTest::pressOnTheEdgeDevicePixels_data() {
    QTest::addColumn<int>("zoomStep");
    QTest::addColumn<bool>("scrolledToTheEnd");
    QTest::newRow("141 %") << 1 << false;
    QTest::newRow("283 %") << 3 << false;
    QTest::newRow("283 %, scrolled to the end") << 3 << true;
}

// The last device column and row that show the picture, beside the scroll bars, take presses
// and give the pixel they show; the device pixels of the border just outside the first ones
// are no press on the picture.
void DesktopTest::pressOnTheEdgeDevicePixels() {
    QFETCH(int, zoomStep);
    QFETCH(bool, scrolledToTheEnd);
    StartedWindow started("PNG\n", addGridPicture);
    startOnGrid(started);
    auto& view = *started.window.findChild<PictureView*>("Picture1");
    view.setZoom(std::pow(2.0, zoomStep / 2.0));
    QCoreApplication::processEvents();
    if (scrolledToTheEnd) {
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    }
    view.overlay().hide();
    QCoreApplication::processEvents();
    QVERIFY(view.horizontalScrollBar()->isVisible() && view.verticalScrollBar()->isVisible());
    const WindowState& state = started.window.form1().state();
    auto& effacer = *started.window.findChild<QPushButton*>("Effacer");

    // The device pixels that show the picture, found on the screen: from inside the area out,
    // as long as each shows the pixel beside the one before or the same.
    const QImage shot = settledScreenShot();
    const QRect inside = areaOnScreen(view);
    const auto lastShowing = [&](QPoint from, QPoint step) {
        QPoint at = from;
        for (;;) {
            const QPoint next = at + step;
            const QPoint shown = positionShownBy(shot.pixel(at));
            const QPoint nextShown = positionShownBy(shot.pixel(next));
            const QPoint moved = nextShown - shown;
            const bool along = step.x() != 0
                                   ? moved.y() == 0 && (moved.x() == 0 || moved.x() == step.x())
                                   : moved.x() == 0 && (moved.y() == 0 || moved.y() == step.y());
            if (!along || !shot.rect().contains(next + step))
                return at;
            at = next;
        }
    };
    struct Press {
        QPoint at;
        bool onPicture;
    };
    QList<Press> presses;
    for (int i = 1; i <= 5; ++i) {
        const int y = inside.top() + i * inside.height() / 6;
        const int x = inside.left() + i * inside.width() / 6;
        const QPoint right = lastShowing({inside.center().x(), y}, {1, 0});
        const QPoint bottom = lastShowing({x, inside.center().y()}, {0, 1});
        const QPoint left = lastShowing({inside.center().x(), y}, {-1, 0});
        const QPoint top = lastShowing({x, inside.center().y()}, {0, -1});
        presses += {{right, true},
                    {bottom, true},
                    {left - QPoint(1, 0), false},
                    {top - QPoint(0, 1), false}};
    }

    QStringList misses;
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    for (const Press& press : presses) {
        const int before = state.Clic;
        const int next = before % 3 + 1;
        xdotool({"mousemove", QString::number(press.at.x()), QString::number(press.at.y()), "click",
                 "1"});
        // A press that is not on the picture is followed by one that is, well inside: only
        // that one counts.
        const QPoint witness = inside.center();
        if (!press.onPicture)
            xdotool({"mousemove", QString::number(witness.x()), QString::number(witness.y()),
                     "click", "1"});
        waitPastDoubleClick();
        const QPoint expected = positionShownBy(shot.pixel(press.onPicture ? press.at : witness));
        const QString where = QString("(%1, %2)%3")
                                  .arg(press.at.x())
                                  .arg(press.at.y())
                                  .arg(press.onPicture ? "" : " on the border");
        if (!QTest::qWaitFor([&] { return state.Clic != before; }, 1000)) {
            misses << where + " lost";
        } else if (state.Clic != next) {
            misses << where + " counted";
        } else if (const QPoint pressed = lastStoredPoint(state); pressed != expected) {
            misses << where + QString(" gave (%1, %2) for (%3, %4)")
                                  .arg(pressed.x())
                                  .arg(pressed.y())
                                  .arg(expected.x())
                                  .arg(expected.y());
        }
        if (state.Clic == 3)
            effacer.click();
        // A lost press may have scrolled the view: the next ones are aimed at the shot.
        view.horizontalScrollBar()->setValue(scroll.x());
        view.verticalScrollBar()->setValue(scroll.y());
        QCoreApplication::processEvents();
    }
    QVERIFY2(misses.isEmpty(),
             qPrintable(QString("%1 of %2: ").arg(misses.size()).arg(presses.size()) +
                        misses.join("; ")));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
