#include "window/main_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The program speaks French, so do Qt's own texts (context menus, standard buttons).
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_fr"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    MainWindow window;
    window.load(QCoreApplication::applicationDirPath());
    window.show();
    return application.exec();
}
