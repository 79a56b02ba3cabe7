/*
 * Turns or mirrors a picture into the position its orientation asks for. Pictures of 32 or 8 bits
 * are copied pixel by pixel: the rows of the result are shared out in bands, and each band walks
 * its rows in tiles, asking storedPositionOf() which stored pixel belongs there. Other depths and
 * indexed pictures go through turnedByQt(). Each band writes its own rows, so the bands take no
 * lock.
 */
#include "picture/turned_picture.h"

#include "picture/background_work.h"
#include "picture/picture_memory.h"

#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

namespace {

bool quarterTurn(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Where the pixel (x, y) of the shown picture is in the stored one, whose sides are width and
// height.
struct StoredPosition {
    int x;
    int y;
};

// Works backwards, from shown to stored, so that each shown pixel is written once. For orientation
// 6 and a stored picture 4 wide and 3 high, shown (0, 0) comes from stored (0, 2), the bottom left
// corner.
StoredPosition storedPositionOf(int x, int y, int width, int height, int orientation) {
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

// Rows [top, bottom) of the shown picture, a square of the picture at a time, so that a quarter
// turn reads the stored picture's columns from the processor's cache.
template <typename Pixel>
void turnRows(const QImage& stored, QImage& shown, int orientation, int top, int bottom) {
    constexpr int tile = 64;
    const int width = stored.width(), height = stored.height();
    for (int tileTop = top; tileTop < bottom; tileTop += tile) {
        for (int tileLeft = 0; tileLeft < shown.width(); tileLeft += tile) {
            const int tileBottom = std::min(bottom, tileTop + tile);
            const int tileRight = std::min(shown.width(), tileLeft + tile);
            for (int y = tileTop; y < tileBottom; ++y) {
                auto* row = reinterpret_cast<Pixel*>(shown.scanLine(y));
                for (int x = tileLeft; x < tileRight; ++x) {
                    const StoredPosition from = storedPositionOf(x, y, width, height, orientation);
                    row[x] = reinterpret_cast<const Pixel*>(stored.constScanLine(from.y))[from.x];
                }
            }
        }
    }
}

QImage turnedByQt(QImage picture, int orientation) {
    switch (orientation) {
    case 2:
        return picture.mirrored(true, false);
    case 3:
        return picture.mirrored(true, true);
    case 4:
        return picture.mirrored(false, true);
    case 5:
        // Flipping top to bottom and then turning clockwise swaps x and y, as storedPositionOf()
        // does for 5.
        picture = picture.mirrored(false, true);
        return picture.transformed(QTransform().rotate(90));
    case 6:
        return picture.transformed(QTransform().rotate(90));
    case 7:
        picture = picture.mirrored(true, false);
        return picture.transformed(QTransform().rotate(90));
    case 8:
        return picture.transformed(QTransform().rotate(270));
    default:
        return picture;
    }
}

} // namespace

QImage turnedAsShown(QImage picture, int orientation) {
    if (orientation < 2 || orientation > 8)
        return picture;
    const int depth = picture.depth();
    // The direct path copies pixel values and no colour table, so an indexed picture goes to Qt
    // even at 8 bits.
    if ((depth != 32 && depth != 8) || picture.format() == QImage::Format_Indexed8)
        return turnedByQt(std::move(picture), orientation);
    QImage shown = quarterTurn(orientation)
                       ? newPicture(picture.height(), picture.width(), picture.format())
                       : newPicture(picture.width(), picture.height(), picture.format());
    if (shown.isNull())
        return shown;
    const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    // Gives a band at least 64 rows, unless the whole picture has fewer.
    const int bands = std::min(cores, std::max(1, shown.height() / 64));
    runInParallel(bands, [&](int band) {
        // Each band ends where the next begins: 200 rows in 3 bands split at 66 and 133.
        const int top = int(long(shown.height()) * band / bands);
        const int bottom = int(long(shown.height()) * (band + 1) / bands);
        if (depth == 32)
            turnRows<std::uint32_t>(picture, shown, orientation, top, bottom);
        else
            turnRows<std::uint8_t>(picture, shown, orientation, top, bottom);
    });
    return shown;
}
