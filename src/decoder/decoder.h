#pragma once

#include <string>

// The decoder process: started by the program, it waits for one request, decodes that picture
// confined, hands its pixels over in shared memory, and ends. Whatever a decoding library does
// with hostile bytes, it does here, away from the window and the measurement.
// The tests' decoder runs beforeDecoding once confined, to misbehave as a library could.
using BeforeDecoding = void (*)(const std::string& path);
int runDecoder(BeforeDecoding beforeDecoding = nullptr);
