#pragma once

#include <string>

// The decoder process: started by the program, it waits for one request, decodes that picture
// confined, hands its pixels over in shared memory, and ends. Whatever a decoding library does
// with hostile bytes, it does here, away from the window and the measurement.
// The tests' decoder runs beforeDecoding once confined, to misbehave as a library could.
using BeforeDecoding = void (*)(const std::string& path);
// Started with this argument, it is given its request at once (a picture named on the command
// line) and loads only the decoders of that picture's format; started without, it waits for the
// next load and loads every decoder meanwhile.
inline constexpr const char* requestAtOnceArgument = "--request-at-once";
int runDecoder(int argc, char** argv, BeforeDecoding beforeDecoding = nullptr);
