#pragma once

#include <functional>
#include <optional>

struct heif_decoder_plugin;

// libheif's HEVC decoder for the process: libde265 with one worker thread for each core, up to
// 16, so that the wavefronts and tiles of a coded picture are decoded in parallel. It outranks
// libheif's own libde265 plugin, which starts a single worker.
const heif_decoder_plugin& hevcDecoderPlugin();

// One for each core this process may run on, up to 16.
int decodingCores();

// While it lives, told of each coded picture the HEVC decoder has decoded (a whole picture, or
// one tile of a grid), with its size, on whichever thread decoded it; returns true to stop the
// decoding of the pictures that follow. One listener at a time: another made meanwhile is not
// told.
class HevcDecodeListener {
public:
    explicit HevcDecodeListener(std::function<bool(int width, int height)> decoded);
    ~HevcDecodeListener();
    HevcDecodeListener(const HevcDecodeListener&) = delete;
    HevcDecodeListener& operator=(const HevcDecodeListener&) = delete;

private:
    friend class HevcDecodeNews;
    std::function<bool(int width, int height)> m_decoded;
    bool m_listening = false;
};
