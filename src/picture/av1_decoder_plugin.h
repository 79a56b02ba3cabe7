#pragma once

#include "picture/ycbcr_to_rgb.h"

#include <optional>

struct heif_decoder_plugin;

// libheif's AV1 decoder for the process: dav1d with a thread for each core, up to 16, and no
// frame held back, since a picture of HEIF is a single frame. It outranks libheif's own dav1d
// plugin, which leaves dav1d to choose: a thread for each core, and a frame delay that splits
// the decode of a single tile in two passes on two threads.
const heif_decoder_plugin& av1DecoderPlugin();

// While it lives, the next coded picture the AV1 decoder decodes is handed to libheif in RGB,
// converted on every core to what libheif's own conversion, on one core, gives: with the colours
// the file describes, or else with those the coded picture describes. The RGB picture is made
// during the decode when the coded picture has this size and depth. For the decode of a picture
// that is one coded picture, whose alpha plane, if any, libheif decodes after it. One request at
// a time: another made meanwhile asks nothing.
class Av1RgbRequest {
public:
    Av1RgbRequest(int width, int height, int depth, std::optional<ColourDescription> fileColours);
    ~Av1RgbRequest();
    Av1RgbRequest(const Av1RgbRequest&) = delete;
    Av1RgbRequest& operator=(const Av1RgbRequest&) = delete;

private:
    friend class Av1RgbRequests;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 8;
    std::optional<ColourDescription> m_fileColours;
    bool m_pending = false;
};
