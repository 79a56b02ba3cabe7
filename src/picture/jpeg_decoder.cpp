#include "picture/jpeg_decoder.h"

#include "picture/jpeg_bands.h"
#include "picture/jpeg_errors.h"
#include "picture/jpeg_output.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_memory.h"
#include "picture/qt_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>

#include <jpeglib.h>

namespace {

struct Progress {
    jpeg_progress_mgr manager;
    LoadControl* control;
};

// Belt and braces behind the header's count: a scan past the limit stops the decoder. While a
// progressive JPEG's scans are read, before any row comes out, this is also where the load
// hears how far it is, and where an abandoned one stops.
void stopAfterMostScans(j_common_ptr info) {
    if (!info->is_decompressor)
        return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    const std::uint64_t blocks = (std::uint64_t(decompress->image_width) + 7) / 8 *
                                 ((std::uint64_t(decompress->image_height) + 7) / 8);
    if (decompress->input_scan_number > mostJpegScansFor(blocks))
        JpegErrors::jumpBack(info);
    const auto& progress = *reinterpret_cast<Progress*>(info->progress);
    const jpeg_progress_mgr& passes = progress.manager;
    if (progress.control && passes.pass_limit > 0 && passes.total_passes > 0 &&
        progress.control->report(
            int(passes.completed_passes * 100L + passes.pass_counter * 100L / passes.pass_limit),
            passes.total_passes * 100))
        JpegErrors::jumpBack(info);
}

// The bytes as libjpeg's source, a block at a time.
struct ReaderSource {
    jpeg_source_mgr manager;
    const ByteReader* bytes;
    std::uint64_t next;
    // The bytes ran out before libjpeg saw the end of the image.
    bool ranOut;
    JOCTET block[1 << 16];
};

void startSource(j_decompress_ptr) {}

boolean fillBlock(j_decompress_ptr info) {
    auto* source = reinterpret_cast<ReaderSource*>(info->src);
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    const std::uint64_t left =
        source->bytes->size() - std::min(source->next, source->bytes->size());
    const auto count = std::size_t(std::min<std::uint64_t>(sizeof source->block, left));
    if (count == 0 || !source->bytes->read(source->next, source->block, count)) {
        // As libjpeg's own sources: a cut file ends with an end of image, after a warning.
        source->ranOut = true;
        source->manager.next_input_byte = endOfImage;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    source->next += count;
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<ReaderSource*>(info->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= std::size_t(count);
        return;
    }
    source->next += std::uint64_t(count) - source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
}

void endSource(j_decompress_ptr) {}

// Only trivially destructible locals here: libjpeg reports failures by jumping back to the
// setjmp below. The picture belongs to the caller, so nothing is skipped by the jump.
DecodedPicture::Failure decode(ReaderSource& source, const PictureHeader& header,
                               LoadControl* control, QImage& picture, bool& rowsMissing) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    Progress progress{{}, control};
    info.err = errors.install();
    jpeg_create_decompress(&info);
    progress.manager.progress_monitor = stopAfterMostScans;
    info.progress = &progress.manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return control && control->abandoned ? DecodedPicture::Failure::Abandoned
                                             : DecodedPicture::Failure::Damaged;
    }

    source.manager = {};
    source.manager.init_source = startSource;
    source.manager.fill_input_buffer = fillBlock;
    source.manager.skip_input_data = skipBytes;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = endSource;
    info.src = &source.manager;
    jpeg_read_header(&info, TRUE);
    // Memory was checked for the size the header walk found; libjpeg must find the same.
    if (info.image_width != header.width || info.image_height != header.height) {
        jpeg_destroy_decompress(&info);
        return DecodedPicture::Failure::Damaged;
    }
    const bool grey = info.num_components == 1;
    info.out_color_space = jpegOutputSpace(grey);
    picture = newPicture(int(info.image_width), int(info.image_height),
                         grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (picture.isNull()) {
        jpeg_destroy_decompress(&info);
        return DecodedPicture::Failure::OutOfMemory;
    }

    jpeg_start_decompress(&info);
    // A progressive JPEG's progress was its scans', read by now; its rows come out quickly.
    const bool rowsTellProgress = !jpeg_has_multiple_scans(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = picture.scanLine(int(first + i));
        jpeg_read_scanlines(&info, rows, count);
        if (control && control->report(rowsTellProgress ? int(info.output_scanline) : 0,
                                       rowsTellProgress ? int(info.output_height) : 0)) {
            jpeg_destroy_decompress(&info);
            return DecodedPicture::Failure::Abandoned;
        }
    }
    // In a picture of several scans the later ones refine rows already drawn.
    rowsMissing = errors.codedDataEndsAtRow >= 0 && !jpeg_has_multiple_scans(&info);
    if (rowsMissing)
        blackenRowsFrom(picture, errors.codedDataEndsAtRow);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DecodedPicture::Failure::None;
}

// A JPEG file with restart markers is decoded on several cores; nothing when it has none, or
// when a band fails, and the single decode then reads it as far as it can.
std::optional<DecodedPicture> decodeInBands(const ByteReader& bytes, LoadControl* control) {
    QImage picture;
    const BandOutcome outcome =
        bytes.wholeFile() >= 0
            ? decodeJpegFileInBands(bytes.wholeFile(), bytes.size(), control, picture)
            : BandOutcome::NotBanded;
    switch (outcome) {
    case BandOutcome::Decoded:
    case BandOutcome::Incomplete:
        return DecodedPicture{std::move(picture), DecodedPicture::Failure::None,
                              outcome == BandOutcome::Incomplete};
    case BandOutcome::Abandoned:
        return DecodedPicture{QImage(), DecodedPicture::Failure::Abandoned};
    case BandOutcome::NotBanded:
    case BandOutcome::Damaged:
        break;
    }
    return std::nullopt;
}

} // namespace

DecodedPicture decodeJpeg(const ByteReader& bytes, const PictureFormat& format,
                          const PictureHeader& header, LoadControl* control) {
    const auto structure = readJpegStructure(bytes, false);
    if (structure && structure->cmyk)
        return decodeWithImagePlugin(bytes, format, header, control);
    if (auto banded = decodeInBands(bytes, control))
        return std::move(*banded);
    auto source = std::make_unique<ReaderSource>();
    source->bytes = &bytes;
    source->next = 0;
    source->ranOut = false;
    DecodedPicture decoded;
    bool rowsMissing = false;
    decoded.failure = decode(*source, header, control, decoded.picture, rowsMissing);
    if (decoded.failure != DecodedPicture::Failure::None)
        decoded.picture = QImage();
    decoded.incomplete = source->ranOut || rowsMissing;
    return decoded;
}
