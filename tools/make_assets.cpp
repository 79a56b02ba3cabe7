// Remakes the pictures compiled into the program: make_assets OUTPUT_FOLDER
// writes graph_paper.jpg, icon.png (32 x 32, 16 colours) and icon-SIZE.png for the desktop.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The size is a multiple of 90 plus one, so black lines close the right and bottom edges too: x =
// 630 and y = 450 are the last pixels.
QImage graphPaper() {
    QImage paper(631, 451, QImage::Format_Grayscale8);
    for (int y = 0; y < paper.height(); ++y) {
        uchar* row = paper.scanLine(y);
        for (int x = 0; x < paper.width(); ++x) {
            // Each multiple of 90 is also a multiple of 9, so black has to be tested before grey.
            const bool black = x % 90 == 0 || y % 90 == 0;
            const bool grey = x % 9 == 0 || y % 9 == 0;
            row[x] = black ? 0 : grey ? 192 : 255;
        }
    }
    return paper;
}

// The sixteen colours of the classic 4-bit palette.
QList<QRgb> sixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A pie chart on a raised grey tile, its top-right quarter drawn apart; drawn on a 32-unit grid.
QImage pieChart(int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Up to 32 pixels the edges stay hard, so no blended shades arise that the sixteen-colour
    // palette lacks.
    painter.setRenderHint(QPainter::Antialiasing, size > 32);
    painter.scale(size / 32.0, size / 32.0);

    painter.fillRect(QRectF(1, 1, 30, 30), QColor(192, 192, 192));
    painter.setPen(QPen(Qt::white, 1));
    // Half-unit coordinates centre the one-unit pen on a grid cell: a line at 1.5 covers 1 to 2,
    // one whole pixel at size 32.
    painter.drawLine(QPointF(1.5, 1.5), QPointF(29.5, 1.5));
    painter.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 29.5));
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(QPointF(2.5, 29.5), QPointF(29.5, 29.5));
    painter.drawLine(QPointF(29.5, 2.5), QPointF(29.5, 29.5));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(1.5, 30.5), QPointF(30.5, 30.5));
    painter.drawLine(QPointF(30.5, 1.5), QPointF(30.5, 30.5));

    const QRectF pie(5, 8, 20, 20);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 0, 0));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this start
    // and span of 1440 fill the top-left quarter.
    painter.drawPie(pie, 90 * 16, 90 * 16);
    painter.setBrush(QColor(0, 0, 255));
    painter.drawPie(pie, 180 * 16, 180 * 16);
    painter.setBrush(QColor(255, 255, 0));
    // Negative y is up, so the quarter moves three units right and three up, away from the pie.
    painter.drawPie(pie.translated(3, -3), 0, 90 * 16);
    painter.end();
    return icon;
}

// With a null format, Qt picks the file type from the path's suffix; quality -1 means the format's
// default.
bool save(const QImage& image, const QString& path, int quality = -1) {
    if (image.save(path, nullptr, quality))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // Exit code 2 means wrong usage, 1 a failed write. The output folder must already exist, as
    // saving does not create it.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + '/';
    bool ok = save(graphPaper(), folder + "graph_paper.jpg", 100);
    // These flags map each pixel to a near palette colour instead of scattering dots to imitate
    // shades.
    const QImage icon = pieChart(32).convertToFormat(QImage::Format_Indexed8, sixteenColours(),
                                                     Qt::ThresholdDither | Qt::AvoidDither);
    // The save comes before "&& ok" so that an earlier failure does not skip the remaining files.
    ok = save(icon, folder + "icon.png") && ok;
    for (const int size : {16, 48, 64, 128, 256})
        ok = save(pieChart(size), folder + QString("icon-%1.png").arg(size)) && ok;
    return ok ? 0 : 1;
}
