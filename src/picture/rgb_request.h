#pragma once

#include "picture/ycbcr_to_rgb.h"

#include <atomic>
#include <functional>
#include <optional>

// Where the picture shown is written straight, once it can be had: rows of 32-bit pixels of the
// request's size. Nothing when it could not be made.
using ShownPicture = std::function<std::optional<Rgb32Rows>()>;

// While it lives, the next coded picture that one of the program's HEVC or AV1 decoders decodes,
// if it has this size (and, for the RGB picture made during the decode, this depth), is handed
// to libheif in RGB, converted on every core to what libheif's own conversion, on one core,
// gives: with the colours the file describes, or else with those the coded picture describes.
// For the decode of a picture that is one coded picture, whose alpha plane, if any, libheif
// decodes after it. One request at a time: another made meanwhile asks nothing.
//
// Given the picture shown, for a picture libheif neither turns, mirrors, cuts nor gives an alpha
// plane, a decoder may write the conversion there instead, reduced to 8 bits as libheif reduces
// deeper samples, and hand libheif a picture of a single pixel: no RGB planes to make, fill,
// interleave and let go.
class RgbRequest {
public:
    RgbRequest(int width, int height, int depth, std::optional<ColourDescription> fileColours,
               ShownPicture shown = {});
    ~RgbRequest();
    RgbRequest(const RgbRequest&) = delete;
    RgbRequest& operator=(const RgbRequest&) = delete;

    struct Asked {
        int width;
        int height;
        int depth;
        std::optional<ColourDescription> fileColours;
        ShownPicture shown;
        // Set once the picture shown holds the coded picture.
        std::atomic<bool>* wroteShown;
    };
    // What the request of the moment asks, once: nothing for the coded pictures after the first.
    static std::optional<Asked> take();

    // Whether a decoder wrote the coded picture into the picture shown.
    bool wroteShownPicture() const { return m_wroteShown; }

private:
    std::atomic<bool> m_wroteShown{false};
    Asked m_asked;
    bool m_pending = false;
};
