// Any bytes as the HEVC data libheif hands to the decoder on every core: lengths, NAL units and
// the picture they make. No crash, no leak.
#include "picture/hevc_decoder_plugin.h"

#include <libheif/heif_plugin.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const heif_decoder_plugin& plugin = hevcDecoderPlugin();
    void* decoder = nullptr;
    if (plugin.new_decoder(&decoder).code != heif_error_Ok)
        return 0;
    // The first byte says whether the data comes in one push or two, as libheif may hand it.
    const std::size_t split = size > 1 && data[0] & 1 ? size / 2 : size;
    heif_image* image = nullptr;
    if (plugin.push_data(decoder, data, split).code == heif_error_Ok &&
        plugin.push_data(decoder, data + split, size - split).code == heif_error_Ok)
        plugin.decode_image(decoder, &image);
    if (image)
        heif_image_release(image);
    plugin.free_decoder(decoder);
    return 0;
}
