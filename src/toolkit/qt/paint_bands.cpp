#include "toolkit/qt/paint_bands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Past some eight cores, filling a view is bound by the memory, and each helper woken costs the
// calling thread a few microseconds.
constexpr int maximumHelpers = 7;

struct Bands {
    Bands(int rows, int rowsPerBand, const std::function<void(int, int)>& fillRows)
        : fill(&fillRows), count(rows), bandRows(rowsPerBand),
          bands((rows + rowsPerBand - 1) / rowsPerBand), done(std::size_t(bands)) {}

    // Only called for a band taken before the last one is done, while the caller still waits.
    const std::function<void(int, int)>* fill;
    const int count;
    const int bandRows;
    const int bands;
    std::atomic<int> next{0};
    std::vector<std::atomic<bool>> done;

    int first(int band) const { return band * bandRows; }
    int last(int band) const { return std::min(count, (band + 1) * bandRows); }

    void fillBand(int band) {
        (*fill)(first(band), last(band));
        done[std::size_t(band)].store(true, std::memory_order_release);
        done[std::size_t(band)].notify_one();
    }

    void takeBands() {
        for (int band = next++; band < bands; band = next++)
            fillBand(band);
    }

    // The caller's turn at a band: it fills the band itself unless a helper has taken it.
    void awaitBand(int band) {
        int untaken = band;
        if (next.compare_exchange_strong(untaken, band + 1))
            fillBand(band);
        else
            done[std::size_t(band)].wait(false, std::memory_order_acquire);
    }
};

} // namespace

void inPaintBands(int count, int bandRows, const std::function<void(int first, int last)>& fill,
                  const std::function<void(int first, int last)>& use) {
    if (count <= 0)
        return;
    // Held by the helpers too: one that the pool starts after the paint has ended finds no band
    // left and returns.
    const auto bands = std::make_shared<Bands>(count, std::max(1, bandRows), fill);
    // The caller takes part too, and uses the bands as they come.
    const int helpers =
        std::min({bands->bands - 1, QThread::idealThreadCount() - 1, maximumHelpers});
    for (int helper = 0; helper < helpers; ++helper)
        QThreadPool::globalInstance()->start([bands] { bands->takeBands(); });
    for (int band = 0; band < bands->bands; ++band) {
        bands->awaitBand(band);
        use(bands->first(band), bands->last(band));
    }
}
