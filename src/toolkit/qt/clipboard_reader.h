#pragma once

#include <QImage>

#include <string>
#include <string_view>
#include <vector>

// What Ctrl+V finds on the clipboard. The owner is asked once what it offers, then for one of
// those formats: a list of files first, else the first picture type of `pictureTypes`.
struct ClipboardContent {
    enum class Kind {
        Nothing, // no file and no picture offered
        Silent,  // the owner did not answer in time
        Files,   // bytes: a text/uri-list
        Bytes,   // bytes: a picture file's bytes, of mimeType
        Picture, // picture: one this program put there itself
    };
    Kind kind = Kind::Nothing;
    std::string bytes;
    std::string mimeType;
    QImage picture;
};

// How long an owner has to answer each request.
inline constexpr int clipboardAnswerMs = 1000;

// On X11, another program's clipboard is read through a connection of its own on a worker
// thread, each request given clipboardAnswerMs: Qt's own waits seconds per request, the window
// frozen. Returns within about two of those in every case.
ClipboardContent readClipboard(const std::vector<std::string_view>& pictureTypes);

// Whether the clipboard holds text, for Ctrl+V in a text field, asked in the same way: false
// when the owner does not answer in time.
bool clipboardOffersText();
