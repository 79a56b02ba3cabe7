// Opening a picture from outside the program's folder: the command line, a drop, the open
// dialog (Ctrl+O) and the clipboard (Ctrl+V), each loading as a pick in the file list does.
#include "decoder/decoder_process.h"
#include "picture/format_decoders.h"
#include "picture/picture_formats.h"
#include "picture/qt_decoder.h"
#include "toolkit/qt/picture_view.h"
#include "window/command_line.h"
#include "window/first_showing.h"
#include "window/main_window.h"
#include "window/uri_list.h"
#include "window/window_platform.h"

#include "fixtures/hostile_pictures.h"
#include "window_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using Action = CommandLine::Action;
// Lets the enum be a column of test data. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// RGB32 has no alpha channel, so the picture is opaque.
QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Answers the next open dialog with a file, or cancels it; records where it started.
struct DialogAnswer {
    QString title;
    QString folder;
    QStringList filters;
    // Stays false if no dialog came up, which tells that case apart from a dialog with empty
    // fields.
    bool seen = false;
    // What the filter chooser shows, and so what a screen reader reads of it.
    QString filterShown;
};

// To be called before the key that opens the dialog, since that key press does not return until
// the dialog is closed. The timer fires inside the dialog's own event loop. An empty file name
// cancels. The answer is held by reference and must outlive the dialog.
void answerOpenDialog(DialogAnswer& answer, const QString& file) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &answer, file] {
        // Gives null while there is no modal window, or one of another kind; the timer then tries
        // again 5 ms later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        // "fileTypeCombo" and "fileNameEdit" are the object names of the controls in Qt's own file
        // dialog.
        const auto* filterChooser = dialog->findChild<QComboBox*>("fileTypeCombo");
        // Everything is read before the answer, while the dialog is still open.
        answer = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
                  true, filterChooser ? filterChooser->currentText() : QString()};
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            // Typed in, as a user may: the dialog lists its folder in the background.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            // accept() is protected in QFileDialog, so it is called by its name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    timer->start(5);
}

// Counts the reads of its data, as a drag source of another program would be asked for it.
class CountingMimeData final : public QMimeData {
public:
    // Mutable because retrieveData(), which counts, is const.
    mutable int reads = 0;

protected:
    // The getters of QMimeData, such as urls() and data(), fetch their content through this
    // function. Asking which formats are there does not, so it leaves the count as it is.
    QVariant retrieveData(const QString& type, QMetaType kind) const override {
        ++reads;
        return QMimeData::retrieveData(type, kind);
    }
};

// What the window was like as it was first shown, and whether it was on the screen as each
// message showed; the messages are answered.
class FirstShowingWatch final : public QObject {
public:
    // Installed on the application, the filter sees the events of the message boxes as well as
    // those of the window.
    explicit FirstShowingWatch(MainWindow& window) : m_window(window) {
        qApp->installEventFilter(this);
    }

    // Returns false on every path, so the events go on to their receivers unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        // The flag lets the first showing alone be recorded; a later one would overwrite the
        // sizes.
        if (watched == &m_window && !shown) {
            shown = true;
            sizeAtShow = m_window.size();
            pictureAtShow = m_window.findChild<PictureView*>("Picture1")->picture().size();
            loadingAtShow = m_window.isLoading();
        }
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            messages.append(box->text());
            // windowHandle() is null until the window has a native window, which counts here as
            // not on the screen.
            exposedAtMessage = m_window.windowHandle() && m_window.windowHandle()->isExposed();
            // Queued, so the box is accepted once its show event is over and not in the middle of
            // it.
            QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
        }
        return false;
    }

    bool shown = false;
    // These three are meaningful only once "shown" is true.
    QSize sizeAtShow;
    QSize pictureAtShow;
    bool loadingAtShow = false;
    QStringList messages;
    bool exposedAtMessage = false;

private:
    // Held by reference: the watch must be destroyed before the window, as it is when declared
    // after it.
    MainWindow& m_window;
};

// The caller owns the data until it is released to the clipboard.
std::unique_ptr<QMimeData> mimeWithUrls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace

// Each test, and each row of its data, gets a new window from init(), while both temporary folders
// last for the whole run. Pictures written to the outside folder therefore remain, and a helper
// called again with the same name replaces the file.
class OpeningTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void windowFirstShowsWithThePictureOfItsCommandLine_data();
    void windowFirstShowsWithThePictureOfItsCommandLine();
    void platformIsChosenInAWaylandSessionWithAnXDisplay_data();
    void platformIsChosenInAWaylandSessionWithAnXDisplay();
    void addressesOfFilesAreBytes_data();
    void addressesOfFilesAreBytes();
    void programAnswersHelpVersionAndMisuse_data();
    void programAnswersHelpVersionAndMisuse();
    void pictureFromElsewhereLoadsAsFromTheList();
    void failedOpenChangesNothing();
    void dropsAreDecidedFromTheOfferedFormats_data();
    void dropsAreDecidedFromTheOfferedFormats();
    void openDialogLoadsAndRemembersTheFolder();
    void pastedPictureIsMeasured();
    void pastedFileLoadsAsAFile();
    void pastedBytesAreReadAsAFileIs_data();
    void pastedBytesAreReadAsAFileIs();
    void pasteWithoutPictureSaysSo();
    void newerPickAbandonsThePaste_data();
    void newerPickAbandonsThePaste();
    void pasteInAChoosersTextPart_data();
    void pasteInAChoosersTextPart();
    void desktopEntryOpensFilesOfFormatsTheProgramReads();

private:
    // Finds a control by type and object name together; it is null if either does not match.
    template <typename T> T* control(const char* name) const {
        return m_started->window.findChild<T*>(name);
    }
    QSize shownPicture() const { return control<PictureView>("Picture1")->picture().size(); }
    QString outsidePicture(const QString& name, QSize size);
    // The path, as bytes, of a 33 x 17 picture whose name is "café.png" in Latin-1.
    QByteArray nameNotUtf8();

    QTemporaryDir m_home;
    QTemporaryDir m_outside;
    // A pointer, so that a test can also end the window and start another halfway through.
    std::unique_ptr<StartedWindow> m_started;
};

void OpeningTest::initTestCase() {
    // A home of the test's own, with a Pictures folder, for where the open dialog starts.
    QVERIFY(m_home.isValid() && QDir(m_home.path()).mkdir("Pictures"));
    // Set before any window of the tests exists, so that the open dialog looks for its folder
    // here.
    qputenv("HOME", m_home.path().toLocal8Bit());
    // QStandardPaths reads the names of the user's folders from a file in this directory. Without
    // the variable it looks under the new HOME, so the settings of whoever runs the tests play no
    // part.
    qunsetenv("XDG_CONFIG_HOME");
}

// Runs before each test and each data row. The folder's one picture, 300 x 200, is the entry at
// position 0 of the file list in the tests below.
void OpeningTest::init() {
    m_started = std::make_unique<StartedWindow>("JPG\n", [](const QTemporaryDir& folder) {
        QVERIFY(filled(300, 200, Qt::white).save(folder.filePath("inside.jpg")));
    });
    // The tests work largely through shortcuts, which need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&m_started->window));
}

// Runs after a failed test as well, so no window is left over for the next one.
void OpeningTest::cleanup() {
    m_started.reset();
}

QByteArray OpeningTest::nameNotUtf8() {
    // The name is put together as bytes. \xE9 alone is "é" in Latin-1 and not valid UTF-8; the
    // escape ends at the dot, which is no hexadecimal digit.
    const QByteArray path = QFile::encodeName(m_outside.path()) + "/caf\xE9.png";
    const QByteArray png = encoded(filled(33, 17, Qt::magenta), "PNG");
    // Opened with the system call, which takes the bytes as they are; a QString might not carry
    // the lone byte through. O_TRUNC lets several data rows write the same file.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // QVERIFY contains a return without a value, which a function returning QByteArray cannot
    // have, so it stands in a lambda.
    [&] {
        QVERIFY(file >= 0 && ::write(file, png.constData(), std::size_t(png.size())) == png.size());
    }();
    ::close(file);
    return path;
}

// The format follows from the ending of the name. The lambda is there for QVERIFY, as in
// nameNotUtf8().
QString OpeningTest::outsidePicture(const QString& name, QSize size) {
    const QString path = m_outside.filePath(name);
    [&] { QVERIFY(filled(size.width(), size.height(), Qt::cyan).save(path)); }();
    return path;
}

// The third column is empty when no picture is expected, for misuse too.
void OpeningTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("picture");

    QTest::newRow("nothing") << QStringList{} << Action::Run << "";
    QTest::newRow("a picture") << QStringList{"photo.jpg"} << Action::Run << "photo.jpg";
    QTest::newRow("an absolute path")
        << QStringList{"/tmp/a b.png"} << Action::Run << "/tmp/a b.png";
    QTest::newRow("help") << QStringList{"--help"} << Action::Help << "";
    QTest::newRow("short help") << QStringList{"-h"} << Action::Help << "";
    QTest::newRow("version") << QStringList{"--version"} << Action::Version << "";
    QTest::newRow("unknown option") << QStringList{"-x"} << Action::Misuse << "";
    QTest::newRow("unknown long option") << QStringList{"--zoom", "a.jpg"} << Action::Misuse << "";
    // The program's parser judges the arguments itself: "-platform" is refused like "-x", and the
    // "xcb" after it is not taken for a picture.
    QTest::newRow("a Qt option is unknown too")
        << QStringList{"-platform", "xcb"} << Action::Misuse << "";
    QTest::newRow("two pictures") << QStringList{"a.jpg", "b.jpg"} << Action::Misuse << "";
    // After "--" a leading dash means nothing special, so "-x.jpg" and even "--help" are names of
    // pictures.
    QTest::newRow("-- ends the options") << QStringList{"--", "-x.jpg"} << Action::Run << "-x.jpg";
    QTest::newRow("--help after --") << QStringList{"--", "--help"} << Action::Run << "--help";
    QTest::newRow("a lone dash is a name") << QStringList{"-"} << Action::Run << "-";
}

void OpeningTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, picture);

    std::vector<std::string> given;
    for (const QString& argument : arguments)
        given.push_back(argument.toStdString());
    const CommandLine command = parseCommandLine(given);
    QCOMPARE(command.action, action);
    // A missing picture is compared as an empty string.
    QCOMPARE(QString::fromStdString(command.picture.value_or("")), picture);
    // The explanation is there exactly when the action is Misuse.
    QCOMPARE(command.misuse.empty(), action != Action::Misuse);
}

void OpeningTest::windowFirstShowsWithThePictureOfItsCommandLine_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("longestWaitMs");
    // Tells whether the picture is already there at the first showing; when it is false, the
    // window first appears with its graph paper.
    QTest::addColumn<bool>("shownWithPicture");
    QTest::addColumn<QString>("message");

    QTest::newRow("no picture") << "" << 10000 << false << "";
    QTest::newRow("a picture") << "photo.png" << 10000 << true << "";
    // Its decode takes longer than a wait of nothing: shown at its start-up size, still loading.
    QTest::newRow("a load longer than the wait") << "photo.png" << 0 << false << "";
    QTest::newRow("a file that cannot be opened")
        << "missing.png" << 10000 << false
        << "Le fichier « missing.png » ne peut pas être ouvert : le fichier est introuvable.";
}

void OpeningTest::windowFirstShowsWithThePictureOfItsCommandLine() {
    QFETCH(QString, picture);
    QFETCH(int, longestWaitMs);
    QFETCH(bool, shownWithPicture);
    QFETCH(QString, message);

    std::optional<std::string> path;
    // The path stays without a value in the first row, which is different from a path that cannot
    // be opened.
    if (!picture.isEmpty()) {
        // "missing.png" is deliberately not written.
        if (picture == "photo.png")
            outsidePicture(picture, {300, 200});
        path = m_outside.filePath(picture).toStdString();
        // The decoding starts before the window is built, and the same path is then given to
        // showWindowFirst().
        startDecodingFile(*path);
    }
    MainWindow window;
    window.load(m_started->folder.path());
    // Installed before the window is shown, or the first show event would be missed.
    FirstShowingWatch watch(window);
    showWindowFirst(window, path, std::chrono::milliseconds(longestWaitMs));
    // Without a picture the window is visible on return. With one it is not yet, even with a wait
    // of 0 ms; it appears from the event loop, which the next line runs.
    QCOMPARE(window.isVisible(), !path);
    QTRY_VERIFY_WITH_TIMEOUT(watch.shown, 10000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    waitForLoad(window);
    QTRY_COMPARE(watch.messages.size(), message.isEmpty() ? 0 : 1);

    // The window from init() was started without a picture, so it supplies the start-up sizes to
    // compare with.
    const QSize startUpSize = m_started->window.size();
    const QSize graphPaper =
        m_started->window.findChild<PictureView*>("Picture1")->picture().size();
    if (shownWithPicture) {
        // Shown once, already around the picture.
        QCOMPARE(watch.pictureAtShow, QSize(300, 200));
        QVERIFY(!watch.loadingAtShow);
        // Equal to the size now, after the load: the window was not resized once it was visible.
        QCOMPARE(watch.sizeAtShow, window.size());
        QVERIFY(watch.sizeAtShow != startUpSize);
    } else {
        QCOMPARE(watch.pictureAtShow, graphPaper);
        QCOMPARE(watch.sizeAtShow, startUpSize);
        // True for the load that outlasts its wait. Without a picture nothing loads, and for the
        // missing file the load has already ended in failure.
        QCOMPARE(watch.loadingAtShow, path && message.isEmpty());
    }
    if (!message.isEmpty()) {
        // As for any load, once the window is on the screen.
        QCOMPARE(watch.messages.first(), message);
        QVERIFY(watch.exposedAtMessage);
        QCOMPARE(window.size(), startUpSize);
    }
    // Holds for the row with no wait as well: the picture arrives later, in the window already
    // shown.
    if (path && message.isEmpty())
        QCOMPARE(window.findChild<PictureView*>("Picture1")->picture().size(), QSize(300, 200));
}

void OpeningTest::platformIsChosenInAWaylandSessionWithAnXDisplay_data() {
    QTest::addColumn<QString>("qtPlatform");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("x11Display");
    QTest::addColumn<QString>("chosen"); // empty when left to Qt

    // Both displays are set and the user has chosen nothing. This is the one combination in which
    // the program itself picks a platform, xcb.
    QTest::newRow("Wayland with XWayland") << ""
                                           << "wayland-0"
                                           << ":0"
                                           << "xcb";
    // Any platform named by the user is left as it is, so no choice is returned in this row and
    // the two after it.
    QTest::newRow("the user asks for Wayland") << "wayland"
                                               << "wayland-0"
                                               << ":0"
                                               << "";
    QTest::newRow("the user asks for X11") << "xcb"
                                           << "wayland-0"
                                           << ":0"
                                           << "";
    QTest::newRow("the user asks for offscreen") << "offscreen"
                                                 << "wayland-0"
                                                 << ":0"
                                                 << "";
    QTest::newRow("Wayland without an X display") << ""
                                                  << "wayland-0"
                                                  << ""
                                                  << "";
    QTest::newRow("an X11 session") << ""
                                    << ""
                                    << ":0"
                                    << "";
    QTest::newRow("no display at all") << ""
                                       << ""
                                       << ""
                                       << "";
}

void OpeningTest::platformIsChosenInAWaylandSessionWithAnXDisplay() {
    QFETCH(QString, qtPlatform);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, x11Display);
    QFETCH(QString, chosen);
    // The three values are passed in rather than read from the environment, so the rows do not
    // depend on the session the tests run in.
    const auto platform = chosenPlatform(
        {qtPlatform.toStdString(), waylandDisplay.toStdString(), x11Display.toStdString()});
    QCOMPARE(QString::fromStdString(platform.value_or("")), chosen);
}

void OpeningTest::addressesOfFilesAreBytes_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("path"); // empty when no local file is named

    QTest::newRow("a file") << QByteArray("file:///tmp/photo.jpg\r\n")
                            << QByteArray("/tmp/photo.jpg");
    // %E9 becomes the single byte E9. Going through text would have turned it into something else,
    // and the file would not be found.
    QTest::newRow("Latin-1 escapes, kept as bytes")
        << QByteArray("file:///tmp/caf%E9.jpg") << QByteArray("/tmp/caf\xE9.jpg");
    QTest::newRow("UTF-8 escapes")
        << QByteArray("file:///tmp/caf%C3%A9.jpg") << QByteArray("/tmp/caf\xC3\xA9.jpg");
    // Escapes are decoded after the address has been split: %23 becomes a '#' belonging to the
    // name, while a bare '#' in the next row starts the fragment.
    QTest::newRow("escaped '#' and '%'")
        << QByteArray("file:///tmp/a%23b%25.png") << QByteArray("/tmp/a#b%.png");
    QTest::newRow("fragment and query left out")
        << QByteArray("file:///tmp/a.png?x=1#y") << QByteArray("/tmp/a.png");
    // Neither the scheme nor the host depends on upper or lower case, and "localhost" means this
    // computer.
    QTest::newRow("localhost, any case")
        << QByteArray("FILE://LocalHost/tmp/a.png") << QByteArray("/tmp/a.png");
    QTest::newRow("no authority") << QByteArray("file:/tmp/a.png") << QByteArray("/tmp/a.png");
    // Lines starting with '#' and blank lines are skipped, and the first address wins; b.png is
    // not looked at.
    QTest::newRow("comments and blank lines first")
        << QByteArray("# copied\r\n\r\nfile:///tmp/a.png\r\nfile:///tmp/b.png")
        << QByteArray("/tmp/a.png");
    // An address naming another host is no local path, although its scheme is "file".
    QTest::newRow("another host") << QByteArray("file://example.org/tmp/a.png") << QByteArray();
    QTest::newRow("another scheme") << QByteArray("https://example.org/a.png") << QByteArray();
    // A NUL would end the path early in a system call, opening "/tmp/a" instead, so the address is
    // refused.
    QTest::newRow("an escaped NUL") << QByteArray("file:///tmp/a%00.png") << QByteArray();
    QTest::newRow("a relative path") << QByteArray("file:a.png") << QByteArray();
    QTest::newRow("nothing") << QByteArray("\r\n# only a comment\r\n") << QByteArray();
}

void OpeningTest::addressesOfFilesAreBytes() {
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, path);
    // Built from pointer and length, so the list needs no terminating NUL.
    const auto found = firstLocalPath({list.constData(), std::size_t(list.size())});
    // "No local file" is the absence of a value, never an empty path.
    QCOMPARE(found.has_value(), !path.isEmpty());
    if (found)
        QCOMPARE(QByteArray::fromStdString(*found), path);
}

void OpeningTest::programAnswersHelpVersionAndMisuse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // The beginning of what each stream should hold; an empty text means that the stream must stay
    // silent.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage : tiravel [--help]"
                          << "";
    // Stops after "1." so that the rest of the version number can change without changing this
    // row.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "tiravel 1."
                             << "";
    QTest::newRow("unknown") << QStringList{"-x"} << 2 << ""
                             << "tiravel : option inconnue « -x ». Usage : tiravel";
}

void OpeningTest::programAnswersHelpVersionAndMisuse() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess program;
    // Runs the built program itself, whose path the build supplies as a macro, so exit code and
    // streams are those a shell would see.
    program.start(QStringLiteral(TIRAVEL_PROGRAM), arguments);
    // These three calls should end without a window. If one opened, the process would go on
    // running and the wait would fail after ten seconds.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), exitCode);
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    const QString complained = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.startsWith(out), qPrintable(printed));
    QVERIFY2(err.isEmpty() ? complained.isEmpty() : complained.startsWith(err),
             qPrintable(complained));
    // A misuse is reported in one line, with a single line feed.
    if (!err.isEmpty())
        QCOMPARE(complained.count('\n'), 1);
}

void OpeningTest::pictureFromElsewhereLoadsAsFromTheList() {
    clickName(*control<QListWidget>("File1"), 0);
    QCOMPARE(shownPicture(), QSize(300, 200));
    measureRightAngle(m_started->window);
    // The right angle took three presses, so this fourth one begins a new measurement, which the
    // load must not interrupt.
    QTest::mouseClick(control<PictureView>("Picture1")->viewport(), Qt::LeftButton, {}, {5, 5});

    m_started->window.openFile(outsidePicture("far.png", {631, 451}).toStdString());
    waitForLoad(m_started->window);

    QCOMPARE(shownPicture(), QSize(631, 451));
    // The same layout as the same picture from the file list.
    QCOMPARE(m_started->window.frameGeometry(), QRect(222, 258, 835, 508));
    QCOMPARE(control<QListWidget>("File1")->x(), 648);
    // The picture is not from the list, so the entry picked before is no longer current.
    QCOMPARE(control<QListWidget>("File1")->currentRow(), -1);
    // The measurement goes on: one press made, the last results still shown.
    QCOMPARE(m_started->window.form1().state().Clic, 1);
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("89.99"));
    // The program's folder stays that of the file list; opening a picture elsewhere does not move
    // it.
    QCOMPARE(m_started->window.form1().state().Dossier,
             m_started->folder.path().toStdString() + "/");
    QVERIFY(m_started->messages.shown.isEmpty());
}

// Covers both ways to fail, a file that is no picture and a file that is not there. Each gives a
// message, and the picture, the window's geometry and the current entry stay as they were.
void OpeningTest::failedOpenChangesNothing() {
    clickName(*control<QListWidget>("File1"), 0);
    const QRect window = m_started->window.frameGeometry();
    writeFile(m_outside.filePath("broken.png"), "not a picture");

    m_started->window.openFile(m_outside.filePath("broken.png").toStdString());
    // The first failure is awaited before the second file is opened, which keeps the two messages
    // in a known order.
    waitForLoad(m_started->window);
    m_started->window.openFile(m_outside.filePath("missing.png").toStdString());
    waitForLoad(m_started->window);

    QCOMPARE(m_started->messages.shown.size(), 2);
    QCOMPARE(m_started->messages.shown[0].title, QString("Image illisible"));
    QVERIFY2(m_started->messages.shown[0].text.startsWith("Le fichier « broken.png » ne peut pas"),
             qPrintable(m_started->messages.shown[0].text));
    QVERIFY(m_started->messages.shown[1].text.contains("« missing.png »"));
    QCOMPARE(shownPicture(), QSize(300, 200));
    QCOMPARE(m_started->window.frameGeometry(), window);
    QCOMPARE(control<QListWidget>("File1")->currentRow(), 0);
}

void OpeningTest::dropsAreDecidedFromTheOfferedFormats_data() {
    QTest::addColumn<QString>("kind");
    // Three stages, each possible only after the one before: accepted while dragging, taken at the
    // drop, and loaded in the end.
    QTest::addColumn<bool>("acceptedWhileDragging");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("a picture file") << "file" << true << true << true;
    QTest::newRow("several files, the first a picture") << "files" << true << true << true;
    QTest::newRow("a name that is not UTF-8") << "latin-1 name" << true << true << true;
    QTest::newRow("text") << "text" << false << false << false;
    // While dragging, a list of addresses is acceptable whatever it holds. That the address is
    // remote comes out when the data is read, at the drop.
    QTest::newRow("a remote address") << "remote" << true << false << false;
    // What a local name is, its load finds, off the user-interface thread.
    QTest::newRow("a folder") << "folder" << true << true << false;
}

// Offered as a move or a copy, a drop is taken as a copy; while dragging only the offered formats
// are looked at, and the data is read once, at the drop.
void OpeningTest::dropsAreDecidedFromTheOfferedFormats() {
    QFETCH(QString, kind);
    QFETCH(bool, acceptedWhileDragging);
    QFETCH(bool, taken);
    QFETCH(bool, loaded);

    const QUrl picture = QUrl::fromLocalFile(outsidePicture("dropped.png", {50, 20}));
    // The events below keep a bare pointer to this data, so it stays owned here until the function
    // ends.
    auto data = std::make_unique<CountingMimeData>();
    if (kind == "file")
        data->setUrls({picture});
    else if (kind == "files")
        data->setUrls({picture, QUrl::fromLocalFile(outsidePicture("b.png", {9, 9}))});
    else if (kind == "latin-1 name")
        data->setData("text/uri-list", "file://" + nameNotUtf8().toPercentEncoding("/") + "\r\n");
    else if (kind == "remote")
        data->setUrls({QUrl("https://example.org/photo.jpg")});
    else if (kind == "folder")
        data->setUrls({QUrl::fromLocalFile(m_outside.path())});
    else
        data->setText(picture.toLocalFile());

    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter({100, 100}, offered, data.get(), Qt::LeftButton, {});
    // The source proposes a move. Accepting that would let it delete the original file, so the
    // window has to answer with a copy.
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&m_started->window, &enter);
    QCOMPARE(enter.isAccepted(), acceptedWhileDragging);
    // Two hundred moves, as in a real drag. A window that read the data on each one would show it
    // in the count checked after the loop.
    for (int x = 100; x < 300; ++x) {
        QDragMoveEvent move({x, 100}, offered, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&m_started->window, &move);
        QCOMPARE(move.isAccepted(), acceptedWhileDragging);
        if (acceptedWhileDragging)
            QCOMPARE(move.dropAction(), Qt::CopyAction);
    }
    QCOMPARE(data->reads, 0);
    // Over a window that refuses the drag there is no drop to test.
    if (!acceptedWhileDragging)
        return;

    QDropEvent drop({300, 100}, offered, data.get(), Qt::LeftButton, {});
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&m_started->window, &drop);
    QCOMPARE(data->reads, 1);
    QCOMPARE(drop.isAccepted(), taken);
    if (loaded) {
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // Loading goes on after the drop, so the size is retried. The file with the Latin-1 name
        // is the 33 x 17 one.
        QTRY_COMPARE(shownPicture(), kind == "latin-1 name" ? QSize(33, 17) : QSize(50, 20));
    } else if (taken) {
        // A folder is taken like any local name. The load then fails with a message, and the graph
        // paper of 631 x 451 stays.
        QTRY_COMPARE(m_started->messages.shown.size(), 1);
        QVERIFY2(m_started->messages.shown[0].text.contains("ce n'est pas un fichier"),
                 qPrintable(m_started->messages.shown[0].text));
        QCOMPARE(shownPicture(), QSize(631, 451));
    } else {
        // Leaves a little time for a load that should not have started to show itself.
        QTest::qWait(20);
        QCOMPARE(shownPicture(), QSize(631, 451));
    }
}

void OpeningTest::openDialogLoadsAndRemembersTheFolder() {
    DialogAnswer answer;
    answerOpenDialog(answer, outsidePicture("chosen.png", {70, 35}));
    QTest::keyClick(&m_started->window, Qt::Key_O, Qt::ControlModifier);

    // Can be checked at once, since the key press returns after the dialog has closed.
    QVERIFY(answer.seen);
    waitForLoad(m_started->window);
    QCOMPARE(answer.title, QString("Ouvrir une image"));
    // With no picture opened before, the dialog starts in the Pictures folder of the home made in
    // initTestCase().
    QCOMPARE(answer.folder, QDir(m_home.path()).absoluteFilePath("Pictures"));
    // The patterns are listed in small and in capital letters, because file names here differ by
    // case.
    QVERIFY2(answer.filters.constFirst().contains("*.png") &&
                 answer.filters.constFirst().contains("*.JPG"),
             qPrintable(answer.filters.join(" | ")));
    // Named, without the many patterns read out.
    QCOMPARE(answer.filterShown, QString("Images"));
    QCOMPARE(shownPicture(), QSize(70, 35));

    // Next time it starts where that picture was; cancelling changes nothing.
    answer = {};
    // The offscreen platform gives the activation back to no window when a dialog closes.
    m_started->window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_started->window));
    // An empty name makes the helper cancel the dialog.
    answerOpenDialog(answer, {});
    QTest::keyClick(&m_started->window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(answer.seen);
    // The folder of chosen.png, opened just before, and no longer Pictures.
    QCOMPARE(answer.folder, QFileInfo(m_outside.path()).absoluteFilePath());
    QCOMPARE(shownPicture(), QSize(70, 35));
    QVERIFY(m_started->messages.shown.isEmpty());
}

void OpeningTest::pastedPictureIsMeasured() {
    QGuiApplication::clipboard()->setImage(filled(300, 200, Qt::white));
    QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    waitForLoad(m_started->window);

    QCOMPARE(shownPicture(), QSize(300, 200));
    // A pasted picture has no entry in the file list, so none is current.
    QCOMPARE(control<QListWidget>("File1")->currentRow(), -1);
    measureRightAngle(m_started->window);
    QCOMPARE(control<QLabel>("Resultat2")->text(), localised("270.01"));
}

void OpeningTest::pastedFileLoadsAsAFile() {
    // A file copied in a file manager: its address, and often its icon as a picture.
    auto data = mimeWithUrls({QUrl::fromLocalFile(outsidePicture("copied.png", {64, 48}))});
    // With both on the clipboard, the address must win: the 64 x 48 file is shown and not the 16 x
    // 16 icon.
    data->setImageData(filled(16, 16, Qt::black));
    // The clipboard takes ownership of the data, hence release().
    QGuiApplication::clipboard()->setMimeData(data.release());
    QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    waitForLoad(m_started->window);
    QCOMPARE(shownPicture(), QSize(64, 48));
}

void OpeningTest::pastedBytesAreReadAsAFileIs_data() {
    QTest::addColumn<QString>("type");
    // A part of the expected message; it also helps the test choose which bytes to build.
    QTest::addColumn<QString>("reason"); // empty when shown
    QTest::addColumn<QSize>("shown");
    // At four bytes a pixel this picture takes 144,000,000 bytes, about 137 MB, which is more than
    // the limit of 128 MB set in the test.
    QTest::newRow("a 6000 x 6000 PNG, on a fresh start") << "image/png"
                                                         << "" << QSize(6000, 6000);
    QTest::newRow("a progressive JPEG of 20000 empty scans") << "image/jpeg"
                                                             << "passes" << QSize(631, 451);
    QTest::newRow("a file whose name is not UTF-8") << "text/uri-list"
                                                    << "" << QSize(33, 17);
    QTest::newRow("files copied in a file manager") << "x-special/gnome-copied-files"
                                                    << "" << QSize(33, 17);
    // 100,000 times "a/" makes a path of over 200,000 bytes, which the system cannot open. It has
    // to end in a message like any other unreadable file.
    QTest::newRow("an address longer than any name") << "text/uri-list"
                                                     << "ne peut pas être lu" << QSize(631, 451);
    // For plain text three spellings are accepted: a path, a path after spaces, and a file
    // address.
    QTest::newRow("a file's absolute path as text") << "text/plain"
                                                    << "" << QSize(44, 22);
    QTest::newRow("a file's path as text after spaces") << "text/plain"
                                                        << "" << QSize(44, 22);
    QTest::newRow("a file's address as text") << "text/plain"
                                              << "" << QSize(44, 22);
    QTest::newRow("another computer's address as text")
        << "text/plain"
        << "ne contient pas d'image" << QSize(631, 451);
    QTest::newRow("a folder's path as text") << "text/plain"
                                             << "ce n'est pas un fichier" << QSize(631, 451);
}

void OpeningTest::pastedBytesAreReadAsAFileIs() {
    QFETCH(QString, type);
    QFETCH(QString, reason);
    QFETCH(QSize, shown);
    QByteArray bytes;
    if (type == "image/png") {
        // The image plugins' own limit, as the process starts, would refuse this picture.
        m_started.reset();
        // Set between the end of one window and the start of the next, so that the new start has
        // to raise the limit by itself.
        QImageReader::setAllocationLimit(128);
        init();
        bytes = encoded(filled(6000, 6000, Qt::yellow), "PNG");
    } else if (type == "image/jpeg") {
        bytes = hostile::scanBomb(20000, 4096);
    } else if (type == "text/uri-list" && !reason.isEmpty()) {
        bytes = "file:///" + QByteArray("a/").repeated(100000) + "x.png\r\n";
    } else if (type == "text/uri-list") {
        // Begins with a comment line, which must be skipped to reach the address.
        bytes = "# copied\r\nfile://" + nameNotUtf8().toPercentEncoding("/") + "\r\n";
    } else if (type == "x-special/gnome-copied-files") {
        // This format starts with a line naming the operation, here "copy", and the addresses
        // follow it.
        bytes = "copy\nfile://" + nameNotUtf8().toPercentEncoding("/");
    } else if (reason.isEmpty()) {
        const QByteArray path = QFile::encodeName(outsidePicture("texte.png", {44, 22}));
        // The three rows that succeed with plain text have the same type and no reason, so the
        // row's name decides which spelling is built.
        const QByteArray tag = QTest::currentDataTag();
        bytes = tag.contains("address")  ? "file://" + path.toPercentEncoding("/")
                : tag.contains("spaces") ? " \t " + path
                                         : path + "\n";
    } else if (reason.contains("image")) {
        // The path exists on this computer, so ignoring the host "elsewhere" would load the 44 x
        // 22 picture and fail the row.
        bytes = "file://elsewhere" + QFile::encodeName(outsidePicture("texte.png", {44, 22}));
    } else {
        bytes = QFile::encodeName(m_outside.path());
    }
    // Not deleted here: the clipboard owns it after setMimeData().
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    // A read or decode that hangs does not end within the wait.
    QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    waitForLoad(m_started->window);
    // For the refused rows this is 631 x 451, the graph paper that was there before.
    QCOMPARE(shownPicture(), shown);
    if (reason.isEmpty()) {
        QVERIFY(m_started->messages.shown.isEmpty());
    } else {
        QTRY_COMPARE(m_started->messages.shown.size(), 1);
        QVERIFY2(m_started->messages.shown[0].text.contains(reason),
                 qPrintable(m_started->messages.shown[0].text));
    }
}

void OpeningTest::pasteWithoutPictureSaysSo() {
    // Plain text that is neither a path nor an address.
    QGuiApplication::clipboard()->setText("89,99");
    QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    waitForLoad(m_started->window);

    QCOMPARE(m_started->messages.shown.size(), 1);
    QCOMPARE(m_started->messages.shown[0].title, QString("Image illisible"));
    // The message names the clipboard where it would otherwise name a file.
    QVERIFY2(m_started->messages.shown[0].text.contains("« presse-papiers »"),
             qPrintable(m_started->messages.shown[0].text));
    QCOMPARE(shownPicture(), QSize(631, 451));
}

void OpeningTest::newerPickAbandonsThePaste_data() {
    QTest::addColumn<QString>("pick");
    // All three sizes differ from the 120 x 80 of the abandoned paste, so the size alone tells
    // which picture won.
    QTest::addColumn<QSize>("shown");
    QTest::newRow("a name of the file list") << "list" << QSize(300, 200);
    QTest::newRow("a file from elsewhere") << "open" << QSize(90, 60);
    QTest::newRow("another paste") << "paste" << QSize(50, 40);
}

// A picture picked while the clipboard is still being read for Ctrl+V is the one shown: the
// clipboard's answer, coming after the pick, is let go.
void OpeningTest::newerPickAbandonsThePaste() {
    QFETCH(QString, pick);
    QFETCH(QSize, shown);
    QGuiApplication::clipboard()->setImage(filled(120, 80, Qt::red));
    QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    // Before the clipboard has answered, which it does once back in the event loop.
    if (pick == "list") {
        clickNameOnly(*control<QListWidget>("File1"), 0);
    } else if (pick == "open") {
        m_started->window.openFile(outsidePicture("far.png", {90, 60}).toStdString());
    } else {
        // The content is replaced between the two pastes, so the second must show the new picture
        // even though the first has not finished.
        QGuiApplication::clipboard()->setImage(filled(50, 40, Qt::blue));
        QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
    }
    waitForLoad(m_started->window);
    QCOMPARE(shownPicture(), shown);
    QVERIFY(m_started->messages.shown.isEmpty());
}

void OpeningTest::pasteInAChoosersTextPart_data() {
    QTest::addColumn<QString>("chooser");
    // True for text on the clipboard, false for a picture.
    QTest::addColumn<bool>("textHeld");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QSize>("pictureAfter");

    QTest::newRow("format chooser, a picture: loaded")
        << "Combo1" << false << "JPG" << QSize(30, 20);
    QTest::newRow("unit chooser, a picture: loaded")
        << "Combo2" << false << QString::fromUtf8("Degrés") << QSize(30, 20);
    // The text goes in at the cursor, after "JPG", and the picture stays the graph paper.
    QTest::newRow("format chooser, text: pasted")
        << "Combo1" << true << "JPGpng" << QSize(631, 451);
}

void OpeningTest::pasteInAChoosersTextPart() {
    QFETCH(QString, chooser);
    QFETCH(bool, textHeld);
    QFETCH(QString, textAfter);
    QFETCH(QSize, pictureAfter);
    if (textHeld)
        QGuiApplication::clipboard()->setText("png");
    else
        QGuiApplication::clipboard()->setImage(filled(30, 20, Qt::red));
    // A combo box has a line edit only while it is editable.
    QLineEdit* textPart = control<QComboBox>(chooser.toLatin1().constData())->lineEdit();
    textPart->setFocus();
    // Puts the cursor at the end with nothing selected; a selection would be replaced by the
    // pasted text.
    textPart->end(false);

    QTest::keyClick(textPart, Qt::Key_V, Qt::ControlModifier);
    waitForLoad(m_started->window);
    QCOMPARE(textPart->text(), textAfter);
    QCOMPARE(shownPicture(), pictureAfter);
    QVERIFY(m_started->messages.shown.isEmpty());
}

// Compares the MIME types in the desktop entry with those in the program's table of formats, so a
// format added to one and not the other fails here.
void OpeningTest::desktopEntryOpensFilesOfFormatsTheProgramReads() {
    QFile file(QStringLiteral(TIRAVEL_DESKTOP_ENTRY));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entry;
    // Splits each line at its first '=': "Exec=tiravel %f" gives the key "Exec" and the value
    // "tiravel %f". Lines without '=', such as the group headings, are passed over.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            entry[line.left(equals)] = line.mid(equals + 1);
    // %f passes a single file, which suits a command line that refuses two pictures.
    QCOMPARE(entry["Exec"], QString("tiravel %f"));
    // The list may end with a semicolon, which would otherwise add an empty type.
    QStringList types = entry["MimeType"].split(';', Qt::SkipEmptyParts);
    QStringList read;
    for (const PictureFormat& format : pictureFormats()) {
        // Each row of the table has its row in the decoding half.
        const FormatDecoder* decoder = decoderOf(format);
        // The format's name is given as the failure text, so the report says which row of the
        // table has no decoder.
        QVERIFY2(decoder && decoder->readHeader && decoder->decode, format.name.data());
        // A format read through an image plugin also needs that plugin to be installed, which is
        // asked of Qt by the format's name.
        if (decoder->decode == decodeWithImagePlugin)
            QVERIFY2(QImageReader::supportedImageFormats().contains(
                         QByteArray(format.name.data(), qsizetype(format.name.size()))),
                     format.name.data());
        for (const std::string_view type : format.mimeTypes)
            read << QString::fromLatin1(type.data(), qsizetype(type.size()));
    }
    // Both lists are sorted because their order is of no importance. They are then compared whole,
    // so a missing, extra or repeated type fails the test.
    types.sort();
    read.sort();
    QCOMPARE(types, read);
}

QTEST_MAIN(OpeningTest)
#include "opening_test.moc"
