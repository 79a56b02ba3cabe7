#include "decoder/shared_pictures.h"

#include "picture/background_work.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Mapping {
    void* address;
    std::size_t size;
    int memory;
};

std::mutex mappingsMutex;
std::vector<Mapping*> mappings;

void release(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    {
        const std::lock_guard lock(mappingsMutex);
        mappings.erase(std::find(mappings.begin(), mappings.end(), mapping));
    }
    ::munmap(mapping->address, mapping->size);
    ::close(mapping->memory);
    delete mapping;
}

// The pages taken at once, on several cores, rather than one fault at a time as the decoder
// writes them. False when the memory is not there.
bool populated(char* address, std::size_t size) {
    constexpr std::size_t smallest = std::size_t(8) << 20;
    const std::size_t parts = std::clamp<std::size_t>(
        size / smallest, 1, std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t each = (size / parts + page - 1) / page * page;
    std::atomic<bool> failed{false};
    runInParallel(int((size + each - 1) / each), [&](int part) {
        const std::size_t at = std::size_t(part) * each;
        if (::madvise(address + at, std::min(each, size - at), MADV_POPULATE_WRITE) != 0)
            failed = true;
    });
    return !failed;
}

int bytesAPixel(QImage::Format format) {
    return QImage(1, 1, format).depth();
}

} // namespace

QImage sharedPicture(int width, int height, QImage::Format format) {
    const int depth = bytesAPixel(format);
    if (width <= 0 || height <= 0 || depth <= 0)
        return QImage();
    // As QImage lays its own rows out: each starts on four bytes.
    const std::int64_t bytesPerLine = (std::int64_t(width) * depth + 31) / 32 * 4;
    const auto size = std::size_t(bytesPerLine * height);
    const int memory = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return QImage();
    if (::ftruncate(memory, off_t(size)) != 0) {
        ::close(memory);
        return QImage();
    }
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (address == MAP_FAILED || !populated(static_cast<char*>(address), size)) {
        if (address != MAP_FAILED)
            ::munmap(address, size);
        ::close(memory);
        return QImage();
    }
    auto* mapping = new Mapping{address, size, memory};
    {
        const std::lock_guard lock(mappingsMutex);
        mappings.push_back(mapping);
    }
    return QImage(static_cast<uchar*>(address), width, height, qsizetype(bytesPerLine), format,
                  release, mapping);
}

int sealedMemoryOf(QImage& picture) {
    int memory = -1;
    {
        const std::lock_guard lock(mappingsMutex);
        for (const Mapping* mapping : mappings)
            if (mapping->address == picture.constBits())
                memory = ::dup(mapping->memory);
    }
    if (memory < 0) {
        QImage copy = sharedPicture(picture.width(), picture.height(), picture.format());
        if (copy.isNull())
            return -1;
        const auto rowBytes = std::size_t(std::min(copy.bytesPerLine(), picture.bytesPerLine()));
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(copy.scanLine(y), picture.constScanLine(y), rowBytes);
        picture = std::move(copy);
        return sealedMemoryOf(picture);
    }
    // Its size only: sealing its writes would first need its mapping gone, which takes longer
    // than the rest of the hand-over, and the process ends once it has handed it over.
    ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    return memory;
}
