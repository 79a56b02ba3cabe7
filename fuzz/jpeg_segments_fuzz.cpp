// Any bytes as a JPEG with restart markers: finding its restart intervals never reads out of
// bounds, and the intervals found lie in order within the bytes; a small one is decoded in bands.
#include "picture/jpeg_bands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const JpegSegments found = findJpegSegments(data, size);
    std::size_t end = found.headerEnd;
    for (const JpegSegments::Segment& segment : found.segments) {
        if (segment.start < end || segment.end < segment.start || segment.end > size) {
            std::fprintf(stderr, "segment out of order or out of the bytes\n");
            std::abort();
        }
        end = segment.end;
    }
    if (found.banded() && std::int64_t(found.width) * found.height <= 1 << 18) {
        QImage picture(found.width, found.height,
                       found.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        decodeJpegInBands(data, size, found, 3, nullptr, picture);
    }
    return 0;
}
