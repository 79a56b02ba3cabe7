#pragma once

#include <cstdint>

// What the decoder process gives up before it touches outside bytes.

// Keeps only the standard descriptors and the channel.
void keepOnlyTheChannel();

// The address space, to what the process holds now plus the decode's budget, and the
// processor time, as a last resort behind the program's own time limit.
void limitResources(std::uint64_t budget);

// From here on, only the system calls decoding needs: reading what is open, memory, threads,
// time, and the channel. Nothing can be opened, run or connected to. False when the filter
// could not be put in place.
bool allowOnlyDecoding();
