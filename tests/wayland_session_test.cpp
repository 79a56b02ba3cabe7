// In a Wayland session of its own (run_under_weston.sh): the weston compositor with XWayland,
// whose window frames carry a shadow and whose window manager places windows itself. The window
// under test is on XWayland, as the program puts itself there; pointer and keys go to the outer X
// server, from which weston takes them as a user's.
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "paints_in_the_old_window.h"
#include "window_support.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTableView>

#include <optional>

namespace {

std::optional<QString> outputOf(const QString& program, const QStringList& arguments,
                                const QString& display = qEnvironmentVariable("DISPLAY")) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

int number(const QString& text, const QString& label) {
    const auto match = QRegularExpression(label + R"(:\s*(-?\d+))").match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSize outputSize() {
    const QStringList sides = qEnvironmentVariable("TIRAVEL_OUTPUT_SIZE").split('x');
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
}

// The part of the output that weston's panel (32 pixels at the top) leaves to windows.
QRect areaForWindows() {
    return QRect(QPoint(0, 32), outputSize() - QSize(0, 32));
}

// A window's rectangle on the output, as XWayland has it (its root is the output).
QRect rectOf(const QString& id) {
    const QString info = outputOf("xwininfo", {"-id", id}).value_or("");
    return {number(info, "Absolute upper-left X"), number(info, "Absolute upper-left Y"),
            number(info, "Width"), number(info, "Height")};
}

QRect clientOf(const QWidget& window) {
    return rectOf(QString::number(window.winId()));
}

// The frame weston puts around the client, less its shadow: what the user sees of the window.
QRect seenFrameOf(const QWidget& window) {
    const QString tree =
        outputOf("xwininfo", {"-children", "-id", QString::number(window.winId())}).value_or("");
    const auto parent = QRegularExpression(R"(Parent window id: (0x[0-9a-f]+))").match(tree);
    if (!parent.hasMatch())
        return {};
    constexpr int shadow = 32;
    return rectOf(parent.captured(1)).adjusted(shadow, shadow, -shadow, -shadow);
}

// Pointer and keys as weston receives them.
void input(const QStringList& arguments) {
    QVERIFY2(outputOf("xdotool", arguments, qEnvironmentVariable("TIRAVEL_INPUT_DISPLAY")),
             qPrintable(arguments.join(' ')));
}

QPoint pointerOnXWayland() {
    const QString place = outputOf("xdotool", {"getmouselocation"}).value_or("");
    return {number(place, "x"), number(place, "y")};
}

// The pointer comes in from the outer screen's margin and moves on to the point, as a hand brings
// it; the press waits until XWayland itself has the pointer there. Weston forwards input late when
// the machine is loaded, and a press sent before its pointer arrived goes where weston last had it.
void clickAt(QPoint at, int repeat = 1) {
    const QPoint aside(outputSize().width() + 32, outputSize().height() + 32);
    const QPoint near = at + QPoint(at.x() > 0 ? -1 : 1, 0);
    input({"mousemove", QString::number(aside.x()), QString::number(aside.y()), "sleep", "0.05",
           "mousemove", QString::number(near.x()), QString::number(near.y()), "sleep", "0.05",
           "mousemove", QString::number(at.x()), QString::number(at.y())});
    QTRY_COMPARE_WITH_TIMEOUT(pointerOnXWayland(), at, 5000);
    input({"click", "--repeat", QString::number(repeat), "--delay", "80", "1"});
}

QImage filled(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Once weston has framed the window and placed it where it chose, as it is before a user picks
// anything: two looks a moment apart find it at the same place.
void waitUntilPlaced(const QWidget& window) {
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QRect now = seenFrameOf(window);
            QTest::qWait(200);
            return now.isValid() && seenFrameOf(window) == now;
        }(),
        10000);
}

void load(StartedWindow& started, const QString& name) {
    waitUntilPlaced(started.window);
    auto& combo1 = *started.window.findChild<QComboBox*>("Combo1");
    combo1.setCurrentIndex(0);
    emit combo1.activated(0);
    auto& file1 = *started.window.findChild<QListWidget*>("File1");
    QTRY_COMPARE(file1.findItems(name, Qt::MatchExactly).size(), 1);
    clickName(file1, file1.row(file1.findItems(name, Qt::MatchExactly)[0]));
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT

private slots:
    void programRunsThroughXWayland();
    void clientAreaHasTheLayoutsSize();
    void loadThatGrowsTheWindowKeepsItOnTheOutput_data();
    void loadThatGrowsTheWindowKeepsItOnTheOutput();
    void loadShowsItsPictureOnlyInItsNewWindow();
    void loadEndedBeforeWestonPlacesTheWindowKeepsItOnTheOutput();
    void startWindowFitsTheOutput();
    void pressesGiveThePixelUnderThePointer();
    void doubleClickOnTheTitleDoesNotMaximise();
    void pasteFromASilentOwnerGivesUp();
    void keysReachTheWindowOnceTheMesuresWindowCloses();
};

// A user who chose no platform gets the window on XWayland.
void WaylandSessionTest::programRunsThroughXWayland() {
    QTemporaryDir folder;
    const QString program = folder.filePath("tiravel");
    QVERIFY(QFile::copy(qEnvironmentVariable("TIRAVEL_PROGRAM"), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    writeFile(folder.filePath("formats.txt"), "JPG\n");
    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    running.setProcessEnvironment(environment);
    running.start(program, {});
    QVERIFY(running.waitForStarted());
    QString id;
    const QDeadlineTimer deadline(10000);
    while (id.isEmpty() && !deadline.hasExpired()) {
        id = outputOf("xdotool", {"search", "--onlyvisible", "--name", "^Tiravel d'angle$"})
                 .value_or("")
                 .trimmed();
        QTest::qWait(50);
    }
    running.kill();
    running.waitForFinished();
    QVERIFY2(!id.isEmpty(), "no window on XWayland");
}

// Weston's frame is 38 pixels on the sides and bottom and 59 at the top, shadow included: the
// client area still gets the layout's size, and the frame grows around it.
void WaylandSessionTest::clientAreaHasTheLayoutsSize() {
    StartedWindow started("PNG\n", [](const QTemporaryDir& folder) {
        QVERIFY(filled({600, 400}).save(folder.filePath("photo.png")));
    });
    QVERIFY(QTest::qWaitForWindowExposed(&started.window));
    load(started, "photo.png");
    // 604 + 200 by 404 + 53 pixels outside, less the ordinary frame the layout counts on.
    QTRY_COMPARE(clientOf(started.window).size(), QSize(798, 423));
    const auto* picture = started.window.findChild<PictureView*>("Picture1");
    QCOMPARE(picture->geometry(), QRect(8, 8, 604, 404));
    for (const char* name : {"File1", "Combo1", "Combo2", "Resultat1", "Resultat2", "Effacer"})
        QVERIFY2(
            started.window.rect().contains(started.window.findChild<QWidget*>(name)->geometry()),
            name);
}

void WaylandSessionTest::loadThatGrowsTheWindowKeepsItOnTheOutput_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1200 x 800") << QSize(1200, 800);
    QTest::newRow("3000 x 2000") << QSize(3000, 2000);
}

void WaylandSessionTest::loadThatGrowsTheWindowKeepsItOnTheOutput() {
    QFETCH(QSize, size);
    StartedWindow started("PNG\n", [size](const QTemporaryDir& folder) {
        QVERIFY(filled(size).save(folder.filePath("photo.png")));
    });
    QVERIFY(QTest::qWaitForWindowExposed(&started.window));
    load(started, "photo.png");
    // The window system and the window agree on its size.
    QTRY_COMPARE(clientOf(started.window).size(), started.window.size());
    QTRY_VERIFY2(areaForWindows().contains(seenFrameOf(started.window)),
                 qPrintable(QString("%1 x %2 at (%3, %4)")
                                .arg(seenFrameOf(started.window).width())
                                .arg(seenFrameOf(started.window).height())
                                .arg(seenFrameOf(started.window).left())
                                .arg(seenFrameOf(started.window).top())));
    const auto* effacer = started.window.findChild<QWidget*>("Effacer");
    QVERIFY(started.window.rect().contains(effacer->geometry()));
}

// Weston places the window itself: a load's picture shows once the window has its new size.
void WaylandSessionTest::loadShowsItsPictureOnlyInItsNewWindow() {
    const QSize sizes[] = {{300, 200}, {900, 600}, {500, 120}};
    StartedWindow started("PNG\n", [&](const QTemporaryDir& folder) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(filled(sizes[i]).save(folder.filePath(QString("%1.png").arg(i))));
    });
    QVERIFY(QTest::qWaitForWindowExposed(&started.window));
    load(started, "0.png");
    PaintsInTheOldWindow paints(*started.window.findChild<PictureView*>("Picture1"),
                                qEnvironmentVariableIntValue("WINDOW_MANAGER_PID"), false);
    auto& file1 = *started.window.findChild<QListWidget*>("File1");
    for (const int row : {1, 2, 0, 2}) {
        paints.await(sizes[row]);
        clickName(file1, row);
        QTRY_VERIFY(paints.painted());
        QTRY_COMPARE(clientOf(started.window).size(), started.window.size());
    }
    QVERIFY2(paints.found.isEmpty(), qPrintable(paints.found.join("; ")));
}

// A load that ends as the window first shows, as a picture named on the command line may, can
// end while weston still has the new window in its corner, before it moves the window where it
// chose: the window is then laid out again from there. Weston chooses at random, so several
// starts; a picture already in memory ends its load at once.
void WaylandSessionTest::loadEndedBeforeWestonPlacesTheWindowKeepsItOnTheOutput() {
    QTemporaryDir folder;
    writeFile(folder.filePath("formats.txt"), "PNG\n");
    auto pasted = std::make_shared<ClipboardContent>();
    pasted->kind = ClipboardContent::Kind::Picture;
    pasted->picture = filled({1900, 1000});
    QStringList offOutput;
    for (int start = 0; start < 4; ++start) {
        MainWindow window;
        window.load(folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.form1().openClipboardPicture(pasted);
        waitForLoad(window);
        // Weston's move, and the layout that follows it.
        QTest::qWait(2000);
        QTRY_COMPARE(clientOf(window).size(), window.size());
        const QRect seen = seenFrameOf(window);
        if (!areaForWindows().contains(seen))
            offOutput << QString("%1 x %2 at (%3, %4)")
                             .arg(seen.width())
                             .arg(seen.height())
                             .arg(seen.left())
                             .arg(seen.top());
    }
    QVERIFY2(offOutput.isEmpty(), qPrintable(offOutput.join("; ")));
}

// On a laptop's output at a large scale the graph paper's window, as created, is larger than the
// output, and weston tells its frame only once the window shows. The whole frame and every
// control end on the output, unless the column itself is taller than the output leaves: the
// client area is then only as tall as the column needs, and the title bar stays on the output, so
// that the window can be moved.
void WaylandSessionTest::startWindowFitsTheOutput() {
    StartedWindow started("JPG\n");
    waitUntilPlaced(started.window);
    const double scale = started.window.devicePixelRatioF();
    const auto* effacer = started.window.findChild<QWidget*>("Effacer");
    const int columnHeight = qRound((effacer->geometry().bottom() + 1 + 8) * scale);
    // What is off the output, read from one look at the window.
    const auto offOutput = [&] {
        const QRect seen = seenFrameOf(started.window);
        const QRect client = clientOf(started.window);
        const QString where = QString("%1 x %2 at (%3, %4), client %5 x %6")
                                  .arg(seen.width())
                                  .arg(seen.height())
                                  .arg(seen.left())
                                  .arg(seen.top())
                                  .arg(client.width())
                                  .arg(client.height());
        const QRect area = areaForWindows();
        const bool titleBarOn = seen.isValid() && seen.top() >= area.top() &&
                                seen.left() >= area.left() && seen.right() <= area.right();
        if (!titleBarOn || (!area.contains(seen) && client.height() > columnHeight))
            return where;
        // Too tall for the column, the window stands where weston put it, and can be moved.
        if (!area.contains(seen))
            return QString();
        for (const char* name :
             {"Picture1", "File1", "Combo1", "Combo2", "Resultat1", "Resultat2", "Effacer"}) {
            const auto& control = *started.window.findChild<QWidget*>(name);
            const QRect inWindow(control.mapTo(&started.window, QPoint()), control.size());
            const QRect device(client.topLeft() + inWindow.topLeft() * scale,
                               inWindow.size() * scale);
            if (!started.window.rect().contains(inWindow) ||
                !QRect(QPoint(), outputSize()).contains(device))
                return QString(name) + " off, " + where;
        }
        return QString();
    };
    QTRY_COMPARE(offOutput(), QString());
}

// At natural size, the picture pixel under the pointer is its place in the viewport. The picture
// is smaller than the graph paper: the window, which grows from where weston put it, then shows
// it whole wherever that is.
void WaylandSessionTest::pressesGiveThePixelUnderThePointer() {
    StartedWindow started("PNG\n", [](const QTemporaryDir& folder) {
        QVERIFY(filled({600, 400}).save(folder.filePath("photo.png")));
    });
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    load(started, "photo.png");
    const auto& view = *started.window.findChild<PictureView*>("Picture1");
    QTRY_COMPARE(clientOf(started.window).size(), started.window.size());
    const WindowState& state = started.window.form1().state();
    auto& effacer = *started.window.findChild<QPushButton*>("Effacer");

    QStringList misses;
    // No three in a row on a line: a flat angle's message box, which the test answers at once,
    // shows and goes in a few milliseconds, and weston's window manager may then leave the window
    // without focus for a second, in which a press is lost. No hand can close a box that fast.
    const QPoint pixels[] = {{0, 0},     {599, 399}, {300, 10}, {5, 390},  {599, 0},
                             {100, 200}, {0, 399},   {598, 3},  {300, 199}};
    for (const QPoint pixel : pixels) {
        const int before = state.Clic;
        // Read again at each press: the window system may still move the window after a load.
        const QPoint corner =
            clientOf(started.window).topLeft() + view.viewport()->mapTo(&started.window, QPoint());
        clickAt(corner + pixel);
        QTRY_VERIFY(state.Clic != before);
        const QPoint pressed = state.Clic == 1   ? QPoint(qRound(state.X1), qRound(state.Y1))
                               : state.Clic == 2 ? QPoint(qRound(state.X2), qRound(state.Y2))
                                                 : QPoint(qRound(state.X3), state.Y3);
        if (pressed != pixel)
            misses << QString("(%1, %2) gave (%3, %4)")
                          .arg(pixel.x())
                          .arg(pixel.y())
                          .arg(pressed.x())
                          .arg(pressed.y());
        if (state.Clic == 3)
            effacer.click();
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    }
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join("; ")));
}

// Weston maximises a window on a double click on its title, whatever its hints say, and moves it
// to the output's corner: the window asks its own size back, and comes back where it stood.
void WaylandSessionTest::doubleClickOnTheTitleDoesNotMaximise() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    waitUntilPlaced(started.window);
    const QRect client = clientOf(started.window);
    QCOMPARE(client.size(), started.window.size());
    const QRect frame = seenFrameOf(started.window);
    const QPoint title(frame.center().x(), (frame.top() + client.top()) / 2);
    clickAt(title, 2);
    // The window manager's maximised size may show for a moment; the window then asks its own.
    QTRY_COMPARE(clientOf(started.window), client);
    QTest::qWait(500);
    QCOMPARE(clientOf(started.window), client);
    QCOMPARE(started.window.size(), client.size());
}

// Another X program holds the clipboard and never answers.
void WaylandSessionTest::pasteFromASilentOwnerGivesUp() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    QProcess owner;
    owner.start(qEnvironmentVariable("TIRAVEL_CLIPBOARD_OWNER"), {"silent"});
    QVERIFY(owner.waitForReadyRead(5000) && owner.readAll().startsWith("ready"));

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 3000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(started.messages.shown[0].text, QString("Le presse-papiers ne répond pas."));
    owner.kill();
    owner.waitForFinished();
}

// Weston keeps the keyboard on the window it activated and ignores a program's requests to
// activate another: the « Mesures » window has the keys while it is shown, and the main window
// has them all back once it is closed.
void WaylandSessionTest::keysReachTheWindowOnceTheMesuresWindowCloses() {
    StartedWindow started("JPG\n");
    QVERIFY(QTest::qWaitForWindowActive(&started.window));
    waitUntilPlaced(started.window);
    auto& combo2 = *started.window.findChild<QComboBox*>("Combo2");
    input({"key", "alt+u"});
    QTRY_VERIFY(combo2.hasFocus());

    input({"key", "ctrl+h"});
    MeasurementsWindow& table = started.window.measurementsWindow();
    QTRY_VERIFY(table.isVisible());
    QTRY_VERIFY(table.table().hasFocus());
    input({"key", "Escape"});
    QTRY_VERIFY(!table.isVisible());
    QTRY_VERIFY(started.window.isActiveWindow());
    input({"key", "alt+p"});
    QTRY_VERIFY(started.window.findChild<PictureView*>("Picture1")->hasFocus());
    const int unit = combo2.currentIndex();
    input({"key", "alt+u", "Down"});
    QTRY_COMPARE(combo2.currentIndex(), unit + 1);
}

int main(int argc, char** argv) {
    // The windows under test are X windows, which the tests can read back from XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    WaylandSessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_session_test.moc"
