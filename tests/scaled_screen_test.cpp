// Run at several QT_SCALE_FACTOR values: the picture is shown at one picture pixel per logical
// pixel, a press gives the picture pixel shown under the pointer, and the arms are one picture
// pixel wide.
#include "toolkit/qt/picture_view.h"
#include "window/main_window.h"

#include "window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>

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

private:
    PictureView* picture() const { return m_window->findChild<PictureView*>("Picture1"); }
    QImage shown() const { return picture()->viewport()->grab().toImage(); }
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

// The toolkit reports the pointer at the top-left corner of the device pixel it is on.
void ScaledScreenTest::pressAtDevicePixel(QPoint device) {
    QWidget* area = picture()->viewport();
    const QPointF position(device.x() / m_scale, device.y() / m_scale);
    QMouseEvent press(QEvent::MouseButtonPress, position, area->mapToGlobal(position),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
}

// At a fractional scale no device pixel lies at a whole logical position: press on the device
// pixel that holds the picture pixel's centre.
void ScaledScreenTest::pressOnPicturePixel(QPoint pixel) {
    pressAtDevicePixel(QPoint(static_cast<int>(std::floor((pixel.x() + 0.5) * m_scale)),
                              static_cast<int>(std::floor((pixel.y() + 0.5) * m_scale))));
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

QTEST_MAIN(ScaledScreenTest)
#include "scaled_screen_test.moc"
