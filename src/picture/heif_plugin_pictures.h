#pragma once

#include "picture/rgb_request.h"
#include "picture/ycbcr_to_rgb.h"

#include <libheif/heif.h>

#include <memory>
#include <thread>

// What the program's decoder plugins for libheif share: their answers to libheif, and the
// pictures they hand it.

heif_error heifOk();
heif_error heifFailure(heif_error_code code, heif_suberror_code subcode, const char* message);
heif_error heifDamaged(const char* message);
heif_error heifOutOfMemory(const char* message);

struct ReleaseHeifImage {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, ReleaseHeifImage>;

// A picture of libheif in planar RGB of this size and depth, its planes cleared: nothing when
// the memory is short.
HeifImage rgbPicture(int width, int height, int depth);

// The RGB picture, made on a thread of its own while the coded picture is decoded: libheif
// clears every plane it adds, on one core, some 0.1 s for 48 megapixels. Where no thread can
// start, nothing is made ahead.
class RgbPictureAhead {
public:
    RgbPictureAhead(int width, int height, int depth);
    ~RgbPictureAhead();
    RgbPictureAhead(const RgbPictureAhead&) = delete;
    RgbPictureAhead& operator=(const RgbPictureAhead&) = delete;

    // The picture once made, if it has this size and depth.
    HeifImage take(int width, int height, int depth);

private:
    int m_width, m_height, m_depth;
    HeifImage m_image;
    std::thread m_thread;
};

// The planes converted to planar RGB in bands on this many threads, into a picture of libheif
// (the one made ahead, if it fits): nothing when the memory is short.
heif_image* convertedToRgb(const YCbCrPlanes& from, const YCbCrToRgb& conversion,
                           RgbPictureAhead* ahead, int threads);

// The planes converted in bands on this many threads straight into the picture shown, which
// libheif is told of by a picture of one pixel, of the planes' depth: nothing when the picture
// shown cannot be had, or the memory is short.
heif_image* writtenIntoShown(const YCbCrPlanes& from, const YCbCrToRgb& conversion,
                             const RgbRequest::Asked& asked, int threads);

// The colour description a coded picture carries (H.273 numbers).
struct CodedColours {
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
};

// The colours as libheif keeps them: a value it does not know is unspecified.
ColourDescription knownColours(const CodedColours& coded);

// Gives the picture the coded picture's colour description, which libheif converts it to RGB
// with when the file has none of its own, as libheif's own plugins do. A value libheif does not
// know is left unspecified, or refuses the picture when decoding strictly.
heif_error describeColours(heif_image* image, const CodedColours& coded, bool strict);
