// Any bytes through the whole loader, as a picture on the clipboard or in a file: the table of
// formats, the header bounds and every decoder behind them (libjpeg and its restart-marker
// bands, libheif with its HEVC and AV1 decoders, Qt's image plugins with TIFF and WebP, the
// program's own TGA). The first byte says how they come: with which of the table's types (the
// formats told by no signature need one), or as a file, which the bands read. No crash, no read
// or write outside memory, no leak; a picture given back is within the sides the loader
// promises, and a refusal says why.
#include "picture/picture_bounds.h"
#include "picture/picture_formats.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Every MIME type of the table, and none.
std::vector<std::string_view> typesOfTheTable() {
    std::vector<std::string_view> types{{}};
    for (const PictureFormat& format : pictureFormats())
        for (const std::string_view type : format.mimeTypes)
            types.push_back(type);
    return types;
}

LoadedPicture loadAsFile(std::string_view bytes) {
    const int file = ::memfd_create("picture", MFD_CLOEXEC);
    if (file < 0)
        return {};
    LoadedPicture loaded;
    if (::write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
        loaded = loadPictureFile("/proc/self/fd/" + std::to_string(file));
    ::close(file);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image plugins are found through the application's library paths.
    static QCoreApplication application(*argc, *argv);
    setUpPictureReading();
    // What the fuzzer's memory allows, whatever the machine has: a picture past it is refused.
    setPictureBudget(std::uint64_t(64) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const std::vector<std::string_view> types = typesOfTheTable();
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t way = data[0] % (types.size() + 1);
    const LoadedPicture loaded =
        way == types.size() ? loadAsFile(bytes) : loadPictureBytes(bytes, types[way]);
    if (loaded.picture.isNull()) {
        require(!loaded.failure.empty(), "a refusal without its reason");
    } else {
        require(loaded.failure.empty(), "a picture with a reason for its refusal");
        require(loaded.picture.width() <= largestPictureSide &&
                    loaded.picture.height() <= largestPictureSide,
                "a picture larger than the loader gives");
    }
    return 0;
}
