/*
 * Drives the main window, or a picture view alone, with keys, clicks and loads, and checks what
 * Qt's accessibility layer tells a screen reader about it. init() gives each test row a fresh
 * window on a folder with one photo.jpg of 300 by 200. listenAsAScreenReader() installs
 * recordEvent(), which appends to lists shared by the whole file. A test that reads these lists
 * calls it after its set-up, so that they hold what follows and nothing earlier, then acts,
 * compares, and removes the handler.
 */
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <map>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// What assistive technologies are told: the texts of the notifications shown, the names of
// the items that take the focus within a control, and the text selections.
QStringList notified;
// Filled from focus events that carry a child index of 0 or more. The focus of a control as a
// whole has the index -1 and is left out, so an empty list means that no item was told.
QStringList focusedItems;
// Start and end offsets, the end not included: the six characters of "270.01" selected whole give
// (0, 6).
QList<std::pair<int, int>> selections;
// Which object told which focus or selection.
QList<std::pair<QObject*, QAccessible::Event>> focusAndSelectionTellers;

// One event may go to two lists: a focus on an item of a list goes both to focusedItems and to
// focusAndSelectionTellers. Names are read here, as the event arrives, because the text of a
// notification or an item may have changed by the time a test compares.
void recordEvent(QAccessibleEvent* event) {
    // For an event about a child, Qt returns the child's interface here, so the name read below is
    // the item's and not its list's.
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (!accessible)
        return;
    if (event->type() == QAccessible::ObjectShow && accessible->role() == QAccessible::Notification)
        notified << accessible->text(QAccessible::Name);
    if (event->type() == QAccessible::Focus && event->child() >= 0)
        focusedItems << accessible->text(QAccessible::Name);
    // The teller is kept for events that move a screen reader's attention. Other kinds are
    // dropped, so closedMeasurementsWindowTellsNothing() can expect an empty list while ordinary
    // updates go on.
    switch (event->type()) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
        focusAndSelectionTellers << std::pair(event->object(), event->type());
        break;
    default:
        break;
    }
    // The type is tested before the cast, since start and end exist in the text selection event
    // alone.
    if (event->type() == QAccessible::TextSelectionChanged) {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        selections << std::pair(selection->selectionStart(), selection->selectionEnd());
    }
}

// As when a screen reader is listening: Qt sends accessibility events only then.
void listenAsAScreenReader() {
    // This goes through Qt's platform interface, hence the private headers included above.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    // The lists are emptied last, after the handler is in place, so nothing told during the switch
    // stays in them. A test may call this function again halfway to forget what its own set-up
    // caused, as announcements() does.
    notified.clear();
    focusedItems.clear();
    selections.clear();
    focusAndSelectionTellers.clear();
}

// One key with its modifiers, pressed and released a number of times in a row. Two tests take
// Key_unknown as a pause instead of a key: toldOnceTheKeysRest() and
// choosersTellTheEntryTheKeysBring().
struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int times;
};

} // namespace
// Lets addColumn() and QFETCH carry these types in the rows of a test. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(KeyStroke)
Q_DECLARE_METATYPE(QList<KeyStroke>)
Q_DECLARE_METATYPE(Qt::Key)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each row of each test, so that no row starts
    // with the points, focus or picture of the one before.
    void init();
    void cleanup();
    // Qt Test pairs a slot with the one of the same name plus "_data", which fills its rows. The
    // pairing is by name alone, so the two have to be renamed together.
    void controlsHaveFrenchAccessibleTexts_data();
    void controlsHaveFrenchAccessibleTexts();
    void resultFieldsAreReadOnlyText();
    void keyboardAloneChoosesPictureAndUnitAndClears();
    void resultCanBeCopiedWithTheKeyboard();
    void announcements_data();
    void announcements();
    void pictureIsAnImageAndChoosersAreNamedByTheirOwnNames();
    void threePointsByKeyboard_data();
    void threePointsByKeyboard();
    void zoomedViewFollowsTheKeyboardCursor();
    void keysCrossALargePicture_data();
    void keysCrossALargePicture();
    void pictureNamedAtStartUpIsSaidOnceByThePicture_data();
    void pictureNamedAtStartUpIsSaidOnceByThePicture();
    void toldOnceTheKeysRest_data();
    void toldOnceTheKeysRest();
    void pictureDescriptionSaysWhatIsShown_data();
    void pictureDescriptionSaysWhatIsShown();
    void resultsOfWhatIsNoLongerShownAreSaidToBeEarlier_data();
    void resultsOfWhatIsNoLongerShownAreSaidToBeEarlier();
    void fileListTellsItsCurrentNameOnFocus_data();
    void fileListTellsItsCurrentNameOnFocus();
    void everyControlIsReachedByAKey_data();
    void everyControlIsReachedByAKey();
    void choosersSayWhatTheyAreForOnlyWhenAsked_data();
    void choosersSayWhatTheyAreForOnlyWhenAsked();
    void choosersTellTheEntryTheKeysBring_data();
    void choosersTellTheEntryTheKeysBring();
    void windowIsAFrameAndAnnouncementsComeFromAStatusArea();
    void failedLoadLeavesTheListOnThePictureShown_data();
    void failedLoadLeavesTheListOnThePictureShown();
    void closedMeasurementsWindowTellsNothing();
    void measurementsTableSaysWhatItsKeysDo();

private:
    // Searches by object name and type together, and gives null when either does not match. The
    // callers use the result at once, so the names here have to follow those set in the window. It
    // needs m_started to hold a window.
    template <typename T> T* control(const char* name) const {
        return m_started->window.findChild<T*>(name);
    }
    // The file list shows broken.jpg, which is no picture, then photo.jpg.
    void listBrokenThenPhoto() {
        // The file is added after the window listed its folder, so the format is chosen again to
        // list it anew. Qt emits activated() for a user's choice and not for setCurrentIndex(),
        // hence the emit. Once listed, broken.jpg is row 0 and photo.jpg row 1, the numbers that
        // the callers give to clickName().
        writeFile(m_started->folder.filePath("broken.jpg"), "not a picture");
        auto* combo1 = control<QComboBox>("Combo1");
        combo1->setCurrentIndex(0);
        emit combo1->activated(0);
        waitUntilListed(m_started->window);
    }

    // photo.jpg, copied to a folder that is not the program's.
    std::string photoElsewhere() {
        // QFile::copy() does not overwrite, and the folder outlives a single row, so a copy made
        // for an earlier row is used again.
        const QString copy = m_elsewhere.filePath("photo.jpg");
        if (!QFile::exists(copy))
            QFile::copy(m_started->folder.filePath("photo.jpg"), copy);
        return copy.toStdString();
    }

    // Made by init() and destroyed by cleanup(). A test that needs a window's first moments, such
    // as pictureNamedAtStartUpIsSaidOnceByThePicture(), empties it early and makes its own.
    std::unique_ptr<StartedWindow> m_started;
    // Lives as long as the test object, across all rows, and is removed with it.
    QTemporaryDir m_elsewhere;
};

// The size 300 by 200 matters to many rows: the keyboard cursor starts at its centre, (150, 100),
// its right edge is at x 299, and the spoken texts name both numbers.
void AccessibilityTest::init() {
    m_started = std::make_unique<StartedWindow>("JPG\n", [](const QTemporaryDir& folder) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(folder.filePath("photo.jpg"), "JPG"));
    });
    // A widget has the keyboard focus only while its window is the active one, so keys and
    // hasFocus() would mean nothing before this.
    QVERIFY(QTest::qWaitForWindowActive(&m_started->window));
}

void AccessibilityTest::cleanup() {
    // Does nothing when the test has already emptied the pointer itself.
    m_started.reset();
}

// The first column is an object name, the second the exact accessible name, the third a part of
// the description. An empty third column is found in any text, so the rows of Label1 and Label2
// check the name alone.
void AccessibilityTest::controlsHaveFrenchAccessibleTexts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("describedAs");

    QTest::newRow("Picture1") << "Picture1"
                              << "Image à mesurer"
                              << "Flèches pour déplacer le curseur, Espace pour placer un point.";
    // The graph paper is no name of the list.
    QTest::newRow("File1") << "File1"
                           << "Images du dossier"
                           << "Aucune image choisie dans la liste.";
    QTest::newRow("Combo1") << "Combo1"
                            << "Format"
                            << "Extension";
    QTest::newRow("Combo2") << "Combo2"
                            << "Unité d'angle"
                            << "Degrés, grades ou radians";
    QTest::newRow("Label1") << "Label1"
                            << "Angle saillant :"
                            << "";
    QTest::newRow("Label2") << "Label2"
                            << "Angle rentrant :"
                            << "";
    QTest::newRow("Effacer") << "Effacer"
                             << "Effacer"
                             << "Efface";
}

// The column variable named control hides the method of that name inside this function, hence the
// direct findChild().
void AccessibilityTest::controlsHaveFrenchAccessibleTexts() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, describedAs);
    auto* widget = m_started->window.findChild<QWidget*>(control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Asked about a null widget, Qt gives a null interface, so an object name that no longer
    // exists fails here instead of crashing below.
    QVERIFY(accessible);
    // On Linux an editable combo box reports its text as its name; its own name is a property.
    if (qobject_cast<QComboBox*>(widget))
        QCOMPARE(widget->accessibleName(), name);
    else
        QCOMPARE(accessible->text(QAccessible::Name), name);
    // The description is looked up by part, because the picture's one also says what is shown. The
    // second argument prints the whole text when the part is absent.
    QVERIFY2(accessible->text(QAccessible::Description).contains(describedAs),
             qPrintable(accessible->text(QAccessible::Description)));
}

// Text named by its label, whose text is its result with the unit: said once as label, value
// and unit, without a role. Its characters and selection a screen reader reads as the user
// selects and copies.
void AccessibilityTest::resultFieldsAreReadOnlyText() {
    measureRightAngle(m_started->window);
    // The columns separate what the label displays from what is read aloud, which has the unit
    // after it: five characters for the salient angle become twelve with " degrés". The two angles
    // make a full turn, 89.99 + 270.01 = 360.
    const struct {
        const char* field;
        QString name;
        QString shown;
        QString spoken;
    } fields[] = {
        {"Resultat1", "Angle saillant :", localised("89.99"), localised("89.99") + " degrés"},
        {"Resultat2", "Angle rentrant :", localised("270.01"), localised("270.01") + " degrés"}};
    for (const auto& field : fields) {
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(control<QLabel>(field.field));
        QCOMPARE(accessible->role(), QAccessible::Paragraph);
        QVERIFY(!accessible->state().editable);
        QVERIFY(accessible->state().selectableText);
        QCOMPARE(accessible->text(QAccessible::Name), field.name);
        QCOMPARE(accessible->text(QAccessible::Value), field.shown);
        // The description stays empty: the unit is already in the spoken text and would otherwise
        // be heard twice.
        QCOMPARE(accessible->text(QAccessible::Description), QString());
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), field.spoken.size());
        QCOMPARE(text->text(0, text->characterCount()), field.spoken);
        QCOMPARE(text->selectionCount(), 0);
        // Offsets 1 to 3 cover two characters, as the end is not included: "70" in "270.01". The
        // label's own selectedText() is compared too, so a selection set through the accessible
        // interface has to be the one the user sees.
        text->setSelection(0, 1, 3);
        // Starting from -1 makes a selection() that writes nothing fail the comparison.
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(1, 3));
        QCOMPARE(control<QLabel>(field.field)->selectedText(), field.shown.mid(1, 2));
        // The selection read in the text is the one shown.
        QCOMPARE(text->text(start, end), field.shown.mid(1, 2));
        // Characters lie inside the field, left to right.
        const QRect first = text->characterRect(0), last = text->characterRect(3);
        // Character rectangles are in screen coordinates, so the label's own rectangle is moved
        // there before the two are compared.
        QVERIFY(control<QLabel>(field.field)
                    ->rect()
                    .translated(control<QLabel>(field.field)->mapToGlobal(QPoint()))
                    .contains(first));
        QVERIFY(last.left() > first.left());
        // The way back from a point to an offset. The centre of the character is used, since a
        // point on its edge could belong to its neighbour.
        QCOMPARE(text->offsetAtPoint(last.center()), 3);
    }
}

void AccessibilityTest::keyboardAloneChoosesPictureAndUnitAndClears() {
    auto* file1 = control<QListWidget>("File1");
    file1->setFocus();
    // Taking the focus loads nothing, nor does Return while no name is current; Down goes to
    // the first name, which loads.
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(631, 451));
    // The picture's size tells which one is shown: 631 by 451 is the graph paper of the start, 300
    // by 200 is photo.jpg.
    QTest::keyClick(file1, Qt::Key_Return);
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(631, 451));
    QTest::keyClick(file1, Qt::Key_Down);
    // Loads end after the key has been handled, so the size is read once the load is over.
    waitForLoad(m_started->window);
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(300, 200));

    auto* combo2 = control<QComboBox>("Combo2");
    combo2->setFocus();
    // The unit is changed before anything is measured, so the result below is computed in grades
    // from the start.
    QTest::keyClick(combo2, Qt::Key_Down);
    QCOMPARE(combo2->currentText(), QString("Grades"));
    measureRightAngle(m_started->window);
    // A right angle has 100 grades: the 89.99 degrees of the other tests times 10 / 9 is 99.989,
    // shown as 99.99.
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("99.99"));

    // The key goes to the window and not to the button, as it would from wherever the user is.
    QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);
    // The access key animates a click, which ends a moment later.
    QTRY_COMPARE(control<QLabel>("Resultat1")->text(), QString());
    // Once the first result is empty the whole clearing has happened, so the second result and the
    // drawn sides are compared without another wait.
    QCOMPARE(control<QLabel>("Resultat2")->text(), QString());
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 0);
}

void AccessibilityTest::resultCanBeCopiedWithTheKeyboard() {
    measureRightAngle(m_started->window);
    auto* result = control<QLabel>("Resultat2");
    // setFocus() works whatever the focus policy is, so whether Tab can reach the result has to be
    // checked apart.
    QVERIFY(result->focusPolicy() & Qt::TabFocus);
    result->setFocus();
    // Listening starts once the result has the focus, so the record holds nothing but what the two
    // shortcuts cause.
    listenAsAScreenReader();
    QTest::keyClick(result, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    // The copy is the number alone, without the unit that the spoken text adds, so that it can be
    // pasted as a number.
    QCOMPARE(QGuiApplication::clipboard()->text(), localised("270.01"));
    // The selection is told once, as it is made; the copy changes nothing of it.
    QCOMPARE(selections, (QList<std::pair<int, int>>{{0, 6}}));
    // Taken out before cleanup() destroys the window, so events sent on the way down are not
    // recorded.
    QAccessible::installUpdateHandler(nullptr);
}

// announcements() recognises an action by its whole text, its beginning or its end: "first point,
// load" starts with "first point" and ends with ", load", so it goes through both steps. A new row
// has to keep to these words. An empty list means that nothing may be told.
void AccessibilityTest::announcements_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("told");

    // Both angles are told in one notification, so neither can cut the other short.
    QTest::newRow("results") << "measure"
                             << QStringList{"Angle saillant : " + localised("89.99") +
                                            " degrés. Angle rentrant : " + localised("270.01") +
                                            " degrés."};
    // The list has just said the name, as it became current.
    QTest::newRow("load from the list: the name once")
        << "load" << QStringList{QString::fromUtf8("Chargée, 300 par 200 pixels")};
    // Nothing has said the name before the load in this case, so the message starts with it,
    // unlike the load from the list above.
    QTest::newRow("open from elsewhere")
        << "open" << QStringList{QString::fromUtf8("« photo.jpg » chargée, 300 par 200 pixels")};
    QTest::newRow("a cut picture: shown, and said to be incomplete")
        << "cut"
        << QStringList{QString::fromUtf8("« cut.jpg » chargée, 300 par 200 pixels. Image "
                                         "incomplète : le fichier s'arrête avant la fin")};
    // Space presses where the keyboard cursor is, here the centre of photo.jpg: 300 / 2 = 150 and
    // 200 / 2 = 100. The point outlives the load, and the message says which picture it belongs
    // to.
    QTest::newRow("a load while a cycle is under way")
        << "first point, load"
        << QStringList{"Premier point, x 150, y 100",
                       QString::fromUtf8("Chargée, 300 par 200 pixels. 1 point déjà placé, sur "
                                         "l'image précédente")};
    // The cursor does not move between the two presses, so the second point falls on the first,
    // and the text says so instead of giving the same position again.
    QTest::newRow("a load after two points")
        << "two points, load"
        << QStringList{"Premier point, x 150, y 100", "Sommet, sur le premier point",
                       QString::fromUtf8("Chargée, 300 par 200 pixels. 2 points déjà placés, sur "
                                         "l'image précédente")};
    // The points stay on the picture shown while another loads to replace it.
    QTest::newRow("a point placed while a picture loads")
        << "loading, first point"
        << QStringList{"Premier point, x 315, y 225, sur l'image précédente",
                       QString::fromUtf8("Chargée, 300 par 200 pixels. 1 point déjà placé, sur "
                                         "l'image précédente")};
    // A failure is told by a message window, which a screen reader reads by itself;
    // announcements() counts that message.
    QTest::newRow("failed load: its message only") << "failed load" << QStringList{};
    QTest::newRow("clear") << "clear" << QStringList{"Côtés et résultats effacés"};
    // The points clicked are (199, 199), (200, 200) and (201, 201), on one diagonal, so the angle
    // is flat and a message takes the place of results.
    QTest::newRow("flat angle: its message only") << "flat" << QStringList{};
}

void AccessibilityTest::announcements() {
    QFETCH(QString, action);
    QFETCH(QStringList, told);
    // Row 0 is now broken.jpg, for the failed load, and row 1 photo.jpg, for the others.
    listBrokenThenPhoto();
    control<QComboBox>("Combo1")->setFocus();
    listenAsAScreenReader();

    QWidget* area = control<PictureView>("Picture1")->viewport();
    auto* file1 = control<QListWidget>("File1");
    auto* picture = control<PictureView>("Picture1");
    // Brings photo.jpg up and puts the focus on it first, then starts the record again, so that
    // this first load is not among the texts compared. The chain of branches below then runs the
    // second load, when the action ends with ", load".
    if (action.startsWith("first point") || action.startsWith("two points")) {
        clickName(*file1, 1);
        picture->setFocus();
        listenAsAScreenReader();
        QTest::keyClick(picture, Qt::Key_Space);
        if (action.startsWith("two points"))
            QTest::keyClick(picture, Qt::Key_Space);
    }
    // Starts a load and does not wait for it. The Space presses the graph paper still shown, at
    // its centre: 631 / 2 = 315 and 451 / 2 = 225 in whole numbers.
    if (action.startsWith("loading")) {
        picture->setFocus();
        m_started->window.form1().ChargerImage("photo.jpg");
        // Without this check the row could pass the point after the load and test something else.
        QVERIFY(m_started->window.isLoading());
        QTest::keyClick(picture, Qt::Key_Space);
        waitForLoad(m_started->window);
    } else if (action == "measure")
        measureRightAngle(m_started->window);
    else if (action == "load" || action.endsWith(", load"))
        clickName(*file1, 1);
    else if (action == "cut") {
        QFile photo(m_started->folder.filePath("photo.jpg"));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        const QByteArray jpeg = photo.readAll();
        // The first two thirds of the bytes keep the JPEG's header, which holds the size, so 300
        // by 200 is still told while the lower part of the picture is lacking.
        writeFile(m_started->folder.filePath("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
        m_started->window.openFile(m_started->folder.filePath("cut.jpg").toStdString());
        waitForLoad(m_started->window);
        // The view carries the same news for the eye as the notification does for the ear.
        QCOMPARE(picture->incompleteNote(), QString::fromUtf8("Image incomplète"));
    } else if (action == "open") {
        m_started->window.openFile(m_started->folder.filePath("photo.jpg").toStdString());
        waitForLoad(m_started->window);
    } else if (action == "failed load")
        clickName(*file1, 0);
    else if (action == "clear")
        QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);
    else
        for (const QPoint at : {QPoint(199, 199), QPoint(200, 200), QPoint(201, 201)})
            QTest::mouseClick(area, Qt::LeftButton, {}, at);
    // Notifications may come some turns of the event loop after the action, so the comparison is
    // repeated until it holds or time runs out. The whole list is compared: a text told twice
    // fails as well.
    QTRY_COMPARE(notified, told);
    // Exactly one message window for the two actions that are told that way, and none for the
    // rest, so nothing is said through both.
    QCOMPARE(m_started->messages.shown.size(), action == "failed load" || action == "flat" ? 1 : 0);
    QAccessible::installUpdateHandler(nullptr);
}

void AccessibilityTest::pictureIsAnImageAndChoosersAreNamedByTheirOwnNames() {
    QAccessibleInterface* picture =
        QAccessible::queryAccessibleInterface(control<PictureView>("Picture1"));
    // The role is what a screen reader uses to say that this is an image, and not a scroll area,
    // which is what the widget is built on.
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QString("Image à mesurer"));

    // An editable combo box would otherwise be named after its text.
    // A screen reader tells an editable chooser from the text part it holds.
    const std::pair<const char*, QString> choosers[] = {{"Combo1", "Format"},
                                                        {"Combo2", "Unité d'angle"}};
    for (const auto& [name, spoken] : choosers) {
        auto* combo = control<QComboBox>(name);
        QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(chooser->role(), QAccessible::ComboBox);
        QCOMPARE(chooser->text(QAccessible::Name), spoken);
        QCOMPARE(chooser->text(QAccessible::Value), combo->currentText());
        QVERIFY(combo->isEditable());
        // The text part is a child of the chooser. A chooser without children would not be taken
        // for an editable one.
        QVERIFY(chooser->childCount() > 0);
    }

    // Reached with Tab, a chooser's text is not selected, so it is not read a second time.
    control<QListWidget>("File1")->setFocus();
    // One Tab leads from the file list to the format chooser. The key goes to the widget that has
    // the focus, as a real one would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* combo1 = control<QComboBox>("Combo1");
    QVERIFY(combo1->hasFocus());
    // A QLineEdit by default selects its whole text when Tab brings the focus, so the chooser has
    // to keep this from happening.
    QVERIFY(!combo1->lineEdit()->hasSelectedText());
}

// The columns are the keys, the two results as shown, the last position of the cursor and the
// start of each text told. A plain arrow moves by 1 pixel and Shift with an arrow by 10.
void AccessibilityTest::threePointsByKeyboard_data() {
    QTest::addColumn<QList<KeyStroke>>("keys");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QPoint>("lastPoint");
    QTest::addColumn<QStringList>("placed");

    // From the centre of the 300 x 200 picture, (150, 100).
    const Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier;
    // Left by 4 x 10 + 9 = 49 and down by 2 x 10 + 6 = 26 lead from (150, 100) to (101, 126). Left
    // by 1 and up by 26 lead to the vertex (100, 100). Left by 26 and down by 1 lead to (74, 101).
    // Space and Return both place a point.
    QTest::newRow("arrows and Shift+arrows")
        << QList<KeyStroke>{{Qt::Key_Left, shift, 4},  {Qt::Key_Left, none, 9},
                            {Qt::Key_Down, shift, 2},  {Qt::Key_Down, none, 6},
                            {Qt::Key_Space, none, 1},  {Qt::Key_Left, none, 1},
                            {Qt::Key_Up, shift, 2},    {Qt::Key_Up, none, 6},
                            {Qt::Key_Return, none, 1}, {Qt::Key_Left, shift, 2},
                            {Qt::Key_Left, none, 6},   {Qt::Key_Down, none, 1},
                            {Qt::Key_Space, none, 1}}
        << QStringList{localised("89.99"), localised("270.01")} << QPoint(74, 101)
        << QStringList{"Premier point, x 101, y 126", "Sommet, x 100, y 100",
                       "Second point, x 74, y 101"};
    // Home goes to x 0 on the same row, where three more Left change nothing. End goes to x 299,
    // where Shift+Right changes nothing. Up by 5 x 10 leads from y 100 to y 50, straight above the
    // vertex, hence exactly 90 and 270.
    QTest::newRow("Home, End, and the edges hold")
        << QList<KeyStroke>{{Qt::Key_Home, none, 1},   {Qt::Key_Left, none, 3},
                            {Qt::Key_Space, none, 1},  {Qt::Key_End, none, 1},
                            {Qt::Key_Right, shift, 2}, {Qt::Key_Return, none, 1},
                            {Qt::Key_Up, shift, 5},    {Qt::Key_Space, none, 1}}
        << QStringList{"90", "270"} << QPoint(299, 50)
        << QStringList{"Premier point, x 0, y 100", "Sommet, x 299, y 100",
                       "Second point, x 299, y 50"};
}

void AccessibilityTest::threePointsByKeyboard() {
    QFETCH(QList<KeyStroke>, keys);
    QFETCH(QStringList, results);
    QFETCH(QPoint, lastPoint);
    QFETCH(QStringList, placed);
    // Only init()'s photo.jpg is listed here, so it is row 0, and not row 1 as after
    // listBrokenThenPhoto().
    clickName(*control<QListWidget>("File1"), 0);
    auto* picture = control<PictureView>("Picture1");
    picture->setFocus();
    // Called after the load and the change of focus, so that the three points are the first things
    // recorded.
    listenAsAScreenReader();

    for (const KeyStroke& stroke : keys)
        for (int i = 0; i < stroke.times; ++i)
            QTest::keyClick(picture, stroke.key, stroke.modifiers);

    QCOMPARE(control<QLabel>("Resultat1")->text(), results[0]);
    QCOMPARE(control<QLabel>("Resultat2")->text(), results[1]);
    // Three points make two sides, both ending at the vertex.
    QCOMPARE(picture->lineCount(), 2);
    QCOMPARE(picture->keyboardCursor(), lastPoint);
    // Each key came before the cursor rested: the points only, and no position after them.
    QTest::qWait(600);
    // Three texts for up to 34 keys: moves between points are told only when the cursor rests, and
    // the next key or point comes too soon for that.
    QCOMPARE(notified.size(), 3);
    QCOMPARE(notified.mid(0, 2), placed.mid(0, 2));
    // The third text goes on with the results after the point, in the same notification. Its
    // beginning is compared up to the salient angle, and what follows is left to the "results" row
    // of announcements().
    QVERIFY2(notified.value(2).startsWith(placed.value(2) + ". Angle saillant : " + results[0]),
             qPrintable(notified.value(2)));
    QAccessible::installUpdateHandler(nullptr);
}

// At 32 times, the cursor still moves by picture pixels and the view keeps it in sight.
void AccessibilityTest::zoomedViewFollowsTheKeyboardCursor() {
    clickName(*control<QListWidget>("File1"), 0);
    auto* picture = control<PictureView>("Picture1");
    picture->setFocus();
    // At this zoom a picture pixel is a square of 32 by 32, and the picture measures 9600 by 6400,
    // far more than the view can show.
    picture->setZoom(32);
    // Five moves of 10 go from x 150 to x 200, and the Down after them from y 100 to y 101.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(picture, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Down);
    QCOMPARE(picture->keyboardCursor(), QPoint(200, 101));
    // The visible part of the enlarged picture, in enlarged pixels: the scroll bars give its
    // corner, the viewport its size.
    const QRect shown(
        QPoint(picture->horizontalScrollBar()->value(), picture->verticalScrollBar()->value()),
        picture->viewport()->size());
    // The centre of the cursor's pixel: 200 x 32 + 16 = 6416 and 101 x 32 + 16 = 3248, where 16 is
    // half a pixel's width.
    QVERIFY(shown.contains(QPoint(200 * 32 + 16, 101 * 32 + 16)));
    // The point is kept in picture pixels, so the zoom must not show in its coordinates.
    QTest::keyClick(picture, Qt::Key_Space);
    QCOMPARE(m_started->window.form1().state().X1, 200.0f);
    QCOMPARE(m_started->window.form1().state().Y1, 101.0f);
}

// The column moved is a name looked up in the table of keysCrossALargePicture(), so a new row
// needs an entry there unless it uses one of the existing names.
void AccessibilityTest::keysCrossALargePicture_data() {
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QList<KeyStroke>>("keys");
    QTest::addColumn<QString>("moved");

    // In a view showing 600 x 400 picture pixels at 100 %, from the centre of what it shows.
    const Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("arrow at 100 %: one pixel")
        << "100" << QList<KeyStroke>{{Qt::Key_Right, none, 1}} << "x+1";
    // An arrow moves by one pixel of the screen when the picture is reduced: at 25 % that is 1 /
    // 0.25 = 4 picture pixels. Enlarged, it never moves by less than one picture pixel, as the 400
    // % row shows.
    QTest::newRow("arrow at 25 %: four pixels")
        << "25" << QList<KeyStroke>{{Qt::Key_Right, none, 1}} << "x+4";
    // Shift multiplies the step by 10, here 10 x 4 = 40.
    QTest::newRow("Shift+arrow at 25 %: forty")
        << "25" << QList<KeyStroke>{{Qt::Key_Down, shift, 1}} << "y+40";
    QTest::newRow("arrow at 400 %: still one pixel")
        << "400" << QList<KeyStroke>{{Qt::Key_Left, none, 1}} << "x-1";
    QTest::newRow("Page Down: the view's height")
        << "100" << QList<KeyStroke>{{Qt::Key_PageDown, none, 1}} << "y+height";
    // At 50 % the view shows 400 / 0.5 = 800 picture pixels in height. Two pages down and one up
    // leave one such height.
    QTest::newRow("Page Down twice and Page Up at 50 %: twice 400 pixels")
        << "50" << QList<KeyStroke>{{Qt::Key_PageDown, none, 2}, {Qt::Key_PageUp, none, 1}}
        << "y+height";
    QTest::newRow("Ctrl+Page Down: the view's width")
        << "100" << QList<KeyStroke>{{Qt::Key_PageDown, ctrl, 1}} << "x+width";
    QTest::newRow("Ctrl+Page Up: back by the view's width")
        << "100" << QList<KeyStroke>{{Qt::Key_PageDown, ctrl, 2}, {Qt::Key_PageUp, ctrl, 1}}
        << "x+width";
    QTest::newRow("Home and End: left and right edges")
        << "100" << QList<KeyStroke>{{Qt::Key_End, none, 1}} << "right edge";
    QTest::newRow("Ctrl+End: the bottom edge")
        << "100" << QList<KeyStroke>{{Qt::Key_End, ctrl, 1}} << "bottom edge";
    QTest::newRow("Ctrl+Home: the top edge")
        << "100" << QList<KeyStroke>{{Qt::Key_Home, ctrl, 1}} << "top edge";
    // Fitted, the view shows the whole picture, so one page from the centre already reaches past
    // the edge. The cursor stops at the last pixel, and the second press of each key changes
    // nothing.
    QTest::newRow("across 8000 pixels in Page Down and Ctrl+Page Down")
        << "fit" << QList<KeyStroke>{{Qt::Key_PageDown, none, 2}, {Qt::Key_PageDown, ctrl, 2}}
        << "bottom right";
}

// An 8000 x 5000 picture is crossed in a few keys at any zoom; Space presses the pixel reached.
void AccessibilityTest::keysCrossALargePicture() {
    QFETCH(QString, zoom);
    QFETCH(QList<KeyStroke>, keys);
    QFETCH(QString, moved);
    // A view alone, without the main window, so its size and its picture are the test's own
    // choice.
    PictureView picture;
    // One byte a pixel makes this 40 MB; a 32-bit format would take 160.
    QImage large(8000, 5000, QImage::Format_Grayscale8);
    large.fill(128);
    picture.setPicture(large);
    // The 4 added each way are for the frame around the viewport, so that the viewport itself gets
    // 600 by 400.
    picture.setViewSize(QSize(600, 400) + QSize(4, 4));
    picture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    picture.setFocus();
    if (zoom == "fit")
        picture.zoomToFit();
    else
        picture.setZoom(zoom.toDouble() / 100);
    // Read after the zoom has been set, since the cursor starts at the centre of what the view
    // then shows.
    const QPoint start = picture.keyboardCursor();
    // The viewport in picture pixels, which is the length of a page: at 50 %, 600 by 400 becomes
    // 1200 by 800.
    const QSize view = picture.viewport()->size() / picture.mapping().zoom();
    // A negative position stands for no press, so a Space that does nothing cannot match by
    // chance.
    int pressedX = -1, pressedY = -1;
    connect(&picture, &PictureView::pressed, this, [&](QPoint pixel, PressSource) {
        pressedX = pixel.x();
        pressedY = pixel.y();
    });
    for (const KeyStroke& stroke : keys)
        for (int i = 0; i < stroke.times; ++i)
            QTest::keyClick(&picture, stroke.key, stroke.modifiers);
    const QPoint at = picture.keyboardCursor();
    // Edges are the last valid pixels, 8000 - 1 = 7999 and 5000 - 1 = 4999. A move along one axis
    // keeps the other, hence start.y() for the right edge and start.x() for the bottom and top.
    const std::map<QString, QPoint> expected = {
        {"x+1", start + QPoint(1, 0)},
        {"x+4", start + QPoint(4, 0)},
        {"y+40", start + QPoint(0, 40)},
        {"x-1", start - QPoint(1, 0)},
        {"y+height", start + QPoint(0, view.height())},
        {"x+width", start + QPoint(view.width(), 0)},
        {"right edge", {7999, start.y()}},
        {"bottom edge", {start.x(), 4999}},
        {"top edge", {start.x(), 0}},
        {"bottom right", {7999, 4999}},
    };
    // A name that is not in the table makes at() throw, so a misspelt row cannot pass.
    QCOMPARE(at, expected.at(moved));
    QTest::keyClick(&picture, Qt::Key_Space);
    QCOMPARE(QPoint(pressedX, pressedY), at);
}

// The column decoded says when the picture is opened and read, relative to the window and to the
// first reading of its description. The other two hold that first reading and the notifications
// expected in all.
void AccessibilityTest::pictureNamedAtStartUpIsSaidOnceByThePicture_data() {
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("firstRead");
    QTest::addColumn<QStringList>("told");

    const QString keys = " Flèches pour déplacer le curseur, Espace pour placer un point.";
    // The description already names the loaded picture when the focus comes to it, so a
    // notification would say it a second time.
    QTest::newRow("before the window is there, read late")
        << "before"
        << "depart.jpg, 120 par 80." + keys << QStringList{};
    QTest::newRow("once the window is there, before the picture is read")
        << "after"
        << "depart.jpg, 120 par 80." + keys << QStringList{};
    // Read as loading, the picture is told once loaded.
    QTest::newRow("after the picture was read")
        << "after the read"
        << "depart.jpg, en cours de chargement." + keys
        << QStringList{QString::fromUtf8("« depart.jpg » chargée, 120 par 80 pixels")};
}

// The picture has the first focus: what it says as it is first read names the picture, its size
// and the keys, or that it loads; the load's end is told only when the picture said it loads.
void AccessibilityTest::pictureNamedAtStartUpIsSaidOnceByThePicture() {
    QFETCH(QString, decoded);
    QFETCH(QString, firstRead);
    QFETCH(QStringList, told);
    // The window made by init() would share the focus and the record with the one under test, so
    // it goes first.
    m_started.reset();
    QTemporaryDir folder;
    writeFile(folder.filePath("formats.txt"), "JPG\n");
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QVERIFY(picture.save(folder.filePath("depart.jpg"), "JPG"));
    // Unlike in the other tests, listening starts before the window exists, because its very first
    // events are what is checked.
    listenAsAScreenReader();

    MainWindow window;
    window.load(folder.path());
    const std::string path = folder.filePath("depart.jpg").toStdString();
    if (decoded == "before") {
        window.openFile(path);
        // In this row the load is over before the window is shown.
        QTRY_VERIFY(!window.isLoading());
    }
    // Before the window is there, a screen reader has nothing to say it of.
    QVERIFY(notified.isEmpty());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* view = window.findChild<PictureView*>("Picture1");
    // The description is read first because the focus starts here, without any key.
    QVERIFY(view->hasFocus());
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(view);
    // Lets the time pass in which a focus counts as new, so that the description is shown to stay
    // complete however late it is read.
    if (decoded == "before")
        QTest::qWait(1200);
    // The load starts with the window shown, but nothing reads the description until it has ended.
    if (decoded == "after")
        window.openFile(path);
    QTRY_VERIFY(!window.isLoading());
    // The description is read right after the load starts, with no wait in between, so it says
    // that the picture is loading. That reading is what makes the end of the load worth telling.
    if (decoded == "after the read") {
        window.openFile(path);
        QCOMPARE(shown->text(QAccessible::Description), firstRead);
        QTRY_VERIFY(!window.isLoading());
    } else {
        QCOMPARE(shown->text(QAccessible::Description), firstRead);
    }
    // When nothing is expected this holds at once, so the same comparison is made again after 300
    // ms to catch a text that comes late.
    QTRY_COMPARE(notified, told);
    QTest::qWait(300);
    QCOMPARE(notified, told);
    QAccessible::installUpdateHandler(nullptr);
}

// Each row gives the keys, sent without a wait unless a pause is among them, and the exact texts
// told. Quick keys of one kind lead to a single text with the last state.
void AccessibilityTest::toldOnceTheKeysRest_data() {
    QTest::addColumn<QList<KeyStroke>>("keys");
    QTest::addColumn<QStringList>("told");

    // Key_unknown stands for a pause long enough for the cursor to rest.
    const Qt::KeyboardModifiers none{}, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    // Two steps lead from 100 % to 200 %, and a single one to 141 %, as in the last row: each step
    // multiplies by the square root of 2.
    QTest::newRow("zoom in twice: the last zoom")
        << QList<KeyStroke>{{Qt::Key_Plus, ctrl, 2}} << QStringList{"Zoom 200 %"};
    // One step in and one out cancel, and the zoom reached is told all the same, since the user
    // did act on it.
    QTest::newRow("zoom in, then out")
        << QList<KeyStroke>{{Qt::Key_Plus, ctrl, 1}, {Qt::Key_Minus, ctrl, 1}}
        << QStringList{"Zoom 100 %"};
    // The picture is 300 by 200 and the view 150 by 100, so 150 / 300 = 0.5.
    QTest::newRow("fit") << QList<KeyStroke>{{Qt::Key_9, ctrl, 1}}
                         << QStringList{QString::fromUtf8("Zoom ajusté à la fenêtre, 50 %")};
    QTest::newRow("natural size") << QList<KeyStroke>{{Qt::Key_Plus, ctrl, 3}, {Qt::Key_0, ctrl, 1}}
                                  << QStringList{QString::fromUtf8("Taille réelle, 100 %")};
    // The cursor goes from x 75 to x 77 before the point. The point's own text gives the position,
    // so telling the move as well would repeat it.
    QTest::newRow("a point placed drops the position not yet told")
        << QList<KeyStroke>{{Qt::Key_Right, none, 2}, {Qt::Key_Space, none, 1}}
        << QStringList{"Premier point, x 77, y 50"};
    // The first rest gives both coordinates, 75 + 1 = 76 and 50. The second changes x alone, 76 +
    // 2 = 78, and the third y alone. Left and Up then follow each other without a rest, so both
    // are in the last text.
    QTest::newRow("after a position told, only what changed")
        << QList<KeyStroke>{{Qt::Key_Right, none, 1}, {Qt::Key_unknown, none, 1},
                            {Qt::Key_Right, none, 2}, {Qt::Key_unknown, none, 1},
                            {Qt::Key_Down, none, 1},  {Qt::Key_unknown, none, 1},
                            {Qt::Key_Left, none, 1},  {Qt::Key_Up, none, 1}}
        << QStringList{"x 76, y 50", "x 78", "y 51", "x 77, y 50"};
    // The point's text has given x 75 and y 50, so the move by 10 after it has only y 40 to add.
    QTest::newRow("after a point placed, only what changed")
        << QList<KeyStroke>{{Qt::Key_Space, none, 1}, {Qt::Key_Up, shift, 1}}
        << QStringList{"Premier point, x 75, y 50", "y 40"};
    // A position and a zoom are different news: the second does not replace the first, and they
    // are told in the order of the keys.
    QTest::newRow("a position, then the zoom")
        << QList<KeyStroke>{{Qt::Key_Right, none, 1}, {Qt::Key_Plus, ctrl, 1}}
        << QStringList{"x 76, y 50", "Zoom 141 %"};
}

// A picture of 300 x 200 in a view of 150 x 100, the keyboard cursor at (75, 50).
void AccessibilityTest::toldOnceTheKeysRest() {
    QFETCH(QList<KeyStroke>, keys);
    QFETCH(QStringList, told);
    clickName(*control<QListWidget>("File1"), 0);
    auto* picture = control<PictureView>("Picture1");
    // The view shows a quarter of the picture, and the cursor starts at the centre of what is
    // shown, 150 / 2 = 75 and 100 / 2 = 50, not at the picture's centre.
    picture->setViewSize(QSize(150, 100) + QSize(4, 4));
    picture->setFocus();
    listenAsAScreenReader();

    for (const KeyStroke& stroke : keys)
        for (int i = 0; i < stroke.times; ++i) {
            // Sends no key. The wait is long enough for the cursor to count as rested, so the keys
            // before and after it are told apart.
            if (stroke.key == Qt::Key_unknown)
                QTest::qWait(600);
            else
                QTest::keyClick(picture, stroke.key, stroke.modifiers);
        }
    // Waits for the texts to come; the second comparison below makes sure that they are the last.
    QTRY_COMPARE(notified, told);
    // And nothing later.
    QTest::qWait(600);
    QCOMPARE(notified, told);
    QAccessible::installUpdateHandler(nullptr);
}

// The steps are separated by ", " and run in turn, except open, paste and cut, which are looked
// for anywhere in the text and done first. The empty text runs no step, and the description is
// then asked for while the focus is on the format chooser.
void AccessibilityTest::pictureDescriptionSaysWhatIsShown_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("described");

    // Asked where the user is (not a focus that has just come back), all is said, and the
    // shortcut to the picture.
    const QString keys = " Flèches pour déplacer le curseur, Espace pour placer un point. " +
                         QKeySequence(Qt::ALT | Qt::Key_P).toString(QKeySequence::NativeText) + ".";
    // The ending shared by the rows where no point is placed. The longer texts end with the keys,
    // the short ones for a returning focus do not.
    const QString none = " Aucun point placé, Espace place le premier point." + keys;
    QTest::newRow("graph paper") << ""
                                 << "Papier millimétré, 631 par 451." + none;
    // Nothing has read the description between the focus and the question, so this is the short
    // text: the picture and its size.
    QTest::newRow("graph paper, focus back, cursor not used yet")
        << "focus"
        << "Papier millimétré, 631 par 451.";
    // The reading uses up the short text of the focus, so the question after the key gets the long
    // one. The cursor starts at (315, 225), and Right makes x 316.
    QTest::newRow("graph paper, cursor moved")
        << "focus, read, right"
        << "Papier millimétré, 631 par 451, x 316, y 225." + none;
    QTest::newRow("picture from the list, cursor moved")
        << "load, focus, read, right"
        << "photo.jpg, 300 par 200, x 151, y 100." + none;
    // The press sets the first point and moves the keyboard cursor to it, from (150, 100) to (10,
    // 20).
    QTest::newRow("a press places the cursor")
        << "load, focus, read, press"
        << "photo.jpg, 300 par 200, x 10, y 20. 1 point placé, Espace place le sommet." + keys;
    // Once the cursor has been used, its position is more useful than the picture's size, which is
    // left out here.
    QTest::newRow("focus back once the cursor is used: the picture and the cursor")
        << "load, focus, right, away, focus"
        << "photo.jpg, x 151, y 100.";
    // A screen reader's key listener holds the Alt of Alt+P back until after the focus came.
    QTest::newRow("focus back, then the Alt of its shortcut")
        << "load, focus, right, away, focus, read, alt"
        << "photo.jpg, x 151, y 100.";
    // However late the screen reader comes to tell the focus, and while it reads it again.
    QTest::newRow("focus back, read late") << "focus, wait"
                                           << "Papier millimétré, 631 par 451.";
    QTest::newRow("focus back, read again at once") << "focus, read"
                                                    << "Papier millimétré, 631 par 451.";
    // Two Right keys count, one before the focus left and one after it came back: 150 + 2 = 152.
    QTest::newRow("focus back, a key before it is read: told after the focus")
        << "load, focus, right, away, focus, right"
        << "photo.jpg, x 152, y 100.";
    // Differs from the row before by the wait alone: after it, a question is taken as the user's
    // own and gets the long text.
    QTest::newRow("asked once the focus has been told") << "focus, read, wait"
                                                        << "Papier millimétré, 631 par 451." + none;
    QTest::newRow("asked where the user is")
        << "load, focus, read, space"
        << "photo.jpg, 300 par 200, x 150, y 100. 1 point placé, Espace place le sommet." + keys;
    // The cursor was moved on the graph paper, and the load resets that, so the size is said again
    // and no position.
    QTest::newRow("a new picture, cursor not used on it yet") << "focus, right, load, focus"
                                                              << "photo.jpg, 300 par 200.";
    // The count of points goes on across a load, so the next key places the vertex although
    // nothing is marked on the new picture.
    QTest::newRow("points from the picture before")
        << "focus, space, load, wait"
        << "photo.jpg, 300 par 200. 1 point placé sur l'image précédente, Espace place le "
           "sommet." +
               keys;
    QTest::newRow("picture from elsewhere") << "open"
                                            << "photo.jpg, 300 par 200." + none;
    QTest::newRow("picture from the clipboard") << "paste"
                                                << "presse-papiers, 40 par 30." + none;
    // The load is still under way when the description is read, so there is no size to give yet.
    QTest::newRow("while a picture loads") << "loading"
                                           << "photo.jpg, en cours de chargement." + none;
    QTest::newRow("a point placed, then a picture loading")
        << "focus, read, space, loading"
        << "photo.jpg, en cours de chargement. 1 point placé sur l'image précédente, Espace "
           "place le sommet." +
               keys;
    // The size comes from the header, which the cut leaves whole, and the note says that the rest
    // is not.
    QTest::newRow("a cut picture") << "cut"
                                   << "cut.jpg, 300 par 200, image incomplète." + none;
}

void AccessibilityTest::pictureDescriptionSaysWhatIsShown() {
    QFETCH(QString, steps);
    QFETCH(QString, described);
    auto* picture = control<PictureView>("Picture1");
    // These three run before the loop, with their loads finished, so that no step meets a picture
    // still on its way.
    if (steps.contains("open")) {
        m_started->window.openFile(m_started->folder.filePath("photo.jpg").toStdString());
        waitForLoad(m_started->window);
    }
    if (steps.contains("paste")) {
        QImage copied(40, 30, QImage::Format_RGB32);
        copied.fill(Qt::black);
        // A picture from the clipboard has no file name, which is why its row expects a general
        // word and the size 40 by 30.
        QGuiApplication::clipboard()->setImage(copied);
        QTest::keyClick(&m_started->window, Qt::Key_V, Qt::ControlModifier);
        waitForLoad(m_started->window);
    }
    if (steps.contains("cut")) {
        QFile photo(m_started->folder.filePath("photo.jpg"));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        const QByteArray jpeg = photo.readAll();
        writeFile(m_started->folder.filePath("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
        m_started->window.openFile(m_started->folder.filePath("cut.jpg").toStdString());
        waitForLoad(m_started->window);
    }
    // Moves the focus off the picture, so that the step "focus" is a real change of focus and
    // sends an event.
    control<QComboBox>("Combo1")->setFocus();
    // Each word fits one of the tests in the loop; one that fits none does nothing, as is the case
    // for open, paste and cut.
    for (const QString& step : steps.split(", ")) {
        if (step == "focus")
            picture->setFocus();
        if (step == "away")
            control<QComboBox>("Combo1")->setFocus();
        if (step == "right")
            QTest::keyClick(picture, Qt::Key_Right);
        if (step == "space")
            QTest::keyClick(picture, Qt::Key_Space);
        if (step == "press")
            QTest::mouseClick(picture->viewport(), Qt::LeftButton, {}, QPoint(10, 20));
        if (step == "load")
            clickName(*control<QListWidget>("File1"), 0);
        // Unlike the step "load", this does not wait, so the steps and the question that follow
        // meet the load under way.
        if (step == "loading")
            m_started->window.form1().ChargerImage("photo.jpg");
        // The Alt key comes by itself after the focus, and must not count as a use of the picture
        // that ends the short text.
        if (step == "alt") {
            QTest::keyPress(picture, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(picture, Qt::Key_Alt);
        }
        // The text is thrown away on purpose: being read is what changes the answer to a later
        // question.
        if (step == "read")
            QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Description);
        // Longer than a screen reader takes to tell a focus.
        if (step == "wait")
            QTest::qWait(1200);
    }
    // Read once and compared without retrying, because a second reading could give another text.
    QCOMPARE(QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Description),
             described);
    // The loading rows leave a load running, which has to end before cleanup() destroys the
    // window.
    waitForLoad(m_started->window);
}

// The column after names what follows a first measurement, and salientName what a screen reader
// then says of the salient angle, name and text together.
void AccessibilityTest::resultsOfWhatIsNoLongerShownAreSaidToBeEarlier_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("salientName");

    const QString current = "Angle saillant : " + localised("89.99") + " degrés";
    const QString earlier = current + ", mesure précédente";
    QTest::newRow("a load from the list") << "load" << earlier;
    QTest::newRow("a picture from elsewhere") << "open" << earlier;
    // A cycle has three points, so a fourth press starts a new one, and the result still shown
    // belongs to the cycle before.
    QTest::newRow("a fourth press") << "press" << earlier;
    // The picture measured is still the one shown, so its result is not called earlier.
    QTest::newRow("a failed load: nothing changed") << "failed load" << current;
    QTest::newRow("a new measurement") << "load, measure" << current;
    QTest::newRow("Effacer") << "load, clear"
                             << "Angle saillant : aucune mesure";
}

// The visible text stays as it was; only what a screen reader says of it changes.
void AccessibilityTest::resultsOfWhatIsNoLongerShownAreSaidToBeEarlier() {
    // The words are looked for one by one in a fixed order: load, open, press, measure, clear.
    // "load, measure" and "load, clear" rely on this order, not on how they are written.
    QFETCH(QString, after);
    QFETCH(QString, salientName);
    listBrokenThenPhoto();
    measureRightAngle(m_started->window);
    auto* file1 = control<QListWidget>("File1");
    // Tested before "load", which this text also contains.
    if (after.contains("failed load"))
        clickName(*file1, 0);
    else if (after.contains("load"))
        clickName(*file1, 1);
    if (after.contains("open")) {
        m_started->window.openFile(m_started->folder.filePath("photo.jpg").toStdString());
        waitForLoad(m_started->window);
    }
    // A press anywhere will do here, since its effect is to start a cycle and not to finish a
    // measurement.
    if (after.contains("press"))
        QTest::mouseClick(control<PictureView>("Picture1")->viewport(), Qt::LeftButton, {},
                          QPoint(10, 10));
    if (after.contains("measure"))
        measureRightAngle(m_started->window);
    if (after.contains("clear"))
        QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);

    // As a screen reader says it: the name, then the text.
    auto* salient = control<QLabel>("Resultat1");
    // Asks for the interface and its text anew at each call, as the comparison below repeats until
    // the text has changed.
    const auto said = [salient] {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(salient);
        QAccessibleTextInterface* text = accessible->textInterface();
        return accessible->text(QAccessible::Name) + " " + text->text(0, text->characterCount());
    };
    // The wait is for Effacer, whose access key takes effect a moment later. Name and text join to
    // "Angle saillant : 89.99 degrés, mesure précédente", for one.
    QTRY_COMPARE(said(), salientName);
    // The label itself shows the plain number in every row but the one that clears it.
    QCOMPARE(salient->text(), salientName.contains("aucune") ? QString() : localised("89.99"));
}

// The column shown says how the list and the picture got to their state, told which names the
// focus then brings, and current the list's row, where -1 stands for none.
void AccessibilityTest::fileListTellsItsCurrentNameOnFocus_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("described");

    // The screen reader says the place in the list itself: the name says it no more.
    const QString own = "Choisissez un nom pour charger l'image.";
    QTest::newRow("the picture shown")
        << "list" << QStringList{"photo.jpg"} << 1 << "Images du dossier" << own;
    // With no current row there is no item to tell, so the list's description says why and gives
    // the key that leads to the list.
    QTest::newRow("a picture from elsewhere: none current, and said so")
        << "elsewhere" << QStringList{} << -1 << "Images du dossier"
        << "Aucune image choisie dans la liste. " +
               QKeySequence(Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText) + ".";
    // However it was opened, a picture of the program's folder is one of the list's names.
    QTest::newRow("a picture of the program's folder, opened")
        << "opened" << QStringList{"photo.jpg"} << 1 << "Images du dossier" << own;
    // The format chosen here has no file in the folder. The emptiness is part of the name, which
    // is read at once, and not of the description.
    QTest::newRow("an empty list says so")
        << "empty" << QStringList{} << -1 << "Images du dossier, aucune image" << own;
}

void AccessibilityTest::fileListTellsItsCurrentNameOnFocus() {
    QFETCH(QString, shown);
    QFETCH(QStringList, told);
    QFETCH(int, current);
    QFETCH(QString, listName);
    QFETCH(QString, described);
    // The second picture comes before photo.jpg in the list, so photo.jpg is row 1. Its size, 50
    // by 40, would show if the focus loaded it by mistake.
    QImage other(50, 40, QImage::Format_RGB32);
    other.fill(Qt::gray);
    QVERIFY(other.save(m_started->folder.filePath("autre.jpg"), "JPG"));
    writeFile(m_started->folder.filePath("formats.txt"), "JPG\nBMP\n");
    auto* combo1 = control<QComboBox>("Combo1");
    // The window is already up when the formats file changes, so the entry is also added to the
    // chooser by hand.
    combo1->addItem("BMP");
    const int format = shown == "empty" ? combo1->findText("BMP") : 0;
    combo1->setCurrentIndex(format);
    // As in listBrokenThenPhoto(), the signal has to be emitted for the folder to be listed again.
    emit combo1->activated(format);
    waitUntilListed(m_started->window);
    auto* file1 = control<QListWidget>("File1");
    if (shown == "list")
        clickName(*file1, 1);
    // The focus is on the picture before listening starts, so any item told before the list gets
    // it is one too many.
    control<PictureView>("Picture1")->setFocus();
    listenAsAScreenReader();
    if (shown == "elsewhere" || shown == "opened") {
        m_started->window.openFile(shown == "opened"
                                       ? m_started->folder.filePath("photo.jpg").toStdString()
                                       : photoElsewhere());
        waitForLoad(m_started->window);
    }
    // Made current while the focus is on the picture, the name is no focus of the list's.
    QCOMPARE(focusedItems, QStringList());
    // Kept to check further down that taking the focus has loaded nothing.
    const QSize picture = control<PictureView>("Picture1")->picture().size();

    // Shift+Tab from the format chooser.
    file1->setFocus(Qt::BacktabFocusReason);
    // Compared again after 50 ms, because an empty expectation holds at once and a name told twice
    // could come a turn later.
    QTRY_COMPARE(focusedItems, told);
    QTest::qWait(50);
    QCOMPARE(focusedItems, told);
    QCOMPARE(file1->currentRow(), current);
    QCOMPARE(QAccessible::queryAccessibleInterface(file1)->text(QAccessible::Name), listName);
    QCOMPARE(QAccessible::queryAccessibleInterface(file1)->text(QAccessible::Description),
             described);
    // The name the focus comes to says the list's key only when asked.
    if (current >= 0) {
        // The list has one column and no header, so the child's number is the row's.
        QAccessibleInterface* name = QAccessible::queryAccessibleInterface(file1)->child(current);
        QCOMPARE(name->text(QAccessible::Name), told.value(0));
        // Two readings of the same text: the first, just after the focus, is empty, and a later
        // one gives the shortcut.
        QCOMPARE(name->text(QAccessible::Description), QString());
        QTRY_COMPARE(name->text(QAccessible::Description),
                     QKeySequence(Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText) + ".");
    }
    // Taking the focus loads nothing, and the first Down goes to the name after the one told,
    // or to the first.
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), picture);
    // With none current, -1 + 1 = 0 and Down leads to the first name. In the empty list 0 < 0 is
    // false, so no key is sent.
    if (current + 1 < file1->count() && file1->count() > 0) {
        QTest::keyClick(file1, Qt::Key_Down);
        QCOMPARE(file1->currentRow(), current + 1);
        // The names already told fill the first places, so the new one is next. value() gives an
        // empty text when it is absent, and the comparison then fails without a crash.
        QCOMPARE(focusedItems.value(told.size()), file1->item(current + 1)->text());
    }
    QAccessible::installUpdateHandler(nullptr);
}

// The last column says whether the control's accessible interface is also expected to give the
// shortcut as text.
void AccessibilityTest::everyControlIsReachedByAKey_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("toldAsShortcut");

    // The list's accessible kind is Qt's own, which has no shortcut to tell.
    QTest::newRow("Alt+F, the format chooser") << Qt::Key_F << "Combo1" << true;
    QTest::newRow("Alt+I, the file list") << Qt::Key_I << "File1" << false;
    QTest::newRow("Alt+U, the unit chooser") << Qt::Key_U << "Combo2" << true;
    QTest::newRow("Alt+S, the salient angle") << Qt::Key_S << "Resultat1" << true;
    QTest::newRow("Alt+R, the re-entrant angle") << Qt::Key_R << "Resultat2" << true;
    QTest::newRow("Alt+P, the picture") << Qt::Key_P << "Picture1" << true;
}

// From anywhere in the window, and from the control itself; the window looks the same.
void AccessibilityTest::everyControlIsReachedByAKey() {
    QFETCH(Qt::Key, key);
    QFETCH(QString, control);
    QFETCH(bool, toldAsShortcut);
    auto* target = m_started->window.findChild<QWidget*>(control);
    const QImage before = m_started->window.grab().toImage();
    // The starts are a picture, a chooser, a result and a list, and for four of the six keys the
    // target is among them.
    for (const char* from : {"Picture1", "Combo1", "Resultat2", "File1"}) {
        m_started->window.findChild<QWidget*>(from)->setFocus();
        // The key goes to the widget that really has the focus, which may be a part inside the one
        // named.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        // A chooser may hold the focus in its text part, so a descendant with the focus counts as
        // well. The start is printed on failure, since the loop hides which one it was.
        QVERIFY2(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()), from);
    }
    const QString told =
        QAccessible::queryAccessibleInterface(target)->text(QAccessible::Accelerator);
    if (toldAsShortcut)
        QCOMPARE(told, QKeySequence(Qt::ALT | key).toString(QKeySequence::NativeText));
    // Reached by its key, a chooser's text is not selected, so it is not read a second time.
    if (auto* combo = qobject_cast<QComboBox*>(target))
        QVERIFY(!combo->lineEdit()->hasSelectedText());
    // Takes the focus off the target before the second picture of the window is made.
    m_started->window.findChild<QWidget*>("Combo1")->setFocus();
    target->clearFocus();
    QCOMPARE(m_started->window.grab().toImage().size(), before.size());
}

// Each row gives the control to start from, the key that leads to the chooser, the chooser reached
// and a part of the description it gives later.
void AccessibilityTest::choosersSayWhatTheyAreForOnlyWhenAsked_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<KeyStroke>("key");
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QString>("describedAs");

    QTest::newRow("Tab") << "File1" << KeyStroke{Qt::Key_Tab, Qt::NoModifier, 1} << "Combo1"
                         << "Extension";
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the row names that key and
    // not Key_Tab.
    QTest::newRow("Shift+Tab") << "Resultat1" << KeyStroke{Qt::Key_Backtab, Qt::ShiftModifier, 1}
                               << "Combo2"
                               << "Degrés, grades ou radians";
    QTest::newRow("Alt+F") << "Combo2" << KeyStroke{Qt::Key_F, Qt::AltModifier, 1} << "Combo1"
                           << "Extension";
    QTest::newRow("Alt+U") << "Picture1" << KeyStroke{Qt::Key_U, Qt::AltModifier, 1} << "Combo2"
                           << "Degrés, grades ou radians";
}

// However the focus arrives, the chooser's name and value are read, and what it is for only
// when the user asks where the focus is, a moment later. A screen reader's key listener holds
// each key back until it has seen it: the Alt of Alt+F then reaches the chooser the shortcut has
// just given the focus to.
void AccessibilityTest::choosersSayWhatTheyAreForOnlyWhenAsked() {
    QFETCH(QString, from);
    QFETCH(KeyStroke, key);
    QFETCH(QString, chooser);
    QFETCH(QString, describedAs);
    auto* combo = m_started->window.findChild<QComboBox*>(chooser);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(combo);
    m_started->window.findChild<QWidget*>(from)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
    // Checked before the readings, so that a changed tab order fails here and not as a wrong
    // description.
    QVERIFY(combo->hasFocus());
    // For the shortcut rows, sends the late Alt to the chooser. It must not be taken for the
    // user's question and bring the description early.
    if (key.modifiers & Qt::AltModifier) {
        QTest::keyPress(combo, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(combo, Qt::Key_Alt);
    }
    // The first reading comes straight after the focus and has to be empty. The next line repeats
    // it until the chooser gives its description, which a chooser that stays silent for good would
    // fail.
    QCOMPARE(accessible->text(QAccessible::Description), QString());
    QTRY_VERIFY(accessible->text(QAccessible::Description).contains(describedAs));
}

// The column told holds one text for each entry that the keys bring, in their order.
void AccessibilityTest::choosersTellTheEntryTheKeysBring_data() {
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QList<KeyStroke>>("keys");
    QTest::addColumn<QStringList>("told");

    const Qt::KeyboardModifiers none{}, alt = Qt::AltModifier;
    QTest::newRow("the first Down: the entry the text part showed")
        << "Combo1" << QList<KeyStroke>{{Qt::Key_Down, none, 1}} << QStringList{"JPG"};
    // From Degrés, two Down give Grades then Radians, and Up gives Grades again. Unlike moves of
    // the picture's cursor, quick keys are not merged: each entry is told.
    QTest::newRow("Down, then Up")
        << "Combo2" << QList<KeyStroke>{{Qt::Key_Down, none, 2}, {Qt::Key_Up, none, 1}}
        << QStringList{"Grades", "Radians", "Grades"};
    // Opening the list changes no entry, so the text says that it is open and which entry is
    // current.
    QTest::newRow("the list opened") << "Combo2" << QList<KeyStroke>{{Qt::Key_Down, alt, 1}}
                                     << QStringList{"Liste ouverte, Degrés"};
    // Within the open list, and as it closes, the screen reader follows the list itself.
    QTest::newRow("an entry picked in the open list") << "Combo2"
                                                      << QList<KeyStroke>{{Qt::Key_Down, alt, 1},
                                                                          {Qt::Key_Down, none, 1},
                                                                          {Qt::Key_Return, none, 1}}
                                                      << QStringList{"Liste ouverte, Degrés"};
    // Escape closes the list without a choice, so the unit is still Degrés and the Down after the
    // pause brings Grades.
    QTest::newRow("Down after the list closed") << "Combo2"
                                                << QList<KeyStroke>{{Qt::Key_Down, alt, 1},
                                                                    {Qt::Key_Escape, none, 1},
                                                                    {Qt::Key_unknown, none, 1},
                                                                    {Qt::Key_Down, none, 1}}
                                                << QStringList{"Liste ouverte, Degrés", "Grades"};
}

void AccessibilityTest::choosersTellTheEntryTheKeysBring() {
    QFETCH(QString, chooser);
    QFETCH(QList<KeyStroke>, keys);
    QFETCH(QStringList, told);
    // The text that qPrintable() makes lasts until the end of this statement, which is enough for
    // the search.
    auto* combo = control<QComboBox>(qPrintable(chooser));
    combo->setFocus();
    listenAsAScreenReader();
    for (const KeyStroke& stroke : keys)
        for (int i = 0; i < stroke.times; ++i) {
            // While the list is open, it is what receives the keys, so they go to the widget that
            // has the focus within it. Sent to the chooser, they would change the entry behind the
            // open list.
            QWidget* receiver =
                QApplication::activePopupWidget() ? QApplication::focusWidget() : combo;
            // A pause, the focus back on the chooser, as a window system gives it back once
            // the list has closed (the offscreen one does not).
            if (stroke.key == Qt::Key_unknown) {
                QTest::qWait(50);
                // The window has to be active again before the chooser can take the focus.
                m_started->window.activateWindow();
                combo->setFocus();
            } else
                QTest::keyClick(receiver, stroke.key, stroke.modifiers);
        }
    // The second comparison, after a pause, catches an entry told twice, for instance once by the
    // key and once by the list as it closes.
    QTRY_COMPARE(notified, told);
    QTest::qWait(50);
    QCOMPARE(notified, told);
    // One row ends with the list still open; it is closed here, so that it does not stay open into
    // the next test.
    if (QApplication::activePopupWidget())
        combo->hidePopup();
    QAccessible::installUpdateHandler(nullptr);
}

// The window is a frame named by its title; a notification is told from a status area, so a
// screen reader says it without naming its role.
void AccessibilityTest::windowIsAFrameAndAnnouncementsComeFromAStatusArea() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&m_started->window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Tiravel d'angle"));

    // Found by its object name as a plain QObject, since the search does not rely on its being a
    // widget.
    auto* announcement = m_started->window.findChild<QObject*>("announcement");
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(announcement);
    QCOMPARE(told->role(), QAccessible::Notification);
    QAccessibleInterface* status = told->parent();
    QVERIFY(status);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    // The tree is checked both ways, from the notification up to the status area and back down,
    // because a screen reader may walk it in either direction.
    QCOMPARE(status->childCount(), 1);
    QCOMPARE(status->child(0)->object(), announcement);
    QCOMPARE(status->parent()->object(), &m_started->window);
}

// The column shownFrom says how the picture shown before the failure came, and highlighted the row
// that the list has to be on after it, where -1 stands for none.
void AccessibilityTest::failedLoadLeavesTheListOnThePictureShown_data() {
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<int>("highlighted");

    QTest::newRow("shown from the list") << "list" << 1;
    QTest::newRow("shown from elsewhere") << "elsewhere" << -1;
    QTest::newRow("opened from the program's folder") << "opened" << 1;
    QTest::newRow("graph paper") << "" << -1;
}

void AccessibilityTest::failedLoadLeavesTheListOnThePictureShown() {
    QFETCH(QString, shownFrom);
    QFETCH(int, highlighted);
    // Gives row 0 to the file that cannot be loaded and row 1 to photo.jpg, the 1 expected in the
    // rows above.
    listBrokenThenPhoto();
    auto* file1 = control<QListWidget>("File1");
    if (shownFrom == "list")
        clickName(*file1, 1);
    if (shownFrom == "elsewhere" || shownFrom == "opened") {
        m_started->window.openFile(shownFrom == "opened"
                                       ? m_started->folder.filePath("photo.jpg").toStdString()
                                       : photoElsewhere());
        waitForLoad(m_started->window);
    }

    // The click makes row 0 current before the load fails, so the list has to be put back from
    // there.
    clickName(*file1, 0);
    // One message, from this click: the set-up before it has to go through without any.
    QCOMPARE(m_started->messages.shown.size(), 1);
    QCOMPARE(file1->currentRow(), highlighted);
    // The current row and the selection are separate in a list widget: either could stay on
    // broken.jpg when the other goes back. With graph paper shown, both have to be empty.
    QCOMPARE(file1->selectedItems().size(), highlighted >= 0 ? 1 : 0);
}

// Once closed, the « Mesures » window tells nothing of the rows that come meanwhile: a screen
// reader would take its table for where the focus is. Opened again, it tells its newest row.
void AccessibilityTest::closedMeasurementsWindowTellsNothing() {
    // The measurements window is opened and closed once first, since a window never opened would
    // prove nothing about one that is closed.
    MainWindow& window = m_started->window;
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& measurements = window.measurementsWindow();
    QVERIFY(QTest::qWaitForWindowActive(&measurements));
    QTest::keyClick(&measurements.table(), Qt::Key_Escape);
    QVERIFY(!measurements.isVisible());
    window.activateWindow();
    // The measuring below is done in the main window, which has to be active again for it.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Starts after the closing, so the focus events of the first opening are not in the record.
    listenAsAScreenReader();
    measureRightAngle(window);
    // Makes sure that a row did come while the window was closed; otherwise the silence below
    // would mean nothing.
    QCOMPARE(window.measurements().rowCount(), 1);
    // Keeps the events told by the window or a widget inside it, and looks through the whole
    // record at each call, so it can be used again while waiting. A teller that is no widget
    // becomes null in the cast, and isAncestorOf() is false for null.
    const auto toldByTheTable = [&] {
        QList<QAccessible::Event> told;
        for (const auto& [teller, event] : focusAndSelectionTellers)
            if (teller == &measurements ||
                measurements.isAncestorOf(qobject_cast<QWidget*>(teller)))
                told << event;
        return told;
    };
    QCOMPARE(toldByTheTable(), QList<QAccessible::Event>());

    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(&measurements));
    // The focus is awaited first and then the event about it, as the two need not come in the same
    // turn of the event loop.
    QTRY_VERIFY(measurements.table().hasFocus());
    QTRY_VERIFY(toldByTheTable().contains(QAccessible::Focus));
    const QModelIndex current = measurements.table().currentIndex();
    // A single measurement was made, so the newest row is row 0.
    QCOMPARE(current.row(), 0);
    QAccessible::installUpdateHandler(nullptr);
}

// Ctrl+A, Ctrl+C and Delete in the « Mesures » table each say what they did to how many rows.
void AccessibilityTest::measurementsTableSaysWhatItsKeysDo() {
    MainWindow& window = m_started->window;
    measureRightAngle(window);
    // Clears the first measurement so that the next three points start a cycle of their own. The
    // recorded rows outlive the clearing, as the count of 2 shows.
    QTest::mouseClick(window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    measureRightAngle(window);
    QCOMPARE(window.measurements().rowCount(), 2);
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QTableView& table = window.measurementsWindow().table();
    QVERIFY(QTest::qWaitForWindowActive(&window.measurementsWindow()));
    // Its announcements start on the turn of the event loop after its first activation.
    QTest::qWait(10);

    // The notifications of the two measurements are forgotten here, so the four texts below are
    // the whole record.
    listenAsAScreenReader();
    // The order counts: the copy and the deletion act on the two rows just selected. The last
    // Ctrl+A then finds an empty table and has to say so instead of staying silent.
    QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&table, Qt::Key_Delete);
    QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
    // The extra parentheses keep the commas of the list from being read as separate arguments of
    // the macro.
    QTRY_COMPARE(notified, (QStringList{"2 lignes sélectionnées", "2 lignes copiées",
                                        "2 lignes supprimées", "Aucune ligne sélectionnée"}));
    QAccessible::installUpdateHandler(nullptr);
}

// Makes the application object, runs the slots and returns the result. As the class is declared in
// a .cpp file, its meta-object code is included after it.
QTEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
