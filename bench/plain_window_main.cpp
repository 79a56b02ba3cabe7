// The floor of the start-up measured from outside: the plain window, as a program of its own
// that links Qt Widgets and nothing else, started as a user starts a program.
//
// plain_window PICTURE    shows the window with the picture until it is closed
// plain_window --version  prints its name and ends before Qt starts, as the program does
#include "plain_window.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("plain_window 1.0\n");
        return 0;
    }
    if (argc != 2)
        return 2;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The first combo box takes the focus: a blinking cursor would never let the screen rest,
    // which is how a window is seen to have painted.
    QApplication::setCursorFlashTime(0);
    const auto window = plainWindow(QString::fromLocal8Bit(argv[1]));
    window->show();
    return application.exec();
}
