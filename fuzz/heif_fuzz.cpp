// Any bytes as a HEIF or AVIF file: no crash, no leak; a primary image small enough is decoded
// too, and comes out at the size its file announced.
#include "picture/byte_reader.h"
#include "picture/heif_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    heifKindOf(data, size);
    const ByteReader bytes = ByteReader::ofBytes(data, size);
    HeifPicture heif(bytes);
    if (heif.status() != HeifOutcome::Decoded ||
        std::int64_t(heif.width()) * heif.height() > 1 << 20)
        return 0;
    QImage picture;
    if (heif.decode(nullptr, picture) == HeifOutcome::Decoded &&
        picture.size() != QSize(heif.width(), heif.height())) {
        std::fprintf(stderr, "decoded at another size than announced\n");
        std::abort();
    }
    return 0;
}
