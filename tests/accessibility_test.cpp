#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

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

private:
    void measureRightAngle();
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

void AccessibilityTest::measureRightAngle() {
    QWidget* area = control<PictureView>("Picture1")->viewport();
    for (const QPoint at : {QPoint(101, 126), QPoint(100, 100), QPoint(74, 101)})
        QTest::mouseClick(area, Qt::LeftButton, {}, at);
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
    measureRightAngle();
    const struct {
        const char* field;
        const char* label;
        QString result;
        const char* description;
    } fields[] = {{"Resultat1", "Label1", localised("89.99"), "Angle saillant"},
                  {"Resultat2", "Label2", localised("270.01"), "Angle rentrant"}};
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
    QCOMPARE(control<PictureView>("Picture1")->picture().size(), QSize(300, 200));

    auto* combo2 = control<QComboBox>("Combo2");
    combo2->setFocus();
    QTest::keyClick(combo2, Qt::Key_Down);
    QCOMPARE(combo2->currentText(), QString("Grades"));
    measureRightAngle();
    QCOMPARE(control<QLabel>("Resultat1")->text(), localised("99.99"));

    QTest::keyClick(&m_started->window, Qt::Key_E, Qt::AltModifier);
    // The access key animates a click, which ends a moment later.
    QTRY_COMPARE(control<QLabel>("Resultat1")->text(), QString());
    QCOMPARE(control<QLabel>("Resultat2")->text(), QString());
    QCOMPARE(control<PictureView>("Picture1")->lineCount(), 0);
}

void AccessibilityTest::resultCanBeCopiedWithTheKeyboard() {
    measureRightAngle();
    auto* result = control<QLabel>("Resultat2");
    QVERIFY(result->focusPolicy() & Qt::TabFocus);
    result->setFocus();
    QTest::keyClick(result, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), localised("270.01"));
}

QTEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
