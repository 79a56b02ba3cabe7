#include "picture/hevc_decoder_plugin.h"

#include "picture/decode_left_overs.h"
#include "picture/heif_plugin_pictures.h"
#include "picture/rgb_request.h"

#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace {

// Above libheif's own plugin, which ranks 100.
constexpr int priority = 120;

// The cores are shared by the decoders that run at once: libheif decodes the tiles of a grid in
// parallel, and each tile then takes what the others left, and one worker at least.
class WorkerShare {
public:
    WorkerShare() {
        const std::lock_guard lock(mutex());
        m_threads = std::max(1, std::min(decodingCores(), free()));
        free() -= m_threads;
    }
    ~WorkerShare() {
        const std::lock_guard lock(mutex());
        free() += m_threads;
    }
    WorkerShare(const WorkerShare&) = delete;
    WorkerShare& operator=(const WorkerShare&) = delete;

    int threads() const { return m_threads; }

private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static int& free() {
        static int count = decodingCores();
        return count;
    }

    int m_threads = 1;
};

} // namespace

// The listener of the moment, told under a lock so that it never goes while it is told.
class HevcDecodeNews {
public:
    static bool take(HevcDecodeListener* listener) {
        const std::lock_guard lock(mutex());
        if (current())
            return false;
        current() = listener;
        return true;
    }
    static void leave(HevcDecodeListener* listener) {
        const std::lock_guard lock(mutex());
        if (current() == listener)
            current() = nullptr;
    }
    // Whether the decoding should stop.
    static bool tell(int width, int height) {
        const std::lock_guard lock(mutex());
        return current() && current()->m_decoded(width, height);
    }

private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static HevcDecodeListener*& current() {
        static HevcDecodeListener* listener = nullptr;
        return listener;
    }
};

HevcDecodeListener::HevcDecodeListener(std::function<bool(int width, int height)> decoded)
    : m_decoded(std::move(decoded)), m_listening(HevcDecodeNews::take(this)) {}

HevcDecodeListener::~HevcDecodeListener() {
    if (m_listening)
        HevcDecodeNews::leave(this);
}

namespace {

struct Decoder {
    de265_decoder_context* context = nullptr;
    bool strict = false;
    // Of the coded picture decoded, if any.
    long pixels = 0;
};

const char* pluginName() {
    return "libde265 on every core";
}

int supportedFormat(heif_compression_format format) {
    return format == heif_compression_HEVC ? priority : 0;
}

heif_error newDecoder(void** decoder) {
    auto* made = new Decoder;
    made->context = de265_new_decoder();
    if (!made->context) {
        delete made;
        return heifFailure(heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                           "no memory for the HEVC decoder");
    }
    // A picture with damaged parts is still handed over, as libheif's own plugin does.
    de265_set_parameter_bool(made->context, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 0);
    *decoder = made;
    return heifOk();
}

// libde265 lets go of the coded data, its planes and what it kept of the decode on one core, some
// 40 ms for 48 megapixels: for a picture of some megapixels, once the picture is handed over.
void freeDecoder(void* decoder) {
    constexpr long worthKeeping = 4l << 20;
    auto* owned = static_cast<Decoder*>(decoder);
    const auto free = [](void* kept) {
        auto* decoded = static_cast<Decoder*>(kept);
        de265_free_decoder(decoded->context);
        delete decoded;
    };
    if (owned->pixels < worthKeeping) {
        free(owned);
        return;
    }
    try {
        keepUntilNextDecode(std::shared_ptr<void>(owned, free));
    } catch (const std::bad_alloc&) {
        // Freed at once by the shared pointer that could not be made.
    }
}

void setStrictDecoding(void* decoder, int strict) {
    static_cast<Decoder*>(decoder)->strict = strict != 0;
}

// libheif hands over NAL units each behind its length in four bytes, big-endian: the parameter
// sets of the file's hvcC box, then the coded picture.
heif_error pushData(void* decoder, const void* data, std::size_t size) {
    auto& owner = *static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return heifDamaged("HEVC data ends inside a NAL unit's length");
        const std::uint32_t length = std::uint32_t(bytes[at]) << 24 |
                                     std::uint32_t(bytes[at + 1]) << 16 |
                                     std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at || length > unsigned(INT_MAX))
            return heifDamaged("HEVC NAL unit longer than its data");
        if (length > 0 &&
            de265_push_NAL(owner.context, bytes + at, int(length), 0, nullptr) != DE265_OK)
            return heifFailure(heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                               "no memory for the HEVC data");
        at += length;
    }
    return heifOk();
}

heif_chroma chromaOf(de265_chroma chroma) {
    switch (chroma) {
    case de265_chroma_mono:
        return heif_chroma_monochrome;
    case de265_chroma_420:
        return heif_chroma_420;
    case de265_chroma_422:
        return heif_chroma_422;
    case de265_chroma_444:
        return heif_chroma_444;
    }
    return heif_chroma_undefined;
}

// The size a chroma plane must have beside a luma plane of this size.
int chromaWidth(heif_chroma chroma, int lumaWidth) {
    return chroma == heif_chroma_444 ? lumaWidth : (lumaWidth + 1) / 2;
}

int chromaHeight(heif_chroma chroma, int lumaHeight) {
    return chroma == heif_chroma_420 ? (lumaHeight + 1) / 2 : lumaHeight;
}

// libde265's planes copied into a picture of libheif, after each plane's size, depth and stride
// are checked against the picture's.
heif_error converted(const de265_image* decoded, heif_image** out) {
    const heif_chroma chroma = chromaOf(de265_get_chroma_format(decoded));
    if (chroma == heif_chroma_undefined)
        return heifFailure(heif_error_Unsupported_feature,
                           heif_suberror_Unsupported_color_conversion,
                           "unknown HEVC chroma format");
    const int width = de265_get_image_width(decoded, 0);
    const int height = de265_get_image_height(decoded, 0);
    if (width <= 0 || height <= 0)
        return heifDamaged("HEVC picture without a size");
    const bool mono = chroma == heif_chroma_monochrome;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(
        width, height, mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int planeWidth = de265_get_image_width(decoded, c);
        const int planeHeight = de265_get_image_height(decoded, c);
        const int depth = de265_get_bits_per_pixel(decoded, c);
        int fromStride = 0;
        const std::uint8_t* from = de265_get_image_plane(decoded, c, &fromStride);
        const int wantedWidth = c == 0 ? width : chromaWidth(chroma, width);
        const int wantedHeight = c == 0 ? height : chromaHeight(chroma, height);
        const int sampleBytes = depth > 8 ? 2 : 1;
        if (!from || planeWidth != wantedWidth || planeHeight != wantedHeight || depth < 1 ||
            depth > 16 || fromStride < planeWidth * sampleBytes) {
            heif_image_release(image);
            return heifDamaged("HEVC plane of an unexpected size or depth");
        }
        error = heif_image_add_plane(image, channels[c], planeWidth, planeHeight, depth);
        int toStride = 0;
        std::uint8_t* to = error.code == heif_error_Ok
                               ? heif_image_get_plane(image, channels[c], &toStride)
                               : nullptr;
        if (!to || toStride < planeWidth * sampleBytes) {
            heif_image_release(image);
            return error.code != heif_error_Ok
                       ? error
                       : heifFailure(heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                                     "no memory for the HEVC picture");
        }
        for (int y = 0; y < planeHeight; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * fromStride,
                        std::size_t(planeWidth) * std::size_t(sampleBytes));
    }
    *out = image;
    return heifOk();
}

// The colours the coded picture describes (its VUI).
CodedColours codedColours(const de265_image* decoded) {
    return {de265_get_image_colour_primaries(decoded),
            de265_get_image_transfer_characteristics(decoded),
            de265_get_image_matrix_coefficients(decoded),
            de265_get_image_full_range_flag(decoded) != 0};
}

// libde265's planes converted to RGB in bands on every core: into the picture shown when the
// request gives one, else into planar RGB, a picture of libheif (the one made ahead, if it fits).
// Nothing when libheif converts such a picture itself, or converts it to no RGB (grey), or the
// planes are not as checked.
heif_image* inRgb(const de265_image* decoded, const RgbRequest::Asked& asked,
                  RgbPictureAhead* ahead) {
    const heif_chroma chroma = chromaOf(de265_get_chroma_format(decoded));
    if (chroma != heif_chroma_420 && chroma != heif_chroma_422 && chroma != heif_chroma_444)
        return nullptr;
    const auto conversion =
        YCbCrToRgb::of(asked.fileColours.value_or(knownColours(codedColours(decoded))));
    if (!conversion)
        return nullptr;
    YCbCrPlanes from;
    from.width = de265_get_image_width(decoded, 0);
    from.height = de265_get_image_height(decoded, 0);
    from.depth = de265_get_bits_per_pixel(decoded, 0);
    from.chromaShiftAcross = chroma == heif_chroma_444 ? 0 : 1;
    from.chromaShiftDown = chroma == heif_chroma_420 ? 1 : 0;
    const int sampleBytes = from.depth > 8 ? 2 : 1;
    if (from.width <= 0 || from.height <= 0 || from.depth < 8 || from.depth > 16)
        return nullptr;
    for (int c = 0; c < 3; ++c) {
        from.planes[c] = de265_get_image_plane(decoded, c, &from.strides[c]);
        const int planeWidth = c == 0 ? from.width : chromaWidth(chroma, from.width);
        const int planeHeight = c == 0 ? from.height : chromaHeight(chroma, from.height);
        if (!from.planes[c] || de265_get_image_width(decoded, c) != planeWidth ||
            de265_get_image_height(decoded, c) != planeHeight ||
            de265_get_bits_per_pixel(decoded, c) != from.depth ||
            from.strides[c] < planeWidth * sampleBytes)
            return nullptr;
    }
    if (heif_image* shown = writtenIntoShown(from, *conversion, asked, decodingCores()))
        return shown;
    return convertedToRgb(from, *conversion, ahead, decodingCores());
}

// How many of these threads the process can start at once, which it can then start again:
// libde265 ignores a worker that does not start, and a decoder told to use workers of which none
// started waits for them for ever.
int threadsThatStart(int wanted) {
    std::mutex mutex;
    std::condition_variable counted;
    bool done = false;
    std::vector<std::thread> started;
    try {
        started.reserve(std::size_t(wanted));
        while (int(started.size()) < wanted)
            started.emplace_back([&] {
                std::unique_lock lock(mutex);
                counted.wait(lock, [&] { return done; });
            });
    } catch (...) {
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    counted.notify_all();
    for (std::thread& thread : started)
        thread.join();
    return int(started.size());
}

// libde265's workers: the decoder's share of the cores when all of them can start, else one
// fewer than could, to leave room. A single worker would gain nothing: then none, and the calling
// thread decodes.
void startWorkers(de265_decoder_context* context, int share) {
    if (share < 2)
        return;
    const int startable = threadsThatStart(share);
    const int workers = startable == share ? share : startable - 1;
    if (workers > 1)
        de265_start_worker_threads(context, workers);
}

heif_error decodeImage(void* decoder, heif_image** out) {
    auto& owner = *static_cast<Decoder*>(decoder);
    const std::optional<RgbRequest::Asked> rgb = RgbRequest::take();
    // No RGB planes ahead for a picture written into the picture shown.
    std::optional<RgbPictureAhead> ahead;
    if (rgb && !rgb->shown)
        ahead.emplace(rgb->width, rgb->height, rgb->depth);
    const WorkerShare workers;
    startWorkers(owner.context, workers.threads());
    if (de265_flush_data(owner.context) != DE265_OK)
        return heifDamaged("HEVC data cannot be flushed");
    *out = nullptr;
    for (;;) {
        int more = 0;
        const de265_error error = de265_decode(owner.context, &more);
        if (owner.strict && de265_get_warning(owner.context) != DE265_OK)
            return heifDamaged("HEVC data decoded with warnings");
        if (const de265_image* decoded = de265_get_next_picture(owner.context)) {
            // Straight from libde265's planes to RGB when asked (into the picture shown, when
            // given), else copied as they are.
            const int codedWidth = de265_get_image_width(decoded, 0);
            const int codedHeight = de265_get_image_height(decoded, 0);
            owner.pixels = long(codedWidth) * codedHeight;
            *out = rgb && codedWidth == rgb->width && codedHeight == rgb->height
                       ? inRgb(decoded, *rgb, ahead ? &*ahead : nullptr)
                       : nullptr;
            heif_error result = *out ? heifOk() : converted(decoded, out);
            if (result.code == heif_error_Ok) {
                result = describeColours(*out, codedColours(decoded), owner.strict);
                if (result.code != heif_error_Ok) {
                    heif_image_release(*out);
                    *out = nullptr;
                }
            }
            de265_release_next_picture(owner.context);
            if (result.code == heif_error_Ok && HevcDecodeNews::tell(codedWidth, codedHeight)) {
                heif_image_release(*out);
                *out = nullptr;
                result = heifFailure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                     "HEVC decoding stopped");
            }
            return result;
        }
        // Once flushed, a decoder that waits for data has nothing left to decode.
        const bool waiting = error == DE265_ERROR_WAITING_FOR_INPUT_DATA &&
                             de265_get_number_of_NAL_units_pending(owner.context) > 0;
        if (!more || (error != DE265_OK && !waiting))
            break;
    }
    return heifDamaged("HEVC data holds no picture");
}

} // namespace

int decodingCores() {
    constexpr int mostWorkers = 16;
    cpu_set_t set;
    CPU_ZERO(&set);
    const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(count, 1, mostWorkers);
}

const heif_decoder_plugin& hevcDecoderPlugin() {
    static const heif_decoder_plugin plugin = {
        3,           pluginName, nullptr,     nullptr,           supportedFormat,       newDecoder,
        freeDecoder, pushData,   decodeImage, setStrictDecoding, "libde265-every-core",
    };
    return plugin;
}
