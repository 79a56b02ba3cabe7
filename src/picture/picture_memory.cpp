#include "picture/picture_memory.h"

#include <QImageReader>

#include <atomic>

namespace {

QImage ordinaryPicture(int width, int height, QImage::Format format) {
    return QImage(width, height, format);
}

std::atomic<PictureAllocator> allocator{ordinaryPicture};

} // namespace

QImage newPicture(int width, int height, QImage::Format format) {
    return allocator.load(std::memory_order_relaxed)(width, height, format);
}

void setPictureAllocator(PictureAllocator chosen) {
    allocator.store(chosen, std::memory_order_relaxed);
}

void setUpPictureReading() {
    // The default limit (128 MB decoded) would refuse ordinary photos of 36 megapixels and more.
    QImageReader::setAllocationLimit(0);
}
