#include "decoder/decoder.h"

int main() {
    return runDecoder();
}
