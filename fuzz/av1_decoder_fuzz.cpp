// Any bytes as the AV1 data libheif hands to the decoder on every core: OBUs, the picture they
// make, and its conversion to RGB. No crash, no leak.
#include "picture/av1_decoder_plugin.h"
#include "picture/rgb_request.h"

#include <libheif/heif_plugin.h>

#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const heif_decoder_plugin& plugin = av1DecoderPlugin();
    void* decoder = nullptr;
    if (plugin.new_decoder(&decoder).code != heif_error_Ok)
        return 0;
    // The first byte says whether the data comes in one push or two, as libheif may hand it, and
    // whether a picture is asked for in RGB: of the size the next two bytes give, in the stream's
    // colours or in a range of its own.
    const std::uint8_t how = size > 0 ? data[0] : 0;
    const std::size_t split = how & 1 ? size / 2 : size;
    std::optional<RgbRequest> rgb;
    if (how & 2 && size > 2)
        rgb.emplace(data[1], data[2], 8,
                    how & 4 ? std::optional<ColourDescription>(
                                  ColourDescription{1, how >> 4, (how & 8) != 0})
                            : std::nullopt);
    heif_image* image = nullptr;
    if (plugin.push_data(decoder, data, split).code == heif_error_Ok &&
        plugin.push_data(decoder, data + split, size - split).code == heif_error_Ok)
        plugin.decode_image(decoder, &image);
    if (image)
        heif_image_release(image);
    plugin.free_decoder(decoder);
    return 0;
}
