/*
 * Checks the table of measurements at three levels: the model alone, the table window over a
 * model, and the started main window. The model tests append rows of strings and read them back as
 * cells or as tab-separated text. The window tests press three points on the picture, then open
 * the table with Ctrl+H or copy the picture with Ctrl+Shift+C, and read widgets, geometry,
 * accessibility or the clipboard. A function ending in _data fills the rows that the test of the
 * same name fetches. The tests build their own models and windows, but share the application's
 * clipboard.
 */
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
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

// The order is the column order, and the tests below address cells by position: 1 is the picture's
// name, 5 and 6 are the angles, 7 is the unit.
QStringList headers() {
    return {"N°",    "Image",  "Point 1", "Sommet",   "Point 2", "Angle saillant", "Angle rentrant",
            "Unité", "Côté 1", "Côté 2",  "± 1 pixel"};
}

// Eleven cells, as many as headers() has titles. The number in cell 0 identifies the row after
// others were removed; the "x" cells are filler.
std::vector<std::string> rowNumbered(int number) {
    std::vector<std::string> row(11, "x");
    row[0] = std::to_string(number);
    return row;
}

// Reads the numbers from top to bottom, so a comparison checks both which rows are left and their
// order. An empty model gives an empty list.
QStringList firstColumn(const QAbstractItemModel& model) {
    QStringList numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers << model.index(row, 0).data().toString();
    return numbers;
}

// The press goes to the viewport, so the point is counted from the viewport's corner and not from
// the window's.
void pressAt(QWidget& window, QPoint at) {
    QTest::mouseClick(window.findChild<PictureView*>("Picture1")->viewport(), Qt::LeftButton, {},
                      at);
}

QString field(QWidget& window, const char* name) {
    return window.findChild<QLabel*>(name)->text();
}

} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration, and calls a slot
// ending in _data first to get the rows of its test.
class MeasurementsTest : public QObject {
    Q_OBJECT

private slots:
    void tabSeparatedText_data();
    void tabSeparatedText();
    void removedRows_data();
    void removedRows();
    void oldestRowsGoPastTheCapacity();
    void columnsWidenForANewRow();
    void measurementsCopiedFromTheWindow();
    void tableWindowOpensBesideAndCloses();
    void tableWindowLiesWithinTheScreen_data();
    void tableWindowLiesWithinTheScreen();
    void tableIsATableForAssistiveTechnologies();
    void pictureCopiedWithTheMeasurement_data();
    void pictureCopiedWithTheMeasurement();
    void nothingToCopyIsSaid();
};

// Column "rows" holds the positions to copy, "cells" the one row put into the model, and "text"
// the whole expected result, header line included.
void MeasurementsTest::tabSeparatedText_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("text");

    // Each line ends with a line feed, the header too, so a copy of no row is still one complete
    // line.
    const QString header = headers().join('\t') + '\n';
    const QStringList plain{"1",      "jardin.PNG", "101 ; 126", "100 ; 100", "74 ; 101", "89,99",
                            "270,01", "Degrés",     "272,2",     "182,2",     "4,57"};
    QTest::newRow("one row") << QList<int>{0} << plain << header + plain.join('\t') + '\n';
    // The model does hold a row here; it is the list of positions that is empty.
    QTest::newRow("no row: the header alone") << QList<int>{} << plain << header;
    QStringList odd = plain;
    // A tab or line break inside a cell would shift the columns or split the row when pasted. Each
    // such character becomes one space, so the tab gives one space and "\r\n" gives two, as in "et
    // lignes.jpg".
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

// Positions count from 0 and the numbers in the rows from 1, so removing position 2 takes away
// number 3.
void MeasurementsTest::removedRows_data() {
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("one") << QList<int>{2} << QStringList{"1", "2", "4", "5", "6"};
    // Positions refer to the table as it was before the call: 3, 1 and 2 are the numbers 4, 2 and
    // 3, which leaves 1, 5 and 6. Removing them one by one in the given order, without allowing
    // for the shift, would take the wrong rows.
    QTest::newRow("neighbours, in any order") << QList<int>{3, 1, 2} << QStringList{"1", "5", "6"};
    QTest::newRow("apart") << QList<int>{0, 5, 3} << QStringList{"2", "3", "5"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{};
    // Position 4 is number 5 and goes once, although named twice; position 9 is past the six rows
    // and is ignored.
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

// Three rows too many push out the numbers 1, 2 and 3, so the first row left is number 4 and the
// last is capacity + 3.
void MeasurementsTest::oldestRowsGoPastTheCapacity() {
    MeasurementsModel model(headers());
    for (int number = 1; number <= MeasurementsModel::capacity + 3; ++number)
        model.append(rowNumbered(number));
    QCOMPARE(model.rowCount(), MeasurementsModel::capacity);
    QCOMPARE(model.index(0, 0).data().toString(), QString("4"));
    QCOMPARE(model.index(model.rowCount() - 1, 0).data().toString(),
             QString::number(MeasurementsModel::capacity + 3));
}

void MeasurementsTest::columnsWidenForANewRow() {
    QWidget main;
    main.show();
    MeasurementsModel model(headers());
    MeasurementsWindow window(model, main);
    model.append(rowNumbered(1));
    window.toggle();
    // Taken with the table already open on the short name "x", so the growth measured next comes
    // from the appended row alone.
    const int before = window.table().columnWidth(1);
    std::vector<std::string> longer = rowNumbered(2);
    longer[1] = "une photo au nom plus long que les autres.jpg";
    model.append(longer);
    QVERIFY(window.table().columnWidth(1) > before);
    // A name of any length leaves room for the other columns.
    longer[1] = std::string(500, 'x');
    model.append(longer);
    // A name of 500 letters would need far more than 240 pixels, so this checks the upper limit of
    // the column and not the fit to its text.
    QVERIFY(window.table().columnWidth(1) <= 240);
}

// Five measurements on two pictures, three by mouse, one by keyboard and a flat one, copied
// from the window as a spreadsheet would paste them: every angle as the fields showed it.
void MeasurementsTest::measurementsCopiedFromTheWindow() {
    // The name must be in the folder for File1 to offer it at position 0, where it is clicked
    // further down.
    StartedWindow started("JPG\n", [](const QTemporaryDir& folder) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        writeFile(folder.filePath("jardin.JPG"), encoded(picture, "JPG"));
    });
    MainWindow& window = started.window;
    QStringList shown;
    // Presses one arm's end, the vertex and the other arm's end, then keeps both result fields
    // joined by '|'. The angles read from the table are joined in the same way, so the two lists
    // compare directly.
    const auto measure = [&](QPoint first, QPoint vertex, QPoint second) {
        for (const QPoint at : {first, vertex, second})
            pressAt(window, at);
        shown << field(window, "Resultat1") + '|' + field(window, "Resultat2");
    };
    measure({101, 126}, {100, 100}, {74, 101});
    measure({10, 10}, {200, 300}, {400, 20});
    // Index 2 is radians. The unit is changed before the third measurement and put back
    // afterwards, so the table must keep the unit each row was measured in.
    window.findChild<QComboBox*>("Combo2")->setCurrentIndex(2);
    measure({0, 0}, {50, 50}, {90, 3});

    clickName(*window.findChild<QListWidget*>("File1"), 0);
    window.findChild<QComboBox*>("Combo2")->setCurrentIndex(0);
    auto* picture = window.findChild<PictureView*>("Picture1");
    // The key presses that follow place the points from the keyboard.
    picture->setFocus();
    // From the centre of the picture: (150, 100), then (140, 100), then (140, 90).
    QTest::keyClick(picture, Qt::Key_Space);
    // An arrow with Shift moves ten pixels and Space presses the point. The arms (10, 0) and (0,
    // -10) from the vertex (140, 100) make the right angle checked below as "90|270".
    QTest::keyClick(picture, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Space);
    QTest::keyClick(picture, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(picture, Qt::Key_Space);
    shown << field(window, "Resultat1") + '|' + field(window, "Resultat2");
    // Three points on one line make a flat angle, which shows a message. It adds a fifth entry to
    // "shown", left out of the comparison below because the table words this case in its own way.
    measure({10, 10}, {20, 20}, {30, 30});
    QCOMPARE(started.messages.shown.size(), 1);

    // Ctrl+H is a shortcut, and Qt matches shortcuts in the active window, so the activation is
    // awaited first.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& table = window.measurementsWindow();
    QVERIFY(table.isVisible());
    QCOMPARE(table.windowTitle(), QString("Mesures"));
    // Select all, then copy: the clipboard gets all the rows, not just the one selected on
    // opening.
    QTest::keyClick(&table.table(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&table.table(), Qt::Key_C, Qt::ControlModifier);

    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY(text.endsWith('\n'));
    // Without dropping the final line feed, split would add an empty seventh entry to the header
    // and the five rows.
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
    // The flat measurement is left out here and checked by itself two lines below.
    QCOMPARE(angles.mid(0, 4), shown.mid(0, 4));
    QCOMPARE(shown[3], "90|270");
    // For a flat angle the first angle cell holds the explanation and the second is empty, but the
    // row keeps its eleven cells.
    QCOMPARE(angles[4], "Division par zéro = angle plat|");
    const QStringList first = lines[1].split('\t');
    // Cells 8 to 10 are the two sides and the ± 1 pixel column.
    QCOMPARE(first.mid(8),
             (QStringList{localised("272.2"), localised("182.2"), localised("4.57")}));
}

// Follows one table window through opening, closing with Escape, reopening and closing with
// Ctrl+H, with the rows kept in the main window's model throughout.
void MeasurementsTest::tableWindowOpensBesideAndCloses() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    measureRightAngle(window);
    // The table window is created on first use: after a measurement, but before Ctrl+H, there is
    // none to find.
    QVERIFY(!window.findChild<MeasurementsWindow*>());

    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& table = window.measurementsWindow();
    QVERIFY(table.isVisible());
    // A tool window that is not modal leaves the main window usable, so measuring can go on while
    // the table is open.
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
    // Closing hides the window and leaves the model alone.
    QCOMPARE(window.measurements().rowCount(), 1);

    // Effacer never touches the table; closing kept the row.
    QTest::mouseClick(window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    pressAt(window, {10, 10});
    pressAt(window, {20, 60});
    pressAt(window, {90, 10});
    QCOMPARE(window.measurements().rowCount(), 2);
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(table.isVisible());
    // The second measurement was made while the table was hidden, yet reopening selects its row,
    // position 1.
    const QModelIndexList selected = table.table().selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 1);
    // Delete acts on the selected newest row, so number 2 goes and number 1 stays.
    QTest::keyClick(&table.table(), Qt::Key_Delete);
    QCOMPARE(window.measurements().rowCount(), 1);
    QCOMPARE(window.measurements().index(0, 0).data().toString(), QString("1"));
    // The same shortcut closes the table when pressed inside the table's own window.
    QTest::keyClick(&table.table(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!table.isVisible());
}

// Also run at large scales, where the screen is smaller than the window would like to be.
void MeasurementsTest::tableWindowLiesWithinTheScreen_data() {
    QTest::addColumn<Qt::Alignment>("mainWindowAt");
    // The cast is needed because the column's type is Qt::Alignment while AlignCenter is a single
    // flag, and Qt Test checks the type of the data given. The rows below get that type from the |
    // between their flags.
    QTest::newRow("centred") << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("top left") << (Qt::AlignTop | Qt::AlignLeft);
    QTest::newRow("top right") << (Qt::AlignTop | Qt::AlignRight);
    QTest::newRow("bottom left") << (Qt::AlignBottom | Qt::AlignLeft);
    QTest::newRow("bottom right") << (Qt::AlignBottom | Qt::AlignRight);
    QTest::newRow("middle left") << (Qt::AlignVCenter | Qt::AlignLeft);
}

void MeasurementsTest::tableWindowLiesWithinTheScreen() {
    QFETCH(Qt::Alignment, mainWindowAt);
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    const QRect free = window.screen()->availableGeometry();
    // The size is cut to the free area before it is aligned. A frame 835 pixels wide in a free
    // width of 800 is placed as if it were 800 wide, so its left edge stays on the screen.
    const QRect main = QStyle::alignedRect(
        Qt::LeftToRight, mainWindowAt, window.frameGeometry().size().boundedTo(free.size()), free);
    window.move(main.topLeft());
    // A window may be moved some time after the call, so the position is retried until it is right
    // before the table is placed against it.
    QTRY_COMPARE(window.frameGeometry().topLeft(), main.topLeft());
    measureRightAngle(window);

    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    MeasurementsWindow& table = window.measurementsWindow();
    QVERIFY(table.isVisible());
    const QRect placed = table.frameGeometry();
    QVERIFY2(free.contains(placed), qPrintable(QString("%1,%2 %3x%4 on %5x%6")
                                                   .arg(placed.x())
                                                   .arg(placed.y())
                                                   .arg(placed.width())
                                                   .arg(placed.height())
                                                   .arg(free.width())
                                                   .arg(free.height())));
    // Beside the main window, where it leaves room for one.
    const QRegion room = QRegion(free).subtracted(window.frameGeometry());
    const QSize gap(8, 8);
    // The least room for the table's frame: its content of 420 x 140, the decorations as measured
    // on the main window, and the gap. Decorations of 2 x 30, for example, make it 430 x 178.
    const QSize smallest = QSize(420, 140) + (window.frameGeometry().size() - window.size()) + gap;
    // A QRegion is a set of rectangles that do not overlap, and one of them must hold the table
    // alone. Room spread over two of them does not count, so the check below is made only where
    // there is clearly space.
    const bool roomBeside = std::any_of(room.begin(), room.end(), [&](const QRect& part) {
        return part.width() >= smallest.width() && part.height() >= smallest.height();
    });
    if (roomBeside)
        QVERIFY(!placed.intersects(window.frameGeometry()));
    QVERIFY(table.table().height() >= 60);
}

// Reads the table through Qt's accessibility interfaces, as a screen reader would: its role, its
// size, and a cell together with its column title.
void MeasurementsTest::tableIsATableForAssistiveTechnologies() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    measureRightAngle(window);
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
    // A failing check returns from the function at once, so the cells are deleted by a guard that
    // runs on every way out.
    const auto deleteHeader = qScopeGuard([&] {
        for (QAccessibleInterface* cell : header)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(cell));
    });
    QCOMPARE(header.size(), 1);
    QCOMPARE(header[0]->text(QAccessible::Name), QString("Angle saillant"));
    QCOMPARE(cells->cellAt(0, 5)->text(QAccessible::Name), localised("89.99"));
}

void MeasurementsTest::pictureCopiedWithTheMeasurement_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<QString>("label");

    // The width of 1000 is the last one drawn with lines of one pixel; the next row, at 1001, gets
    // two. The number after the size is the index in the unit list: 0 degrees, 1 grades, 2
    // radians.
    QTest::newRow("1000 pixels wide: lines as the window draws them")
        << QSize(1000, 400) << 0 << 1 << "90°";
    QTest::newRow("1001 pixels wide: 2 pixels") << QSize(1001, 400) << 1 << 2 << "99.99 gr";
    QTest::newRow("transparent picture") << QSize(700, 300) << 2 << 1 << "1.57 rad";
}

void MeasurementsTest::pictureCopiedWithTheMeasurement() {
    QFETCH(QSize, size);
    QFETCH(int, unit);
    QFETCH(int, lineWidth);
    QFETCH(QString, label);
    // The width of 700 occurs in one row alone and so marks the transparent picture.
    const bool transparent = size.width() == 700;
    StartedWindow started("JPG\n");
    QImage picture(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture.fill(transparent ? QColor(255, 255, 255, 128) : QColor(Qt::white));
    const QString path = started.folder.filePath("blanc.png");
    writeFile(path, encoded(picture, "PNG"));
    MainWindow& window = started.window;
    // Loading goes on after the call returns, hence the wait before the points are pressed.
    window.openFile(path.toStdString());
    waitForLoad(window);
    window.findChild<QComboBox*>("Combo2")->setCurrentIndex(unit);
    // One arm runs left along y = 200 and the other up along x = 500, so the pixels across each
    // can be counted along a row or a column.
    const QPoint vertex(500, 200);
    for (const QPoint at : {QPoint(100, 200), vertex, QPoint(500, 50)})
        pressAt(window, at);
    // The field shows the bare number and the label has the unit behind it, so the unit is added
    // before they are compared.
    QCOMPARE(window.findChild<QLabel*>("Resultat1")->text().toStdString() + (unit == 0   ? "°"
                                                                             : unit == 1 ? " gr"
                                                                                         : " rad"),
             localised(label).toStdString());

    // Emptied first, so that a picture left by an earlier test cannot pass for this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(started.messages.shown.isEmpty());
    const QImage copy = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData())
                            .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(copy.size(), size);
    const auto red = [&](int x, int y) {
        const QColor pixel = copy.pixelColor(x, y);
        return pixel.red() == 255 && pixel.green() == 0 && pixel.blue() == 0;
    };
    // Across each arm, halfway along it: the pixels it covers are red, and as many as its width.
    for (const auto& [along, across] :
         {std::pair{QPoint(300, 0), QPoint(0, 1)}, std::pair{QPoint(500, 0), QPoint(1, 0)}}) {
        const QPoint middle =
            along.y() == 0 && across.y() == 1 ? QPoint(300, 200) : QPoint(500, 120);
        int covered = 0;
        // Looks at nine pixels across the arm. The red ones must lie within one pixel of its
        // middle and number exactly the line width.
        for (int step = -4; step <= 4; ++step) {
            const QPoint at = middle + across * step;
            if (red(at.x(), at.y())) {
                ++covered;
                QVERIFY(std::abs(step) <= 1);
            }
        }
        QCOMPARE(covered, lineWidth);
    }
    // The label beside the vertex, away from the arms (down and to the right), and not across
    // the angle between them.
    const auto marked = [&](QRect rect) {
        // Counts the pixels that differ from the corner (0, 0), which is far from the arms and the
        // label and so has the background's colour.
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += copy.pixelColor(x, y) != copy.pixelColor(0, 0);
        return count;
    };
    QVERIFY(marked(QRect(vertex + QPoint(3, 3), QSize(160, 100))) > 50);
    // This rectangle covers x 350 to 489 and y 60 to 189, inside the angle and clear of both arms.
    QCOMPARE(marked(QRect(vertex - QPoint(150, 140), QSize(140, 130))), 0);
    QCOMPARE(copy.pixelColor(0, 0).alpha(), transparent ? 128 : 255);
    // The window itself is as it was.
    QCOMPARE(window.findChild<PictureView*>("Picture1")->picture().pixelColor(300, 200),
             transparent ? QColor(255, 255, 255, 128) : QColor(Qt::white));
}

void MeasurementsTest::nothingToCopyIsSaid() {
    StartedWindow started("JPG\n");
    MainWindow& window = started.window;
    // Expects exactly one message, then empties the list so that the next call can expect one
    // again, and reactivates the window so that the shortcut reaches it.
    const auto copyAndAnswer = [&] {
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(started.messages.shown.size(), 1);
        QCOMPARE(started.messages.shown[0].title, QString("Copie de l'image"));
        QCOMPARE(started.messages.shown[0].text,
                 QString("Rien à copier : aucune mesure n'est tracée sur l'image."));
        started.messages.shown.clear();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    };
    copyAndAnswer();
    pressAt(window, {101, 126});
    pressAt(window, {100, 100});
    // Two points of three are pressed: an unfinished measurement counts as nothing to copy.
    copyAndAnswer();
    pressAt(window, {74, 101});
    QTest::mouseClick(window.findChild<QPushButton*>("Effacer"), Qt::LeftButton);
    copyAndAnswer();
    // A flat angle leaves its arms drawn: they are copied, with no label.
    for (const QPoint at : {QPoint(10, 10), QPoint(20, 20), QPoint(30, 30)})
        pressAt(window, at);
    // The flat angle has shown its own message. It is cleared so that the empty list below speaks
    // for the copy alone.
    started.messages.shown.clear();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(started.messages.shown.isEmpty());
    const QImage copy =
        qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    QCOMPARE(copy.size(), QSize(631, 451));
    // (15, 15) lies on the line from (10, 10) to (30, 30).
    QCOMPARE(copy.pixelColor(15, 15), QColor(Qt::red));
    // Brought to the copy's format so that raw pixel values can be compared.
    const QImage paper =
        window.findChild<PictureView*>("Picture1")->picture().convertToFormat(copy.format());
    // Covers 8 to 32 both ways, the arms with two pixels around them. Any change outside, such as
    // a label, fails the test.
    const QRect arms(8, 8, 25, 25);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            if (!arms.contains(x, y) && copy.pixel(x, y) != paper.pixel(x, y))
                QFAIL(qPrintable(QString("changed at %1, %2").arg(x).arg(y)));
}

// Provides main() with a QApplication. The .moc file must be included after it because the class
// with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(MeasurementsTest)
#include "measurements_test.moc"
