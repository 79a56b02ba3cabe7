#pragma once

#include "picture/ycbcr_to_rgb.h"

#include <optional>

// While it lives, the next coded picture that one of the program's HEVC or AV1 decoders decodes,
// if it has this size (and, for the RGB picture made during the decode, this depth), is handed
// to libheif in RGB, converted on every core to what libheif's own conversion, on one core,
// gives: with the colours the file describes, or else with those the coded picture describes.
// For the decode of a picture that is one coded picture, whose alpha plane, if any, libheif
// decodes after it. One request at a time: another made meanwhile asks nothing.
class RgbRequest {
public:
    RgbRequest(int width, int height, int depth, std::optional<ColourDescription> fileColours);
    ~RgbRequest();
    RgbRequest(const RgbRequest&) = delete;
    RgbRequest& operator=(const RgbRequest&) = delete;

    struct Asked {
        int width;
        int height;
        int depth;
        std::optional<ColourDescription> fileColours;
    };
    // What the request of the moment asks, once: nothing for the coded pictures after the first.
    static std::optional<Asked> take();

private:
    Asked m_asked;
    bool m_pending = false;
};
