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
#include <QWindow>
#include <qpa/qplatformwindow.h>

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
    void wheelKeepsThePixelUnderThePointer_data();
    void wheelKeepsThePixelUnderThePointer();
    void smallerPictureIsCentred_data();
    void smallerPictureIsCentred();
    void keyboardCursorStartsInViewAndKeepsAMargin_data();
    void keyboardCursorStartsInViewAndKeepsAMargin();
    void keyboardCursorShowsOnAnyColour_data();
    void keyboardCursorShowsOnAnyColour();

private:
    // A picture of its own in the picture area, made smaller than it as a layout would.
    PictureView* viewOf(const QImage& image, QSize viewSize);
    // The viewport's device pixels, in the window's.
    QRectF areaOnDevice() const;
    // A Ctrl+wheel notch as the window system gives it: exact on the screen, rounded in the
    // widget. `device` is a device pixel of the window.
    void wheelAtDevicePixel(QPoint device, int notches);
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
    waitUntilListed(*m_window);
    clickName(*m_window->findChild<QListWidget*>("File1"), 0);
    QCOMPARE(picture()->picture().size(), QSize(200, 150));
    // The window takes its new size, and the picture area loses the graph paper's scroll bars,
    // as the window system answers, which a loaded machine may delay.
    QTRY_COMPARE(picture()->viewport()->size(), QSize(200, 150));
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

PictureView* ScaledScreenTest::viewOf(const QImage& image, QSize viewSize) {
    PictureView* view = picture();
    view->setPicture(image);
    view->setViewSize(viewSize);
    QCoreApplication::processEvents();
    return view;
}

QRectF ScaledScreenTest::areaOnDevice() const {
    const QWidget* area = picture()->viewport();
    return QRectF(QPointF(area->mapTo(m_window.get(), QPoint())) * m_scale,
                  QSizeF(area->size()) * m_scale);
}

void ScaledScreenTest::wheelAtDevicePixel(QPoint device, int notches) {
    QWidget* area = picture()->viewport();
    const QPointF nativeCorner = m_window->windowHandle()->handle()->geometry().topLeft();
    const QPointF global = (nativeCorner + QPointF(device)) / m_scale;
    const QPointF position =
        QPointF(device) / m_scale - QPointF(area->mapTo(m_window.get(), QPoint()));
    QWheelEvent wheel(position.toPoint(), global, {}, {0, 120 * notches}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
}

void ScaledScreenTest::wheelKeepsThePixelUnderThePointer_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("everyStep");
    QTest::newRow("6000 x 4000, in to 3200 % and back")
        << QSize(6000, 4000) << QPoint(489, 470) << 10 << true;
    QTest::newRow("32767 x 2000, in to 3200 % and back")
        << QSize(32767, 2000) << QPoint(689, 570) << 10 << true;
    // Out, the view stops at the picture's edge, and then the picture is smaller than the view and
    // centred; back in, the pixel is under the pointer again.
    QTest::newRow("6000 x 4000, out to 1/32 and back")
        << QSize(6000, 4000) << QPoint(489, 470) << -10 << false;
}

// Ten notches one way, then ten back: after every one the pixel under the pointer is the same.
void ScaledScreenTest::wheelKeepsThePixelUnderThePointer() {
    QFETCH(QSize, size);
    QFETCH(QPoint, pixel);
    QFETCH(int, notches);
    QFETCH(bool, everyStep);
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(128);
    PictureView* view = viewOf(grey, {1000, 800});
    const QPoint device = view->mapping().deviceRect(pixel).center();
    const PictureMapping start = view->mapping();
    QCOMPARE(start.pixelAt(device), pixel);
    const int direction = notches > 0 ? 1 : -1;
    for (int step = 1; step <= 2 * std::abs(notches); ++step) {
        wheelAtDevicePixel(device, step <= std::abs(notches) ? direction : -direction);
        if (!everyStep && step < 2 * std::abs(notches))
            continue;
        QVERIFY2(view->mapping().pixelAt(device) == pixel,
                 qPrintable(QString("step %1, at %2 %: (%3, %4)")
                                .arg(step)
                                .arg(view->zoom() * 100)
                                .arg(view->mapping().pixelAt(device).x())
                                .arg(view->mapping().pixelAt(device).y())));
    }
    QCOMPARE(view->zoom(), 1.0);
}

void ScaledScreenTest::smallerPictureIsCentred_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fitOrSteps"); // 0 for Ctrl+9, else that many steps out
    QTest::newRow("fit, wide picture") << QSize(3000, 1000) << 0;
    QTest::newRow("fit, tall picture") << QSize(1000, 3000) << 0;
    QTest::newRow("one step out") << QSize(500, 400) << 1;
    QTest::newRow("to 1/32") << QSize(500, 400) << 10;
}

// Where the picture is smaller than the area, the gaps on either side differ by a device pixel
// at most.
void ScaledScreenTest::smallerPictureIsCentred() {
    QFETCH(QSize, size);
    QFETCH(int, fitOrSteps);
    PictureView* view = viewOf(coordinatePicture().scaled(size), {500, 400});
    if (fitOrSteps == 0)
        QTest::keyClick(m_window.get(), Qt::Key_9, Qt::ControlModifier);
    for (int i = 0; i < fitOrSteps; ++i)
        QTest::keyClick(m_window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // The device pixels whose centres lie in the area.
    const QRectF exact = areaOnDevice();
    const auto edge = [](double at) { return static_cast<int>(std::floor(at + 0.5)); };
    const QRect area(QPoint(edge(exact.left()), edge(exact.top())),
                     QPoint(edge(exact.right()) - 1, edge(exact.bottom()) - 1));
    const QRect drawn = view->mapping().deviceRect(QRect(QPoint(), size));
    const int left = drawn.left() - area.left(), right = area.right() - drawn.right();
    const int top = drawn.top() - area.top(), bottom = area.bottom() - drawn.bottom();
    QVERIFY2(left >= 0 && right >= 0 && top >= 0 && bottom >= 0,
             qPrintable(QString("gaps %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom)));
    QVERIFY2(std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1,
             qPrintable(QString("gaps %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom)));
    // And the screen shows it there: the background around, the picture inside.
    const QImage screen = shown();
    const QPoint inside = drawn.center() - areaCorner();
    QCOMPARE(qBlue(screen.pixel(inside)), 128);
}

void ScaledScreenTest::keyboardCursorStartsInViewAndKeepsAMargin_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("key");
    QTest::newRow("100 %, right") << 1.0 << int(Qt::Key_Right);
    QTest::newRow("100 %, down") << 1.0 << int(Qt::Key_Down);
    QTest::newRow("3200 %, right") << 32.0 << int(Qt::Key_Right);
    QTest::newRow("3200 %, up") << 32.0 << int(Qt::Key_Up);
}

// On a picture much larger than the view, the cursor starts at the centre of what is shown, and
// however far it goes the view keeps it 16 device pixels inside.
void ScaledScreenTest::keyboardCursorStartsInViewAndKeepsAMargin() {
    QFETCH(double, zoom);
    QFETCH(int, key);
    QImage grey(6000, 4000, QImage::Format_Grayscale8);
    grey.fill(200);
    PictureView* view = viewOf(grey, {400, 300});
    view->setZoom(zoom);
    // Far from the picture's edges, where the view can always follow.
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
        bar->setValue(bar->maximum() / 2);
    view->setFocus();
    const QRectF area = areaOnDevice();
    const QPoint centre = view->mapping().pixelAt(PictureMapping::devicePixelAt(area.center()));
    QCOMPARE(view->keyboardCursor(), centre);
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(view, Qt::Key(key), Qt::ShiftModifier);
        const QRect cursor = view->mapping().deviceRect(view->keyboardCursor());
        const QRectF within = area.adjusted(16, 16, -16, -16);
        QVERIFY2(within.contains(QRectF(cursor)),
                 qPrintable(QString("step %1: cursor on (%2, %3) %4 x %5, view from (%6, %7)")
                                .arg(i)
                                .arg(cursor.x())
                                .arg(cursor.y())
                                .arg(cursor.width())
                                .arg(cursor.height())
                                .arg(area.x())
                                .arg(area.y())));
    }
}

void ScaledScreenTest::keyboardCursorShowsOnAnyColour_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("black") << QColor(Qt::black);
    QTest::newRow("middle grey") << QColor(128, 128, 128);
    QTest::newRow("red") << QColor(Qt::red);
}

// Whatever the picture, the cursor carries its own contrast: a white pixel beside a black one.
void ScaledScreenTest::keyboardCursorShowsOnAnyColour() {
    QFETCH(QColor, colour);
    QImage filled(300, 200, QImage::Format_RGB32);
    filled.fill(colour);
    PictureView* view = viewOf(filled, {304, 204});
    view->setFocus();
    QCoreApplication::processEvents();
    const QImage screen = shown();
    int contrasts = 0;
    for (int y = 1; y < screen.height(); ++y)
        for (int x = 1; x < screen.width(); ++x)
            for (const QRgb other : {screen.pixel(x - 1, y), screen.pixel(x, y - 1)})
                if ((screen.pixel(x, y) | other) == qRgb(255, 255, 255) &&
                    (screen.pixel(x, y) & other & 0xFFFFFF) == 0)
                    ++contrasts;
    QVERIFY2(contrasts >= 8, qPrintable(QString::number(contrasts)));
}

QTEST_MAIN(ScaledScreenTest)
#include "scaled_screen_test.moc"
