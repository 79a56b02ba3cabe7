/*
 * Runs the decoder with no beforeDecoding hook, returning its exit status.
 */
#include "decoder/decoder.h"

int main(int argc, char** argv) {
    return runDecoder(argc, argv);
}
