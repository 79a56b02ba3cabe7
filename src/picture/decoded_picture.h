#pragma once

#include <QImage>

// What a decoder gives: the picture, or why there is none.
struct DecodedPicture {
    enum class Failure {
        None,
        Unreadable,  // the bytes could not be read
        Unsupported, // a kind of picture the decoder does not handle
        Damaged,     // not decodable
        OutOfMemory, // no room for the picture
        TooManyScans,
        Abandoned, // the load's starter no longer wants it
    };
    QImage picture;
    Failure failure = Failure::None;
    // The file stopped before the end of the pixels: the picture holds what came before, the
    // rest undefined pixels (black, or transparent).
    bool incomplete = false;
};
