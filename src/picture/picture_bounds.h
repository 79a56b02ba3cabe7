#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a picture file may cost, told from its header before anything is allocated: whether its
// pixels fit in memory, and whether the file is long enough to hold them at all.

// Room left for a decoded picture: the memory the system has available, less a margin for the
// rest of the program and of the system. Nothing when the system does not say.
std::optional<std::uint64_t> roomForPicture();

// The fewest bytes a file of this format can hold width x height pixels in, with a generous
// margin below the format's best possible compression; 0 where the format sets no such bound.
// The format is the image reader's name for it ("jpeg", "png", "gif", ...).
std::uint64_t fewestBytesFor(std::string_view format, std::uint64_t width, std::uint64_t height);

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0; // 0 when the height comes after the first scan
    int components = 0;
    bool arithmetic = false; // arithmetic coding compresses far below the bound of fewestBytesFor
};

// Walks the markers of the JPEG file from its start, segment by segment, to the frame header
// and the first scan. Nothing when the file breaks the marker structure before them: a file
// that only starts like a JPEG is refused without reading the rest of it.
std::optional<JpegFrame> readJpegFrame(int file, std::uint64_t fileSize);
