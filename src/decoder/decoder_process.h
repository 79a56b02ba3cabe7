#pragma once

#include "picture/load_control.h"
#include "picture/loaded_picture.h"

#include <chrono>
#include <string>
#include <string_view>

// Decoding in the decoder process, the small program installed beside this one. The process
// opens the file itself, decodes under an address-space limit and a system-call filter, and
// hands back its pixels in shared memory, shown without a copy. Abandoning the load through
// its control kills the process at once; a process that crashes, overruns its memory or its
// time is a failure with its reason, never a fault of this one. Each call runs on the load's
// worker thread and returns once the picture or its failure is known.
LoadedPicture decodeFileInDecoder(const std::string& path, LoadControl& control);
LoadedPicture decodeBytesInDecoder(std::string_view bytes, std::string_view mimeType,
                                   LoadControl& control);

// Starts decoding the file at once, in a decoder process of its own, for a load of the same path
// that follows: a picture named on the command line decodes while the window is being set up.
// A load of another path ends it.
void startDecodingFile(const std::string& path);

// Starts the process that waits for the next load, so that a load does not wait for one to
// start. Each load starts the next.
void warmUpDecoder();

// For the tests: another decoder program than the one beside this one, and another time limit.
void setDecoderProgram(std::string path);
void setDecoderTimeLimit(std::chrono::milliseconds limit);
