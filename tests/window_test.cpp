/*
 * Drives the main window the way a user does, with mouse clicks and keys, and compares what its
 * controls show and what its form's state holds with fixed values. Some tests build a bare window
 * to see it as constructed. Others load it on a temporary folder with a formats.txt, mostly
 * through StartedWindow, which also answers message boxes and waits for the file list to be
 * filled. Three presses on the picture's viewport then make one measurement, whose results are
 * read from the two result labels, the line count and the press counter Clic.
 */
#include "picture/picture_loader.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/qt_controls.h"
#include "window/format_list.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs these slots in the order declared, and a slot ending in _data supplies the rows for
// the slot of the same name, which runs once for each row. Every test builds its own window, so
// none relies on what an earlier one left behind.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void controlsAsCreated_data();
    void controlsAsCreated();
    void windowAsCreated();
    void tabOrder();
    void resultFieldsShowTextOnly();
    void builtInPictureIsGraphPaper();
    void startUpFillsTheWindow();
    void fileListMatchesOnlyItsFolder_data();
    void fileListMatchesOnlyItsFolder();
    void missingFormatListIsNotFatal_data();
    void missingFormatListIsNotFatal();
    void pressesMeasureOnThePicture();
    void pressOutsideThePictureIsIgnored();
    void flatAngleMessageIsAnsweredAndResultsEmptied();
    void armsAreDrawnOverThePictureAndCleared();
    void typedUnitTextKeepsTheLastUnit();
    void backspaceTakesBackAMisplacedPoint();
};

// The texts are those before load() has run: Combo2 still shows its own name here, where a loaded
// window shows Degrés. For Picture1 and File1 the text column stays empty and is not compared, as
// neither is a combo box, a label or a button.
void WindowTest::controlsAsCreated_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");

    QTest::newRow("Picture1") << "Picture1"
                              << "PictureView" << QRect(120, 120, 9525, 6825) << "";
    QTest::newRow("File1") << "File1"
                           << "FileListWidget" << QRect(9725, 480, 2415, 1845) << "";
    QTest::newRow("Combo1") << "Combo1"
                            << "QComboBox" << QRect(9725, 120, 2415, 315) << "JPG";
    QTest::newRow("Combo2") << "Combo2"
                            << "QComboBox" << QRect(9725, 2520, 2415, 315) << "Combo2";
    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(9720, 3360, 2415, 255) << "Angle saillant :";
    QTest::newRow("Resultat1") << "Resultat1"
                               << "QLabel" << QRect(9725, 3600, 2415, 375) << "";
    QTest::newRow("Effacer") << "Effacer"
                             << "QPushButton" << QRect(9725, 4920, 2415, 375) << "&Effacer";
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(9725, 4200, 2415, 255) << "Angle rentrant :";
    QTest::newRow("Resultat2") << "Resultat2"
                               << "QLabel" << QRect(9725, 4440, 2415, 375) << "";
}

void WindowTest::controlsAsCreated() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, twips);
    QFETCH(QString, text);

    MainWindow window;
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), kind);
    // Fifteen twips make one pixel, and each side is rounded by itself. Picture1 gets 120 / 15 = 8
    // and 9525 / 15 = 635. File1's left edge is 9725 / 15 = 648.33, so 648, the same column as
    // Label1, whose 9720 gives exactly 648.
    const auto pixels = [](int length) { return qRound(length / 15.0); };
    QCOMPARE(control->geometry(), QRect(pixels(twips.left()), pixels(twips.top()),
                                        pixels(twips.width()), pixels(twips.height())));
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QVERIFY(combo->isEditable());
        // With NoInsert, text typed into the box never becomes a new entry, which the unit test
        // further down counts on when it expects three entries after typing.
        QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(combo->currentText(), text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    }
}

void WindowTest::windowAsCreated() {
    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("Tiravel d'angle"));
    QCOMPARE(window.size(), QSize(835, 470));
    QVERIFY(!window.windowIcon().isNull());
    window.show();
    waitUntilListed(window);
    auto* picture = window.findChild<PictureView*>("Picture1");
    // The view is 635 by 455 pixels and its frame takes 2 on each side: 635 - 4 = 631 and 455 - 4
    // = 451, exactly the size of the built-in picture, so that one shows whole at natural size.
    QCOMPARE(picture->viewport()->geometry(), QRect(2, 2, 631, 451));
    QCOMPARE(picture->viewport()->cursor().shape(), Qt::CrossCursor);
}

void WindowTest::tabOrder() {
    MainWindow window;
    const QStringList expected{"Picture1",  "File1",   "Combo1", "Combo2",   "Label1",
                               "Resultat1", "Effacer", "Label2", "Resultat2"};
    QStringList order;
    QWidget* widget = window.findChild<QWidget*>("Picture1");
    // The focus chain is a ring that also passes through unnamed inner widgets, such as a view's
    // viewport or a combo box's line edit, so only the expected names are kept, each at its first
    // appearance. The limit of 100 steps ends the walk when a name is missing, which would
    // otherwise go round for ever; the comparison then fails.
    for (int i = 0; i < 100 && order.size() < expected.size();
         ++i, widget = widget->nextInFocusChain())
        if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order.append(widget->objectName());
    QCOMPARE(order, expected);
}

void WindowTest::resultFieldsShowTextOnly() {
    MainWindow window;
    for (const char* name : {"Resultat1", "Resultat2"}) {
        auto* field = window.findChild<QLabel*>(name);
        QCOMPARE(field->alignment(), Qt::AlignCenter);
        QCOMPARE(field->frameShape(), QFrame::Box);
        QCOMPARE(field->lineWidth(), 1);
        // Plain text keeps Qt from reading a result as markup, and the flags below let the user
        // select and copy it by mouse or keyboard without changing it.
        QCOMPARE(field->textFormat(), Qt::PlainText);
        QVERIFY(field->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(field->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QVERIFY(!(field->textInteractionFlags() & Qt::TextEditable));
        QCOMPARE(field->palette().color(QPalette::Window),
                 window.palette().color(QPalette::HighlightedText));
    }
}

// The window shows the very pixels the program's JPEG decoder gives for the graph paper's JPEG,
// though its own process links no JPEG library.
void WindowTest::builtInPictureIsGraphPaper() {
    const StartedWindow started("JPG\n");
    const QImage paper = started.window.findChild<PictureView*>("Picture1")->picture();
    QCOMPARE(paper.size(), QSize(631, 451));
    QCOMPARE(paper.format(), QImage::Format_Grayscale8);
    const LoadedPicture decoded = loadPictureFile(TIRAVEL_GRAPH_PAPER);
    QCOMPARE(decoded.picture.format(), QImage::Format_Grayscale8);
    // Exact equality, with no tolerance: both pictures must come from the same decoding. The
    // tolerance further down only concerns how far the JPEG strays from an ideal grid.
    QVERIFY(paper == decoded.picture);
    int worst = 0;
    for (int y = 0; y < paper.height(); ++y) {
        for (int x = 0; x < paper.width(); ++x) {
            // The ideal grid: black every 90 pixels, light grey every 9, white between. The
            // multiples of 90 are tested first because they are multiples of 9 too. At y = 5, x =
            // 90 gives 0, x = 18 gives 192 and x = 5 gives 255. As 631 = 7 * 90 + 1 and 451 = 5 *
            // 90 + 1, a black line closes the right and bottom edges.
            const int expected = x % 90 == 0 || y % 90 == 0 ? 0
                                 : x % 9 == 0 || y % 9 == 0 ? 192
                                                            : 255;
            worst = std::max(worst, std::abs(qGray(paper.pixel(x, y)) - expected));
        }
    }
    // JPEG is lossy, so grey levels near the lines drift a little; the largest drift over the
    // whole picture is what counts, not the average.
    QVERIFY2(worst <= 24, qPrintable(QString("worst difference %1").arg(worst)));
}

void WindowTest::startUpFillsTheWindow() {
    // The format list mixes a CR LF ending, a plain LF and a comma, and each must separate two
    // entries without leaving a stray character in them.
    auto started =
        std::make_unique<StartedWindow>("JPG\r\nBMP\nGIF,png\n", [](const QTemporaryDir& dir) {
            // Only the names matter here, as listing does not need the contents to be pictures.
            // The last one holds .jpg but does not end in it, so it must stay out of the list.
            for (const char* name : {"b.jpg", "A.JPG", "c.Jpg", "d.png", "e.jpg.txt"})
                writeFile(dir.filePath(name), "x");
            // A folder whose name fits the format: the list must hold files only.
            QDir(dir.path()).mkdir("f.jpg");
        });
    const QString folder = started->folder.path();

    // The folder is given without a final slash, and the state keeps it with one.
    QCOMPARE(started->window.form1().state().Dossier, (folder + "/").toStdString());
    auto* combo1 = started->window.findChild<QComboBox*>("Combo1");
    QStringList formats;
    for (int i = 0; i < combo1->count(); ++i)
        formats.append(combo1->itemText(i));
    QCOMPARE(formats, (QStringList{"JPG", "BMP", "GIF", "png"}));
    QCOMPARE(combo1->currentText(), QString("JPG"));
    // The box shows JPG as text while no entry is chosen, so code that reads the index instead of
    // the text would find no format at start-up.
    QCOMPARE(combo1->currentIndex(), -1);

    auto* file1 = started->window.findChild<QListWidget*>("File1");
    QStringList files;
    for (int i = 0; i < file1->count(); ++i)
        files.append(file1->item(i)->text());
    QCOMPARE(files, (QStringList{"A.JPG", "b.jpg", "c.Jpg"}));

    auto* combo2 = started->window.findChild<QComboBox*>("Combo2");
    QCOMPARE(combo2->count(), 3);
    QCOMPARE(combo2->currentText(), QString("Degrés"));
    // The unit is held as the number of its parts in a half turn, 180 for degrees.
    QCOMPARE(started->window.form1().state().Unite, std::int16_t{180});
    QVERIFY(started->messages.shown.isEmpty());
}

// Each extension is the single entry of formats.txt and may hold wildcards. The last three rows
// carry path separators and must list nothing, although files that such a path could reach do
// exist.
void WindowTest::fileListMatchesOnlyItsFolder_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("one extension, any case") << "png" << QStringList{"D.PNG", "e.png"};
    QTest::newRow("star lists the folder") << "*" << QStringList{"D.PNG", "e.png", "formats.txt"};
    QTest::newRow("question mark") << "pn?" << QStringList{"D.PNG", "e.png"};
    QTest::newRow("no file") << "gif" << QStringList{};
    QTest::newRow("parent folder") << "./../*" << QStringList{};
    QTest::newRow("absolute path") << "/etc/*" << QStringList{};
    QTest::newRow("hidden sub-folder") << "*/secret.png" << QStringList{};
}

void WindowTest::fileListMatchesOnlyItsFolder() {
    QFETCH(QString, extension);
    QFETCH(QStringList, listed);

    QTemporaryDir outer;
    // The window's folder lies one level down, with outside.png above it and sub/secret.png below
    // it. A search that climbed or descended would therefore find a picture, and the test would
    // not pass merely for want of files.
    const QString folder = outer.filePath("program");
    QDir(outer.path()).mkpath("program/sub");
    writeFile(outer.filePath("outside.png"), "x");
    writeFile(folder + "/sub/secret.png", "x");
    for (const char* name : {"e.png", "D.PNG"})
        writeFile(folder + "/" + name, "x");
    writeFile(folder + "/formats.txt", extension.toUtf8());

    MessageAnswerer messages;
    MainWindow window;
    window.load(folder);
    window.show();
    waitUntilListed(window);
    auto* combo1 = window.findChild<QComboBox*>("Combo1");
    // One entry, whatever slashes, dots or stars the line holds.
    QCOMPARE(combo1->count(), 1);
    // Picking the entry as the user would: open the list and choose it with the keyboard.
    combo1->setFocus();
    // Alt+Down opens the list; the next two keys go to the list's own view, which has the keyboard
    // while it is open. One Down is enough, as there is a single entry.
    QTest::keyClick(combo1, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(combo1->view(), Qt::Key_Down);
    QTest::keyClick(combo1->view(), Qt::Key_Return);
    // The list is filled later than the pick itself, so its names are read only once no fill is
    // pending.
    waitUntilListed(window);
    auto* file1 = window.findChild<QListWidget*>("File1");
    QStringList names;
    for (int i = 0; i < file1->count(); ++i)
        names.append(file1->item(i)->text());
    QCOMPARE(names, listed);
}

void WindowTest::missingFormatListIsNotFatal_data() {
    QTest::addColumn<bool>("folderOfThatName");
    QTest::newRow("absent") << false;
    QTest::newRow("a folder named formats.txt") << true;
}

void WindowTest::missingFormatListIsNotFatal() {
    QFETCH(bool, folderOfThatName);
    QTemporaryDir folder;
    if (folderOfThatName)
        QDir(folder.path()).mkdir("formats.txt");

    // Must exist before load(), which shows its message while it runs: without the answerer's
    // timer, the box would wait for a user and load() would not return.
    MessageAnswerer messages;
    MainWindow window;
    window.load(folder.path());

    // No wait is needed, as the box has been shown and closed by the time load() returns. The
    // window itself has not been shown.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].title, QString("Liste des formats"));
    QCOMPARE(messages.shown[0].text,
             QString("Le fichier formats.txt est introuvable ou illisible dans le dossier du "
                     "programme : la liste des formats reste vide."));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
    QCOMPARE(window.findChild<QComboBox*>("Combo1")->count(), 0);
    // The missing list costs only the formats: the units are still filled in.
    QCOMPARE(window.findChild<QComboBox*>("Combo2")->currentText(), QString("Degrés"));
}

void WindowTest::pressesMeasureOnThePicture() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    QWidget* area = started->window.findChild<PictureView*>("Picture1")->viewport();
    // The second press is the vertex. The arms from it are (1, 26) and (-26, 1), whose product 1 *
    // -26 + 26 * 1 is 0: a true right angle, shown as 89.99. Each press uses a different button,
    // and one a modifier, since all of them must count. The two results add up to 360.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(101, 126));
    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseClick(area, Qt::MiddleButton, Qt::ShiftModifier, QPoint(74, 101));
    QCOMPARE(started->window.findChild<QLabel*>("Resultat1")->text(), localised("89.99"));
    QCOMPARE(started->window.findChild<QLabel*>("Resultat2")->text(), localised("270.01"));

    QTest::mouseClick(started->window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    QCOMPARE(started->window.findChild<QLabel*>("Resultat1")->text(), QString());
    QCOMPARE(started->window.findChild<QLabel*>("Resultat2")->text(), QString());
    QCOMPARE(started->window.findChild<PictureView*>("Picture1")->lineCount(), 0);
}

void WindowTest::pressOutsideThePictureIsIgnored() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    auto* picture = started->window.findChild<PictureView*>("Picture1");
    // These two presses go to the view and not to its viewport, so they land on the 2-pixel frame:
    // near the top left corner, then on the very last pixel of its 635 by 455.
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(634, 454));
    QCOMPARE(started->window.form1().state().Clic, std::int16_t{0});
    // The last pixel of the picture, in viewport coordinates, still counts and is recorded without
    // any offset for the frame.
    QTest::mouseClick(picture->viewport(), Qt::LeftButton, {}, QPoint(630, 450));
    QCOMPARE(started->window.form1().state().Clic, std::int16_t{1});
    QCOMPARE(started->window.form1().state().X1, 630.0f);
    QCOMPARE(started->window.form1().state().Y1, 450.0f);
}

void WindowTest::flatAngleMessageIsAnsweredAndResultsEmptied() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    QWidget* area = started->window.findChild<PictureView*>("Picture1")->viewport();
    // Three points on one diagonal: from the middle one the arms are (-1, -1) and (1, 1), exactly
    // opposite. The message box opens and is answered inside the third click, so it can be checked
    // straight after the loop.
    for (const QPoint at : {QPoint(199, 199), QPoint(200, 200), QPoint(201, 201)})
        QTest::mouseClick(area, Qt::LeftButton, {}, at);

    QCOMPARE(started->messages.shown.size(), 1);
    const ShownMessage& message = started->messages.shown[0];
    QCOMPARE(message.title, QString("Division par zéro = angle plat"));
    QCOMPARE(message.text,
             QString("Ces 3 points sont alignés et ne forment pas un angle saillant."));
    QCOMPARE(message.icon, QMessageBox::Information);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(started->window.findChild<QLabel*>("Resultat1")->text(), QString());
    QCOMPARE(started->window.findChild<QLabel*>("Resultat2")->text(), QString());
    // Only the results are emptied: both arms stay drawn until they are cleared.
    QCOMPARE(started->window.findChild<PictureView*>("Picture1")->lineCount(), 2);
}

void WindowTest::armsAreDrawnOverThePictureAndCleared() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    auto* picture = started->window.findChild<PictureView*>("Picture1");
    QWidget* area = picture->viewport();
    for (const QPoint at : {QPoint(50, 20), QPoint(50, 60), QPoint(85, 60)})
        QTest::mouseClick(area, Qt::LeftButton, {}, at);

    // Grabs the viewport afresh at each call, so it sees what is painted at that moment. The
    // grabbed image is in device pixels, so the coordinates match those of the presses only at a
    // scale of 1.
    const auto pixel = [&](int x, int y) { return area->grab().toImage().pixelColor(x, y); };
    const QColor red(255, 0, 0);
    // One arm runs down x = 50 from 20 to 60, the other along y = 60 from 50 to 85, both ends
    // included.
    for (const QPoint on :
         {QPoint(50, 20), QPoint(50, 40), QPoint(50, 60), QPoint(70, 60), QPoint(85, 60)})
        QCOMPARE(pixel(on.x(), on.y()), red);
    // The pixels on either side of each arm, and two pixels past its outer end, must not be red:
    // the lines are one pixel wide and do not overshoot.
    for (const QPoint beside : {QPoint(49, 40), QPoint(51, 40), QPoint(70, 59), QPoint(70, 61),
                                QPoint(50, 18), QPoint(87, 60)})
        QVERIFY(pixel(beside.x(), beside.y()) != red);

    QTest::mouseClick(started->window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    // Compared as grey levels because the picture is greyscale while the grab is in colour. The
    // picture keeps its pixels throughout, as the arms are painted over it.
    QCOMPARE(qGray(pixel(50, 40).rgb()), qGray(picture->picture().pixel(50, 40)));
    QCOMPARE(picture->picture().size(), QSize(631, 451));
}

void WindowTest::typedUnitTextKeepsTheLastUnit() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    auto* combo2 = started->window.findChild<QComboBox*>("Combo2");
    // The second unit has 100 parts in a right angle, so the usual three points give 89.99 * 100 /
    // 90 = 99.99.
    combo2->setCurrentIndex(1);
    QWidget* area = started->window.findChild<PictureView*>("Picture1")->viewport();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(101, 126));
    // Typed between two presses, this makes a text that matches no entry. The measurement must
    // still end in the unit chosen before.
    QTest::keyClicks(combo2->lineEdit(), "x");
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(74, 101));
    QCOMPARE(combo2->count(), 3);
    QCOMPARE(started->window.findChild<QLabel*>("Resultat1")->text(), localised("99.99"));
}

void WindowTest::backspaceTakesBackAMisplacedPoint() {
    auto started = std::make_unique<StartedWindow>("JPG\n");
    auto* picture = started->window.findChild<PictureView*>("Picture1");
    const auto press = [&](QPoint at) {
        QTest::mouseClick(picture->viewport(), Qt::LeftButton, {}, at);
    };
    // A press gives the picture the focus, which is what lets Backspace reach it. Taking back this
    // first point brings the count to 0, and the stray second point below is taken back from 2 to
    // 1.
    press({5, 5});
    QVERIFY(picture->hasFocus());
    QTest::keyClick(picture, Qt::Key_Backspace);
    press({101, 126});
    press({7, 7});
    QTest::keyClick(picture, Qt::Key_Backspace);
    // Backspace anywhere else is the control's own: here it edits the unit chooser's text.
    auto* units = started->window.findChild<QComboBox*>("Combo2");
    units->setFocus();
    // End puts the cursor after the last letter, so that Backspace removes the final s of Degrés.
    QTest::keyClick(units, Qt::Key_End);
    QTest::keyClick(units, Qt::Key_Backspace);
    QCOMPARE(started->window.form1().state().Clic, std::int16_t{1});
    QCOMPARE(units->currentText(), QString("Degré"));
    // Choosing the first unit again puts the measurement in degrees, whatever the edited text was.
    units->setCurrentIndex(0);
    press({100, 100});
    press({74, 101});
    // The result and the two lines are those of the three good points alone: the points taken back
    // leave no trace.
    QCOMPARE(started->window.findChild<QLabel*>("Resultat1")->text(), localised("89.99"));
    QCOMPARE(picture->lineCount(), 2);
    // After a third press it does nothing.
    QTest::keyClick(picture, Qt::Key_Backspace);
    QCOMPARE(started->window.form1().state().Clic, std::int16_t{3});
    QCOMPARE(picture->lineCount(), 2);
}

// Supplies a main() with a QApplication, which widgets need before the first of them is built.
QTEST_MAIN(WindowTest)

#include "window_test.moc"
