#include "picture/jpeg_decoder.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <unistd.h>

#include <jpeglib.h>

namespace {

struct ErrorHandler {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

// Warnings (data missing at the end of a truncated file, for instance) are not failures.
void ignoreMessage(j_common_ptr) {}

bool startsLikeJpeg(const unsigned char* start, std::size_t size) {
    return size >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

bool startsLikeJpeg(std::FILE* file) {
    unsigned char start[3] = {};
    const bool jpeg = startsLikeJpeg(start, std::fread(start, 1, 3, file));
    std::rewind(file);
    return jpeg;
}

// Only trivially destructible locals here: libjpeg reports failures by jumping back to the
// setjmp below. The picture belongs to the caller, so nothing is skipped by the jump.
// The source is a file or bytes in memory.
struct JpegSource {
    std::FILE* file = nullptr;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

JpegOutcome decode(JpegSource source, int largestSide, QImage& picture) {
    jpeg_decompress_struct info;
    ErrorHandler errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    // Volatile: read after a jump.
    volatile JpegOutcome outcome = JpegOutcome::Damaged;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return outcome;
    }

    if (source.file)
        jpeg_stdio_src(&info, source.file);
    else
        jpeg_mem_src(&info, source.bytes, static_cast<unsigned long>(source.size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::LeftToQt;
    }
    if (info.image_width > JDIMENSION(largestSide) || info.image_height > JDIMENSION(largestSide)) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::TooLarge;
    }
    const bool grey = info.num_components == 1;
    info.out_color_space = grey                              ? JCS_GRAYSCALE
                           : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX
                                                             : JCS_EXT_XRGB;
    picture = QImage(int(info.image_width), int(info.image_height),
                     grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (picture.isNull()) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::OutOfMemory;
    }

    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = picture.scanLine(int(first + i));
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegOutcome::Decoded;
}

} // namespace

JpegOutcome decodeJpegFile(int descriptor, int largestSide, QImage& picture) {
    const int own = ::dup(descriptor);
    std::FILE* file = own >= 0 ? ::fdopen(own, "rb") : nullptr;
    if (!file) {
        if (own >= 0)
            ::close(own);
        return JpegOutcome::Unreadable;
    }
    char buffer[1 << 16];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    QImage decoded;
    const JpegOutcome outcome =
        startsLikeJpeg(file) ? decode({file}, largestSide, decoded) : JpegOutcome::NotJpeg;
    std::fclose(file);
    if (outcome == JpegOutcome::Decoded)
        picture = std::move(decoded);
    return outcome;
}

JpegOutcome decodeJpegData(const QByteArray& bytes, int largestSide, QImage& picture) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    if (!startsLikeJpeg(start, size))
        return JpegOutcome::NotJpeg;
    QImage decoded;
    const JpegOutcome outcome = decode({nullptr, start, size}, largestSide, decoded);
    if (outcome == JpegOutcome::Decoded)
        picture = std::move(decoded);
    return outcome;
}
