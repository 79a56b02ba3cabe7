/*
 * Runs five test groups in turn under one QApplication, ORing their results so that a non-zero
 * result from one stays in the return value without stopping the later groups.
 */
#include <QApplication>

int runWindowTests(int argc, char** argv);
int runFormatListTests(int argc, char** argv);
int runLoadingTests(int argc, char** argv);
int runBadInputTests(int argc, char** argv);
int runDesktopTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = runWindowTests(argc, argv);
    failures |= runFormatListTests(argc, argv);
    failures |= runLoadingTests(argc, argv);
    failures |= runBadInputTests(argc, argv);
    failures |= runDesktopTests(argc, argv);
    return failures;
}
