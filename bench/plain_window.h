#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <memory>

// The window a Qt programmer would write for the program's controls: two editable combo boxes
// with three entries each, a list, four labels, a button and a 631 x 451 picture.
inline std::unique_ptr<QWidget> plainWindow(const QString& picture) {
    auto window = std::make_unique<QWidget>();
    window->resize(835, 470);
    auto* shown = new QLabel(window.get());
    shown->setPixmap(QPixmap(picture));
    shown->setGeometry(8, 8, 635, 455);
    for (int i = 0; i < 2; ++i) {
        auto* combo = new QComboBox(window.get());
        combo->setEditable(true);
        combo->addItems({"JPG", "BMP", "GIF"});
        combo->setGeometry(648, 8 + 160 * i, 161, 21);
    }
    (new QListWidget(window.get()))->setGeometry(648, 32, 161, 123);
    for (int i = 0; i < 4; ++i)
        (new QLabel(QStringLiteral("Angle saillant :"), window.get()))
            ->setGeometry(648, 224 + 40 * i, 161, 17);
    (new QPushButton(QStringLiteral("&Effacer"), window.get()))->setGeometry(648, 328, 161, 25);
    return window;
}
