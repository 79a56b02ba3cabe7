/*
 * Makes successively halved copies of a picture and tells which of them suits a given scale.
 * levelFor() turns a scale into a level number, and level() returns that image, halving on demand
 * from the smallest one made so far. The copies stay in m_reduced until setPicture() clears them;
 * level 0 is the picture itself, held by pointer. A picture must therefore be set before level()
 * is called, and stay alive while it is in use.
 */
#include "toolkit/qt/picture_levels.h"

#include "picture/background_work.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Runs rows(first, last) over [0, count) in bands on the machine's cores: halving a 50 MP
// picture reads 200 MB, which one core takes tens of milliseconds to do.
template <typename Rows> void inBands(int count, const Rows& rows) {
    const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    // A band has at least 256 rows unless there is only one. 1000 rows on four cores make three
    // bands, 0 to 333, 333 to 666 and 666 to 1000, with no gap or overlap.
    const int bands = std::clamp(count / 256, 1, cores);
    runInParallel(bands, [&](int band) { rows(count * band / bands, count * (band + 1) / bands); });
}

// Each pixel the mean of a 2 x 2 block (the last row or column of an odd side on its own).
QImage halved(const QImage& source) {
    const bool grey = source.format() == QImage::Format_Grayscale8;
    // Colour is brought to 32 bits a pixel, which the quint32 reads below rely on.
    const QImage from =
        grey || source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    const int width = std::max(1, (from.width() + 1) / 2);
    const int height = std::max(1, (from.height() + 1) / 2);
    QImage half(width, height, from.format());
    if (half.isNull())
        return half;
    if (!grey) {
        // Four 8-bit channels at once: the mean of two words, channel by channel, rounded down.
        const auto mean = [](quint32 a, quint32 b) {
            // Equal bits plus half the differing ones; the mask drops each byte's low bit, which
            // the shift would push into the next channel. For 5 and 8: 0 + (12 >> 1) = 6.
            return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
        };
        inBands(height, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const auto* top = reinterpret_cast<const quint32*>(from.constScanLine(2 * y));
                // With an odd height the last row is paired with itself: of 5 rows, y = 2 reads
                // row 4 twice.
                const auto* bottom = reinterpret_cast<const quint32*>(
                    from.constScanLine(std::min(2 * y + 1, from.height() - 1)));
                auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
                const int pairs = from.width() / 2;
                for (int x = 0; x < pairs; ++x)
                    out[x] = mean(mean(top[2 * x], top[2 * x + 1]),
                                  mean(bottom[2 * x], bottom[2 * x + 1]));
                if (pairs < width)
                    out[pairs] = mean(top[2 * pairs], bottom[2 * pairs]);
            }
        });
        return half;
    }
    const int channels = 1;
    inBands(height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uchar* top = from.constScanLine(2 * y);
            const uchar* bottom = from.constScanLine(std::min(2 * y + 1, from.height() - 1));
            uchar* out = half.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int left = 2 * x * channels;
                const int right = std::min(2 * x + 1, from.width() - 1) * channels;
                for (int c = 0; c < channels; ++c)
                    out[x * channels + c] = uchar((top[left + c] + top[right + c] +
                                                   bottom[left + c] + bottom[right + c] + 2) /
                                                  4);
            }
        }
    });
    return half;
}

} // namespace

void PictureLevels::setPicture(const QImage* picture) {
    m_picture = picture;
    m_reduced.clear();
}

const QImage& PictureLevels::level(int level) {
    while (int(m_reduced.size()) < level) {
        const QImage& above = m_reduced.empty() ? *m_picture : m_reduced.back();
        // Halving one pixel gives one pixel again, so the chain ends here and a higher level gets
        // the last copy: 5 x 3 goes to 3 x 2, 2 x 1, then 1 x 1.
        if (above.width() == 1 && above.height() == 1)
            break;
        m_reduced.push_back(halved(above));
    }
    if (level <= 0 || m_reduced.empty())
        return *m_picture;
    return m_reduced[std::size_t(std::min<int>(level, int(m_reduced.size())) - 1)];
}

int PictureLevels::levelFor(double scale) {
    // Rounded down, so the level is not smaller than the scale asks for: 0.3 gives level 1, still
    // to be shrunk by 0.6. The 1e-9 keeps an exact 0.25 at level 2 despite rounding. The scale
    // must be above 0.
    return scale >= 1 ? 0 : int(std::floor(std::log2(1 / scale) + 1e-9));
}
