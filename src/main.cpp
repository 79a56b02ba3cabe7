#include "decoder/decoder_process.h"
#include "toolkit/qt/folder_listing.h"
#include "toolkit/qt/picture_loading.h"
#include "window/command_line.h"
#include "window/first_showing.h"
#include "window/french_qt_texts.h"
#include "window/main_window.h"
#include "window/window_platform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine({argv + 1, argv + argc});
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(helpText, stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("tiravel %s\n", TIRAVEL_VERSION);
        return 0;
    case CommandLine::Action::Misuse:
        std::fprintf(stderr, "tiravel : %s. %s\n", command.misuse.c_str(), usageLine);
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    // A picture named on the command line starts decoding before the window is set up.
    std::optional<std::string> picture;
    if (command.picture) {
        std::error_code failure;
        const std::filesystem::path absolute = std::filesystem::absolute(*command.picture, failure);
        picture = failure ? *command.picture : absolute.string();
        startDecodingFile(*picture);
    }

    // Qt reads no option of its own from the command line, so that no picture's name can be
    // taken for one; the platform, when the program chooses it, is the only option it is given.
    const std::optional<std::string> platform =
        chosenPlatform({qEnvironmentVariable("QT_QPA_PLATFORM").toStdString(),
                        qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                        qEnvironmentVariable("DISPLAY").toStdString()});
    std::string platformOption = "-platform";
    std::string platformName = platform.value_or("");
    char* qtArgv[] = {argv[0], platformOption.data(), platformName.data(), nullptr};
    int qtArgc = platform ? 3 : 1;
    QApplication application(qtArgc, qtArgv);
    installFrenchQtTexts(application);
    MainWindow window;
    window.load(QCoreApplication::applicationDirPath());
    showWindowFirst(window, picture);
    const int status = application.exec();
    // Closed while a picture was decoding, or while the file system had not told what a name of
    // the folder is: nothing is saved, so the program ends at once rather than wait for them.
    if (PictureLoading::anyWorkerBusy() || nameLookStillWaiting()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
