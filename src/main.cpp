#include "window/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MainWindow window;
    window.load(QCoreApplication::applicationDirPath());
    window.show();
    return application.exec();
}
