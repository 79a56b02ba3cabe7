// The decoder program of the tests: the program's own, but that, once confined, misbehaves as a
// decoding library could on pictures named for it. The program's decoder has no such code.
#include "decoder/decoder.h"
#include "decoder/decoder_channel.h"

#include <csignal>
#include <cstddef>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

bool named(const std::string& path, const char* name) {
    return path.find(name) != std::string::npos;
}

void misbehave(const std::string& path) {
    if (named(path, "crash.fault"))
        std::raise(SIGSEGV);
    if (named(path, "nonsense.fault"))
        static_cast<void>(::write(decoderChannel, "?", 1));
    if (named(path, "loop.fault") || named(path, "nonsense.fault"))
        for (volatile bool forever = true; forever;) {
        }
    // As when the address space left has no room for a thread's stack: no thread starts.
    if (named(path, "nothreads.fault")) {
        pthread_attr_t unstartable;
        ::pthread_attr_init(&unstartable);
        ::pthread_attr_setstacksize(&unstartable, std::size_t(1) << 46);
        ::pthread_setattr_default_np(&unstartable);
        ::pthread_attr_destroy(&unstartable);
    }
    if (named(path, "allocate.fault")) {
        std::vector<std::vector<char>> held;
        for (;;)
            held.emplace_back(std::size_t(64) << 20, '\1');
    }
}

} // namespace

int main(int argc, char** argv) {
    return runDecoder(argc, argv, misbehave);
}
