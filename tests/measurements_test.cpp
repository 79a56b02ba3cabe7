#include "toolkit/qt/measurements_model.h"
#include "toolkit/qt/measurements_window.h"
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace {

QStringList headers() {
    return {"N°",    "Image",  "Point 1", "Sommet",   "Point 2", "Angle saillant", "Angle rentrant",
            "Unité", "Côté 1", "Côté 2",  "± 1 pixel"};
}

std::vector<std::string> rowNumbered(int number) {
    std::vector<std::string> row(11, "x");
    row[0] = std::to_string(number);
    return row;
}

QStringList firstColumn(const QAbstractItemModel& model) {
    QStringList numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers << model.index(row, 0).data().toString();
    return numbers;
}

void pressAt(QWidget& window, QPoint at) {
    QTest::mouseClick(window.findChild<PictureView*>("Picture1")->viewport(), Qt::LeftButton, {},
                      at);
}

QString field(QWidget& window, const char* name) {
    return window.findChild<QLabel*>(name)->text();
}

} // namespace

class MeasurementsTest : public QObject {
    Q_OBJECT

private slots:
    void tabSeparatedText_data();
    void tabSeparatedText();
    void removedRows_data();
    void removedRows();
    void oldestRowsGoPastTheCapacity();
    void measurementsCopiedFromTheWindow();
    void tableWindowOpensBesideAndCloses();
    void tableIsATableForAssistiveTechnologies();
};

void MeasurementsTest::tabSeparatedText_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("text");

    const QString header = headers().join('\t') + '\n';
    const QStringList plain{"1",      "jardin.PNG", "101 ; 126", "100 ; 100", "74 ; 101", "89,99",
                            "270,01", "Degrés",     "272,2",     "182,2",     "4,57"};
    QTest::newRow("one row") << QList<int>{0} << plain << header + plain.join('\t') + '\n';
    QTest::newRow("no row: the header alone") << QList<int>{} << plain << header;
    QStringList odd = plain;
    odd[1] = "deux\tcolonnes\net\r\nlignes.jpg";
    QStringList shown = plain;
    shown[1] = "deux colonnes et  lignes.jpg";
    QTest::newRow("tabs and line breaks in a name")
        << QList<int>{0} << odd << header + shown.join('\t') + '\n';
}

void MeasurementsTest::tabSeparatedText() {
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, cells);
    QFETCH(QString, text);
    MeasurementsModel model(headers());
    std::vector<std::string> row;
    for (const QString& cell : cells)
        row.push_back(cell.toStdString());
    model.append(row);
    QCOMPARE(model.tabSeparated(rows), text);
}

void MeasurementsTest::removedRows_data() {
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("one") << QList<int>{2} << QStringList{"1", "2", "4", "5", "6"};
    QTest::newRow("neighbours, in any order") << QList<int>{3, 1, 2} << QStringList{"1", "5", "6"};
    QTest::newRow("apart") << QList<int>{0, 5, 3} << QStringList{"2", "3", "5"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{};
    QTest::newRow("twice the same, and one outside")
        << QList<int>{4, 4, 9} << QStringList{"1", "2", "3", "4", "6"};
}

void MeasurementsTest::removedRows() {
    QFETCH(QList<int>, removed);
    QFETCH(QStringList, left);
    MeasurementsModel model(headers());
    for (int number = 1; number <= 6; ++number)
        model.append(rowNumbered(number));
    model.removeRowsAt(removed);
    QCOMPARE(firstColumn(model), left);
}

void MeasurementsTest::oldestRowsGoPastTheCapacity() {
    MeasurementsModel model(headers());
    for (int number = 1; number <= MeasurementsModel::capacity + 3; ++number)
        model.append(rowNumbered(number));
    QCOMPARE(model.rowCount(), MeasurementsModel::capacity);
    QCOMPARE(model.index(0, 0).data().toString(), QString("4"));
    QCOMPARE(model.index(model.rowCount() - 1, 0).data().toString(),
             QString::number(MeasurementsModel::capacity + 3));
}

// Five measurements on two pictures, three by mouse, one by keyboard and a flat one, copied
// from the window as a spreadsheet would paste them: every angle as the fields showed it.
void MeasurementsTest::measurementsCopiedFromTheWindow() {
    StartedWindow started("JPG\n", [](const QTemporaryDir& folder) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        writeFile(folder.filePath("jardin.JPG"), encoded(picture, "JPG"));
    });
    MainWindow& window = started.window;
    QStringList shown;
    const auto measure = [&](QPoint first, QPoint vertex, QPoint second) {
        for (const QPoint at : {first, vertex, second})
            pressAt(window, at);
        shown << field(window, "Resultat1") + '|' + field(window, "Resultat2");
    };
    measure({101, 126}, {100, 100}, {74, 101});
    measure({10, 10}, {200, 300}, {400, 20});
    window.findChild<QComboBox*>("Combo2")->setCurrentIndex(2);
    measure({0, 0}, {50, 50}, {90, 3});

    clickName(*window.findChild<QListWidget*>("File1"), 0);
    window.findChild<QComboBox*>("Combo2")->setCurrentIndex(0);
    auto* picture = window.findChild<PictureView*>("Picture1");
    picture->setFocus();
    // From the centre of the picture: (150, 100), then (140, 100), then (140, 90).
    QTest::keyClick(picture, Qt::Key_Space);
    QTest::keyClick(picture, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Space);
    QTest::keyClick(picture, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Space);
    shown << field(window, "Resultat1") + '|' + field(window, "Resultat2");
    measure({10, 10}, {20, 20}, {30, 30});
    QCOMPARE(started.messages.shown.size(), 1);

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& table = window.measurementsWindow();
    QVERIFY(table.isVisible());
    QCOMPARE(table.windowTitle(), QString("Mesures"));
    QTest::keyClick(&table.table(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&table.table(), Qt::Key_C, Qt::ControlModifier);

    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY(text.endsWith('\n'));
    const QStringList lines = text.chopped(1).split('\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0].split('\t'), headers());
    QStringList pictures, points, angles, units;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split('\t');
        QCOMPARE(cells.size(), 11);
        pictures << cells[1];
        points << cells[2] + " " + cells[3] + " " + cells[4];
        angles << cells[5] + '|' + cells[6];
        units << cells[7];
    }
    QCOMPARE(pictures, (QStringList{"papier millimétré", "papier millimétré", "papier millimétré",
                                    "jardin.JPG", "jardin.JPG"}));
    QCOMPARE(points[3], QString("150 ; 100 140 ; 100 140 ; 90"));
    QCOMPARE(units, (QStringList{"Degrés", "Degrés", "Radians", "Degrés", "Degrés"}));
    QCOMPARE(angles.mid(0, 4), shown.mid(0, 4));
    QCOMPARE(shown[3], "90|270");
    QCOMPARE(angles[4], "Division par zéro = angle plat|");
    const QStringList first = lines[1].split('\t');
    QCOMPARE(first.mid(8),
             (QStringList{localised("272.2"), localised("182.2"), localised("4.57")}));
}

void MeasurementsTest::tableWindowOpensBesideAndCloses() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    pressAt(window, {101, 126});
    pressAt(window, {100, 100});
    pressAt(window, {74, 101});
    QVERIFY(!window.findChild<MeasurementsWindow*>());

    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& table = window.measurementsWindow();
    QVERIFY(table.isVisible());
    QVERIFY(table.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!table.isModal());
    // Below the main window on this screen: there is too little room on either side.
    QVERIFY(window.screen()->availableGeometry().contains(table.frameGeometry()));
    QVERIFY(!table.frameGeometry().intersects(window.frameGeometry()));
    QVERIFY(table.height() >= 100);
    // The newest row is selected, and Delete removes it.
    QCOMPARE(table.table().selectionModel()->selectedRows().size(), 1);
    QTest::keyClick(&table.table(), Qt::Key_Escape);
    QVERIFY(!table.isVisible());
    QCOMPARE(window.measurements().rowCount(), 1);

    // Effacer never touches the table; closing kept the row.
    QTest::mouseClick(window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    pressAt(window, {10, 10});
    pressAt(window, {20, 60});
    pressAt(window, {90, 10});
    QCOMPARE(window.measurements().rowCount(), 2);
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(table.isVisible());
    const QModelIndexList selected = table.table().selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 1);
    QTest::keyClick(&table.table(), Qt::Key_Delete);
    QCOMPARE(window.measurements().rowCount(), 1);
    QCOMPARE(window.measurements().index(0, 0).data().toString(), QString("1"));
    QTest::keyClick(&table.table(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!table.isVisible());
}

void MeasurementsTest::tableIsATableForAssistiveTechnologies() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    pressAt(window, {101, 126});
    pressAt(window, {100, 100});
    pressAt(window, {74, 101});
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QTableView& view = window.measurementsWindow().table();

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 1);
    QCOMPARE(cells->columnCount(), 11);
    QAccessibleTableCellInterface* salient = cells->cellAt(0, 5)->tableCellInterface();
    QVERIFY(salient);
    // The header cells are made for the caller, who owns them.
    const QList<QAccessibleInterface*> header = salient->columnHeaderCells();
    const auto deleteHeader = qScopeGuard([&] {
        for (QAccessibleInterface* cell : header)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(cell));
    });
    QCOMPARE(header.size(), 1);
    QCOMPARE(header[0]->text(QAccessible::Name), QString("Angle saillant"));
    QCOMPARE(cells->cellAt(0, 5)->text(QAccessible::Name), localised("89.99"));
}

QTEST_MAIN(MeasurementsTest)
#include "measurements_test.moc"
