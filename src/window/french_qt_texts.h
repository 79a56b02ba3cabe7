#pragma once

class QCoreApplication;

// The program speaks French, so do Qt's own texts (context menus, standard buttons).
void installFrenchQtTexts(QCoreApplication& application);
