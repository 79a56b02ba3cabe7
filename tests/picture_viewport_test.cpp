// The zoom, scroll and centring rules of a view on a picture, at screen scales and device origins
// that fall inside a device pixel, as the view's widget applies them.
#include "toolkit/qt/picture_viewport.h"

#include <QTest>

#include <cmath>

class PictureViewportTest : public QObject {
    Q_OBJECT

private slots:
    void zoomStepsKeepThePictureUnderThePoint_data();
    void zoomStepsKeepThePictureUnderThePoint();
    void smallerPictureIsCentredOnWholeDevicePixels_data();
    void smallerPictureIsCentredOnWholeDevicePixels();
    void keyboardCursorIsKeptInsideTheMargin_data();
    void keyboardCursorIsKeptInsideTheMargin();
    void scrollRangesReachThePictureLastDevicePixel_data();
    void scrollRangesReachThePictureLastDevicePixel();
};

namespace {

constexpr int barWidth = 15;

// A view of `room` logical pixels that shows a scroll bar wherever the viewport asks for one, as
// the widget does, and gives the viewport its size once the bars are shown or hidden.
struct View {
    double scale;
    QPointF origin;
    QSize room;
    PictureViewport viewport;

    View(double screenScale, QPointF deviceOrigin, QSize roomSize, QSize picture)
        : scale(screenScale), origin(deviceOrigin), room(roomSize) {
        viewport.setPicture(picture);
        viewport.setView(scale, room, room);
        viewport.keepOffsetInRange();
        showBars();
    }

    void showBars() {
        const bool across = viewport.horizontalBar().maximum > 0;
        const bool down = viewport.verticalBar().maximum > 0;
        viewport.resize(scale, room, room - QSize(down ? barWidth : 0, across ? barWidth : 0),
                        origin);
    }

    void zoomAbout(double zoom, QPointF device) {
        viewport.zoomAbout(zoom, device, origin);
        showBars();
    }

    PictureMapping mapping() const { return viewport.mapping(origin); }

    // The device pixels whose centres lie in the view, as the window system gives them.
    QRect area() const {
        const QPointF end =
            origin + QPointF(viewport.size().width(), viewport.size().height()) * scale;
        const auto edge = [](double at) { return static_cast<int>(std::floor(at + 0.5)); };
        return QRect(QPoint(edge(origin.x()), edge(origin.y())),
                     QPoint(edge(end.x()) - 1, edge(end.y()) - 1));
    }

    QRect drawn() const { return mapping().deviceRect(QRect(QPoint(), viewport.pictureSize())); }
};

void addViewColumns() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("picture");
}

View fetchedView() {
    QFETCH(double, scale);
    QFETCH(QPointF, origin);
    QFETCH(QSize, room);
    QFETCH(QSize, picture);
    return View(scale, origin, room, picture);
}

QString described(const QRect& rect) {
    return QString("(%1, %2) to (%3, %4)")
        .arg(rect.left())
        .arg(rect.top())
        .arg(rect.right())
        .arg(rect.bottom());
}

} // namespace

void PictureViewportTest::zoomStepsKeepThePictureUnderThePoint_data() {
    addViewColumns();
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPointF>("point"); // in the view's logical pixels
    QTest::addColumn<QString>("steps"); // + in, - out; every run comes back to its first zoom

    const QSize room(500, 400);
    const QSize large(6000, 4000);
    QTest::newRow("1, in and out") << 1.0 << QPointF(10, 10) << room << large << QPoint(2000, 1500)
                                   << QPointF(120, 250) << "+++---";
    QTest::newRow("1.25, in, out, in, out") << 1.25 << QPointF(12.5, 11.25) << room << large
                                            << QPoint(2000, 1500) << QPointF(333, 17) << "+-+-+-+-";
    QTest::newRow("1.5, to 32 and back")
        << 1.5 << QPointF(15, 47) << room << large << QPoint(1000, 1000) << QPointF(250.5, 199)
        << "++++++++++----------";
    QTest::newRow("1.75, out until centred, then back")
        << 1.75 << QPointF(17.5, 3.5) << room << large << QPoint(3000, 2000) << QPointF(40, 380)
        << "------++++++";
    QTest::newRow("2, near the picture's corner")
        << 2.0 << QPointF(20, 20) << room << large << QPoint(0, 0) << QPointF(3, 2) << "+++--+--";
    QTest::newRow("1.25, held at the far edge, then back")
        << 1.25 << QPointF(12.5, 12.5) << room << QSize(1000, 800) << QPoint(600, 500)
        << QPointF(480, 380) << "---+++";
    QTest::newRow("1.5, a picture smaller than the view")
        << 1.5 << QPointF(15, 15) << room << QSize(300, 200) << QPoint(0, 0) << QPointF(200, 150)
        << "++--+-";
}

// Through any run of steps around a point, the picture position under it stays within a device
// pixel, but where the view is held at the picture's edge or centres a smaller picture; and once
// the run is back at its first zoom it is under the point again, whatever happened between.
void PictureViewportTest::zoomStepsKeepThePictureUnderThePoint() {
    View view = fetchedView();
    QFETCH(QPoint, scroll);
    QFETCH(QPointF, point);
    QFETCH(QString, steps);
    view.viewport.scrollTo(scroll);
    const QPointF device = view.origin + point * view.scale;
    const QPointF picture = view.mapping().toPicture(device);
    const double firstZoom = view.viewport.zoom();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        view.zoomAbout(view.viewport.nextZoom(steps[i] == '+' ? 1 : -1), device);
        const QPointF now = view.mapping().toDevice(picture);
        const QPointF offset = view.viewport.offset();
        const QSizeF content = QSizeF(view.viewport.pictureSize()) * view.viewport.zoom();
        const QSize size = view.viewport.size();
        const auto keptOrHeld = [](double at, double wanted, double offsetNow, double length,
                                   int visible) {
            const bool held =
                length <= visible || offsetNow <= 0 || offsetNow >= length - visible - 1e-9;
            return std::abs(at - wanted) <= 1 || held;
        };
        QVERIFY2(keptOrHeld(now.x(), device.x(), offset.x(), content.width(), size.width()) &&
                     keptOrHeld(now.y(), device.y(), offset.y(), content.height(), size.height()),
                 qPrintable(QString("step %1 to %2: the point's picture position is at (%3, %4), "
                                    "the point at (%5, %6)")
                                .arg(i)
                                .arg(view.viewport.zoom())
                                .arg(now.x())
                                .arg(now.y())
                                .arg(device.x())
                                .arg(device.y())));
    }
    QCOMPARE(view.viewport.zoom(), firstZoom);
    const QPointF back = view.mapping().toDevice(picture);
    QVERIFY2(std::abs(back.x() - device.x()) <= 1 && std::abs(back.y() - device.y()) <= 1,
             qPrintable(QString("back at (%1, %2), the point at (%3, %4)")
                            .arg(back.x())
                            .arg(back.y())
                            .arg(device.x())
                            .arg(device.y())));
}

void PictureViewportTest::smallerPictureIsCentredOnWholeDevicePixels_data() {
    addViewColumns();
    QTest::addColumn<int>("stepsOut"); // 0 to fit the picture in the view

    const QSize room(500, 400);
    QTest::newRow("1.25, natural size")
        << 1.25 << QPointF(12.5, 11.25) << room << QSize(301, 199) << -1;
    QTest::newRow("1.25, fit, wide")
        << 1.25 << QPointF(12.5, 11.25) << room << QSize(3000, 1000) << 0;
    QTest::newRow("1.25, fit, tall")
        << 1.25 << QPointF(13.75, 12.5) << room << QSize(1000, 3001) << 0;
    QTest::newRow("1.25, one step out")
        << 1.25 << QPointF(12.5, 12.5) << room << QSize(501, 401) << 1;
    QTest::newRow("1.5, natural size") << 1.5 << QPointF(15, 46.5) << room << QSize(333, 111) << -1;
    QTest::newRow("1.5, fit, wide") << 1.5 << QPointF(15, 15) << room << QSize(3001, 1000) << 0;
    QTest::newRow("1.5, three steps out")
        << 1.5 << QPointF(16.5, 15) << room << QSize(1001, 777) << 3;
    QTest::newRow("1.5, to 1/32") << 1.5 << QPointF(15, 15) << room << QSize(500, 400) << 10;
}

// Where the picture is smaller than the view, the gaps on either side are whole device pixels and
// differ by one at most.
void PictureViewportTest::smallerPictureIsCentredOnWholeDevicePixels() {
    View view = fetchedView();
    QFETCH(int, stepsOut);
    const QPointF centre =
        view.origin + QPointF(view.room.width(), view.room.height()) * (view.scale / 2);
    if (stepsOut == 0)
        view.zoomAbout(*view.viewport.fitZoom(), centre);
    for (int i = 0; i < stepsOut; ++i)
        view.zoomAbout(view.viewport.nextZoom(-1), centre);

    const QPointF corner = view.mapping().toDevice({0, 0}) - view.origin;
    const QSizeF content = QSizeF(view.viewport.pictureSize()) * view.viewport.zoom();
    const QSize size = view.viewport.size();
    if (content.width() <= size.width())
        QCOMPARE(corner.x(), std::round(corner.x()));
    if (content.height() <= size.height())
        QCOMPARE(corner.y(), std::round(corner.y()));

    const QRect area = view.area();
    const QRect drawn = view.drawn();
    const int left = drawn.left() - area.left(), right = area.right() - drawn.right();
    const int top = drawn.top() - area.top(), bottom = area.bottom() - drawn.bottom();
    const QString gaps = QString("gaps %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom);
    QVERIFY2(left >= 0 && right >= 0 && top >= 0 && bottom >= 0, qPrintable(gaps));
    QVERIFY2(std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1, qPrintable(gaps));
}

void PictureViewportTest::keyboardCursorIsKeptInsideTheMargin_data() {
    addViewColumns();
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("move"); // picture pixels a key moves the cursor

    const QSize room(400, 300);
    const QSize large(6000, 4000);
    QTest::newRow("1, right") << 1.0 << QPointF(10, 10) << room << large << 1.0 << QPoint(10, 0);
    QTest::newRow("1.25, down") << 1.25 << QPointF(12.5, 11.25) << room << large << 1.0
                                << QPoint(0, 10);
    QTest::newRow("1.25, left, 283 %")
        << 1.25 << QPointF(12.5, 11.25) << room << large << std::pow(2, 1.5) << QPoint(-10, 0);
    QTest::newRow("1.5, up, 3200 %")
        << 1.5 << QPointF(15, 46.5) << room << large << 32.0 << QPoint(0, -10);
    QTest::newRow("1.5, one pixel at a time, 3200 %")
        << 1.5 << QPointF(16.5, 15) << room << large << 32.0 << QPoint(1, 1);
    QTest::newRow("1.75, right, 141 %")
        << 1.75 << QPointF(17.5, 3.5) << room << large << std::sqrt(2) << QPoint(10, 0);
    QTest::newRow("2, down, 50 %")
        << 2.0 << QPointF(20, 20) << room << large << 0.5 << QPoint(0, 10);
}

// However far the keyboard cursor goes from the middle of a large picture, the view scrolls to
// keep 16 of its device pixels between the cursor's pixel and each of its edges.
void PictureViewportTest::keyboardCursorIsKeptInsideTheMargin() {
    View view = fetchedView();
    QFETCH(double, zoom);
    QFETCH(QPoint, move);
    const QPointF centre =
        view.origin + QPointF(view.room.width(), view.room.height()) * (view.scale / 2);
    view.zoomAbout(zoom, centre);
    view.viewport.scrollTo(
        {view.viewport.horizontalBar().maximum / 2, view.viewport.verticalBar().maximum / 2});
    QPoint cursor = view.mapping().pixelAt(PictureMapping::devicePixelAt(centre));
    for (int i = 0; i < 80; ++i) {
        cursor += move;
        view.viewport.bringIntoView(view.mapping().deviceRect(cursor), 16, view.origin);
        const QRect shown = view.mapping().deviceRect(cursor);
        QVERIFY2(view.area().adjusted(16, 16, -16, -16).contains(shown),
                 qPrintable(QString("step %1: cursor on %2").arg(i).arg(described(shown))));
    }
}

void PictureViewportTest::scrollRangesReachThePictureLastDevicePixel_data() {
    addViewColumns();
    QTest::addColumn<double>("zoom");

    const QSize room(500, 400);
    QTest::newRow("1") << 1.0 << QPointF(10, 10) << room << QSize(1000, 800) << 1.0;
    QTest::newRow("1.25") << 1.25 << QPointF(12.5, 11.25) << room << QSize(1001, 799) << 1.0;
    QTest::newRow("1.25, 141 %") << 1.25 << QPointF(12.5, 12.5) << room << QSize(1001, 799)
                                 << std::sqrt(2);
    QTest::newRow("1.5") << 1.5 << QPointF(15, 46.5) << room << QSize(777, 555) << 1.0;
    QTest::newRow("1.5, 71 %") << 1.5 << QPointF(16.5, 15) << room << QSize(3001, 2001)
                               << std::sqrt(0.5);
    QTest::newRow("1.75, 3200 %") << 1.75 << QPointF(17.5, 3.5) << room << QSize(640, 480) << 32.0;
    QTest::newRow("2, 18 %") << 2.0 << QPointF(20, 20) << room << QSize(6000, 4000)
                             << std::pow(2, -2.5);
}

// Scrolled to the end of both bars, the view's last device pixels show the picture's last
// pixels: the bars reach them, and show nothing beyond.
void PictureViewportTest::scrollRangesReachThePictureLastDevicePixel() {
    View view = fetchedView();
    QFETCH(double, zoom);
    view.zoomAbout(zoom, view.origin);
    const PictureViewport::ScrollBar across = view.viewport.horizontalBar();
    const PictureViewport::ScrollBar down = view.viewport.verticalBar();
    QCOMPARE(across.page, view.viewport.size().width());
    QCOMPARE(down.page, view.viewport.size().height());
    view.viewport.scrollTo({across.maximum, down.maximum});
    const QRect area = view.area();
    const QRect drawn = view.drawn();
    QVERIFY2(drawn.right() == area.right() && drawn.bottom() == area.bottom(),
             qPrintable(QString("the picture on %1, the view on %2")
                            .arg(described(drawn))
                            .arg(described(area))));
    // And back at the start, its first ones.
    view.viewport.scrollTo({0, 0});
    QCOMPARE(view.drawn().topLeft(), view.area().topLeft());
}

QTEST_APPLESS_MAIN(PictureViewportTest)
#include "picture_viewport_test.moc"
