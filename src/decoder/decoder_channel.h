#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the program and its decoder process say to each other, one message a packet over a
// socket pair (SOCK_SEQPACKET), with at most one descriptor passed along. Nothing here trusts
// the other side: a message of the wrong size or kind reads as nothing.

// The program asks for one decode: a file the decoder opens itself, or bytes in a memfd.
struct DecodeRequest {
    enum class Source : std::uint32_t { File, Bytes };
    Source source = Source::File;
    // What the decode may hold at most, every copy counted.
    std::uint64_t budget = 0;
    std::string path;     // for a file: its name as bytes
    std::string mimeType; // for bytes: what the clipboard or the drop called them
    int bytes = -1;       // for bytes: the memfd that holds them
};

// The decoder tells how far it has come, then the picture or why there is none.
struct DecoderReport {
    enum class Kind : std::uint32_t { Progress, Picture, Failure };
    Kind kind = Kind::Progress;
    int percent = -1;
    // The picture: its size and layout in the memfd that comes with it.
    int width = 0;
    int height = 0;
    std::int64_t bytesPerLine = 0;
    int format = 0; // a QImage::Format
    int pixels = -1;
    // The file stopped before the end of its pixels; the picture shows what it held.
    bool incomplete = false;
    std::string failure; // in French, for the message
};

// The descriptor of the channel in the decoder process.
inline constexpr int decoderChannel = 3;

// False when the other side is gone. The descriptors passed stay the caller's.
bool sendRequest(int channel, const DecodeRequest& request);
bool sendReport(int channel, const DecoderReport& report);
// Nothing when the other side is gone or sent what is not a message; a descriptor received
// belongs to the caller (closed on exec).
std::optional<DecodeRequest> receiveRequest(int channel);
std::optional<DecoderReport> receiveReport(int channel);
