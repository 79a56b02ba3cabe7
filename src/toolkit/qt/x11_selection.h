#pragma once

#include "toolkit/qt/clipboard_reader.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Reads an X selection (CLIPBOARD, or a drop's XdndSelection) from the program that owns it,
// through an X connection of its own: asks what it offers (unless `askTargets` is false, as for
// a drop, whose source has told its types already), then for the first of `types` that it
// offers (clipboardText stands for any X form of text). A transfer in pieces may take as long
// as it goes on arriving at clipboardPaceBytes a second or more; the owner is given up once it
// has given nothing new for clipboardStallMs, past clipboardWaitMs once it falls below that
// pace, or once `abandoned` is set. `time` is the request's X time (0: now).
// Blocks: run it off the user-interface thread.
ClipboardContent readXSelection(const char* selection, std::uint32_t time,
                                const std::vector<std::string>& types, bool askTargets,
                                const std::atomic<bool>& abandoned);

// From the window's own X connection, the X time of the last drop on one of its windows, so
// that the drop's data can be asked for as the drop's time; 0 before any. Call once before the
// window is shown.
void watchDropTimes();
std::uint32_t lastDropTime();
