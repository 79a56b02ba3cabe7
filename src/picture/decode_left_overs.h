#pragma once

#include <memory>

// What a decode leaves once its picture is made, such as its decoder's buffers or the planes it
// converted from: kept until the next decode starts, or the process ends, rather than freed
// while the picture waits to be handed over. The decoder process ends once it has handed its
// picture over, and its end frees them at once; freeing them before took some 10 ms of a
// 12-megapixel load.
void keepUntilNextDecode(std::shared_ptr<void> leftOver);

// Frees what the decodes before this one left.
void freeDecodeLeftOvers();
