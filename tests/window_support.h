#pragma once

#include "toolkit/qt/file_list_widget.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/qt_controls.h"
#include "window/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <zlib.h>

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
};

// Records every message box and closes it at once, as a user pressing OK would. A message box
// runs its own event loop, in which the timer finds it as the active modal widget.
class MessageAnswerer {
public:
    MessageAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          box->textFormat()});
            box->accept();
        });
        m_timer.start(2);
    }
    QList<ShownMessage> shown;

private:
    QTimer m_timer;
};

// The file list is filled just after the window's first paint: waits until it is.
inline void waitUntilListed(QWidget& window) {
    auto* list = window.findChild<FileListWidget*>("File1");
    QVERIFY(list);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!list->fillIsPending());
}

// Three clicks on the picture that make a right angle measured one hundredth short: 89.99.
inline void measureRightAngle(QWidget& window) {
    QWidget* area = window.findChild<PictureView*>("Picture1")->viewport();
    for (const QPoint at : {QPoint(101, 126), QPoint(100, 100), QPoint(74, 101)})
        QTest::mouseClick(area, Qt::LeftButton, {}, at);
}

// Pictures load while the window serves events: waits until the one started has ended.
inline void waitForLoad(QWidget& window) {
    auto* main = qobject_cast<MainWindow*>(window.window());
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(!main->isLoading(), 10000);
}

// Clicks a name of the file list, as the user would, and leaves the load it starts running.
inline void clickNameOnly(QListWidget& list, int row) {
    QVERIFY(row >= 0 && row < list.count());
    list.scrollToItem(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(row)).center());
}

// Clicks a name of the file list and waits until its picture has loaded or failed to.
inline void clickName(QListWidget& list, int row) {
    clickNameOnly(list, row);
    waitForLoad(list);
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The picture as the bytes of a file in the format given.
inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray bigEndian(quint32 value) {
    return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

// A PNG chunk with its length and checksum.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray checked = type + data;
    const auto checksum = ::crc32(0, reinterpret_cast<const Bytef*>(checked.constData()),
                                  static_cast<uInt>(checked.size()));
    return bigEndian(quint32(data.size())) + checked + bigEndian(quint32(checksum));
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
        waitUntilListed(window);
    }
    QTemporaryDir folder;
    MessageAnswerer messages;
    MainWindow window;
};
