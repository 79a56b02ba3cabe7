#include "window/french_qt_texts.h"
#include "window/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    installFrenchQtTexts(application);
    MainWindow window;
    window.load(QCoreApplication::applicationDirPath());
    window.show();
    return application.exec();
}
