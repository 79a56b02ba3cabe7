// Run at several QT_SCALE_FACTOR values: the picture is shown at one picture pixel per logical
// pixel, a press gives the picture pixel shown under the pointer, and the arms are one picture
// pixel wide. At 1.25 the picture area's corner falls inside a device pixel. What is shown is
// read from the whole window, in its device pixels, as the screen has it.
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>

namespace {

// Every pixel tells where it is: red is x, green is y.
QImage coordinatePicture() {
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y, 128));
    return picture;
}

} // namespace

class ScaledScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pressGivesThePixelShownUnderThePointer();
    void armsAreOnePicturePixelWide();
    void measurementTextsAreExact();
    void zoomedPressGivesThePixelShownUnderThePointer_data();
    void zoomedPressGivesThePixelShownUnderThePointer();
    void zoomedArmsStayOnTheirPixels();
    void zoomKeysAndWheel();

private:
    PictureView* picture() const { return m_window->findChild<PictureView*>("Picture1"); }
    QImage shown() const;
    // The first device pixel of the picture area, in the window's device pixels.
    QPoint areaCorner() const;
    void pressAtDevicePixel(QPoint device);
    void pressOnPicturePixel(QPoint pixel);
    QPoint lastStoredPoint() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MessageAnswerer> m_messages;
    std::unique_ptr<MainWindow> m_window;
    double m_scale = 1;
};

void ScaledScreenTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    writeFile(m_folder->filePath("formats.txt"), "PNG\n");
    QVERIFY(coordinatePicture().save(m_folder->filePath("grid.png")));
    m_messages = std::make_unique<MessageAnswerer>();
    m_window = std::make_unique<MainWindow>();
    m_window->load(m_folder->path());
    m_window->show();
    waitUntilListed(*m_window);
    auto* combo1 = m_window->findChild<QComboBox*>("Combo1");
    combo1->setCurrentIndex(0);
    emit combo1->activated(0);
    clickName(*m_window->findChild<QListWidget*>("File1"), 0);
    QCOMPARE(picture()->picture().size(), QSize(200, 150));
    m_scale = picture()->devicePixelRatioF();
    QCOMPARE(m_scale, qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
}

void ScaledScreenTest::cleanup() {
    m_window.reset();
    m_messages.reset();
    m_folder.reset();
}

// The area's pixels, from its first device pixel on.
QImage ScaledScreenTest::shown() const {
    const QImage window = m_window->grab().toImage();
    const QSize area = picture()->viewport()->size() * m_scale;
    return window.copy(QRect(areaCorner(), area));
}

QPoint ScaledScreenTest::areaCorner() const {
    const QPointF origin =
        QPointF(picture()->viewport()->mapTo(m_window.get(), QPoint())) * m_scale;
    // The window system gives a widget the device pixels whose centres lie inside it.
    return QPoint(static_cast<int>(std::floor(origin.x() + 0.5)),
                  static_cast<int>(std::floor(origin.y() + 0.5)));
}

// As the window system delivers it: the pointer at the top-left corner of the device pixel it
// is on, exact in the window, rounded to a logical pixel in the widget. `device` counts from the
// area's first device pixel.
void ScaledScreenTest::pressAtDevicePixel(QPoint device) {
    QWidget* area = picture()->viewport();
    const QPointF inWindow = QPointF(device + areaCorner()) / m_scale;
    const QPointF position = inWindow - QPointF(area->mapTo(m_window.get(), QPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, position.toPoint(), inWindow,
                      m_window->mapToGlobal(inWindow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &press);
}

// At a fractional scale no device pixel lies at a whole logical position: press on the device
// pixel that holds the picture pixel's centre.
void ScaledScreenTest::pressOnPicturePixel(QPoint pixel) {
    const QPointF origin =
        QPointF(picture()->viewport()->mapTo(m_window.get(), QPoint())) * m_scale;
    pressAtDevicePixel(
        QPoint(static_cast<int>(std::floor(origin.x() + (pixel.x() + 0.5) * m_scale)),
               static_cast<int>(std::floor(origin.y() + (pixel.y() + 0.5) * m_scale))) -
        areaCorner());
}

QPoint ScaledScreenTest::lastStoredPoint() const {
    const WindowState& state = m_window->form1().state();
    switch (state.Clic) {
    case 1:
        return QPoint(qRound(state.X1), qRound(state.Y1));
    case 2:
        return QPoint(qRound(state.X2), qRound(state.Y2));
    default:
        return QPoint(qRound(state.X3), state.Y3);
    }
}

void ScaledScreenTest::pressGivesThePixelShownUnderThePointer() {
    const QImage screen = shown();
    QCOMPARE(screen.width(), qRound(200 * m_scale));
    for (int d = 0; d < 40; ++d) {
        for (const QPoint device : {QPoint(d, d), QPoint(d, 2 * d + 1), QPoint(3 * d + 2, d)}) {
            const QRgb colour = screen.pixel(device);
            pressAtDevicePixel(device);
            QCOMPARE(lastStoredPoint(), QPoint(qRed(colour), qGreen(colour)));
        }
    }
}

void ScaledScreenTest::armsAreOnePicturePixelWide() {
    const QImage before = shown();
    for (const QPoint at : {QPoint(50, 20), QPoint(50, 60), QPoint(90, 60)})
        pressOnPicturePixel(at);
    const QImage after = shown();

    // Across the vertical arm, and down across the horizontal one, the red device pixels are
    // exactly those that show picture column 50, and picture row 60.
    const int row = qRound(40 * m_scale);
    const int column = qRound(70 * m_scale);
    for (int d = 0; d < qRound(100 * m_scale); ++d) {
        const bool redAcross = after.pixel(d, row) == qRgb(255, 0, 0);
        QCOMPARE(redAcross, qRed(before.pixel(d, row)) == 50);
        const bool redDown = after.pixel(column, d) == qRgb(255, 0, 0);
        QCOMPARE(redDown, qGreen(before.pixel(column, d)) == 60);
    }
}

void ScaledScreenTest::measurementTextsAreExact() {
    for (const QPoint at : {QPoint(101, 126), QPoint(100, 100), QPoint(74, 101)})
        pressOnPicturePixel(at);
    QCOMPARE(m_window->findChild<QLabel*>("Resultat1")->text(), localised("89.99"));
    QCOMPARE(m_window->findChild<QLabel*>("Resultat2")->text(), localised("270.01"));
}

void ScaledScreenTest::zoomedPressGivesThePixelShownUnderThePointer_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QPoint>("scroll");

    QTest::newRow("1/8") << -6 << QPoint(0, 0);
    QTest::newRow("1") << 0 << QPoint(0, 0);
    QTest::newRow("2.83") << 3 << QPoint(0, 0);
    QTest::newRow("2.83, scrolled") << 3 << QPoint(137, 61);
    QTest::newRow("32") << 10 << QPoint(0, 0);
    QTest::newRow("32, scrolled") << 10 << QPoint(3001, 2333);
}

// Enlarged, the device pixel shows exactly the pixel a press there gives; reduced (1/8) it
// shows the mean of a block around that pixel.
void ScaledScreenTest::zoomedPressGivesThePixelShownUnderThePointer() {
    QFETCH(int, step);
    QFETCH(QPoint, scroll);
    PictureView* view = picture();
    view->setZoom(std::pow(2.0, step / 2.0));
    view->horizontalScrollBar()->setValue(scroll.x());
    view->verticalScrollBar()->setValue(scroll.y());
    QCOMPARE(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
             scroll);
    const QImage screen = shown();
    const int tolerance = step < 0 ? 8 : 0;
    // Reduced, the picture is centred and covers only part of the view.
    QPoint start;
    while (qBlue(screen.pixel(start.x(), screen.height() / 2)) != 128)
        start.rx()++;
    while (qBlue(screen.pixel(screen.width() / 2, start.y())) != 128)
        start.ry()++;
    for (int d = 0; d < 40; ++d) {
        for (QPoint device : {QPoint(d, d), QPoint(3 * d + 1, 2 * d), QPoint(2 * d, d + 7)}) {
            device += start;
            if (!screen.rect().contains(device) || qBlue(screen.pixel(device)) != 128)
                continue;
            const QRgb colour = screen.pixel(device);
            pressAtDevicePixel(device);
            const QPoint pressed = lastStoredPoint();
            QVERIFY2(std::abs(pressed.x() - qRed(colour)) <= tolerance &&
                         std::abs(pressed.y() - qGreen(colour)) <= tolerance,
                     qPrintable(QString("device (%1, %2) shows (%3, %4), press gave (%5, %6)")
                                    .arg(device.x())
                                    .arg(device.y())
                                    .arg(qRed(colour))
                                    .arg(qGreen(colour))
                                    .arg(pressed.x())
                                    .arg(pressed.y())));
        }
    }
}

// At 2.83, the red device pixels across an arm all show the picture column (or row) it joins.
void ScaledScreenTest::zoomedArmsStayOnTheirPixels() {
    PictureView* view = picture();
    view->setZoom(std::pow(2.0, 1.5));
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    const QImage before = shown();
    const QPointF origin = QPointF(view->viewport()->mapTo(m_window.get(), QPoint())) * m_scale;
    const auto deviceOf = [&](QPoint pixel) {
        return QPoint(int(std::floor(origin.x() + (pixel.x() + 0.5) * view->zoom() * m_scale)),
                      int(std::floor(origin.y() + (pixel.y() + 0.5) * view->zoom() * m_scale))) -
               areaCorner();
    };
    for (const QPoint at : {QPoint(20, 8), QPoint(20, 30), QPoint(50, 30)})
        pressAtDevicePixel(deviceOf(at));
    QCOMPARE(view->lineCount(), 2);
    const QImage after = shown();
    const int row = deviceOf({0, 20}).y();
    const int column = deviceOf({35, 0}).x();
    int redAcross = 0, redDown = 0;
    for (int d = 0; d < std::min(after.width(), after.height()); ++d) {
        if (after.pixel(d, row) == qRgb(255, 0, 0)) {
            ++redAcross;
            QCOMPARE(qRed(before.pixel(d, row)), 20);
        }
        if (after.pixel(column, d) == qRgb(255, 0, 0)) {
            ++redDown;
            QCOMPARE(qGreen(before.pixel(column, d)), 30);
        }
    }
    // One logical pixel wide: as many device pixels as the scale, rounded either way.
    const int widest = int(std::ceil(m_scale));
    QVERIFY(redAcross >= 1 && redAcross <= widest);
    QVERIFY(redDown >= 1 && redDown <= widest);
}

void ScaledScreenTest::zoomKeysAndWheel() {
    PictureView* view = picture();
    const QSize size = view->size();
    QTest::keyClick(m_window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(view->zoom(), std::sqrt(2.0));
    QCOMPARE(view->zoomOverlay(), QString("141 %"));
    QTest::keyClick(m_window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(view->zoom(), std::sqrt(0.5));
    QTest::keyClick(m_window.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(view->zoom(), 1.0);

    // Around the pointer: the picture pixel under it stays under it.
    const QPointF pointer(60, 40);
    const QPoint before = view->pixelAt(pointer);
    QWheelEvent wheel(pointer, view->viewport()->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QCOMPARE(view->zoom(), std::sqrt(2.0));
    QVERIFY((view->pixelAt(pointer) - before).manhattanLength() <= 1);

    QTest::keyClick(m_window.get(), Qt::Key_9, Qt::ControlModifier);
    QVERIFY(view->zoom() > 0.9 && view->zoom() <= 1.0);
    // Zooming never moves or resizes a control; a load returns to natural size.
    QCOMPARE(view->size(), size);
    clickName(*m_window->findChild<QListWidget*>("File1"), 0);
    QCOMPARE(view->zoom(), 1.0);
}

QTEST_MAIN(ScaledScreenTest)
#include "scaled_screen_test.moc"
