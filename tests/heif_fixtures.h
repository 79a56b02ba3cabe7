#pragma once

// Phone photos made at test time with libheif's own encoders (x265 for HEIC, aom for AVIF).

#include <QByteArray>
#include <QImage>

#include <libheif/heif.h>

#include <string>
#include <utility>
#include <vector>

struct HeifFixture {
    heif_compression_format format = heif_compression_HEVC;
    // As EXIF numbers it: how the stored picture is turned to be shown (irot and imir boxes).
    heif_orientation orientation = heif_orientation_normal;
    int bitDepth = 8;
    bool alpha = false;
    bool thumbnail = false;
    // Odd sides are written as a larger coded picture and a clean aperture that crops it.
    bool cleanAperture = false;
    // Given to the encoder as they are, such as {"chroma", "444"} or {"x265:wpp", "0"}.
    std::vector<std::pair<std::string, std::string>> parameters = {};
    // Coded as grey alone (4:0:0), from the picture's green.
    bool grey = false;
    // The colours' matrix (ITU-T H.273) and range, as the coded picture and the file describe
    // them; -1 for libheif's own choice.
    int matrixCoefficients = -1;
    bool fullRange = true;
    // Described by the file's colr box as well as by the coded picture.
    bool colourBox = true;
};

// The picture encoded as the fixture says: the bytes of a .heic or .avif file; empty when the
// encoder refuses.
// Edges and gradients in every corner: enough rows of coding blocks for several wavefronts,
// chroma that differs from luma, and with alpha a right half that fades.
inline QImage gradients(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255,
                                 x < size.width() / 2 ? 255 : (y * 2) & 255));
    return image;
}

inline QByteArray encodedHeif(const QImage& picture, const HeifFixture& how) {
    const QImage source = picture.convertToFormat(QImage::Format_RGBA8888);
    const bool deep = how.bitDepth > 8;
    heif_image* image = nullptr;
    if (how.grey)
        heif_image_create(source.width(), source.height(), heif_colorspace_monochrome,
                          heif_chroma_monochrome, &image);
    else
        heif_image_create(
            source.width(), source.height(), heif_colorspace_RGB,
            deep ? (how.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                              : heif_chroma_interleaved_RRGGBB_LE)
                 : (how.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB),
            &image);
    if (how.matrixCoefficients >= 0) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients(how.matrixCoefficients);
        nclx->full_range_flag = how.fullRange;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    const heif_channel channel = how.grey ? heif_channel_Y : heif_channel_interleaved;
    heif_image_add_plane(image, channel, source.width(), source.height(), how.bitDepth);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    const int channels = how.grey ? 1 : how.alpha ? 4 : 3;
    for (int y = 0; y < source.height(); ++y) {
        const uchar* from = source.constScanLine(y);
        for (int x = 0; x < source.width(); ++x)
            for (int c = 0; c < channels; ++c) {
                const int value = from[4 * x + (how.grey ? 1 : c)];
                if (deep) {
                    // The 8-bit value at the top of the deeper sample, with its low bits filled.
                    const int sample = value << (how.bitDepth - 8) | value >> (16 - how.bitDepth);
                    auto* at = plane + y * stride + 2 * (x * channels + c);
                    at[0] = std::uint8_t(sample);
                    at[1] = std::uint8_t(sample >> 8);
                } else {
                    plane[y * stride + x * channels + c] = std::uint8_t(value);
                }
            }
    }

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, how.format, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    if (how.format == heif_compression_AV1)
        heif_encoder_set_parameter(encoder, "speed", "9");
    for (const auto& [name, value] : how.parameters)
        heif_encoder_set_parameter(encoder, name.c_str(), value.c_str());
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = how.orientation;
    options->macOS_compatibility_workaround = how.cleanAperture ? 0 : 1;
    options->macOS_compatibility_workaround_no_nclx_profile = how.colourBox ? 0 : 1;
    heif_image_handle* handle = nullptr;
    const bool coded =
        heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
    if (coded && how.thumbnail) {
        heif_image_handle* thumbnail = nullptr;
        heif_context_encode_thumbnail(context, image, handle, encoder, options,
                                      std::max(8, source.width() / 4), &thumbnail);
        if (thumbnail)
            heif_image_handle_release(thumbnail);
    }
    heif_encoding_options_free(options);
    if (handle)
        heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_image_release(image);

    QByteArray bytes;
    if (!coded) {
        heif_context_free(context);
        return bytes;
    }
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* into) {
                           static_cast<QByteArray*>(into)->append(static_cast<const char*>(data),
                                                                  qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}
