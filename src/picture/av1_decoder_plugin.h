#pragma once

struct heif_decoder_plugin;

// libheif's AV1 decoder for the process: dav1d with a thread for each core, up to 16, and no
// frame held back, since a picture of HEIF is a single frame. It outranks libheif's own dav1d
// plugin, which leaves dav1d to choose: a thread for each core, and a frame delay that splits
// the decode of a single tile in two passes on two threads.
const heif_decoder_plugin& av1DecoderPlugin();
