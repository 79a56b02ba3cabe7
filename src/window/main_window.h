#pragma once

#include "toolkit/qt/clipboard_reader.h"
#include "toolkit/qt/measurements_model.h"
#include "toolkit/qt/qt_announcer.h"
#include "toolkit/qt/qt_controls.h"
#include "toolkit/qt/qt_file_list.h"
#include "window/form1.h"

#include <QWidget>

#include <memory>

class MeasurementsWindow;
class PictureView;
class QComboBox;
class QLabel;
class QLineEdit;
class FileListWidget;
class QPushButton;

// The main window as created: its controls with their names, geometry, texts and tab order,
// bound to the handlers of Form1.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load event: runs start-up on the program's folder; show the window afterwards.
    void load(const QString& programFolder);
    // A picture from anywhere, by its path; it loads while events are served. settled: see
    // Form1::openFile.
    void openFile(const std::string& path, LoadSettled settled = {});
    // Whether a picture is loading, or the clipboard being read for one.
    bool isLoading() const { return m_picture1Area.loading(); }

    Form1& form1() { return *m_form1; }
    // The « Mesures » window, made the first time it is opened (Ctrl+H).
    MeasurementsWindow& measurementsWindow();
    MeasurementsModel& measurements() { return m_measurements; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void chooseAndOpenFile();
    void paste();
    void pasteRead(ClipboardContent pasted, QLineEdit* textPart);

    QString m_programFolder;
    // Where the open dialog starts: the folder of the last picture opened from elsewhere.
    QString m_lastOutsideFolder;
    PictureView* m_picture1;
    FileListWidget* m_file1;
    QComboBox* m_combo1;
    QComboBox* m_combo2;
    QLabel* m_label1;
    QLabel* m_resultat1;
    QPushButton* m_effacer;
    QLabel* m_label2;
    QLabel* m_resultat2;

    QtWindow m_window;
    QtPictureArea m_picture1Area;
    QtFileList m_file1List;
    QtComboBox m_combo1Box;
    QtComboBox m_combo2Box;
    QtTextField m_label1Field;
    QtTextField m_resultat1Field;
    QtTextField m_label2Field;
    QtTextField m_resultat2Field;
    QtPushButton m_effacerButton;
    QtMessages m_messages;
    QtAnnouncer m_announcer;
    MeasurementsModel m_measurements;
    MeasurementsWindow* m_measurementsWindow = nullptr;
    std::unique_ptr<Form1> m_form1;
    bool m_readingDrop = false;
    // A drop's data still coming once the drop has ended (on Wayland).
    std::unique_ptr<PendingTransfer> m_dropRead;
};
