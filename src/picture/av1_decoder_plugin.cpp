#include "picture/av1_decoder_plugin.h"

#include "picture/decode_left_overs.h"
#include "picture/heif_plugin_pictures.h"
#include "picture/hevc_decoder_plugin.h"
#include "picture/loaded_picture.h"
#include "picture/rgb_request.h"

#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Above libheif's own dav1d plugin, which ranks 150.
constexpr int priority = 160;

// More coded data than any picture of the largest size needs, even without loss.
constexpr std::size_t mostCodedBytes = std::size_t(1) << 31;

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

// The decodes that run at once, a grid's tiles, which share the cores.
std::atomic<int> decodesRunning{0};

// dav1d on this many threads, with no frame held back and no log.
std::unique_ptr<Dav1dDecode> openedDav1d(int threads, bool strict) {
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = threads;
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.frame_size_limit = unsigned(largestPictureSide) * unsigned(largestPictureSide);
    settings.strict_std_compliance = strict ? 1 : 0;
    settings.logger.callback = nullptr;
    auto decode = std::make_unique<Dav1dDecode>();
    if (dav1d_open(&decode->context, &settings) != 0)
        return nullptr;
    return decode;
}

// dav1d opened on a thread of its own while libheif hands the decoder its data: starting its
// threads and clearing its tables takes some 5 ms, as long as the copy of a 12-megapixel
// picture's data.
class Dav1dOpening {
public:
    void start(bool strict) {
        if (m_thread.joinable())
            return;
        m_strict = strict;
        const int threads = std::max(1, decodingCores() / (decodesRunning.load() + 1));
        try {
            m_thread = std::jthread([this, threads, strict] {
                try {
                    m_decode = openedDav1d(threads, strict);
                } catch (const std::bad_alloc&) {
                }
            });
        } catch (const std::system_error&) {
        }
    }

    // What was opened, if it was, for a decode of that strictness.
    std::unique_ptr<Dav1dDecode> take(bool strict) {
        if (m_thread.joinable())
            m_thread.join();
        return strict == m_strict ? std::move(m_decode) : nullptr;
    }

private:
    std::unique_ptr<Dav1dDecode> m_decode;
    bool m_strict = false;
    std::jthread m_thread;
};

struct Decoder {
    std::vector<std::uint8_t> coded;
    bool strict = false;
    Dav1dOpening opening;
};

const char* pluginName() {
    return "dav1d on every core";
}

int supportedFormat(heif_compression_format format) {
    return format == heif_compression_AV1 ? priority : 0;
}

heif_error newDecoder(void** decoder) {
    *decoder = new Decoder;
    return heifOk();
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
        return heifOk();
    if (!data)
        return heifDamaged("AV1 data missing");
    if (size > mostCodedBytes - owner.coded.size())
        return heifFailure(heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                       "AV1 data longer than any picture needs");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        owner.coded.insert(owner.coded.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return heifOutOfMemory("no memory for the AV1 data");
    }
    owner.opening.start(owner.strict);
    return heifOk();
}

// Sends the coded data to dav1d until it gives its picture back.
heif_error decodedPicture(Dav1dDecode& decode) {
    for (;;) {
        const std::size_t before = decode.data.sz;
        if (decode.data.sz > 0) {
            const int sent = dav1d_send_data(decode.context, &decode.data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                return heifDamaged("AV1 data cannot be decoded");
        }
        const int got = dav1d_get_picture(decode.context, &decode.picture);
        if (got == 0)
            return heifOk();
        if (got != DAV1D_ERR(EAGAIN))
            return got == DAV1D_ERR(ENOMEM) ? heifOutOfMemory("no memory for the AV1 picture")
                                            : heifDamaged("AV1 data cannot be decoded");
        // With no frame held back, data all sent and no picture means none is coded; data that
        // dav1d takes no more of would hold it there for ever.
        if (decode.data.sz == 0 || decode.data.sz == before)
            return heifDamaged("AV1 data holds no picture");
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
                                               : heifOutOfMemory("no memory for the AV1 picture");
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * stride,
                        planes.planes[c] + std::ptrdiff_t(y) * planes.strides[c],
                        std::size_t(width) * std::size_t(sampleBytes));
    }
    *out = image;
    return heifOk();
}

// The colours the coded picture describes.
CodedColours codedColours(const Dav1dSequenceHeader& sequence) {
    return {int(sequence.pri), int(sequence.trc), int(sequence.mtrx), sequence.color_range != 0};
}

heif_error decodeImage(void* decoder, heif_image** out) {
    auto& owner = *static_cast<Decoder*>(decoder);
    *out = nullptr;
    if (owner.coded.empty())
        return heifDamaged("AV1 data holds no picture");
    struct Running {
        Running() { ++decodesRunning; }
        ~Running() { --decodesRunning; }
    } const counted;
    const int threads = std::max(1, decodingCores() / std::max(1, decodesRunning.load()));
    // The RGB picture asked for is made on a thread of its own while dav1d decodes: libheif
    // clears every plane it adds, on one core. None for a picture written into the picture shown.
    const std::optional<RgbRequest::Asked> asked = RgbRequest::take();
    std::optional<RgbPictureAhead> ahead;
    if (asked && !asked->shown)
        ahead.emplace(asked->width, asked->height, asked->depth);
    std::unique_ptr<Dav1dDecode> decode = owner.opening.take(owner.strict);
    if (!decode)
        decode = openedDav1d(threads, owner.strict);
    if (!decode)
        return heifOutOfMemory("no memory for the AV1 decoder");
    if (dav1d_data_wrap(&decode->data, owner.coded.data(), owner.coded.size(), keepData, nullptr) !=
        0)
        return heifOutOfMemory("no memory for the AV1 data");
    if (const heif_error error = decodedPicture(*decode); error.code != heif_error_Ok)
        return error;

    const Dav1dPicture& picture = decode->picture;
    const heif_chroma chroma = chromaOf(picture.p.layout);
    if (chroma == heif_chroma_undefined)
        return heifFailure(heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                       "unknown AV1 chroma format");
    if (picture.p.w <= 0 || picture.p.h <= 0 || picture.p.w > largestPictureSide ||
        picture.p.h > largestPictureSide ||
        (picture.p.bpc != 8 && picture.p.bpc != 10 && picture.p.bpc != 12) || !picture.seq_hdr)
        return heifDamaged("AV1 picture of an unexpected size or depth");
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
            return heifDamaged("AV1 plane of an unexpected size");
        planes.strides[c] = int(stride);
    }

    // Straight from dav1d's planes to RGB when asked (into the picture shown, when the request
    // gives one), else copied as they are.
    const CodedColours coded = codedColours(*picture.seq_hdr);
    const auto conversion =
        asked && !mono ? YCbCrToRgb::of(asked->fileColours.value_or(knownColours(coded)))
                       : std::nullopt;
    *out = conversion ? writtenIntoShown(planes, *conversion, *asked, threads) : nullptr;
    if (conversion && !*out)
        *out = convertedToRgb(planes, *conversion, ahead ? &*ahead : nullptr, threads);
    heif_error result = *out ? heifOk() : ycbcrCopy(planes, chroma, out);
    if (result.code == heif_error_Ok) {
        result = describeColours(*out, coded, owner.strict);
        if (result.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
        }
    }
    // Closing dav1d frees its picture and buffers and ends its threads, some 4 to 9 ms for 12
    // megapixels, which the picture need not wait for. The tiles of a phone's grid, decoded
    // several at once, let theirs go at once.
    if (long(picture.p.w) * picture.p.h > 512 * 512)
        keepUntilNextDecode(std::shared_ptr<Dav1dDecode>(std::move(decode)));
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
