// The floor of the HEIF and AVIF rows: libheif's own decode of a file into memory, as its
// heif-convert does, with only the decoders libheif registers itself. A program of its own, so
// that the program's HEVC decoder, registered for its whole process, plays no part.
//
// heif_floor FILE       prints the decode's time in milliseconds
// heif_floor --plugins  prints libheif's version and the decoders it uses
#include <libheif/heif.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const char* firstDecoder(heif_compression_format format) {
    const heif_decoder_descriptor* first = nullptr;
    return heif_get_decoder_descriptors(format, &first, 1) == 1
               ? heif_decoder_descriptor_get_name(first)
               : "none";
}

bool decode(const char* path) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    const bool decoded =
        heif_context_read_from_file(context, path, nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code == heif_error_Ok;
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return decoded;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    heif_init(nullptr);
    if (std::strcmp(argv[1], "--plugins") == 0) {
        std::printf("libheif %s, HEVC: %s, AV1: %s\n", heif_get_version(),
                    firstDecoder(heif_compression_HEVC), firstDecoder(heif_compression_AV1));
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!decode(argv[1]))
        return 1;
    std::printf("%f\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    return 0;
}
