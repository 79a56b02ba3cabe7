#include "window/main_window.h"

#include "picture/picture_memory.h"
#include "toolkit/qt/accessible_kinds.h"
#include "toolkit/qt/file_list_widget.h"
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/size_keeper.h"
#include "toolkit/qt/twips.h"
#include "toolkit/qt/wayland_title_bar.h"
#include "toolkit/qt/wayland_window.h"
#include "toolkit/qt/x11_selection.h"
#include "window/creation_layout.h"
#include "window/picture_sources.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

namespace {

template <typename Control>
Control* createControl(QWidget* parent, const char* name, TwipsRect rect) {
    // Before any control exists, so that each gets the accessible interface made for its kind.
    installAccessibleFactories();
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(toPixels(rect.left), toPixels(rect.top), toPixels(rect.width),
                         toPixels(rect.height));
    return control;
}

QComboBox* createCombo(QWidget* parent, const char* name, TwipsRect rect, const QString& text) {
    auto* combo = createControl<QComboBox>(parent, name, rect);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setEditText(text);
    // A file dropped on the text part is a picture for the window, not text to insert.
    combo->lineEdit()->setAcceptDrops(false);
    return combo;
}

QLabel* createLabel(QWidget* parent, const char* name, TwipsRect rect, const QString& text) {
    auto* label = createControl<QLabel>(parent, name, rect);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* createResultField(QWidget* parent, const char* name, TwipsRect rect) {
    auto* field = createLabel(parent, name, rect, QString());
    field->setAlignment(Qt::AlignCenter);
    field->setFrameStyle(QFrame::Box | QFrame::Plain);
    field->setLineWidth(1);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reached with Tab too, so that a result can be selected and copied without a mouse.
    field->setFocusPolicy(Qt::StrongFocus);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::HighlightedText));
    field->setPalette(colours);
    field->setAutoFillBackground(true);
    return field;
}

PictureView* createPicture(QWidget* parent) {
    auto* picture = createControl<PictureView>(parent, "Picture1", creation::picture1);
    // Its pixels as the program's JPEG decoder gave them when the program was built (see
    // decode_graph_paper.cpp), read as the plain grey map they are stored in.
    QImageReader paper(QStringLiteral(":/graph_paper.pgm"), "pgm");
    paper.setAutoDetectImageFormat(false);
    picture->setPicture(paper.read());
    picture->setPictureName(QStringLiteral("Papier millimétré"));
    return picture;
}

// What assistive technologies say of each control. The result fields have no name of their
// own: their name is their label and the result they show, told whenever it changes.
void describeForAssistiveTechnologies(QWidget& window) {
    const struct {
        const char* control;
        const char* name;
        const char* description;
    } texts[] = {
        // After what the picture is, its size and the keyboard cursor's position; said each
        // time the picture takes the focus, so kept short.
        {"Picture1", "Image à mesurer",
         "Flèches pour déplacer le curseur, Espace pour placer un point."},
        {"File1", "Images du dossier", "Choisissez un nom pour charger l'image."},
        {"Combo1", "Format", "Extension des images proposées dans la liste."},
        {"Combo2", "Unité d'angle", "Degrés, grades ou radians."},
        {"Label1", "", ""},
        {"Resultat1", "", ""},
        {"Effacer", "Effacer", "Efface les côtés tracés et les résultats."},
        {"Label2", "", ""},
        {"Resultat2", "", ""},
    };
    for (const auto& text : texts) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(text.control));
        control->setAccessibleName(QString::fromUtf8(text.name));
        control->setAccessibleDescription(QString::fromUtf8(text.description));
    }
}

QStringList measurementHeaders() {
    QStringList headers;
    for (const std::string_view header : measurementColumns)
        headers << QString::fromUtf8(header.data(), qsizetype(header.size()));
    return headers;
}

// Read as the PNG it is: left to guess, the reader would load every image plugin to ask.
QIcon programIcon() {
    QImageReader reader(QStringLiteral(":/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_picture1(createPicture(this)),
      m_file1(createControl<FileListWidget>(this, "File1", creation::file1)),
      m_combo1(createCombo(this, "Combo1", creation::combo1, QStringLiteral("JPG"))),
      m_combo2(createCombo(this, "Combo2", creation::combo2, QStringLiteral("Combo2"))),
      m_label1(createLabel(this, "Label1", creation::label1, QStringLiteral("Angle saillant :"))),
      m_resultat1(createResultField(this, "Resultat1", creation::resultat1)),
      m_effacer(createControl<QPushButton>(this, "Effacer", creation::effacer)),
      m_label2(createLabel(this, "Label2", creation::label2, QStringLiteral("Angle rentrant :"))),
      m_resultat2(createResultField(this, "Resultat2", creation::resultat2)), m_window(*this),
      m_picture1Area(*m_picture1), m_file1List(*m_file1, creation::initialPattern),
      m_combo1Box(*m_combo1), m_combo2Box(*m_combo2), m_label1Field(*m_label1),
      m_resultat1Field(*m_resultat1), m_label2Field(*m_label2), m_resultat2Field(*m_resultat2),
      m_effacerButton(*m_effacer), m_messages(*this), m_announcer(*this),
      m_measurements(measurementHeaders()) {
    setUpPictureReading();
    watchDropTimes();
    setWindowTitle(QStringLiteral("Tiravel d'angle"));
    setWindowIcon(programIcon());
    // The window keeps the size its layout gives it: resized or maximised it would only show an
    // empty area or hide the column, as nothing in it moves.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(toPixels(creation::clientWidth), toPixels(creation::clientHeight));
    new SizeKeeper(*this);

    // Qt's own title bar on Wayland offers to maximise whatever the hints say.
    if (drawsOwnTitleBar())
        WaylandTitleBar::addTo(*this);

    m_effacer->setText(QStringLiteral("&Effacer"));
    m_file1List.setLeft(creation::file1.left);
    m_label1->setBuddy(m_resultat1);
    m_label2->setBuddy(m_resultat2);
    describeForAssistiveTechnologies(*this);
    // With none of its names to take the focus, the list says its key itself, as each name
    // does when asked: a screen reader tells none of a list's.
    m_file1->setSpokenNames(
        m_file1->accessibleName(), m_file1->accessibleName() + QStringLiteral(", aucune image"),
        QStringLiteral("Aucune image choisie dans la liste. ") +
            QKeySequence(Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText) +
            QLatin1Char('.'));

    QWidget* const tabOrder[] = {m_picture1,  m_file1,   m_combo1, m_combo2,   m_label1,
                                 m_resultat1, m_effacer, m_label2, m_resultat2};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(m_picture1, &PictureView::cursorRested, this,
            [this](QPoint, const QString& report) { m_announcer.announce(report); });
    m_picture1Area.setAnnouncer(m_announcer);
    m_combo1Box.setAnnouncer(m_announcer);
    m_combo2Box.setAnnouncer(m_announcer);
    connect(m_picture1, &PictureView::zoomRested, this, [this](PictureView::ZoomChange how) {
        const QString percent = m_picture1->zoomPercent();
        switch (how) {
        case PictureView::ZoomChange::Fit:
            m_announcer.announce(QStringLiteral("Zoom ajusté à la fenêtre, ") + percent);
            break;
        case PictureView::ZoomChange::NaturalSize:
            m_announcer.announce(QStringLiteral("Taille réelle, ") + percent);
            break;
        case PictureView::ZoomChange::Step:
            m_announcer.announce(QStringLiteral("Zoom ") + percent);
            break;
        }
    });
    setAcceptDrops(true);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            &MainWindow::chooseAndOpenFile);
    connect(new QShortcut(QKeySequence::Paste, this), &QShortcut::activated, this,
            &MainWindow::paste);
    // Also while the « Mesures » window is active: Qt keeps a window's shortcuts working in its
    // tool windows, so that window needs no Ctrl+H of its own (two would cancel each other).
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this,
            [this] { measurementsWindow().toggle(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this),
            &QShortcut::activated, this, [this] { m_form1->copyPictureWithMeasurement(); });
    // Zoom, inside the picture area: the measurement still receives whole picture pixels.
    const std::pair<QKeySequence, void (PictureView::*)()> zooms[] = {
        {QKeySequence::ZoomIn, &PictureView::zoomInAtCentre},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), &PictureView::zoomInAtCentre},
        {QKeySequence::ZoomOut, &PictureView::zoomOutAtCentre},
        {QKeySequence(Qt::CTRL | Qt::Key_0), &PictureView::zoomToNaturalSize},
        {QKeySequence(Qt::CTRL | Qt::Key_9), &PictureView::zoomToFit}};
    for (const auto& [keys, zoom] : zooms)
        connect(new QShortcut(keys, this), &QShortcut::activated, m_picture1, zoom);
    // Every control is reached by a key from anywhere in the window, told to assistive
    // technologies as the control's shortcut.
    const std::pair<QKeyCombination, QWidget*> reach[] = {
        {Qt::ALT | Qt::Key_F, m_combo1},    {Qt::ALT | Qt::Key_I, m_file1},
        {Qt::ALT | Qt::Key_U, m_combo2},    {Qt::ALT | Qt::Key_S, m_resultat1},
        {Qt::ALT | Qt::Key_R, m_resultat2}, {Qt::ALT | Qt::Key_P, m_picture1}};
    for (const auto& [keys, widget] : reach) {
        const QKeySequence sequence(keys);
        // A lambda takes a plain variable, not a structured binding, with clang 14.
        QWidget* const control = widget;
        setSpokenShortcut(*control, sequence);
        connect(new QShortcut(sequence, this), &QShortcut::activated, control,
                [control] { control->setFocus(Qt::ShortcutFocusReason); });
    }

    m_form1 = std::make_unique<Form1>(
        Form1Controls{m_window, m_picture1Area, m_file1List, m_combo1Box, m_combo2Box,
                      m_label1Field, m_resultat1Field, m_label2Field, m_resultat2Field,
                      m_effacerButton, m_messages, m_announcer, m_measurements},
        QLocale::system().decimalPoint().toStdString());
}

MainWindow::~MainWindow() {
    // The controls go first, while the handlers their last signals reach (a focus change as
    // they close, say) still exist.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

MeasurementsWindow& MainWindow::measurementsWindow() {
    if (!m_measurementsWindow)
        m_measurementsWindow = new MeasurementsWindow(m_measurements, *this);
    return *m_measurementsWindow;
}

void MainWindow::load(const QString& programFolder) {
    m_programFolder = QFileInfo(programFolder).absoluteFilePath();
    m_form1->startUp(QFile::encodeName(programFolder).toStdString());
}

void MainWindow::openFile(const std::string& path, LoadSettled settled) {
    m_form1->openFile(
        path,
        [this, path] {
            const QString folder =
                QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
            if (folder != m_programFolder)
                m_lastOutsideFolder = folder;
        },
        std::move(settled));
}

void MainWindow::chooseAndOpenFile() {
    QString start = m_lastOutsideFolder;
    if (!QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A folder that is not there would end up as a name in the dialog's file name field.
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    // The filter is named, not read out as its many patterns.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Ouvrir une image"),
                                                      start, pictureFileFilter(), nullptr,
                                                      QFileDialog::HideNameFilterDetails);
    if (!path.isEmpty())
        openFile(QFile::encodeName(path).toStdString());
}

void MainWindow::paste() {
    // In a chooser's text part, text comes first; elsewhere a text that is a file's path opens
    // it, after the files and pictures offered.
    QPointer<QLineEdit> textPart;
    for (QComboBox* combo : {m_combo1, m_combo2})
        if (combo->lineEdit()->hasFocus())
            textPart = combo->lineEdit();
    std::vector<std::string> types;
    if (textPart)
        types.emplace_back(clipboardText);
    types.emplace_back(uriListType);
    types.emplace_back(copiedFilesType);
    for (const std::string_view type : pictureMimeTypes())
        types.emplace_back(type);
    if (!textPart)
        types.emplace_back(clipboardText);
    m_picture1Area.holdClipboardRead(
        readClipboard(std::move(types), [this, textPart](ClipboardContent pasted) {
            const auto ended = m_picture1Area.endClipboardRead();
            pasteRead(std::move(pasted), textPart);
        }));
}

void MainWindow::pasteRead(ClipboardContent pasted, QLineEdit* textPart) {
    if (pasted.kind == ClipboardContent::Kind::Silent) {
        m_messages.showInformation("Presse-papiers", "Le presse-papiers ne répond pas.");
        return;
    }
    if (pasted.kind == ClipboardContent::Kind::Bytes) {
        if (textPart && pasted.mimeType == clipboardText) {
            textPart->insert(
                QString::fromUtf8(pasted.bytes.data(), qsizetype(pasted.bytes.size())));
            return;
        }
        if (const auto file = pastedFilePath(pasted.mimeType, pasted.bytes)) {
            openFile(*file);
            return;
        }
        // A list of other files, or text that names none: no picture.
        if (pasted.mimeType == clipboardText || pasted.mimeType == uriListType ||
            pasted.mimeType == copiedFilesType)
            pasted = {};
    }
    m_form1->openClipboardPicture(std::make_shared<const ClipboardContent>(std::move(pasted)));
}

namespace {

// Decided from the formats offered, never from their data, which a drag source may be slow to
// give: a list of files, taken as a copy so that the source never deletes the file.
void acceptFiles(QDropEvent& event, bool reading) {
    if (!reading && event.mimeData()->hasFormat(QString::fromLatin1(uriListType)) &&
        (event.possibleActions() & Qt::CopyAction)) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    acceptFiles(*event, m_readingDrop);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    acceptFiles(*event, m_readingDrop);
}

void MainWindow::dropEvent(QDropEvent* event) {
    acceptFiles(*event, m_readingDrop);
    if (!event->isAccepted())
        return;
    // On Wayland another program is given a pipe of the program's own to write its data into,
    // read by the clipboard's bounded reader: the drop ends at once, and its file opens once its
    // data has come, while the window goes on serving its events.
    if (!event->source()) {
        m_dropRead =
            readWaylandDrop(*event->mimeData(), {uriListType}, [this](ClipboardContent content) {
                m_readingDrop = false;
                const auto ended = std::move(m_dropRead);
                if (const auto file = pastedFilePath(uriListType, content.bytes))
                    openFile(*file);
            });
        if (m_dropRead) {
            m_readingDrop = true;
            return;
        }
    }
    // The data is read here, once.
    std::string list;
    if (event->source() || !dropsReadAsSelection()) {
        list = event->mimeData()->data(QString::fromLatin1(uriListType)).toStdString();
    } else {
        // From the program the drop came from, by the clipboard's bounded reader, while the
        // window goes on serving its events: the drop is answered once its data has come, as
        // drag sources expect, and a source that gives nothing is given up.
        QEventLoop waiting;
        ClipboardContent dropped;
        m_readingDrop = true;
        const auto read = readDropSelection({uriListType}, [&](ClipboardContent content) {
            dropped = std::move(content);
            waiting.quit();
        });
        waiting.exec();
        m_readingDrop = false;
        list = std::move(dropped.bytes);
    }
    const auto file = pastedFilePath(uriListType, list);
    if (!file) {
        event->ignore();
        return;
    }
    // After the drop has ended, so that the program the picture came from is not kept waiting
    // while it loads, nor by a message.
    QMetaObject::invokeMethod(
        this, [this, path = *file] { openFile(path); }, Qt::QueuedConnection);
}
