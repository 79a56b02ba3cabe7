#pragma once

#include "toolkit/qt/qt_controls.h"
#include "window/main_window.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Records every message box and closes it at once, as a user pressing OK would.
class MessageAnswerer {
public:
    MessageAnswerer() {
        QtMessages::setBeforeShowHook([this](QMessageBox& box) {
            shown.append({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
            QMetaObject::invokeMethod(&box, &QMessageBox::accept, Qt::QueuedConnection);
        });
    }
    ~MessageAnswerer() { QtMessages::setBeforeShowHook(nullptr); }
    QList<ShownMessage> shown;
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The picture as the bytes of a file in the format given.
inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QString separator() {
    return QLocale::system().decimalPoint();
}

// "89,99" under a French locale, "89.99" under an English one.
inline QString localised(QString number) {
    return number.replace('.', separator());
}

// A program folder holding formats.txt, and the main window started on it and shown, with its
// messages answered.
struct StartedWindow {
    explicit StartedWindow(const QByteArray& formats,
                           const std::function<void(const QTemporaryDir&)>& addFiles = {}) {
        writeFile(folder.filePath("formats.txt"), formats);
        if (addFiles)
            addFiles(folder);
        window.load(folder.path());
        window.show();
    }
    QTemporaryDir folder;
    MessageAnswerer messages;
    MainWindow window;
};
