// In a Wayland session of its own (run_under_weston.sh), with the window a Wayland client, as a
// user who sets QT_QPA_PLATFORM=wayland gets it. A Wayland client is never told where its window
// stands: the tests find the window on weston's screenshots, by the colour of its picture.
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/wayland_title_bar.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QSizeGrip>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

#include <signal.h>

namespace {

constexpr QRgb mark = qRgb(255, 0, 255);

QSize outputSize() {
    const QStringList sides = qEnvironmentVariable("TIRAVEL_OUTPUT_SIZE").split('x');
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
}

// What weston's panel (32 pixels at the top) leaves to windows.
QRect areaForWindows() {
    return QRect(QPoint(0, 32), outputSize() - QSize(0, 32));
}

QImage screenshot() {
    QTemporaryDir where;
    QProcess shooter;
    shooter.setWorkingDirectory(where.path());
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(where.path()).entryList({"wayland-screenshot*.png"});
    return shots.isEmpty() ? QImage()
                           : QImage(where.filePath(shots[0])).convertToFormat(QImage::Format_RGB32);
}

// Where the output shows the picture: the pixels of its colour.
QRect shownPicture(const QImage& shot, QRgb colour = mark) {
    QRect found;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if (row[x] == colour)
                found |= QRect(x, y, 1, 1);
    }
    return found;
}

// The window's place on the output, from where its picture shows once the compositor has drawn
// the whole of it, the same on two looks a moment apart (a window shown again elsewhere fades
// out where it stood); nothing if it never does.
std::optional<QRect> windowOnOutput(const QWidget& window) {
    const auto& picture = *window.findChild<PictureView*>("Picture1");
    QRect shown, before, inWindow;
    for (int tries = 0; tries < 50; ++tries) {
        QTest::qWait(150);
        // Read again each time: the scroll bars may still come or go.
        inWindow =
            QRect(picture.viewport()->mapTo(&window, QPoint(0, 0)), picture.viewport()->size());
        shown = shownPicture(screenshot());
        if (shown.size() == inWindow.size() && shown == before)
            return QRect(shown.topLeft() - inWindow.topLeft(), window.size());
        before = shown;
    }
    qWarning() << "picture shown" << shown << "against" << inWindow;
    return std::nullopt;
}

void input(const QStringList& arguments) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", qEnvironmentVariable("TIRAVEL_INPUT_DISPLAY"));
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool", arguments);
    // The window takes its events meanwhile, as it would from a user: a press is answered
    // before its release comes.
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning, 10000);
    QVERIFY2(xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0,
             qPrintable(arguments.join(' ')));
}

// The pointer first goes elsewhere, so that weston sees it move onto the point.
QStringList pointerTo(QPoint at) {
    const QPoint aside(outputSize().width() - 2, outputSize().height() - 2);
    return {"mousemove", QString::number(aside.x()), QString::number(aside.y()), "sleep", "0.1",
            "mousemove", QString::number(at.x()),    QString::number(at.y()),    "sleep", "0.1"};
}

void writePictures(const QTemporaryDir& folder, const QList<QSize>& sizes) {
    for (const QSize size : sizes) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(mark);
        writeFile(folder.filePath(QString("%1x%2.png").arg(size.width()).arg(size.height())),
                  encoded(picture, "PNG"));
    }
}

void load(QWidget& window, QSize size) {
    auto& combo1 = *window.findChild<QComboBox*>("Combo1");
    combo1.setCurrentIndex(0);
    emit combo1.activated(0);
    const QString name = QString("%1x%2.png").arg(size.width()).arg(size.height());
    auto& file1 = *window.findChild<QListWidget*>("File1");
    QTRY_COMPARE(file1.findItems(name, Qt::MatchExactly).size(), 1);
    clickName(file1, file1.row(file1.findItems(name, Qt::MatchExactly)[0]));
    QTRY_COMPARE(window.findChild<PictureView*>("Picture1")->picture().size(), size);
}

// Another program's clipboard, as wl-copy holds it until it ends; started once the window has the
// keyboard, and ready once the window has been told of it.
bool startOwner(QProcess& owner, const QString& type, const QByteArray& bytes, QWidget& window) {
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000))
        return false;
    // The window may still hold an earlier owner's offer, which it is told of no more.
    bool offered = false;
    const QMetaObject::Connection told =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            offered = data && data->hasFormat(type);
        });
    owner.start("wl-copy", {"--foreground", "--type", type});
    if (!owner.waitForStarted(5000))
        return false;
    owner.write(bytes);
    owner.closeWriteChannel();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // wl-copy takes the keyboard for a moment to set the clipboard.
        if (offered && QApplication::activeWindow() == &window) {
            QObject::disconnect(told);
            // weston hands the clipboard to XWayland's programs a moment after.
            QTest::qWait(500);
            return true;
        }
        QTest::qWait(50);
    }
    QObject::disconnect(told);
    return false;
}

// Sees the application's events while it lives.
class EventWatcher final : public QObject {
public:
    explicit EventWatcher(std::function<void(QObject*, QEvent*)> seen) : m_seen(std::move(seen)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        m_seen(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_seen;
};

// Whether the session offers the program an X display as well: the program asks for DISPLAY at
// each paste, so a test may take it away for a while, as a session without XWayland has none.
class XDisplayOffered {
public:
    explicit XDisplayOffered(bool offered) : m_display(qgetenv("DISPLAY")) {
        if (!offered)
            qunsetenv("DISPLAY");
    }
    ~XDisplayOffered() { qputenv("DISPLAY", m_display); }
    XDisplayOffered(const XDisplayOffered&) = delete;
    XDisplayOffered& operator=(const XDisplayOffered&) = delete;

private:
    QByteArray m_display;
};

} // namespace

class WaylandNativeTest : public QObject {
    Q_OBJECT

private slots:
    void programIsAWaylandClient();
    void loadsKeepTheWindowWithinTheFreeArea_data();
    void loadsKeepTheWindowWithinTheFreeArea();
    void titleBarMovesTheWindowAndNeverMaximisesIt();
    void otherWindowsOfferNoMaximise();
    void pasteTakesAPictureFromAnotherProgram_data();
    void pasteTakesAPictureFromAnotherProgram();
    void pasteFromASilentOwnerGivesUpWhileTheWindowAnswers_data();
    void pasteFromASilentOwnerGivesUpWhileTheWindowAnswers();
    void dropFromAnotherProgram_data();
    void dropFromAnotherProgram();
};

void WaylandNativeTest::programIsAWaylandClient() {
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
    StartedWindow started("PNG\n");
    // weston leaves frames to its clients: the window draws its own title bar, with no
    // maximise button.
    QVERIFY(started.window.findChild<WaylandTitleBar*>());
    QVERIFY(started.window.windowFlags() & Qt::FramelessWindowHint);
}

void WaylandNativeTest::loadsKeepTheWindowWithinTheFreeArea_data() {
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::newRow("larger than the output") << QList<QSize>{{3000, 2000}};
    QTest::newRow("wider than the output") << QList<QSize>{{2400, 300}};
    QTest::newRow("taller than the free area") << QList<QSize>{{300, 1000}};
    QTest::newRow("small, large, then small again")
        << QList<QSize>{{200, 150}, {1200, 800}, {3000, 2000}, {200, 150}};
}

void WaylandNativeTest::loadsKeepTheWindowWithinTheFreeArea() {
    QFETCH(QList<QSize>, sizes);
    StartedWindow started("PNG\n",
                          [&](const QTemporaryDir& folder) { writePictures(folder, sizes); });
    for (const QSize size : sizes) {
        load(started.window, size);
        const std::optional<QRect> window = windowOnOutput(started.window);
        QVERIFY(window);
        QVERIFY2(areaForWindows().contains(*window),
                 qPrintable(QString("%1x%2: window at %3,%4 %5x%6")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(window->x())
                                .arg(window->y())
                                .arg(window->width())
                                .arg(window->height())));
    }
}

// A user who moved the window near the output's edge still has the whole window after a load
// that grows it; a double click on the title keeps its size.
void WaylandNativeTest::titleBarMovesTheWindowAndNeverMaximisesIt() {
    const QSize small(200, 150), large(1200, 800);
    StartedWindow started("PNG\n", [&](const QTemporaryDir& folder) {
        writePictures(folder, {small, large});
    });
    load(started.window, small);
    const std::optional<QRect> before = windowOnOutput(started.window);
    QVERIFY(before);

    // weston may forward the first press late: the drag is tried again until the window moves.
    const QPoint by(areaForWindows().right() - before->right() - 10,
                    areaForWindows().bottom() - before->bottom() - 10);
    const QPoint title(60, WaylandTitleBar::barHeight / 2);
    std::optional<QRect> moved = before;
    for (int tries = 0; tries < 3 && moved == before; ++tries) {
        input(pointerTo(before->topLeft() + title) +
              QStringList{"mousedown", "1", "sleep", "0.5", "mousemove_relative", "--",
                          QString::number(by.x()), QString::number(by.y()), "sleep", "0.3",
                          "mouseup", "1"});
        moved = windowOnOutput(started.window);
    }
    QVERIFY(moved);
    QVERIFY2(*moved == before->translated(by), qPrintable(QString("from %1,%2 by %3,%4 to %5,%6")
                                                              .arg(before->x())
                                                              .arg(before->y())
                                                              .arg(by.x())
                                                              .arg(by.y())
                                                              .arg(moved->x())
                                                              .arg(moved->y())));

    const QSize sizeBefore = started.window.size();
    input(pointerTo(moved->topLeft() + title) +
          QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
    QTest::qWait(1000);
    QCOMPARE(started.window.size(), sizeBefore);
    QVERIFY(!(started.window.windowState() & Qt::WindowMaximized));
    QCOMPARE(windowOnOutput(started.window), moved);

    load(started.window, large);
    const std::optional<QRect> after = windowOnOutput(started.window);
    QVERIFY(after);
    QVERIFY2(areaForWindows().contains(*after),
             qPrintable(QString("window at %1,%2").arg(after->x()).arg(after->y())));
}

// The « Mesures » window and the messages draw the main window's title bar too, without a button
// to maximise them, where Qt would frame them with its own, which always has one.
void WaylandNativeTest::otherWindowsOfferNoMaximise() {
    StartedWindow started("PNG\n");
    std::optional<bool> messageHasOwnTitleBar;
    EventWatcher watcher([&](QObject* watched, QEvent* event) {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show)
            messageHasOwnTitleBar = box->findChild<WaylandTitleBar*>() != nullptr;
    });
    // A flat angle.
    QWidget* area = started.window.findChild<PictureView*>("Picture1")->viewport();
    for (const QPoint at : {QPoint(50, 100), QPoint(100, 100), QPoint(150, 100)})
        QTest::mouseClick(area, Qt::LeftButton, {}, at);
    QTRY_COMPARE(started.messages.shown.size(), 1);
    QCOMPARE(messageHasOwnTitleBar, true);

    MeasurementsWindow& table = started.window.measurementsWindow();
    table.toggle();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(table.findChild<WaylandTitleBar*>());
    // Qt's frame would add its margins.
    QCOMPARE(table.windowHandle()->frameMargins(), QMargins());
    // It may still be resized, through the compositor.
    QVERIFY(table.findChild<QSizeGrip*>()->isVisible());
}

// A picture or a file's path copied in another program opens with Ctrl+V: read through
// XWayland, to which weston hands the clipboard as text only, or from the Wayland offer itself.
void WaylandNativeTest::pasteTakesAPictureFromAnotherProgram_data() {
    QTest::addColumn<bool>("xDisplay");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("asPath");
    QTest::newRow("a path, through XWayland") << true << "text/plain;charset=utf-8" << true;
    QTest::newRow("a path, without an X display") << false << "text/plain;charset=utf-8" << true;
    QTest::newRow("a file's address, without an X display") << false << "text/uri-list" << true;
    QTest::newRow("a PNG, without an X display") << false << "image/png" << false;
}

void WaylandNativeTest::pasteTakesAPictureFromAnotherProgram() {
    QFETCH(bool, xDisplay);
    QFETCH(QString, type);
    QFETCH(bool, asPath);
    const QSize size(300, 200);
    StartedWindow started("PNG\n",
                          [&](const QTemporaryDir& folder) { writePictures(folder, {size}); });
    const QString path = started.folder.filePath("300x200.png");
    QByteArray bytes = path.toUtf8();
    if (type == "text/uri-list")
        bytes = QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    else if (!asPath)
        bytes = encoded(QImage(path), "PNG");
    const XDisplayOffered display(xDisplay);
    QProcess owner;
    QVERIFY(startOwner(owner, type, bytes, started.window));
    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(), size);
    QVERIFY(started.messages.shown.isEmpty());
    owner.kill();
    owner.waitForFinished();
}

void WaylandNativeTest::pasteFromASilentOwnerGivesUpWhileTheWindowAnswers_data() {
    QTest::addColumn<bool>("xDisplay");
    QTest::addColumn<QString>("type");
    QTest::newRow("text, through XWayland") << true << "text/plain;charset=utf-8";
    QTest::newRow("text, without an X display") << false << "text/plain;charset=utf-8";
    QTest::newRow("a PNG, without an X display") << false << "image/png";
}

// An owner that never answers is given up within the bound, and the window answers meanwhile.
void WaylandNativeTest::pasteFromASilentOwnerGivesUpWhileTheWindowAnswers() {
    QFETCH(bool, xDisplay);
    QFETCH(QString, type);
    StartedWindow started("PNG\n");
    const XDisplayOffered display(xDisplay);
    QProcess owner;
    QVERIFY(startOwner(owner, type, "jamais", started.window));
    ::kill(pid_t(owner.processId()), SIGSTOP);

    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(50);
    QTRY_VERIFY(QApplication::activeWindow() == &started.window);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&started.window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(started.messages.shown.size(), 1, 4000);
    const qint64 took = clock.elapsed();
    QCOMPARE(started.messages.shown[0].text, QString("Le presse-papiers ne répond pas."));
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    // Qt's own clipboard would have kept the event loop waiting for the owner.
    QVERIFY2(ticks >= took / 50 / 2, qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(took)));

    ::kill(pid_t(owner.processId()), SIGCONT);
    owner.kill();
    owner.waitForFinished();
}

void WaylandNativeTest::dropFromAnotherProgram_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a list given at once") << "give" << true;
    QTest::newRow("a list given a byte every half second") << "trickling" << false;
}

// A file dragged from another program opens where it is dropped; a source that gives its list a
// byte at a time is given up while the window answers.
void WaylandNativeTest::dropFromAnotherProgram() {
    QFETCH(QString, mode);
    QFETCH(bool, opens);
    const QSize first(250, 150), dropped(300, 200);
    StartedWindow started("PNG\n", [&](const QTemporaryDir& folder) {
        writePictures(folder, {first, dropped});
    });
    load(started.window, first);
    const std::optional<QRect> window = windowOnOutput(started.window);
    QVERIFY(window);

    QProcess source;
    source.start(
        qEnvironmentVariable("TIRAVEL_DRAG_SOURCE"),
        {mode, QUrl::fromLocalFile(started.folder.filePath("300x200.png")).toString() + "\r\n"});
    QVERIFY(source.waitForStarted(5000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += source.readAllStandardOutput()).contains("ready"), 10000);
    QRect square;
    for (int tries = 0; tries < 20 && square.width() < 100; ++tries) {
        QTest::qWait(150);
        square = shownPicture(screenshot(), qRgb(0, 200, 0));
    }
    QVERIFY2(square.width() >= 100, "the drag source's green square is not shown");
    // Somewhere on the window that the source's window does not cover.
    std::optional<QPoint> target;
    for (int y = window->top() + 80; y < window->bottom() - 20 && !target; y += 40)
        for (int x = window->left() + 40; x < window->right() - 40 && !target; x += 40)
            if (!square.adjusted(-20, -20, 20, 20).contains(x, y))
                target = QPoint(x, y);
    QVERIFY(target);

    QList<qint64> ticks;
    QElapsedTimer clock;
    clock.start();
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ticks << clock.elapsed(); });
    ticking.start(50);
    const auto to = [](QPoint at) {
        return QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep",
                           "0.3"};
    };
    input(pointerTo(square.center()) + QStringList{"mousedown", "1", "sleep", "0.3"} +
          to((square.center() + *target) / 2) + to(*target) + to(*target + QPoint(2, 0)) +
          QStringList{"mouseup", "1"});
    // It ends once the drop has ended and its list is given, or refused.
    QTRY_VERIFY_WITH_TIMEOUT(source.state() == QProcess::NotRunning, 20000);
    qint64 longestWait = 0;
    for (int i = 1; i < ticks.size(); ++i)
        longestWait = std::max(longestWait, ticks[i] - ticks[i - 1]);
    QVERIFY2(longestWait < 2000, qPrintable(QString("the window waited %1 ms").arg(longestWait)));
    QTRY_COMPARE(started.window.findChild<PictureView*>("Picture1")->picture().size(),
                 opens ? dropped : first);
    QVERIFY(started.messages.shown.isEmpty());
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication application(argc, argv);
    WaylandNativeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_native_test.moc"
