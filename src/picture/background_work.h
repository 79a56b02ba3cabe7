#pragma once

#include <functional>

// Work off the calling thread, with no thread left running by hand.

// Runs part(0) ... part(count - 1) at once, the calling thread taking the first, and returns once
// every part has finished. The parts for which no thread can start run on the calling thread in
// turn; the first exception a part throws is thrown again once every part has finished.
void runInParallel(int count, const std::function<void(int part)>& part);

// Runs work on Qt's shared pool without waiting for it: for what only takes time, such as letting
// a large picture go.
void runInBackground(std::function<void()> work);
