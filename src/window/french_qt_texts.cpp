/*
 * Installs Qt's own French translation for the application; when it cannot be loaded, Qt's texts
 * stay as they were.
 */
#include "window/french_qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installFrenchQtTexts(QCoreApplication& application) {
    // The application is its parent and deletes it, since installing a translator does not
    // transfer ownership.
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QStringLiteral("qtbase_fr"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}
