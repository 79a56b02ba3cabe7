#include "picture/jpeg_bands.h"
#include "picture/background_work.h"
#include "picture/jpeg_errors.h"
#include "picture/jpeg_markers.h"
#include "picture/jpeg_output.h"
#include "picture/picture_memory.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include <jpeglib.h>
#include <sys/mman.h>

namespace {

// Finds the restart markers of the entropy-coded data where the walk stands; false when the data
// holds another marker before the end of the image (a second scan, say).
bool findSegments(JpegMarkerWalk& walk, std::vector<JpegSegments::Segment>& segments) {
    std::size_t segmentStart = std::size_t(walk.offset());
    while (const auto marker = walk.nextInScanData()) {
        segments.push_back({segmentStart, std::size_t(marker->at)});
        if (marker->code == 0xD9)
            return true;
        if (!isRestartMarker(marker->code))
            return false;
        segmentStart = std::size_t(marker->after);
    }
    return false;
}

// One band: a JPEG of its own made of the file's header with the band's height and the band's
// restart intervals, their markers numbered from 0 again.
struct Band {
    int firstRow = 0;    // of the picture, the first row this band writes
    int endRow = 0;      // just after the last row it writes
    int decodedFrom = 0; // the picture row its JPEG starts at (before firstRow for context)
    int contextRows = 0; // the rows just above firstRow that must be decoded for their context
    // Its last interval is the file's: the end of image after it is the file's own.
    bool endsTheFile = false;
    std::vector<unsigned char> jpeg;
};

Band makeBand(const unsigned char* bytes, const JpegSegments& file, int firstMcuRow, int endMcuRow,
              int contextMcuRows) {
    const int mcusPerRow = file.mcusPerRow;
    const int interval = file.restartInterval;
    const int totalMcuRows = (file.height + file.mcuHeight - 1) / file.mcuHeight;
    // The first segment at or before the context rows that starts a row of MCUs.
    int fromRow = std::max(0, firstMcuRow - contextMcuRows);
    std::size_t firstSegment =
        std::size_t(fromRow) * std::size_t(mcusPerRow) / std::size_t(interval);
    while (firstSegment * std::size_t(interval) % std::size_t(mcusPerRow) != 0)
        --firstSegment;
    fromRow = int(firstSegment * std::size_t(interval) / std::size_t(mcusPerRow));
    const int toRow = std::min(totalMcuRows, endMcuRow + contextMcuRows);
    const std::size_t lastMcu = std::size_t(toRow) * std::size_t(mcusPerRow) - 1;
    const std::size_t lastSegment =
        std::min(file.segments.size() - 1, lastMcu / std::size_t(interval));

    Band band;
    band.firstRow = firstMcuRow * file.mcuHeight;
    band.endRow = std::min(file.height, endMcuRow * file.mcuHeight);
    band.decodedFrom = fromRow * file.mcuHeight;
    band.contextRows = contextMcuRows * file.mcuHeight;
    band.endsTheFile = lastSegment + 1 == file.segments.size();
    const int height = std::min(file.height, toRow * file.mcuHeight) - band.decodedFrom;

    std::size_t length = file.headerEnd + 2;
    for (std::size_t s = firstSegment; s <= lastSegment; ++s)
        length += file.segments[s].end - file.segments[s].start + 2;
    band.jpeg.reserve(length);
    band.jpeg.assign(bytes, bytes + file.headerEnd);
    band.jpeg[file.frameHeightAt] = static_cast<unsigned char>(height >> 8);
    band.jpeg[file.frameHeightAt + 1] = static_cast<unsigned char>(height);
    for (std::size_t s = firstSegment; s <= lastSegment; ++s) {
        if (s > firstSegment) {
            band.jpeg.push_back(0xFF);
            band.jpeg.push_back(static_cast<unsigned char>(0xD0 + (s - firstSegment - 1) % 8));
        }
        band.jpeg.insert(band.jpeg.end(), bytes + file.segments[s].start,
                         bytes + file.segments[s].end);
    }
    band.jpeg.push_back(0xFF);
    band.jpeg.push_back(0xD9);
    return band;
}

struct Progress {
    LoadControl* control;
    int height;
    std::atomic<int> rowsDone{0};
};

// Only trivially destructible locals across the setjmp, as in the single decode. Where the file's
// coded data ends early, `codedDataEndsAtRow` is set to the picture row the single decode finds.
BandOutcome decodeBand(const Band& band, uchar* pixels, qsizetype bytesPerLine, bool grey,
                       Progress& progress, int& codedDataEndsAtRow) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = errors.install();
    // The rows above the band, decoded only for the context they give.
    std::vector<unsigned char> scratch(static_cast<std::size_t>(bytesPerLine));
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return BandOutcome::Damaged;
    }
    jpeg_mem_src(&info, band.jpeg.data(), static_cast<unsigned long>(band.jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // The same output as the single decode, so that the pixels are the same.
    info.out_color_space = jpegOutputSpace(grey);
    jpeg_start_decompress(&info);
    // Of the rows above the band only the last row of MCUs gives context: the others are
    // entropy-decoded, as they must be, but not turned into pixels.
    const int skipped = std::max(0, band.firstRow - band.decodedFrom - band.contextRows);
    if (skipped > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(skipped));
    const int endScanline = band.endRow - band.decodedFrom;
    while (int(info.output_scanline) < endScanline) {
        JSAMPROW rows[16];
        const int first = int(info.output_scanline);
        const int count = std::min(16, endScanline - first);
        for (int i = 0; i < count; ++i) {
            const int row = band.decodedFrom + first + i;
            rows[i] = row >= band.firstRow ? pixels + row * bytesPerLine : scratch.data();
        }
        const int read = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
        const int written = std::clamp(band.decodedFrom + first + read - band.firstRow, 0, read);
        const int done = progress.rowsDone += written;
        if (progress.control && progress.control->report(done, progress.height)) {
            jpeg_destroy_decompress(&info);
            return BandOutcome::Abandoned;
        }
    }
    jpeg_destroy_decompress(&info);
    // Any other band's data ends on the end of image that closes the band.
    if (band.endsTheFile && errors.codedDataEndsAtRow >= 0)
        codedDataEndsAtRow = band.decodedFrom + errors.codedDataEndsAtRow;
    return BandOutcome::Decoded;
}

} // namespace

JpegSegments findJpegSegments(const unsigned char* bytes, std::size_t size) {
    JpegSegments found;
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    const ByteReader reader = ByteReader::ofBytes(bytes, size);
    JpegMarkerWalk walk(reader);
    int hMax = 1, vMax = 1, components = 0;
    bool anyLowerVertical = false;
    for (;;) {
        const auto header = walk.next();
        // Stray bytes, which libjpeg skips, are left to the single decode: a band's header is
        // the file's own.
        if (!header || header->strayBefore > 0)
            return {};
        const unsigned char marker = header->marker.code;
        if (marker == 0xD8 || marker == 0xD9 || isRestartMarker(marker) || marker == 0x01)
            return {};
        const std::size_t length = std::size_t(header->body.size()) + 2;
        const unsigned char* segment = bytes + header->bodyAt;
        if (marker == 0xC0 || marker == 0xC1) {
            if (length < 8 || segment[0] != 8)
                return {};
            found.frameHeightAt = std::size_t(header->bodyAt) + 1;
            found.height = segment[1] << 8 | segment[2];
            found.width = segment[3] << 8 | segment[4];
            components = segment[5];
            if ((components != 1 && components != 3) || length < 8 + 3 * std::size_t(components))
                return {};
            for (int c = 0; c < components; ++c) {
                hMax = std::max(hMax, segment[7 + 3 * c] >> 4);
                vMax = std::max(vMax, segment[7 + 3 * c] & 15);
            }
            for (int c = 0; c < components; ++c)
                anyLowerVertical = anyLowerVertical || (segment[7 + 3 * c] & 15) < vMax;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            return {}; // progressive, lossless or arithmetic-coded
        } else if (marker == 0xDD) {
            if (length < 4)
                return {};
            found.restartInterval = segment[0] << 8 | segment[1];
        } else if (marker == 0xDA) {
            if (components == 0 || length < 3 || segment[0] != components)
                return {};
            found.headerEnd = std::size_t(walk.offset());
            break;
        }
    }
    if (found.restartInterval == 0 || found.width == 0 || found.height == 0)
        return {};
    // A single component's MCU is one block, whatever its sampling factors say.
    const int mcuWidth = components == 1 ? 8 : 8 * hMax;
    found.components = components;
    found.mcuHeight = components == 1 ? 8 : 8 * vMax;
    found.verticalContext = components > 1 && anyLowerVertical;
    found.mcusPerRow = (found.width + mcuWidth - 1) / mcuWidth;
    const long mcuRows = (found.height + found.mcuHeight - 1) / found.mcuHeight;
    const long intervals =
        (mcuRows * found.mcusPerRow + found.restartInterval - 1) / found.restartInterval;
    if (!findSegments(walk, found.segments) || long(found.segments.size()) != intervals)
        return {};
    return found;
}

BandOutcome decodeJpegInBands(const unsigned char* bytes, std::size_t size,
                              const JpegSegments& segments, int threads, LoadControl* control,
                              QImage& picture) {
    (void)size;
    if (!segments.banded() || picture.width() != segments.width ||
        picture.height() != segments.height)
        return BandOutcome::NotBanded;
    // The rows of MCUs at which a band may start, the first always among them.
    std::vector<int> startRows;
    for (std::size_t s = 0; s < segments.segments.size(); ++s) {
        const std::size_t firstMcu = s * std::size_t(segments.restartInterval);
        if (firstMcu % std::size_t(segments.mcusPerRow) == 0)
            startRows.push_back(int(firstMcu / std::size_t(segments.mcusPerRow)));
    }
    const int mcuRows = (segments.height + segments.mcuHeight - 1) / segments.mcuHeight;
    std::vector<int> cuts{0};
    for (int b = 1; b < threads; ++b) {
        const int wanted = int(long(mcuRows) * b / threads);
        const auto next = std::lower_bound(startRows.begin(), startRows.end(), wanted);
        if (next != startRows.end() && *next > cuts.back() && *next < mcuRows)
            cuts.push_back(*next);
    }
    if (cuts.size() < 2)
        return BandOutcome::NotBanded;
    cuts.push_back(mcuRows);

    const int context = segments.verticalContext ? 1 : 0;
    std::vector<Band> bands;
    for (std::size_t b = 0; b + 1 < cuts.size(); ++b)
        bands.push_back(makeBand(bytes, segments, cuts[b], cuts[b + 1], context));

    uchar* pixels = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    Progress progress{control, segments.height};
    std::vector<BandOutcome> outcomes(bands.size(), BandOutcome::Damaged);
    std::vector<int> endsAtRow(bands.size(), -1);
    runInParallel(int(bands.size()), [&](int part) {
        const auto b = std::size_t(part);
        outcomes[b] = decodeBand(bands[b], pixels, bytesPerLine, grey, progress, endsAtRow[b]);
    });
    for (const BandOutcome outcome : outcomes)
        if (outcome != BandOutcome::Decoded)
            return outcome;
    int codedDataEndsAtRow = -1;
    for (const int row : endsAtRow)
        if (row >= 0)
            codedDataEndsAtRow = codedDataEndsAtRow < 0 ? row : std::min(codedDataEndsAtRow, row);
    if (codedDataEndsAtRow < 0)
        return BandOutcome::Decoded;
    blackenRowsFrom(picture, codedDataEndsAtRow);
    return BandOutcome::Incomplete;
}

BandOutcome decodeJpegFileInBands(int file, std::uint64_t fileSize, LoadControl* control,
                                  QImage& picture) {
    const int threads = int(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
    if (threads < 2 || fileSize < 4)
        return BandOutcome::NotBanded;
    void* mapped = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, file, 0);
    if (mapped == MAP_FAILED)
        return BandOutcome::NotBanded;
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    const JpegSegments segments = findJpegSegments(bytes, fileSize);
    BandOutcome outcome = BandOutcome::NotBanded;
    // Below a megapixel one decode takes a few milliseconds: not worth the threads.
    if (segments.banded() && std::int64_t(segments.width) * segments.height >= 1 << 20) {
        QImage decoded =
            newPicture(segments.width, segments.height,
                       segments.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        if (!decoded.isNull()) {
            outcome = decodeJpegInBands(bytes, fileSize, segments, threads, control, decoded);
            if (outcome == BandOutcome::Decoded || outcome == BandOutcome::Incomplete)
                picture = std::move(decoded);
        }
    }
    ::munmap(mapped, fileSize);
    return outcome;
}
