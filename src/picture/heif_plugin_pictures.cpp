/*
 * Builds the libheif pictures and error answers that a decoder plugin returns, and converts
 * decoded YCbCr planes to RGB. Converted rows go either into a planar picture of libheif, possibly
 * allocated ahead on another thread, or straight into the caller's 32-bit rows, with a one-pixel
 * picture standing in for libheif. Both ways check the destination's size before sharing the rows
 * out among threads in bands. Colour numbers pass through libheif's own setters, whether they are
 * read back or attached to a picture.
 */
#include "picture/heif_plugin_pictures.h"

#include "picture/background_work.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

heif_error heifOk() {
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The error holds the message's pointer and not a copy, so the text must outlive the answer, as a
// string literal does.
heif_error heifFailure(heif_error_code code, heif_suberror_code subcode, const char* message) {
    return {code, subcode, message};
}

heif_error heifDamaged(const char* message) {
    return heifFailure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data, message);
}

heif_error heifOutOfMemory(const char* message) {
    return heifFailure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, message);
}

HeifImage rgbPicture(int width, int height, int depth) {
    heif_image* made = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &made).code !=
        heif_error_Ok)
        return nullptr;
    // Owned from here on, so a plane that cannot be added releases the whole picture on return.
    HeifImage image(made);
    for (const heif_channel channel : {heif_channel_R, heif_channel_G, heif_channel_B})
        if (heif_image_add_plane(made, channel, width, height, depth).code != heif_error_Ok)
            return nullptr;
    return image;
}

RgbPictureAhead::RgbPictureAhead(int width, int height, int depth)
    : m_width(width), m_height(height), m_depth(depth) {
    try {
        m_thread = std::thread([this] { m_image = rgbPicture(m_width, m_height, m_depth); });
    } catch (const std::system_error&) {
    }
}

// The thread writes into this object, and destroying a thread still joinable would end the
// process.
RgbPictureAhead::~RgbPictureAhead() {
    if (m_thread.joinable())
        m_thread.join();
}

// Joining comes before m_image is touched, since the thread writes it. The picture is moved out,
// so a second call gets nothing; one of another size or depth stays here until destruction.
HeifImage RgbPictureAhead::take(int width, int height, int depth) {
    if (m_thread.joinable())
        m_thread.join();
    return width == m_width && height == m_height && depth == m_depth ? std::move(m_image)
                                                                      : nullptr;
}

namespace {

// The planes' rows in bands on this many threads, each band converted into `to`.
template <typename Rows>
void inBands(const YCbCrPlanes& from, const YCbCrToRgb& conversion, const Rows& to, int threads) {
    // At least 64 rows a band, except in a picture shorter than that, which is one band: 200 rows
    // on 8 threads make 3. The inner max keeps the clamp's bounds in order when threads is 0.
    const int bands = std::clamp(from.height / 64, 1, std::max(1, threads));
    runInParallel(bands, [&](int band) {
        // Each band ends where the next begins, so no row is skipped or written twice: 200 rows in
        // 3 bands split at 66 and 133.
        conversion.convertRows(from, to, int(long(from.height) * band / bands),
                               int(long(from.height) * (band + 1) / bands));
    });
}

} // namespace

heif_image* convertedToRgb(const YCbCrPlanes& from, const YCbCrToRgb& conversion,
                           RgbPictureAhead* ahead, int threads) {
    HeifImage image = ahead ? ahead->take(from.width, from.height, from.depth) : nullptr;
    if (!image)
        image = rgbPicture(from.width, from.height, from.depth);
    if (!image)
        return nullptr;
    const int sampleBytes = from.depth > 8 ? 2 : 1;
    RgbPlanes to;
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        // Strides are in bytes: a row of 4000 samples at 10 bits needs 8000.
        to.planes[c] = heif_image_get_plane(image.get(), channels[c], &to.strides[c]);
        if (!to.planes[c] || to.strides[c] < from.width * sampleBytes)
            return nullptr;
    }
    inBands(from, conversion, to, threads);
    return image.release();
}

heif_image* writtenIntoShown(const YCbCrPlanes& from, const YCbCrToRgb& conversion,
                             const RgbRequest::Asked& asked, int threads) {
    // The rows belong to a picture of the asked size, so planes of another size are turned away
    // before anything is written.
    if (!asked.shown || from.width != asked.width || from.height != asked.height)
        return nullptr;
    const std::optional<Rgb32Rows> shown = asked.shown();
    if (!shown || !shown->pixels || shown->bytesPerLine < std::ptrdiff_t(from.width) * 4)
        return nullptr;
    // Made before the conversion, so that a failure here leaves the shown picture unwritten and
    // its flag unset.
    HeifImage placeholder = rgbPicture(1, 1, from.depth);
    if (!placeholder)
        return nullptr;
    inBands(from, conversion, *shown, threads);
    *asked.wroteShown = true;
    return placeholder.release();
}

namespace {

std::uint16_t codePoint(int read) {
    // Clamped because a plain cast would wrap: 65537 would turn into 1, a different valid number,
    // instead of 65535.
    return std::uint16_t(std::clamp(read, 0, 0xFFFF));
}

} // namespace

ColourDescription knownColours(const CodedColours& coded) {
    ColourDescription colours;
    colours.fullRange = coded.fullRange;
    // Without memory for the profile, only the range is taken from the coded picture and the other
    // fields keep their defaults.
    if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
        heif_nclx_color_profile_set_color_primaries(nclx, codePoint(coded.primaries));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, codePoint(coded.matrix));
        colours.colourPrimaries = nclx->color_primaries;
        colours.matrixCoefficients = nclx->matrix_coefficients;
        heif_nclx_color_profile_free(nclx);
    }
    return colours;
}

heif_error describeColours(heif_image* image, const CodedColours& coded, bool strict) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return heifOutOfMemory("no memory for the colour description");
    heif_error error = heifOk();
    // All three setters have run before the loop looks at the first result; when strict, the last
    // failure is the one returned.
    for (const heif_error set :
         {heif_nclx_color_profile_set_color_primaries(nclx, codePoint(coded.primaries)),
          heif_nclx_color_profile_set_transfer_characteristics(nclx, codePoint(coded.transfer)),
          heif_nclx_color_profile_set_matrix_coefficients(nclx, codePoint(coded.matrix))}) {
        if (set.code == heif_error_Ok)
            continue;
        if (strict)
            error = set;
        else
            heif_image_add_decoding_warning(image, set);
    }
    nclx->full_range_flag = coded.fullRange;
    if (error.code == heif_error_Ok)
        error = heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
    return error;
}
