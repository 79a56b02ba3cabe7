// Measures the program against its floors in one run, prints each figure with its floor and
// the ratio, and exits non-zero when a ratio misses its target.
//
// Figures: picture load (ChargerImage against a plain TurboJPEG decode), start-up (against a
// plain Qt window with the same kinds of controls, written the obvious way), press cost (on a
// 32767 x 2000 picture against the graph paper) and peak memory (against the decoded picture
// plus what the window itself takes at the size it grows to). From outside, on an X server of
// its own: the program started as a user starts it, against the plain window as a program of
// its own, and with a photo named on its command line, against one decode of the photo.
//
// `--figures=GROUP,...` measures only those groups: start-up, outside, memory, hostile, loading
// (the photos' loads and the event loop's gaps during them) and rows (the Google Benchmark rows,
// which --benchmark_filter narrows further).
#include "measure/measurement_rows.h"
#include "picture/byte_reader.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_loader.h"
#include "toolkit/qt/clipboard_reader.h"
#include "toolkit/qt/file_list_widget.h"
#include "toolkit/qt/measurements_model.h"
#include "toolkit/qt/picture_view.h"
#include "window/french_qt_texts.h"
#include "window/main_window.h"
#include "window/picture_sources.h"

#include "from_outside.h"
#include "heif_grid.h"
#include "plain_window.h"

#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <turbojpeg.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct BenchPicture {
    const char* name;
    const char* label;
    int width;
    int height;
    bool grey;
};

const BenchPicture colour24{"colour24.jpg", "colour 24 MP", 6000, 4000, false};
const BenchPicture colour50{"colour50.jpg", "colour 50 MP", 8200, 6100, false};
const BenchPicture grey24{"grey24.jpg", "grey 24 MP", 6000, 4000, true};
const BenchPicture wide{"wide.jpg", "32767 x 2000", 32767, 2000, false};

// Smooth gradients with grain, so that the JPEG costs what a photo costs to decode.
QImage photoLike(const BenchPicture& picture) {
    QImage image(picture.width, picture.height,
                 picture.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    quint32 noise = 2463534242u;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int grain = int(noise & 31) - 16;
            const auto channel = [&](int base) { return uchar(std::clamp(base + grain, 0, 255)); };
            if (picture.grey) {
                row[x] = channel((x / 23 + y / 17) & 255);
            } else {
                reinterpret_cast<QRgb*>(row)[x] =
                    qRgb(channel((x / 31) & 255), channel((y / 19) & 255),
                         channel(((x + y) / 43) & 255));
            }
        }
    }
    return image;
}

long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

long long nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Loads a picture of the program's folder and serves events until it is shown.
void showPicture(MainWindow& window, const std::string& name) {
    window.form1().ChargerImage(name);
    while (window.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Calls done() once the first paint of the window has been flushed.
void afterFirstPaint(QWidget& window, std::function<void()> done) {
    class Watcher : public QObject {
    public:
        explicit Watcher(std::function<void()> done) : m_done(std::move(done)) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && m_done) {
                QTimer::singleShot(0, this, [done = std::move(m_done)] { done(); });
                m_done = nullptr;
            }
            return false;
        }

    private:
        std::function<void()> m_done;
    };
    qApp->installEventFilter(new Watcher(std::move(done)));
    window.show();
}

// ---- Child processes: each prints its figures on one line and ends at once.

const char* const paperSizedPicture = "paper.jpg";

enum class StartUp { Program, ProgramWithPicture, PlainWindow, BareWindow };

int childStartUp(StartUp what, const QString& folder, const QString& picture = {}) {
    int argc = 1;
    char name[] = "tiravel";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    // A message at start-up (a format list cut short) is answered at once, as by a user.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answerer.start(0);
    switch (what) {
    case StartUp::Program:
    case StartUp::ProgramWithPicture: {
        installFrenchQtTexts(application);
        auto main = std::make_unique<MainWindow>();
        main->load(folder);
        // A load running from the start, as when the program, given a picture on its command
        // line, has waited for it as long as it does and shows the window: what the load costs
        // the window's first paint.
        if (what == StartUp::ProgramWithPicture)
            main->openFile(QFile::encodeName(folder + "/" + picture).toStdString());
        window = std::move(main);
        break;
    }
    case StartUp::PlainWindow:
        window = plainWindow(folder + "/" + paperSizedPicture);
        break;
    case StartUp::BareWindow:
        window = std::make_unique<QWidget>();
        window->resize(835, 470);
        break;
    }
    afterFirstPaint(*window, [] {
        std::printf("%lld\n", nowNanoseconds());
        std::fflush(stdout);
        _exit(0);
    });
    return application.exec();
}

// The program's window started on the folder; once it has painted, measure prints its figures
// from the peak memory so far, and the process ends.
int childWindow(const QString& folder, const std::function<void(MainWindow&, long)>& measure) {
    int argc = 1;
    char name[] = "tiravel";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    installFrenchQtTexts(application);
    MainWindow window;
    window.load(folder);
    afterFirstPaint(window, [&] {
        measure(window, peakResidentKilobytes());
        std::fflush(stdout);
        _exit(0);
    });
    return application.exec();
}

int childMemory(const QString& folder, const QString& picture) {
    return childWindow(folder, [&](MainWindow& window, long base) {
        showPicture(window, picture.toStdString());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const qsizetype decoded =
            window.findChild<PictureView*>("Picture1")->picture().sizeInBytes();
        std::printf("%ld %ld %lld %d %d\n", base, peakResidentKilobytes(),
                    static_cast<long long>(decoded / 1024), window.width(), window.height());
    });
}

// What a picture adds once it has been shown at every zoom step, reduced copies included.
int childZoomMemory(const QString& folder, const QString& picture) {
    return childWindow(folder, [&](MainWindow& window, long base) {
        showPicture(window, picture.toStdString());
        auto* view = window.findChild<PictureView*>("Picture1");
        for (int step = PictureView::smallestZoomStep; step <= PictureView::largestZoomStep;
             ++step) {
            view->setZoom(std::pow(2.0, step / 2.0));
            view->viewport()->repaint();
        }
        const qsizetype decoded = view->picture().sizeInBytes();
        std::printf("%ld %ld %lld\n", base, peakResidentKilobytes(),
                    static_cast<long long>(decoded / 1024));
    });
}

// What the window takes, without any picture, when it grows from its size at creation to the
// size a picture gave it: its own buffer and the repaint, whatever the picture holds.
int childWindowGrowth(const QString& folder, int width, int height) {
    return childWindow(folder, [&](MainWindow& window, long base) {
        // The window keeps the size its layout gives it, as a load sets it.
        window.setFixedSize(width, height);
        window.repaint();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        std::printf("%ld %ld\n", base, peakResidentKilobytes());
    });
}

// On the X server the bench started: a clipboard owner that never answers, held by a connection
// of this process that reads nothing. Prints how long Ctrl+V's reader waits for it, and how long
// Qt's own clipboard waits to be told what it offers.
int childSilentPaste() {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "tiravel";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    xcb_connection_t* owner = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner)).data;
    const xcb_window_t window = xcb_generate_id(owner);
    xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    xcb_intern_atom_reply_t* clipboard =
        xcb_intern_atom_reply(owner, xcb_intern_atom(owner, 0, 9, "CLIPBOARD"), nullptr);
    xcb_set_selection_owner(owner, window, clipboard->atom, XCB_CURRENT_TIME);
    std::free(clipboard);
    xcb_flush(owner);
    const auto ms = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };
    const auto start = Clock::now();
    QEventLoop waiting;
    const auto types = pictureMimeTypes();
    const auto read = readClipboard({types.begin(), types.end()},
                                    [&waiting](ClipboardContent) { waiting.quit(); });
    waiting.exec();
    const double ours = ms(start);
    const auto qtStart = Clock::now();
    QGuiApplication::clipboard()->mimeData()->formats();
    std::printf("%f %f\n", ours, ms(qtStart));
    std::fflush(stdout);
    _exit(0);
}

// Runs a program with the arguments; returns what it printed and the time it was started.
std::string runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       long long& startedAt) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    std::string self = program;
    argv.push_back(self.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    startedAt = nowNanoseconds();
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    if (spawned == 0)
        waitpid(child, nullptr, 0);
    return output;
}

// Runs this program with the arguments; returns what it printed and the time it was started.
std::string runChild(const std::vector<std::string>& arguments, long long& startedAt) {
    return runProgram("/proc/self/exe", arguments, startedAt);
}

// ---- Figures

struct Figure {
    std::string label;
    double measured;
    double floor;
    double target; // the largest ratio allowed; 0 for a figure shown for information only
    std::string unit;
    std::string floorLabel;
};

std::vector<Figure> figures;

// Keeps the medians of the repeated benchmarks, by name, in milliseconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

QMouseEvent pressAt(QWidget* area, QPoint at) {
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(at), area->mapToGlobal(QPointF(at)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

struct PressBench {
    MainWindow* window;
    void press(QPoint at) {
        QWidget* area = window->findChild<PictureView*>("Picture1")->viewport();
        QMouseEvent event = pressAt(area, at);
        QApplication::sendEvent(area, &event);
        QApplication::processEvents();
    }
    void clear() {
        window->findChild<QPushButton*>("Effacer")->click();
        QApplication::processEvents();
    }
};

const QPoint first(100, 300), vertex(300, 100), second(500, 350);

enum class Action { ThirdPress, Effacer, FirstPress };

// Every iteration starts after a completed cycle, with its two arms drawn.
void timePress(benchmark::State& state, PressBench bench, Action action) {
    const auto timed = [&](auto&& step) {
        const auto start = Clock::now();
        step();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    };
    for (auto _ : state) {
        switch (action) {
        case Action::ThirdPress:
            bench.press(first);
            bench.press(vertex);
            timed([&] { bench.press(second); });
            break;
        case Action::Effacer:
            bench.press(first);
            bench.press(vertex);
            bench.press(second);
            timed([&] { bench.clear(); });
            break;
        case Action::FirstPress:
            timed([&] { bench.press(first); });
            bench.press(vertex);
            bench.press(second);
            break;
        }
    }
}

// One decode of the file by TurboJPEG from memory, as fast as one core decodes it.
void turboJpegDecodeOnce(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    tjDecompressHeader3(decoder, data, static_cast<unsigned long>(bytes.size()), &width, &height,
                        &subsampling, &colours);
    const bool grey = colours == TJCS_GRAY;
    std::unique_ptr<unsigned char[]> pixels(
        new unsigned char[std::size_t(width) * std::size_t(height) * (grey ? 1u : 4u)]);
    tjDecompress2(decoder, data, static_cast<unsigned long>(bytes.size()), pixels.get(), width, 0,
                  height, grey ? TJPF_GRAY : TJPF_BGRX, 0);
    tjDestroy(decoder);
    benchmark::DoNotOptimize(pixels.get());
}

void turboJpegDecode(benchmark::State& state, QString path) {
    for (auto _ : state)
        turboJpegDecodeOnce(path);
}

constexpr int manyNames = 100000;

// Picks the format whose pattern lists every name of the crowded folder.
void listAllNames(benchmark::State& state, MainWindow* window) {
    auto* combo1 = window->findChild<QComboBox*>("Combo1");
    const auto* file1 = window->findChild<FileListWidget*>("File1");
    for (auto _ : state) {
        combo1->setCurrentIndex(0);
        window->form1().formatChange();
        // The folder is listed in the background: the change ends once the list is filled.
        while (file1->fillIsPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void entryList(benchmark::State& state, QString folder) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files).size());
}

void chargerImage(benchmark::State& state, MainWindow* window, std::string name) {
    for (auto _ : state)
        showPicture(*window, name);
}

template <typename... Args> void add(const std::string& name, Args&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measureStartUp(const QString& folder) {
    std::map<std::string, std::vector<double>> times;
    // Interleaved, and many, because a start-up of some 30 ms varies by a few with the machine.
    for (int i = 0; i < 41; ++i) {
        for (const char* mode : {"startup", "plain", "bare"}) {
            long long startedAt = 0;
            const std::string printed =
                runChild({"--child", mode, folder.toStdString()}, startedAt);
            times[mode].push_back(double(std::atoll(printed.c_str()) - startedAt) / 1e6);
        }
    }
    figures.push_back({"start-up to the first paint", median(times["startup"]),
                       median(times["plain"]), 1.1, "ms", "plain Qt window"});
    figures.push_back({"start-up to the first paint", median(times["startup"]),
                       median(times["bare"]), 0, "ms", "bare Qt window"});
}

struct StartUpFloor {
    QString folder;
    std::string label;
    double target; // 0 for information only
};

// The program's start-up on one program folder against the same on others, interleaved.
void measureStartUpAgainst(const std::string& label, const QString& folder,
                           const std::vector<StartUpFloor>& floors) {
    std::vector<double> measured;
    std::vector<std::vector<double>> floorTimes(floors.size());
    const auto startUp = [](const QString& programFolder) {
        long long startedAt = 0;
        const std::string printed =
            runChild({"--child", "startup", programFolder.toStdString()}, startedAt);
        return double(std::atoll(printed.c_str()) - startedAt) / 1e6;
    };
    for (int i = 0; i < 21; ++i) {
        measured.push_back(startUp(folder));
        for (std::size_t f = 0; f < floors.size(); ++f)
            floorTimes[f].push_back(startUp(floors[f].folder));
    }
    for (std::size_t f = 0; f < floors.size(); ++f)
        figures.push_back({label, median(measured), median(floorTimes[f]), floors[f].target, "ms",
                           floors[f].label});
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void measureMemory(const QString& folder, const BenchPicture& picture) {
    long long startedAt = 0;
    const std::string printed =
        runChild({"--child", "memory", folder.toStdString(), picture.name}, startedAt);
    long base = 0, peak = 0, windowBase = 0, windowPeak = 0;
    long long decoded = 0;
    int width = 0, height = 0;
    const bool loaded = std::sscanf(printed.c_str(), "%ld %ld %lld %d %d", &base, &peak, &decoded,
                                    &width, &height) == 5;
    const std::string grown = runChild(
        {"--child", "window", folder.toStdString(), std::to_string(width), std::to_string(height)},
        startedAt);
    if (!loaded || std::sscanf(grown.c_str(), "%ld %ld", &windowBase, &windowPeak) != 2) {
        figures.push_back({std::string("peak memory, ") + picture.label, 1, 0, 1, "MB", "failed"});
        return;
    }
    // What loading added to the process, against the decoded picture and what the window adds by
    // growing to the same size with no picture.
    figures.push_back({std::string("memory added by a ") + picture.label + " picture",
                       double(peak - base) / 1024.0,
                       double(decoded + windowPeak - windowBase) / 1024.0, 1.1, "MB",
                       "decoded + window growth"});
}

void measureZoomMemory(const QString& folder, const BenchPicture& picture) {
    long long startedAt = 0;
    const std::string printed =
        runChild({"--child", "zoom memory", folder.toStdString(), picture.name}, startedAt);
    long base = 0, peak = 0;
    long long decoded = 0;
    if (std::sscanf(printed.c_str(), "%ld %ld %lld", &base, &peak, &decoded) != 3) {
        figures.push_back({"memory after every zoom step", 1, 0, 1, "MB", "failed"});
        return;
    }
    figures.push_back({std::string("memory, ") + picture.label + " at every zoom step",
                       double(peak - base) / 1024.0, double(decoded) / 1024.0, 1.4, "MB",
                       "decoded size"});
}

// One zoom step, in or out from natural size, and the picture area painted with its scroll bars,
// whose ranges the step changes; or, as the floor, one page step of the scroll bar on the same
// view, which repaints the view and both bars; or a repaint of the view alone at 100 %.
enum class ViewStep { ZoomIn, ZoomOut, ScrollPage, RepaintView };

void viewStep(benchmark::State& state, PictureView* view, ViewStep step) {
    for (auto _ : state) {
        view->zoomToNaturalSize();
        view->verticalScrollBar()->setValue(0);
        view->repaint();
        const auto start = Clock::now();
        switch (step) {
        case ViewStep::ZoomIn:
            view->zoomInAtCentre();
            view->repaint();
            break;
        case ViewStep::ZoomOut:
            view->zoomOutAtCentre();
            view->repaint();
            break;
        case ViewStep::ScrollPage:
            view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view->repaint();
            break;
        case ViewStep::RepaintView:
            view->viewport()->repaint();
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// Fitting a picture just loaded, its reduced copies not made yet.
void fitFirstTime(benchmark::State& state, MainWindow* window, std::string name) {
    auto* view = window->findChild<PictureView*>("Picture1");
    for (auto _ : state) {
        showPicture(*window, name);
        view->viewport()->repaint();
        // The picture the load replaced is let go on another thread; its unmapping, which
        // holds the process's memory map, belongs to the load, not to the fit.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Clock::now();
        view->zoomToFit();
        view->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// ---- Loading off the user-interface thread

const BenchPicture restart24{"restart24.jpg", "24 MP, restarts every 8 rows", 6000, 4000, false};
const BenchPicture restart50{"restart50.jpg", "50 MP, restarts every 8 rows", 8200, 6100, false};
const BenchPicture heic12{"photo12.heic", "12 MP HEIC", 4000, 3000, false};
const BenchPicture heic48{"photo48.heic", "48 MP HEIC", 8000, 6000, false};
const BenchPicture gridHeic12{"grid12.heic", "12 MP grid HEIC, 512 x 512 tiles", 4032, 3024, false};
const BenchPicture avif12{"photo12.avif", "12 MP AVIF", 4000, 3000, false};

// Encodes through a program of libjpeg-turbo or libheif, from a picture it reads.
bool runEncoder(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    std::vector<std::string> copies = command;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void makeLoadingPictures(const QString& folder) {
    for (const BenchPicture* picture : {&restart24, &restart50}) {
        const QString ppm = folder + "/source.ppm";
        photoLike(*picture).save(ppm, "PPM");
        runEncoder({"cjpeg", "-quality", "90", "-restart", "8", "-outfile",
                    (folder + "/" + picture->name).toStdString(), ppm.toStdString()});
        QFile::remove(ppm);
    }
    // As heif-enc writes them: one coded picture, in wavefronts.
    for (const BenchPicture* picture : {&heic12, &heic48, &avif12}) {
        const QString png = folder + "/source.png";
        photoLike(*picture).save(png, "PNG", 100);
        runEncoder({"heif-enc", "-q", "90", "-o", (folder + "/" + picture->name).toStdString(),
                    png.toStdString()});
        QFile::remove(png);
    }
    // As phones write them.
    writeBytes(folder + "/" + gridHeic12.name,
               encodedHeifGrid(photoLike(gridHeic12), HeifGrid{{512, 512}, 8, 3}));
}

// Serves events until the window has shown and painted what it has to.
void serveEvents(MainWindow& window, const std::function<void(double)>& gap = {}) {
    auto last = Clock::now();
    const auto served = [&] {
        QCoreApplication::processEvents();
        const auto now = Clock::now();
        if (gap)
            gap(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    while (window.isLoading())
        served();
    for (int i = 0; i < 5; ++i)
        served();
}

// The longest the user-interface thread goes without serving events, from a pick in the file
// list until its picture is shown and painted: the pick's own handler counts too.
double longestUnansweredDuringLoad(MainWindow& window, const std::string& name) {
    std::vector<double> longest;
    for (int run = 0; run < 5; ++run) {
        double worst = 0;
        const auto start = Clock::now();
        window.form1().ChargerImage(name);
        worst = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        serveEvents(window, [&](double gap) { worst = std::max(worst, gap); });
        longest.push_back(worst);
    }
    return median(longest);
}

// From a pick until its picture is shown and painted.
double shownAfterPick(MainWindow& window, const std::string& name) {
    const auto start = Clock::now();
    window.form1().ChargerImage(name);
    serveEvents(window);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timed(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The medians of the program's way and of its floor, run in turns so that a machine shared with
// other work slows both alike.
std::pair<double, double> inTurns(const std::function<double()>& measured,
                                  const std::function<void()>& floor, int turns = 15) {
    std::vector<double> ours, theirs;
    for (int turn = 0; turn < turns; ++turn) {
        ours.push_back(measured());
        theirs.push_back(timed(floor));
    }
    return {median(ours), median(theirs)};
}

// A newer pick while a 50 MP picture loads: the time until the newer picture is shown, which
// holds the time until it starts loading.
double newerPickDuringLoad(MainWindow& window) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        showPicture(window, paperSizedPicture);
        window.form1().ChargerImage(colour50.name);
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until)
            QCoreApplication::processEvents();
        const auto start = Clock::now();
        window.form1().ChargerImage(paperSizedPicture);
        serveEvents(window);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

// libheif's own decode of the file into memory, with its own decoders only, in a program of its
// own: its time in milliseconds.
double libheifDecode(const QString& path) {
    long long startedAt = 0;
    return std::atof(runProgram(TIRAVEL_HEIF_FLOOR, {path.toStdString()}, startedAt).c_str());
}

// The first decoder of each kind, which libheif uses.
std::string decodersOfThisProcess() {
    std::string names;
    for (const auto& [kind, format] :
         {std::pair{"HEVC", heif_compression_HEVC}, std::pair{"AV1", heif_compression_AV1}}) {
        const heif_decoder_descriptor* used = nullptr;
        names += std::string(names.empty() ? "" : ", ") + kind + ": " +
                 (heif_get_decoder_descriptors(format, &used, 1) == 1
                      ? heif_decoder_descriptor_get_name(used)
                      : "none");
    }
    return names;
}

// The figures measured outside Google Benchmark: the event loop's gaps and the start-up.
void measureLoadingResponsiveness(const QString& folder, MainWindow& window) {
    for (const BenchPicture* picture :
         {&colour24, &colour50, &heic12, &heic48, &gridHeic12, &avif12})
        figures.push_back({std::string("longest unanswered, ") + picture->label + " load",
                           longestUnansweredDuringLoad(window, picture->name), 50, 1, "ms",
                           "50 ms"});
    figures.push_back({"newer pick during a 50 MP load, to shown", newerPickDuringLoad(window), 50,
                       1, "ms", "50 ms"});
    std::vector<double> withPicture, without;
    for (int i = 0; i < 21; ++i) {
        for (const bool picture : {true, false}) {
            long long startedAt = 0;
            const std::string printed = runChild(
                picture ? std::vector<std::string>{"--child", "startup with picture",
                                                   folder.toStdString(), colour50.name}
                        : std::vector<std::string>{"--child", "startup", folder.toStdString()},
                startedAt);
            (picture ? withPicture : without)
                .push_back(double(std::atoll(printed.c_str()) - startedAt) / 1e6);
        }
    }
    figures.push_back({"start-up with a 50 MP picture to the first paint", median(withPicture),
                       median(without), 1.2, "ms", "same, no picture"});
}

// Each load against one decode by the library alone, in turns.
void measureLoadingSpeed(const QString& folder, MainWindow& window) {
    const auto against = [&](const BenchPicture& picture, const std::string& label,
                             const std::function<void()>& floor, double target,
                             const std::string& floorLabel) {
        const auto [ours, theirs] =
            inTurns([&] { return shownAfterPick(window, picture.name); }, floor);
        figures.push_back({label, ours, theirs, target, "ms", floorLabel});
    };
    for (const BenchPicture* picture : {&colour24, &colour50})
        against(
            *picture, std::string("pick to shown, ") + picture->label + " JPEG",
            [&] { turboJpegDecodeOnce(folder + "/" + picture->name); }, 1.05, "TurboJPEG decode");
    const unsigned threads = std::min(16u, std::thread::hardware_concurrency());
    for (const BenchPicture* picture : {&restart24, &restart50})
        against(
            *picture,
            std::string("pick to shown, ") + picture->label + ", " + std::to_string(threads) +
                " threads",
            [&] { turboJpegDecodeOnce(folder + "/" + picture->name); }, 0.35, "TurboJPEG decode");
    long long startedAt = 0;
    std::printf("HEIF floor: %s", runProgram(TIRAVEL_HEIF_FLOOR, {"--plugins"}, startedAt).c_str());
    const std::pair<const BenchPicture*, double> heifTargets[] = {
        {&heic12, 0.35}, {&heic48, 0.3}, {&gridHeic12, 0.8}, {&avif12, 0.6}};
    for (const auto& [picture, target] : heifTargets) {
        std::vector<double> ours, theirs;
        for (int turn = 0; turn < (picture == &heic48 ? 5 : 9); ++turn) {
            ours.push_back(shownAfterPick(window, picture->name));
            theirs.push_back(libheifDecode(folder + "/" + picture->name));
        }
        figures.push_back({std::string("pick to shown, ") + picture->label, median(ours),
                           median(theirs), target, "ms", "libheif decode, own plugins"});
    }
    std::printf("HEIF, this program: libheif %s, %s\n", heif_get_version(),
                decodersOfThisProcess().c_str());
}

// A progressive JPEG of 8192 x 8192 whose encoder's scans are followed by 20000 empty ones.
QByteArray scanBomb() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    const qsizetype frame = jpeg.indexOf("\xFF\xC2");
    for (const int at : {5, 7}) {
        jpeg[frame + at] = char(8192 >> 8);
        jpeg[frame + at + 1] = char(8192 & 255);
    }
    QByteArray scans;
    for (int i = 0; i < 20000; ++i)
        scans += QByteArray::fromHex("FFDA0008010100013F00");
    return jpeg.left(jpeg.size() - 2) + scans + QByteArray(131072, '\0') +
           QByteArray::fromHex("FFD9");
}

// The refusal of a scan bomb, against reading its header to the first scan: the bomb is
// refused from its markers, never decoded.
// A full « Mesures » table: what its rows hold on the heap against the UTF-16 bytes of their
// texts, which is all a row keeps.
void measureTableMemory() {
    std::vector<std::vector<std::string>> rows;
    std::size_t textBytes = 0;
    for (int i = 0; i < MeasurementsModel::capacity; ++i) {
        CompletedMeasurement measurement;
        measurement.first = {std::int16_t(100 + i % 900), std::int16_t(2000 + i % 1000)};
        measurement.vertex = {std::int16_t(1500), std::int16_t(1200)};
        measurement.second = {std::int16_t(3000 - i % 700), std::int16_t(40 + i % 300)};
        measurement.salient = "123,45";
        measurement.reentrant = "236,55";
        measurement.unite = 180;
        measurement.pi = std::atan(1.0) * 4;
        rows.push_back(measurementRow(i + 1, "IMG_20261218_143015.jpg", measurement, ","));
        for (const std::string& cell : rows.back())
            textBytes += std::size_t(QString::fromStdString(cell).size()) * 2;
    }
    QStringList headers;
    for (const std::string_view header : measurementColumns)
        headers << QString::fromUtf8(header.data(), qsizetype(header.size()));
    {
        MeasurementsModel model(headers);
        const std::size_t empty = mallinfo2().uordblks;
        // Copies, so that what is measured is what the model keeps, not texts given up.
        for (const auto& row : rows)
            model.append(row);
        const std::size_t full = mallinfo2().uordblks;
        figures.push_back({"memory of 10000 rows of the Mesures table",
                           double(full - empty) / 1024.0 / 1024.0,
                           double(textBytes) / 1024.0 / 1024.0, 2, "MB", "their texts in UTF-16"});
    }
}

void measureScanBombRefusal(const QString& folder) {
    const std::string path = (folder + "/bomb.jpg").toStdString();
    writeBytes(QString::fromStdString(path), scanBomb());
    const int file = ::open(path.c_str(), O_RDONLY);
    struct stat status {};
    ::fstat(file, &status);
    const auto [refused, header] = inTurns(
        [&] {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(loadPictureFile(path));
            return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        },
        [&] {
            benchmark::DoNotOptimize(
                readJpegStructure(ByteReader::ofFile(file, std::uint64_t(status.st_size)), false));
        },
        31);
    ::close(file);
    // timed() gives milliseconds.
    figures.push_back({"scan bomb (20000 scans, 8192 x 8192) refused", refused, header * 1e3, 0,
                       "us", "header to the first scan"});
}

// The libraries a program loads, as the dynamic loader lists them.
double librariesLoadedBy(const std::string& program) {
    setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    long long startedAt = 0;
    const std::string listed = runProgram(program, {}, startedAt);
    unsetenv("LD_TRACE_LOADED_OBJECTS");
    return double(std::count(listed.begin(), listed.end(), '\n'));
}

// The machine's load, its one-minute average, as the kernel reports it.
double loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    double load = 0;
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

// How a measure compared with its floor round by round, each round's ratio taken apart: the
// median and the quartiles of those ratios.
std::string ratiosByRound(const std::vector<double>& measured, const std::vector<double>& floor) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < measured.size() && round < floor.size(); ++round)
        if (measured[round] > 0 && floor[round] > 0)
            ratios.push_back(measured[round] / floor[round]);
    if (ratios.empty())
        return "no round measured";
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double part) { return ratios[std::size_t(part * double(ratios.size() - 1))]; };
    return QString("ratio of each round: median %1, quartiles %2 to %3, over %4 rounds")
        .arg(at(0.5), 0, 'f', 2)
        .arg(at(0.25), 0, 'f', 2)
        .arg(at(0.75), 0, 'f', 2)
        .arg(ratios.size())
        .toStdString();
}

// Said under the table: how the figures from outside were measured.
std::vector<std::string> notes;

// Started as a user starts them, on an X server of the bench's own with a window manager, and
// timed from outside until the window has painted: the program against the plain window as a
// program of its own, and against one decode of the picture it is given. On a machine shared
// with other work a start-up varies by a fifth from one run to the next: the four are run in
// turns, in an order that moves by one each round so that none always follows the same one,
// over enough rounds that the medians hold to a few percent.
void measureFromOutside(const QString& folder) {
    OutsideDisplay display;
    if (!display.ready()) {
        std::printf("No X server with damage reports: no figure from outside\n");
        return;
    }
    const std::string paper = (folder + "/" + paperSizedPicture).toStdString();
    const std::string photo = (folder + "/" + colour24.name).toStdString();
    constexpr int rounds = 21;
    std::vector<double> program, plain, withPhoto, decode;
    const std::vector<std::function<void()>> measures = {
        [&] { program.push_back(display.untilPainted({TIRAVEL_PROGRAM})); },
        [&] { plain.push_back(display.untilPainted({TIRAVEL_PLAIN_WINDOW, paper})); },
        [&] { withPhoto.push_back(display.untilPainted({TIRAVEL_PROGRAM, photo})); },
        [&] { decode.push_back(timed([&] { turboJpegDecodeOnce(QString::fromStdString(photo)); })); },
    };
    const double loadBefore = loadAverage();
    for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < measures.size(); ++turn)
            measures[(std::size_t(round) + turn) % measures.size()]();
    const double loadAfter = loadAverage();
    figures.push_back({"start-up to the painted window, from outside", median(program),
                       median(plain), 1.03, "ms", "plain window, own program"});
    figures.push_back({"tiravel photo.jpg (24 MP), to the picture painted", median(withPhoto),
                       median(decode), 1.05, "ms", "TurboJPEG decode, 1 core"});
    notes.push_back(QString("From outside: medians of %1 rounds in turns; the machine's load "
                            "(one-minute average) %2 before them, %3 after.")
                        .arg(rounds)
                        .arg(loadBefore, 0, 'f', 1)
                        .arg(loadAfter, 0, 'f', 1)
                        .toStdString());
    notes.push_back("  start-up: " + ratiosByRound(program, plain));
    notes.push_back("  tiravel photo.jpg: " + ratiosByRound(withPhoto, decode));

    std::vector<double> version, plainVersion;
    for (int round = 0; round < 41; ++round) {
        long long startedAt = 0;
        version.push_back(timed([&] { runProgram(TIRAVEL_PROGRAM, {"--version"}, startedAt); }));
        plainVersion.push_back(
            timed([&] { runProgram(TIRAVEL_PLAIN_WINDOW, {"--version"}, startedAt); }));
    }
    figures.push_back({"tiravel --version, start to end", median(version), median(plainVersion), 0,
                       "ms", "plain window --version"});
    figures.push_back({"libraries loaded by the program", librariesLoadedBy(TIRAVEL_PROGRAM),
                       librariesLoadedBy(TIRAVEL_PLAIN_WINDOW), 0, "", "by the plain window"});
}

// Ctrl+V from a clipboard owner that never answers, on an X server of the bench's own.
void measureSilentPaste() {
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, displayPipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb", displayfd = "-displayfd", three = "3", listen = "-nolisten",
                tcp = "tcp";
    char* argv[] = {program.data(), displayfd.data(), three.data(),
                    listen.data(),  tcp.data(),       nullptr};
    pid_t server = 0;
    const bool started = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(displayPipe[1]);
    std::string display;
    char digit;
    while (started && read(displayPipe[0], &digit, 1) == 1 && digit != '\n')
        display += digit;
    close(displayPipe[0]);
    if (display.empty()) {
        std::printf("Xvfb did not start: no figure for a silent clipboard owner\n");
        return;
    }
    const std::string previous = qEnvironmentVariable("DISPLAY").toStdString();
    setenv("DISPLAY", (":" + display).c_str(), 1);
    long long startedAt = 0;
    const std::string printed = runChild({"--child", "silent paste"}, startedAt);
    if (previous.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previous.c_str(), 1);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    double ours = 0, qt = 0;
    if (std::sscanf(printed.c_str(), "%lf %lf", &ours, &qt) == 2)
        figures.push_back({"Ctrl+V from a clipboard owner that never answers", ours, qt, 0, "ms",
                           "Qt's clipboard, asked"});
}

// The groups of figures `--figures=` names, separated by commas; every group when none is named.
std::vector<std::string> chosenFigures;

bool measured(const std::string& group) {
    return chosenFigures.empty() ||
           std::find(chosenFigures.begin(), chosenFigures.end(), group) != chosenFigures.end();
}

int runBenchmarks(int argc, char** argv) {
    QTemporaryDir folder;
    const QString path = folder.path();
    {
        QFile formats(path + "/formats.txt");
        formats.open(QIODevice::WriteOnly);
        formats.write("JPG\n");
    }
    std::printf("Making the pictures in %s ...\n", qPrintable(path));
    std::fflush(stdout);
    for (const BenchPicture* picture : {&colour24, &colour50, &grey24, &wide})
        photoLike(*picture).save(path + "/" + picture->name, "JPG", 90);
    photoLike({paperSizedPicture, "", 631, 451, true}).save(path + "/" + paperSizedPicture, "JPG");
    if (measured("loading"))
        makeLoadingPictures(path);

    // Program folders for the hostile cases and their floors.
    QTemporaryDir emptyFolder, manyFolder, hugeListFolder, shortListFolder, longListFolder;
    writeBytes(emptyFolder.filePath("formats.txt"), "JPG\nPNG\n");
    writeBytes(manyFolder.filePath("formats.txt"), "JPG\nPNG\n");
    for (int i = 0; i < manyNames; ++i)
        writeBytes(manyFolder.filePath(QString("photo%1.jpg").arg(i, 6, 10, QChar('0'))), {});
    writeBytes(shortListFolder.filePath("formats.txt"), "JPG\nBMP\nGIF\n");
    writeBytes(hugeListFolder.filePath("formats.txt"), "JPG\nBMP\nGIF\n");
    QFile::resize(hugeListFolder.filePath("formats.txt"), qint64(1) << 30);
    // Just over what is read: the same "trop long" message as the huge list, so that what is
    // compared is what the list's size costs.
    writeBytes(longListFolder.filePath("formats.txt"), "JPG\nBMP\nGIF\n");
    QFile::resize(longListFolder.filePath("formats.txt"), 64 * 1024 + 1);

    if (measured("start-up"))
        measureStartUp(path);
    if (measured("outside"))
        measureFromOutside(path);
    if (measured("start-up")) {
        measureStartUpAgainst("start-up, 100000 pictures in the folder", manyFolder.path(),
                              {{emptyFolder.path(), "same, empty folder", 1.5}});
        measureStartUpAgainst("start-up, a 1 GB formats.txt", hugeListFolder.path(),
                              {{longListFolder.path(), "same, 64 KiB + 1 byte", 1.1},
                               {shortListFolder.path(), "same, three lines", 0}});
    }
    if (measured("memory")) {
        for (const BenchPicture* picture : {&colour24, &colour50, &grey24, &wide})
            measureMemory(path, *picture);
        measureZoomMemory(path, colour50);
    }

    QApplication application(argc, argv);
    installFrenchQtTexts(application);
    MainWindow loading;
    loading.load(path);
    loading.show();
    MainWindow paper;
    paper.load(path);
    paper.show();
    MainWindow large;
    large.load(path);
    large.show();
    showPicture(large, wide.name);
    MainWindow zooming;
    zooming.load(path);
    zooming.show();
    showPicture(zooming, colour50.name);
    auto* zoomView = zooming.findChild<PictureView*>("Picture1");
    MainWindow fitting;
    fitting.load(path);
    fitting.show();
    MainWindow crowded;
    crowded.load(manyFolder.path());
    crowded.show();
    MainWindow empty;
    empty.load(emptyFolder.path());
    empty.show();
    // Each window's file list is filled just after its first paint.
    for (MainWindow* window : {&loading, &paper, &large, &zooming, &fitting, &crowded, &empty})
        while (window->findChild<FileListWidget*>("File1")->fillIsPending())
            QApplication::processEvents();

    MainWindow responsive;
    responsive.load(path);
    responsive.show();
    while (responsive.findChild<FileListWidget*>("File1")->fillIsPending())
        QApplication::processEvents();
    if (measured("hostile")) {
        measureScanBombRefusal(path);
        measureSilentPaste();
    }
    if (measured("memory"))
        measureTableMemory();
    if (measured("loading")) {
        measureLoadingResponsiveness(path, responsive);
        measureLoadingSpeed(path, responsive);
    }
    for (const BenchPicture* picture : {&colour24, &colour50}) {
        add(std::string("load/ChargerImage/") + picture->name, chargerImage, &loading,
            std::string(picture->name));
        add(std::string("load/TurboJPEG/") + picture->name, turboJpegDecode,
            path + "/" + picture->name);
    }
    const std::pair<const char*, Action> actions[] = {{"third press", Action::ThirdPress},
                                                      {"Effacer", Action::Effacer},
                                                      {"first press", Action::FirstPress}};
    for (const auto& [name, step] :
         {std::pair{"zoom/in", ViewStep::ZoomIn}, std::pair{"zoom/out", ViewStep::ZoomOut},
          std::pair{"zoom/scroll page", ViewStep::ScrollPage},
          std::pair{"zoom/none", ViewStep::RepaintView}})
        benchmark::RegisterBenchmark(name, viewStep, zoomView, step)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(20)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("zoom/fit first time", fitFirstTime, &fitting,
                                 std::string(colour50.name))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("list/format change", listAllNames, &crowded)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("list/QDir::entryList", entryList, manyFolder.path())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    for (const auto& [where, window] : {std::pair{"crowded", &crowded}, std::pair{"empty", &empty}})
        benchmark::RegisterBenchmark((std::string("press/third press/") + where).c_str(), timePress,
                                     PressBench{window}, Action::ThirdPress)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(200)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    for (const auto& [name, action] : actions) {
        for (const auto& [where, window] :
             {std::pair{"large", &large}, std::pair{"paper", &paper}}) {
            benchmark::RegisterBenchmark((std::string("press/") + name + "/" + where).c_str(),
                                         timePress, PressBench{window}, action)
                ->Unit(benchmark::kMicrosecond)
                ->UseManualTime()
                ->Iterations(200)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }

    MedianReporter reporter;
    if (measured("rows"))
        benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto median = [&](const std::string& name) { return reporter.medians[name]; };
    figures.push_back({"zoom step in, 50 MP, to the painted area", median("zoom/in"),
                       median("zoom/scroll page"), 1.3, "ms", "scroll page step"});
    figures.push_back({"zoom step out, 50 MP, to the painted area", median("zoom/out"),
                       median("zoom/scroll page"), 1.3, "ms", "scroll page step"});
    figures.push_back({"zoom step in, 50 MP, to the painted area", median("zoom/in"),
                       median("zoom/none"), 0, "ms", "view repaint at 100 %"});
    figures.push_back({"zoom step out, 50 MP, to the painted area", median("zoom/out"),
                       median("zoom/none"), 0, "ms", "view repaint at 100 %"});
    figures.push_back({"fit (Ctrl+9), 50 MP, first time", median("zoom/fit first time"),
                       median(std::string("load/TurboJPEG/") + colour50.name), 0.25, "ms",
                       "TurboJPEG decode"});
    figures.push_back({"format change listing 100000 pictures", median("list/format change"),
                       median("list/QDir::entryList"), 1.5, "ms", "QDir::entryList"});
    figures.push_back({"third press, 100000 names listed",
                       median("press/third press/crowded") * 1e3,
                       median("press/third press/empty") * 1e3, 1.1, "us", "same, empty list"});
    for (const BenchPicture* picture : {&colour24, &colour50})
        figures.push_back({std::string("load of a ") + picture->label + " JPEG",
                           median(std::string("load/ChargerImage/") + picture->name),
                           median(std::string("load/TurboJPEG/") + picture->name), 1.25, "ms",
                           "TurboJPEG decode"});
    for (const auto& [name, action] : actions)
        figures.push_back({std::string(name) + " on a 32767 x 2000 picture",
                           median(std::string("press/") + name + "/large") * 1e3,
                           median(std::string("press/") + name + "/paper") * 1e3, 1.2, "us",
                           "same on the graph paper"});

    std::printf("\n%-44s %12s %12s  %-24s %6s %7s\n", "figure", "measured", "floor", "floor is",
                "ratio", "target");
    bool allMet = true;
    for (const Figure& figure : figures) {
        // A row that --benchmark_filter or --figures left out.
        if (figure.measured == 0 && figure.floor == 0)
            continue;
        const double ratio = figure.floor > 0 ? figure.measured / figure.floor : 1e9;
        const bool informative = figure.target == 0;
        const bool met = informative || ratio <= figure.target;
        allMet = allMet && met;
        const std::string target =
            informative ? "-" : "<=" + QString::number(figure.target).toStdString();
        std::printf("%-44s %9.1f %-2s %9.1f %-2s  %-24s %6.2f %5s %s\n", figure.label.c_str(),
                    figure.measured, figure.unit.c_str(), figure.floor, figure.unit.c_str(),
                    figure.floorLabel.c_str(), ratio, target.c_str(),
                    informative ? "information"
                    : met       ? "ok"
                                : "MISSED");
    }
    if (!notes.empty())
        std::printf("\n");
    for (const std::string& note : notes)
        std::printf("%s\n", note.c_str());
    std::printf("\n%s\n",
                allMet ? "Every figure is within its target." : "Some figure missed its target.");
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string screen = std::string(TIRAVEL_BENCH_SCREEN);
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        if (mode == "startup with picture" && argc >= 5)
            return childStartUp(StartUp::ProgramWithPicture, QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4]));
        if (mode == "startup" || mode == "plain" || mode == "bare")
            return childStartUp(mode == "startup" ? StartUp::Program
                                : mode == "plain" ? StartUp::PlainWindow
                                                  : StartUp::BareWindow,
                                QString::fromLocal8Bit(argv[3]));
        if (mode == "zoom memory" && argc >= 5)
            return childZoomMemory(QString::fromLocal8Bit(argv[3]),
                                   QString::fromLocal8Bit(argv[4]));
        if (mode == "window" && argc >= 6)
            return childWindowGrowth(QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                                     std::atoi(argv[5]));
        if (mode == "silent paste")
            return childSilentPaste();
        if (mode == "memory" && argc >= 5)
            return childMemory(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        return 2;
    }
    QTemporaryDir runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime.isValid())
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    benchmark::Initialize(&argc, argv);
    const std::string figuresOption = "--figures=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(figuresOption, 0) != 0)
            continue;
        std::size_t from = figuresOption.size();
        while (from <= argument.size()) {
            const std::size_t comma = std::min(argument.find(',', from), argument.size());
            chosenFigures.push_back(argument.substr(from, comma - from));
            from = comma + 1;
        }
    }
    return runBenchmarks(argc, argv);
}
