#include "picture/av1_decoder_plugin.h"

#include "picture/background_work.h"
#include "picture/hevc_decoder_plugin.h"
#include "picture/loaded_picture.h"

#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

struct RgbAsked {
    int width;
    int height;
    int depth;
    std::optional<ColourDescription> fileColours;
};

// The request of the moment, taken by the first coded picture decoded after it was made.
class Av1RgbRequests {
public:
    static bool make(Av1RgbRequest* request) {
        const std::lock_guard lock(mutex());
        if (current())
            return false;
        current() = request;
        return true;
    }
    static void end(Av1RgbRequest* request) {
        const std::lock_guard lock(mutex());
        if (current() == request)
            current() = nullptr;
    }
    // What the request asks, once: nothing for the coded pictures after the first.
    static std::optional<RgbAsked> take() {
        const std::lock_guard lock(mutex());
        Av1RgbRequest* request = current();
        if (!request || !request->m_pending)
            return std::nullopt;
        request->m_pending = false;
        return RgbAsked{request->m_width, request->m_height, request->m_depth,
                        request->m_fileColours};
    }

private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static Av1RgbRequest*& current() {
        static Av1RgbRequest* request = nullptr;
        return request;
    }
};

Av1RgbRequest::Av1RgbRequest(int width, int height, int depth,
                             std::optional<ColourDescription> fileColours)
    : m_width(width), m_height(height), m_depth(depth), m_fileColours(fileColours) {
    m_pending = Av1RgbRequests::make(this);
}

Av1RgbRequest::~Av1RgbRequest() {
    Av1RgbRequests::end(this);
}

namespace {

// Above libheif's own dav1d plugin, which ranks 150.
constexpr int priority = 160;

// More coded data than any picture of the largest size needs, even without loss.
constexpr std::size_t mostCodedBytes = std::size_t(1) << 31;

heif_error ok() {
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

heif_error failure(heif_error_code code, heif_suberror_code subcode, const char* message) {
    return {code, subcode, message};
}

heif_error damaged(const char* message) {
    return failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data, message);
}

heif_error outOfMemory(const char* message) {
    return failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, message);
}

struct Decoder {
    std::vector<std::uint8_t> coded;
    bool strict = false;
};

const char* pluginName() {
    return "dav1d on every core";
}

int supportedFormat(heif_compression_format format) {
    return format == heif_compression_AV1 ? priority : 0;
}

heif_error newDecoder(void** decoder) {
    *decoder = new Decoder;
    return ok();
}

void freeDecoder(void* decoder) {
    delete static_cast<Decoder*>(decoder);
}

void setStrictDecoding(void* decoder, int strict) {
    static_cast<Decoder*>(decoder)->strict = strict != 0;
}

// libheif hands over the OBUs of the file's av1C box, then the coded picture: kept until the
// decode, which alone knows how many cores are free.
heif_error pushData(void* decoder, const void* data, std::size_t size) {
    auto& owner = *static_cast<Decoder*>(decoder);
    if (size == 0)
        return ok();
    if (!data)
        return damaged("AV1 data missing");
    if (size > mostCodedBytes - owner.coded.size())
        return failure(heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                       "AV1 data longer than any picture needs");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        owner.coded.insert(owner.coded.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return outOfMemory("no memory for the AV1 data");
    }
    return ok();
}

// dav1d is not to free the coded data: the decoder owns it.
void keepData(const std::uint8_t*, void*) {}

class Dav1dDecode {
public:
    ~Dav1dDecode() {
        dav1d_picture_unref(&picture);
        if (data.sz)
            dav1d_data_unref(&data);
        if (context)
            dav1d_close(&context);
    }

    Dav1dContext* context = nullptr;
    Dav1dData data{};
    Dav1dPicture picture{};
};

// Sends the coded data to dav1d until it gives its picture back.
heif_error decodedPicture(Dav1dDecode& decode) {
    for (;;) {
        const std::size_t before = decode.data.sz;
        if (decode.data.sz > 0) {
            const int sent = dav1d_send_data(decode.context, &decode.data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                return damaged("AV1 data cannot be decoded");
        }
        const int got = dav1d_get_picture(decode.context, &decode.picture);
        if (got == 0)
            return ok();
        if (got != DAV1D_ERR(EAGAIN))
            return got == DAV1D_ERR(ENOMEM) ? outOfMemory("no memory for the AV1 picture")
                                            : damaged("AV1 data cannot be decoded");
        // With no frame held back, data all sent and no picture means none is coded; data that
        // dav1d takes no more of would hold it there for ever.
        if (decode.data.sz == 0 || decode.data.sz == before)
            return damaged("AV1 data holds no picture");
    }
}

heif_chroma chromaOf(Dav1dPixelLayout layout) {
    switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        return heif_chroma_monochrome;
    case DAV1D_PIXEL_LAYOUT_I420:
        return heif_chroma_420;
    case DAV1D_PIXEL_LAYOUT_I422:
        return heif_chroma_422;
    case DAV1D_PIXEL_LAYOUT_I444:
        return heif_chroma_444;
    }
    return heif_chroma_undefined;
}

// dav1d's planes as they are, for libheif to convert.
heif_error ycbcrCopy(const YCbCrPlanes& planes, heif_chroma chroma, heif_image** out) {
    const bool mono = chroma == heif_chroma_monochrome;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(planes.width, planes.height,
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int sampleBytes = planes.depth > 8 ? 2 : 1;
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int across = c > 0 ? planes.chromaShiftAcross : 0;
        const int down = c > 0 ? planes.chromaShiftDown : 0;
        const int width = (planes.width + (1 << across) - 1) >> across;
        const int height = (planes.height + (1 << down) - 1) >> down;
        error = heif_image_add_plane(image, channels[c], width, height, planes.depth);
        int stride = 0;
        std::uint8_t* to = error.code == heif_error_Ok
                               ? heif_image_get_plane(image, channels[c], &stride)
                               : nullptr;
        if (!to || stride < width * sampleBytes) {
            heif_image_release(image);
            return error.code != heif_error_Ok ? error
                                               : outOfMemory("no memory for the AV1 picture");
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * stride,
                        planes.planes[c] + std::ptrdiff_t(y) * planes.strides[c],
                        std::size_t(width) * std::size_t(sampleBytes));
    }
    *out = image;
    return ok();
}

struct ReleaseHeifImage {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, ReleaseHeifImage>;

// A picture of libheif in planar RGB of this size and depth, its planes cleared: nothing when
// the memory is short.
HeifImage rgbPicture(int width, int height, int depth) {
    heif_image* made = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &made).code !=
        heif_error_Ok)
        return nullptr;
    HeifImage image(made);
    for (const heif_channel channel : {heif_channel_R, heif_channel_G, heif_channel_B})
        if (heif_image_add_plane(made, channel, width, height, depth).code != heif_error_Ok)
            return nullptr;
    return image;
}

bool fits(const HeifImage& image, const YCbCrPlanes& planes) {
    return image && heif_image_get_width(image.get(), heif_channel_R) == planes.width &&
           heif_image_get_height(image.get(), heif_channel_R) == planes.height &&
           heif_image_get_bits_per_pixel_range(image.get(), heif_channel_R) == planes.depth;
}

// dav1d's planes converted to planar RGB in bands on every core, into a picture of libheif (the
// one made ahead, if it fits); nothing when libheif converts such colours itself.
heif_image* convertedToRgb(const YCbCrPlanes& from, const ColourDescription& colours,
                           HeifImage ahead, int threads) {
    const auto conversion = YCbCrToRgb::of(colours);
    if (!conversion)
        return nullptr;
    HeifImage image =
        fits(ahead, from) ? std::move(ahead) : rgbPicture(from.width, from.height, from.depth);
    if (!image)
        return nullptr;
    const int sampleBytes = from.depth > 8 ? 2 : 1;
    RgbPlanes to;
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        to.planes[c] = heif_image_get_plane(image.get(), channels[c], &to.strides[c]);
        if (!to.planes[c] || to.strides[c] < from.width * sampleBytes)
            return nullptr;
    }
    const int bands = std::clamp(from.height / 64, 1, threads);
    runInParallel(bands, [&](int band) {
        conversion->convertRows(from, to, int(long(from.height) * band / bands),
                                int(long(from.height) * (band + 1) / bands));
    });
    return image.release();
}

// The colours the coded picture describes, as libheif keeps them: a value it does not know is
// unspecified.
ColourDescription describedByStream(const Dav1dSequenceHeader& sequence) {
    ColourDescription colours;
    colours.fullRange = sequence.color_range != 0;
    if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(sequence.pri));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(sequence.mtrx));
        colours.colourPrimaries = nclx->color_primaries;
        colours.matrixCoefficients = nclx->matrix_coefficients;
        heif_nclx_color_profile_free(nclx);
    }
    return colours;
}

// The colour description of the coded picture, which libheif converts it to RGB with when the
// file has none of its own, as libheif's own plugin gives it. A value libheif does not know is
// left unspecified, or refuses the picture when decoding strictly.
heif_error describedColours(const Dav1dSequenceHeader& sequence, bool strict, heif_image* image) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return outOfMemory("no memory for the AV1 colour description");
    heif_error error = ok();
    for (const heif_error set :
         {heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(sequence.pri)),
          heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(sequence.trc)),
          heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(sequence.mtrx))}) {
        if (set.code == heif_error_Ok)
            continue;
        if (strict)
            error = set;
        else
            heif_image_add_decoding_warning(image, set);
    }
    nclx->full_range_flag = sequence.color_range != 0;
    if (error.code == heif_error_Ok)
        error = heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
    return error;
}

heif_error decodeImage(void* decoder, heif_image** out) {
    auto& owner = *static_cast<Decoder*>(decoder);
    *out = nullptr;
    if (owner.coded.empty())
        return damaged("AV1 data holds no picture");
    // The decoders that run at once, a grid's tiles, share the cores.
    static std::atomic<int> running{0};
    struct Running {
        Running() { ++running; }
        ~Running() { --running; }
    } const counted;
    const int threads = std::max(1, decodingCores() / std::max(1, running.load()));
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = threads;
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.frame_size_limit = unsigned(largestPictureSide) * unsigned(largestPictureSide);
    settings.strict_std_compliance = owner.strict ? 1 : 0;
    settings.logger.callback = nullptr;
    // The RGB picture asked for is made on a thread of its own while dav1d decodes: libheif
    // clears every plane it adds, on one core.
    const std::optional<RgbAsked> asked = Av1RgbRequests::take();
    HeifImage ahead;
    std::jthread making;
    if (asked) {
        try {
            making = std::jthread([&ahead, &asked] {
                ahead = rgbPicture(asked->width, asked->height, asked->depth);
            });
        } catch (const std::system_error&) {
        }
    }
    Dav1dDecode decode;
    if (dav1d_open(&decode.context, &settings) != 0)
        return outOfMemory("no memory for the AV1 decoder");
    if (dav1d_data_wrap(&decode.data, owner.coded.data(), owner.coded.size(), keepData, nullptr) !=
        0)
        return outOfMemory("no memory for the AV1 data");
    if (const heif_error error = decodedPicture(decode); error.code != heif_error_Ok)
        return error;

    const Dav1dPicture& picture = decode.picture;
    const heif_chroma chroma = chromaOf(picture.p.layout);
    if (chroma == heif_chroma_undefined)
        return failure(heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                       "unknown AV1 chroma format");
    if (picture.p.w <= 0 || picture.p.h <= 0 || picture.p.w > largestPictureSide ||
        picture.p.h > largestPictureSide ||
        (picture.p.bpc != 8 && picture.p.bpc != 10 && picture.p.bpc != 12) || !picture.seq_hdr)
        return damaged("AV1 picture of an unexpected size or depth");
    const bool mono = chroma == heif_chroma_monochrome;
    YCbCrPlanes planes;
    planes.width = picture.p.w;
    planes.height = picture.p.h;
    planes.depth = picture.p.bpc;
    planes.chromaShiftAcross = chroma == heif_chroma_420 || chroma == heif_chroma_422 ? 1 : 0;
    planes.chromaShiftDown = chroma == heif_chroma_420 ? 1 : 0;
    const int sampleBytes = planes.depth > 8 ? 2 : 1;
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const std::ptrdiff_t stride = picture.stride[c > 0 ? 1 : 0];
        const int across = c > 0 ? planes.chromaShiftAcross : 0;
        const int width = (planes.width + (1 << across) - 1) >> across;
        planes.planes[c] = static_cast<const std::uint8_t*>(picture.data[c]);
        if (!planes.planes[c] || stride < std::ptrdiff_t(width) * sampleBytes ||
            stride > std::ptrdiff_t(INT_MAX))
            return damaged("AV1 plane of an unexpected size");
        planes.strides[c] = int(stride);
    }

    // Straight from dav1d's planes to RGB when asked, else copied as they are.
    if (making.joinable())
        making.join();
    *out = asked && !mono
               ? convertedToRgb(planes,
                                asked->fileColours.value_or(describedByStream(*picture.seq_hdr)),
                                std::move(ahead), threads)
               : nullptr;
    heif_error result = *out ? ok() : ycbcrCopy(planes, chroma, out);
    if (result.code == heif_error_Ok) {
        result = describedColours(*picture.seq_hdr, owner.strict, *out);
        if (result.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
        }
    }
    return result;
}

} // namespace

const heif_decoder_plugin& av1DecoderPlugin() {
    static const heif_decoder_plugin plugin = {
        3,           pluginName, nullptr,     nullptr,           supportedFormat,    newDecoder,
        freeDecoder, pushData,   decodeImage, setStrictDecoding, "dav1d-every-core",
    };
    return plugin;
}
