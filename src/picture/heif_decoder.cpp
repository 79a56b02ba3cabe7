#include "picture/heif_decoder.h"

#include "picture/av1_decoder_plugin.h"
#include "picture/background_work.h"
#include "picture/decode_left_overs.h"
#include "picture/heif_structure.h"
#include "picture/hevc_decoder_plugin.h"
#include "picture/loaded_picture.h"
#include "picture/picture_bounds.h"
#include "picture/picture_memory.h"
#include "picture/rgb_request.h"

#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

// libheif registers its decoders once for the process, and then the one that decodes HEVC on
// every core.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        heif_register_decoder_plugin(&hevcDecoderPlugin());
        heif_register_decoder_plugin(&av1DecoderPlugin());
    });
}

} // namespace

// The file as libheif reads it: at positions, a part at a time.
struct HeifFileSource {
    ByteReader bytes;
    std::int64_t size;
    std::int64_t position;
};

namespace {

std::int64_t position(void* userdata) {
    return static_cast<const HeifFileSource*>(userdata)->position;
}

int readAt(void* data, std::size_t size, void* userdata) {
    auto& source = *static_cast<HeifFileSource*>(userdata);
    if (!source.bytes.read(std::uint64_t(source.position), data, size))
        return 1;
    source.position += std::int64_t(size);
    return 0;
}

int seekTo(std::int64_t to, void* userdata) {
    auto& source = *static_cast<HeifFileSource*>(userdata);
    if (to < 0 || to > source.size)
        return 1;
    source.position = to;
    return 0;
}

heif_reader_grow_status waitForSize(std::int64_t target, void* userdata) {
    return target > static_cast<HeifFileSource*>(userdata)->size
               ? heif_reader_grow_status_size_beyond_eof
               : heif_reader_grow_status_size_reached;
}

// The coded picture, or a grid's, may be far larger than the size the file announces, which is
// what the caller checks. libheif checks every size it meets against its limit before it
// allocates: no side may be so long that a square of it would not fit in memory.
int longestSideThatFits() {
    constexpr int longestSide = 32768;
    const auto room = roomForPicture();
    if (!room)
        return longestSide;
    const double side = std::sqrt(double(*room) / HeifPicture::bytesAPixelWhileDecoding);
    return int(std::clamp(side, 1.0, double(longestSide)));
}

// The rows of a picture of this height in bands, one for each core, on as many threads: one core
// takes some 30 ms to lay out 12 megapixels. Plain threads: the decoder's process has no event
// loop for Qt's pool.
void inBands(int height, const std::function<void(int from, int to)>& rows) {
    const int bands = std::min(decodingCores(), std::max(1, height / 64));
    runInParallel(bands, [&](int band) {
        rows(int(long(height) * band / bands), int(long(height) * (band + 1) / bands));
    });
}

// libheif's interleaved RGB or RGBA bytes into the layout the picture area paints fastest.
bool copiedInBands(const heif_image* decoded, bool alpha, QImage& picture) {
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = picture.width();
    if (!pixels || stride < width * (alpha ? 4 : 3))
        return false;
    inBands(picture.height(), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const std::uint8_t* in = pixels + std::ptrdiff_t(y) * stride;
            auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x, in += alpha ? 4 : 3)
                out[x] = std::uint32_t(alpha ? in[3] : 255) << 24 | std::uint32_t(in[0]) << 16 |
                         std::uint32_t(in[1]) << 8 | in[2];
        }
    });
    return true;
}

// One plane of libheif's planar RGB, as deep as the coded picture.
struct RgbPlane {
    const std::uint8_t* bytes = nullptr;
    int stride = 0;
    int depth = 0;
};

template <typename Sample>
void interleaveRows(const RgbPlane (&planes)[4], bool alpha, int from, int to, QImage& picture) {
    // Deeper samples keep their top 8 bits, unrounded, as libheif's own reduction does.
    const int shift = planes[0].depth - 8;
    const int width = picture.width();
    for (int y = from; y < to; ++y) {
        const auto row = [&](int plane) {
            return reinterpret_cast<const Sample*>(planes[plane].bytes +
                                                   std::ptrdiff_t(y) * planes[plane].stride);
        };
        const Sample *r = row(0), *g = row(1), *b = row(2), *a = alpha ? row(3) : nullptr;
        auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = std::uint32_t(alpha ? a[x] >> shift : 255) << 24 |
                     std::uint32_t(r[x] >> shift) << 16 | std::uint32_t(g[x] >> shift) << 8 |
                     std::uint32_t(b[x] >> shift);
    }
}

// libheif's planar RGB, with its alpha plane when it has one, into the layout the picture area
// paints fastest: what libheif's interleaving to 8 bits gives, on every core. False when its
// planes do not have the picture's size and one depth.
bool interleavedInBands(const heif_image* decoded, bool alpha, QImage& picture) {
    if (heif_image_has_channel(decoded, heif_channel_Alpha) != int(alpha))
        return false;
    RgbPlane planes[4];
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B,
                                     heif_channel_Alpha};
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
        RgbPlane& plane = planes[c];
        plane.bytes = heif_image_get_plane_readonly(decoded, channels[c], &plane.stride);
        plane.depth = heif_image_get_bits_per_pixel_range(decoded, channels[c]);
        const int sampleBytes = plane.depth > 8 ? 2 : 1;
        if (!plane.bytes || plane.depth < 8 || plane.depth > 16 || plane.depth != planes[0].depth ||
            heif_image_get_width(decoded, channels[c]) != picture.width() ||
            heif_image_get_height(decoded, channels[c]) != picture.height() ||
            plane.stride < picture.width() * sampleBytes)
            return false;
    }
    inBands(picture.height(), [&](int from, int to) {
        if (planes[0].depth > 8)
            interleaveRows<std::uint16_t>(planes, alpha, from, to, picture);
        else
            interleaveRows<std::uint8_t>(planes, alpha, from, to, picture);
    });
    return true;
}

HeifOutcome outcomeOf(heif_error error) {
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return HeifOutcome::TooLarge;
    switch (error.code) {
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
        return HeifOutcome::Unsupported;
    case heif_error_Memory_allocation_error:
        return HeifOutcome::OutOfMemory;
    default:
        return HeifOutcome::Damaged;
    }
}

} // namespace

HeifPicture::HeifPicture(const ByteReader& bytes)
    : m_source(new HeifFileSource{bytes, std::int64_t(bytes.size()), 0}) {
    initialiseOnce();
    m_context = heif_context_alloc();
    if (!m_context)
        return;
    // Reading the structure allocates no pixels: the size is read whatever the memory, so that
    // a picture too large for it is told as such, and decode() sets the limit that memory gives.
    heif_context_set_maximum_image_size_limit(m_context, largestPictureSide + 1);
    // The tiles of a grid are decoded in parallel, one for each core.
    heif_context_set_max_decoding_threads(m_context, decodingCores());
    static const heif_reader reader = {1, position, readAt, seekTo, waitForSize};
    heif_error error = heif_context_read_from_reader(m_context, &reader, m_source.get(), nullptr);
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(m_context, &m_primary);
    if (error.code != heif_error_Ok) {
        m_primary = nullptr;
        m_status = outcomeOf(error);
        return;
    }
    // Without a size of its own the picture cannot be checked against the memory before it is
    // decoded.
    m_status = width() > 0 && height() > 0 ? HeifOutcome::Decoded : HeifOutcome::Damaged;
}

HeifPicture::~HeifPicture() {
    if (m_primary)
        heif_image_handle_release(m_primary);
    if (m_context)
        heif_context_free(m_context);
}

int HeifPicture::width() const {
    return m_primary ? heif_image_handle_get_width(m_primary) : 0;
}

int HeifPicture::height() const {
    return m_primary ? heif_image_handle_get_height(m_primary) : 0;
}

HeifOutcome HeifPicture::decode(LoadControl* control, QImage& picture) {
    if (!m_primary)
        return m_status;
    freeDecodeLeftOvers();
    LoadControl none;
    LoadControl* const load = control ? control : &none;
    if (load->abandoned)
        return HeifOutcome::Abandoned;

    const bool alpha = heif_image_handle_has_alpha_channel(m_primary) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(m_primary) != 0;
    // Nor may any side the decode meets be much longer than the ones announced: a coded picture
    // larger than its file says is refused before it is allocated.
    const int announced = std::max({width(), height(), heif_image_handle_get_ispe_width(m_primary),
                                    heif_image_handle_get_ispe_height(m_primary)});
    const int fits = longestSideThatFits();
    heif_context_set_maximum_image_size_limit(m_context, std::min(fits, announced + 64));
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    // libheif tells nothing of a grid's tiles: each coded picture decoded is a tile, of which
    // the grid's size holds a whole number, once more for an alpha plane.
    std::atomic<int> coded{0};
    const int stored[] = {heif_image_handle_get_ispe_width(m_primary),
                          heif_image_handle_get_ispe_height(m_primary)};
    const HevcDecodeListener tiles([&](int tileWidth, int tileHeight) {
        const long total = long((stored[0] + tileWidth - 1) / tileWidth) *
                           ((stored[1] + tileHeight - 1) / tileHeight) * (alpha ? 2 : 1);
        return load->report(++coded, int(std::min<long>(total, 1 << 30)));
    });
    // A picture of one coded picture is converted to RGB by the HEVC decoder, on every core, with
    // the colours the file describes; libheif converts each tile of a grid, on a core of its own.
    std::optional<ColourDescription> fileColours;
    if (heif_color_profile_nclx* nclx = nullptr;
        heif_image_handle_get_nclx_color_profile(m_primary, &nclx).code == heif_error_Ok) {
        fileColours = ColourDescription{nclx->color_primaries, nclx->matrix_coefficients,
                                        nclx->full_range_flag != 0};
        heif_nclx_color_profile_free(nclx);
    }
    // The picture handed back is made while the coded picture is decoded: its memory's pages
    // take some 30 ms for 12 megapixels, and the decoder leaves most cores idle. Not for deeper
    // samples converted to RGB planes, which leave no room for it beside the decoder's.
    const QImage::Format format = !alpha          ? QImage::Format_RGB32
                                  : premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_ARGB32;
    QImage made;
    bool makingStarted = false;
    std::jthread making;
    const auto make = [&made, format, width = width(), height = height()] {
        made = newPicture(width, height, format);
    };
    const auto madeNow = [&]() -> QImage& {
        if (making.joinable())
            making.join();
        if (!makingStarted)
            make();
        makingStarted = true;
        return made;
    };
    const int depth = heif_image_handle_get_luma_bits_per_pixel(m_primary);
    // One coded picture shown as it is coded is written by the HEVC or AV1 decoder straight into
    // the picture handed back.
    const bool grid = readHeifGrid(m_source->bytes).has_value();
    const bool asCoded = !grid && !alpha && stored[0] == width() && stored[1] == height() &&
                         !heifPrimaryIsTransformed(m_source->bytes);
    if (depth <= 8 || asCoded) {
        try {
            making = std::jthread(make);
            makingStarted = true;
        } catch (const std::system_error&) {
        }
    }
    std::optional<RgbRequest> inRgb;
    if (!grid) {
        ShownPicture shown;
        if (asCoded)
            shown = [&]() -> std::optional<Rgb32Rows> {
                QImage& shownPicture = madeNow();
                if (shownPicture.isNull())
                    return std::nullopt;
                return Rgb32Rows{shownPicture.bits(), shownPicture.bytesPerLine()};
            };
        inRgb.emplace(stored[0], stored[1], depth, fileColours, std::move(shown));
    }
    // libheif starts a thread for each tile of a grid it decodes at once: a process that cannot
    // start one decodes the tiles one after the other.
    const auto decodedAs = [&](heif_colorspace colorspace, heif_chroma chroma, heif_image** out) {
        try {
            return heif_decode_image(m_primary, out, colorspace, chroma, options);
        } catch (const std::system_error&) {
            heif_context_set_max_decoding_threads(m_context, 0);
            coded = 0;
            return heif_decode_image(m_primary, out, colorspace, chroma, options);
        }
    };
    // As libheif's decode leaves it, which for a colour picture is planar RGB as deep as the
    // file: interleaved here on every core, where libheif's own interleaving takes one. Any
    // other layout, such as grey, is interleaved by libheif, from a second decode.
    heif_image* decoded = nullptr;
    heif_error error = decodedAs(heif_colorspace_undefined, heif_chroma_undefined, &decoded);
    const bool planarRgb = error.code == heif_error_Ok &&
                           heif_image_get_colorspace(decoded) == heif_colorspace_RGB &&
                           heif_image_get_chroma_format(decoded) == heif_chroma_444;
    if (error.code == heif_error_Ok && !planarRgb && !load->abandoned) {
        heif_image_release(decoded);
        decoded = nullptr;
        error =
            decodedAs(heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &decoded);
    }
    heif_decoding_options_free(options);
    // Deeper samples, or a process short of threads, make it now.
    madeNow();
    if (load->abandoned) {
        if (decoded)
            heif_image_release(decoded);
        return HeifOutcome::Abandoned;
    }
    if (error.code != heif_error_Ok) {
        const HeifOutcome outcome = outcomeOf(error);
        // Past the announced sides, the file lies about its picture; past what fits, the
        // memory is short.
        return outcome == HeifOutcome::TooLarge && announced + 64 < fits ? HeifOutcome::Damaged
                                                                         : outcome;
    }

    HeifOutcome outcome = HeifOutcome::Damaged;
    if (inRgb && inRgb->wroteShownPicture()) {
        // Of the size the file announced, as the decoder checked.
        picture = std::move(made);
        outcome = HeifOutcome::Decoded;
    } else if (heif_image_get_primary_width(decoded) == width() &&
               heif_image_get_primary_height(decoded) == height()) {
        // Memory was checked for the size the file announced; the coded picture must have it
        // too. Where the window takes it from without a copy, in the decoder process.
        picture = std::move(made);
        if (picture.isNull())
            outcome = HeifOutcome::OutOfMemory;
        else if (planarRgb ? interleavedInBands(decoded, alpha, picture)
                           : copiedInBands(decoded, alpha, picture))
            outcome = HeifOutcome::Decoded;
        else
            picture = QImage();
    }
    keepUntilNextDecode(std::shared_ptr<heif_image>(decoded, heif_image_release));
    return outcome;
}

namespace {

// The most pixels a grid may make of a byte of its distinct tiles' coded data: a plain HEVC
// tile codes about a thousand pixels a byte, AV1 tens of thousands. A grid of a few tiles named
// over and over, or of huge tiles coded in a few bytes, is a file built to exhaust memory and
// time, and is refused before libheif allocates its tiles.
constexpr std::uint64_t mostGridPixelsAByte(bool av1) {
    return av1 ? 65536 : 4096;
}

// A grid whose tiles do not cover it, or that has a whole row or column of tiles beyond it, is
// not one an encoder writes; one whose pixels its coded tiles cannot hold is too short.
std::optional<PictureHeader> refusedGrid(const HeifGridStructure& grid) {
    PictureHeader header;
    header.width = grid.width;
    header.height = grid.height;
    header.bytesAPixel = HeifPicture::bytesAPixelWhileDecoding;
    const std::uint64_t columns = grid.columns, rows = grid.rows;
    if (rows * columns != grid.tileReferences || columns * grid.tileWidth < grid.width ||
        rows * grid.tileHeight < grid.height || (columns - 1) * grid.tileWidth >= grid.width ||
        (rows - 1) * grid.tileHeight >= grid.height) {
        header.problem = PictureHeader::Problem::Damaged;
        return header;
    }
    header.fewestBytes = std::uint64_t(grid.width) * grid.height / mostGridPixelsAByte(grid.av1);
    header.storedBytes = grid.distinctTileBytes;
    if (header.storedBytes < header.fewestBytes)
        return header;
    return std::nullopt;
}

} // namespace

std::optional<PictureHeader> heifHeader(const ByteReader& bytes) {
    if (const auto grid = readHeifGrid(bytes))
        if (auto refused = refusedGrid(*grid))
            return refused;
    auto heif = std::make_shared<HeifPicture>(bytes);
    PictureHeader header;
    switch (heif->status()) {
    case HeifOutcome::Decoded:
        break;
    case HeifOutcome::Unsupported:
        header.problem = PictureHeader::Problem::Unsupported;
        return header;
    case HeifOutcome::TooLarge:
        header.width = header.height = std::uint64_t(largestPictureSide) + 1;
        return header;
    default:
        return std::nullopt;
    }
    header.width = std::uint64_t(heif->width());
    header.height = std::uint64_t(heif->height());
    header.bytesAPixel = HeifPicture::bytesAPixelWhileDecoding;
    // HEVC and AV1 can code a plain picture in next to nothing: no bound on the file's length.
    header.storedBytes = bytes.size();
    header.opened = std::move(heif);
    return header;
}

DecodedPicture decodeHeif(const ByteReader& bytes, const PictureFormat&,
                          const PictureHeader& header, LoadControl* control) {
    using Failure = DecodedPicture::Failure;
    // Reading the structure of a 12-megapixel AVIF again would cost some 10 ms.
    auto heif = std::static_pointer_cast<HeifPicture>(header.opened);
    if (!heif)
        heif = std::make_shared<HeifPicture>(bytes);
    DecodedPicture decoded;
    switch (heif->decode(control, decoded.picture)) {
    case HeifOutcome::Decoded:
        return decoded;
    case HeifOutcome::Unsupported:
        return {QImage(), Failure::Unsupported};
    case HeifOutcome::OutOfMemory:
    case HeifOutcome::TooLarge:
        return {QImage(), Failure::OutOfMemory};
    case HeifOutcome::Abandoned:
        return {QImage(), Failure::Abandoned};
    case HeifOutcome::Damaged:
        break;
    }
    return {QImage(), Failure::Damaged};
}
