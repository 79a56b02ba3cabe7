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
#include <QScrollBar>
#include <QTemporaryDir>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// What assistive technologies are told: the texts of the notifications shown.
QStringList notified;

void recordNotification(QAccessibleEvent* event) {
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && accessible &&
        accessible->role() == QAccessible::Notification)
        notified << accessible->text(QAccessible::Name);
}

// As when a screen reader is listening: Qt sends accessibility events only then.
void listenAsAScreenReader() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(recordNotification);
    notified.clear();
}

struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int times;
};

} // namespace
Q_DECLARE_METATYPE(QList<KeyStroke>)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsHaveFrenchAccessibleTexts_data();
    void controlsHaveFrenchAccessibleTexts();
    void resultsAreReadThroughTheResultFields();
    void keyboardAloneChoosesPictureAndUnitAndClears();
    void resultCanBeCopiedWithTheKeyboard();
    void announcements_data();
    void announcements();
    void pictureIsAnImageAndChoosersAreNamedByTheirOwnNames();
    void threePointsByKeyboard_data();
    void threePointsByKeyboard();
    void zoomedViewFollowsTheKeyboardCursor();

private:
    template <typename T> T* control(const char* name) const {
        return m_started->window.findChild<T*>(name);
    }

    std::unique_ptr<StartedWindow> m_started;
};

void AccessibilityTest::init() {
    m_started = std::make_unique<StartedWindow>("JPG\n", [](const QTemporaryDir& folder) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(folder.filePath("photo.jpg"), "JPG"));
    });
    QVERIFY(QTest::qWaitForWindowActive(&m_started->window));
}

void AccessibilityTest::cleanup() {
    m_started.reset();
}

void AccessibilityTest::controlsHaveFrenchAccessibleTexts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("describedAs");

    QTest::newRow("Picture1") << "Picture1"
                              << "Image à mesurer"
                              << "trois points";
    QTest::newRow("File1") << "File1"
                           << "Images du dossier"
                           << "charger l'image";
    QTest::newRow("Combo1") << "Combo1"
                            << "Format des images"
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

void AccessibilityTest::controlsHaveFrenchAccessibleTexts() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, describedAs);
    auto* widget = m_started->window.findChild<QWidget*>(control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    // On Linux an editable combo box reports its text as its name; its own name is a property.
    if (qobject_cast<QComboBox*>(widget))
        QCOMPARE(widget->accessibleName(), name);
    else
        QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY2(accessible->text(QAccessible::Description).contains(describedAs),
             qPrintable(accessible->text(QAccessible::Description)));
}

void AccessibilityTest::resultsAreReadThroughTheResultFields() {
    measureRightAngle(m_started->window);
    const struct {
        const char* field;
        const char* label;
        QString result;
        const char* description;
    } fields[] = {{"Resultat1", "Label1", localised("89.99") + " degrés", "Angle saillant"},
                  {"Resultat2", "Label2", localised("270.01") + " degrés", "Angle rentrant"}};
    for (const auto& field : fields) {
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(control<QLabel>(field.field));
        QCOMPARE(accessible->text(QAccessible::Name), field.result);
        QCOMPARE(accessible->text(QAccessible::Description), QString(field.description));
        const auto labels = accessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->object(), control<QLabel>(field.label));
    }
}

void AccessibilityTest::keyboardAloneChoosesPictureAndUnitAndClears() {
    auto* file1 = control<QListWidget>("File1");
    file1->setFocus();
    // Taking the focus loads nothing; Return picks the name the list has made current.
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(631, 451));
    QTest::keyClick(file1, Qt::Key_Return);
    waitForLoad(m_started->window);
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(300, 200));

    auto* combo2 = control<QComboBox>("Combo2");
    combo2->setFocus();
    QTest::keyClick(combo2, Qt::Key_Down);
    QCOMPARE(combo2->currentText(), QString("Grades"));
    measureRightAngle(m_started->window);
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("99.99"));

    QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);
    // The access key animates a click, which ends a moment later.
    QTRY_COMPARE(control<QLabel>("Resultat1")->text(), QString());
    QCOMPARE(control<QLabel>("Resultat2")->text(), QString());
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 0);
}

void AccessibilityTest::resultCanBeCopiedWithTheKeyboard() {
    measureRightAngle(m_started->window);
    auto* result = control<QLabel>("Resultat2");
    QVERIFY(result->focusPolicy() & Qt::TabFocus);
    result->setFocus();
    QTest::keyClick(result, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), localised("270.01"));
}

void AccessibilityTest::announcements_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("results") << "measure"
                             << QStringList{"Angle saillant : " + localised("89.99") +
                                            " degrés. Angle rentrant : " + localised("270.01") +
                                            " degrés."};
    QTest::newRow("load") << "load"
                          << QStringList{
                                 QString::fromUtf8("« photo.jpg » chargée, 300 × 200 pixels")};
    QTest::newRow("failed load: its message only") << "failed load" << QStringList{};
    QTest::newRow("clear") << "clear" << QStringList{"Côtés et résultats effacés"};
    QTest::newRow("flat angle: its message only") << "flat" << QStringList{};
}

void AccessibilityTest::announcements() {
    QFETCH(QString, action);
    QFETCH(QStringList, told);
    writeFile(m_started->folder.filePath("broken.jpg"), "not a picture");
    auto* combo1 = control<QComboBox>("Combo1");
    combo1->setCurrentIndex(0);
    emit combo1->activated(0); // lists broken.jpg, then photo.jpg
    combo1->setFocus();
    listenAsAScreenReader();

    QWidget* area = control<PictureView>("Picture1")->viewport();
    auto* file1 = control<QListWidget>("File1");
    if (action == "measure")
        measureRightAngle(m_started->window);
    else if (action == "load")
        clickName(*file1, 1);
    else if (action == "failed load")
        clickName(*file1, 0);
    else if (action == "clear")
        QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);
    else
        for (const QPoint at : {QPoint(199, 199), QPoint(200, 200), QPoint(201, 201)})
            QTest::mouseClick(area, Qt::LeftButton, {}, at);
    QTRY_COMPARE(notified, told);
    QCOMPARE(m_started->messages.shown.size(), action == "failed load" || action == "flat" ? 1 : 0);
    QAccessible::installUpdateHandler(nullptr);
}

void AccessibilityTest::pictureIsAnImageAndChoosersAreNamedByTheirOwnNames() {
    QAccessibleInterface* picture =
        QAccessible::queryAccessibleInterface(control<PictureView>("Picture1"));
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QString("Image à mesurer"));

    // An editable combo box would otherwise be named after its text.
    const std::pair<const char*, QString> choosers[] = {{"Combo1", "Format des images"},
                                                        {"Combo2", "Unité d'angle"}};
    for (const auto& [name, spoken] : choosers) {
        auto* combo = control<QComboBox>(name);
        QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(chooser->role(), QAccessible::ComboBox);
        QCOMPARE(chooser->text(QAccessible::Name), spoken);
        QCOMPARE(chooser->text(QAccessible::Value), combo->currentText());
        QVERIFY(chooser->state().editable);
    }

    // Reached with Tab, a chooser's text is not selected, so it is not read a second time.
    control<QListWidget>("File1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* combo1 = control<QComboBox>("Combo1");
    QVERIFY(combo1->hasFocus());
    QVERIFY(!combo1->lineEdit()->hasSelectedText());
}

void AccessibilityTest::threePointsByKeyboard_data() {
    QTest::addColumn<QList<KeyStroke>>("keys");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("lastPosition");

    // From the centre of the 300 x 200 picture, (150, 100).
    const Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier;
    QTest::newRow("arrows and Shift+arrows")
        << QList<KeyStroke>{{Qt::Key_Left, shift, 4},  {Qt::Key_Left, none, 9},
                            {Qt::Key_Down, shift, 2},  {Qt::Key_Down, none, 6},
                            {Qt::Key_Space, none, 1},  {Qt::Key_Left, none, 1},
                            {Qt::Key_Up, shift, 2},    {Qt::Key_Up, none, 6},
                            {Qt::Key_Return, none, 1}, {Qt::Key_Left, shift, 2},
                            {Qt::Key_Left, none, 6},   {Qt::Key_Down, none, 1},
                            {Qt::Key_Space, none, 1}}
        << QStringList{localised("89.99"), localised("270.01")} << "x 74, y 101";
    QTest::newRow("Home, End, and the edges hold")
        << QList<KeyStroke>{{Qt::Key_Home, none, 1},   {Qt::Key_Left, none, 3},
                            {Qt::Key_Space, none, 1},  {Qt::Key_End, none, 1},
                            {Qt::Key_Right, shift, 2}, {Qt::Key_Return, none, 1},
                            {Qt::Key_Up, shift, 5},    {Qt::Key_Space, none, 1}}
        << QStringList{"90", "270"} << "x 299, y 50";
}

void AccessibilityTest::threePointsByKeyboard() {
    QFETCH(QList<KeyStroke>, keys);
    QFETCH(QStringList, results);
    QFETCH(QString, lastPosition);
    clickName(*control<QListWidget>("File1"), 0);
    auto* picture = control<PictureView>("Picture1");
    picture->setFocus();
    listenAsAScreenReader();

    for (const KeyStroke& stroke : keys)
        for (int i = 0; i < stroke.times; ++i)
            QTest::keyClick(picture, stroke.key, stroke.modifiers);

    QCOMPARE(control<QLabel>("Resultat1")->text(), results[0]);
    QCOMPARE(control<QLabel>("Resultat2")->text(), results[1]);
    QCOMPARE(picture->lineCount(), 2);
    QCOMPARE(notified.mid(0, 2), (QStringList{"Premier point", "Sommet"}));
    QVERIFY(notified.value(2).startsWith("Second point. Angle saillant : " + results[0]));
    // Once the cursor rests, its position.
    QTRY_COMPARE(notified.constLast(), lastPosition);
    QAccessible::installUpdateHandler(nullptr);
}

// At 32 times, the cursor still moves by picture pixels and the view keeps it in sight.
void AccessibilityTest::zoomedViewFollowsTheKeyboardCursor() {
    clickName(*control<QListWidget>("File1"), 0);
    auto* picture = control<PictureView>("Picture1");
    picture->setFocus();
    picture->setZoom(32);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(picture, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Down);
    QCOMPARE(picture->keyboardCursor(), QPoint(200, 101));
    const QRect shown(
        QPoint(picture->horizontalScrollBar()->value(), picture->verticalScrollBar()->value()),
        picture->viewport()->size());
    QVERIFY(shown.contains(QPoint(200 * 32 + 16, 101 * 32 + 16)));
    QTest::keyClick(picture, Qt::Key_Space);
    QCOMPARE(m_started->window.form1().state().X1, 200.0f);
    QCOMPARE(m_started->window.form1().state().Y1, 101.0f);
}

QTEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
