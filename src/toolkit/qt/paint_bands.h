#pragma once

#include <functional>

// Fills the rows [0, count) in bands of bandRows rows, on Qt's pool and on the calling thread at
// once, and hands each band to use(first, last) on the calling thread, in order, as soon as it is
// filled; returns once every band is used. The calling thread fills every band that no thread of
// the pool has started, so it waits only for bands already under way, never for a pool busy with
// other work; and it uses the bands filled while the others are still being filled.
void inPaintBands(int count, int bandRows, const std::function<void(int first, int last)>& fill,
                  const std::function<void(int first, int last)>& use);
