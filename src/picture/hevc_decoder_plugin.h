#pragma once

struct heif_decoder_plugin;

// libheif's HEVC decoder for the process: libde265 with one worker thread for each core, up to
// 16, so that the wavefronts and tiles of a coded picture are decoded in parallel. It outranks
// libheif's own libde265 plugin, which starts a single worker.
const heif_decoder_plugin& hevcDecoderPlugin();

// One for each core this process may run on, up to 16.
int decodingCores();
