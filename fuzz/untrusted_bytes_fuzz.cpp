// Every parser of bytes that come from outside, chosen by the input's first byte: the JPEG
// marker walk, the TIFF structure, the EXIF, PNG and WebP orientation readers, the header of
// every format and a HEIF grid's boxes, the URI lists of the clipboard and drops, and the
// command line. No crash, no
// read outside the bytes, and what each gives stays within what it promises.
#include "picture/heif_structure.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_headers.h"
#include "picture/picture_orientation.h"
#include "picture/tiff_structure.h"
#include "window/command_line.h"
#include "window/uri_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void checkOrientation(int orientation) {
    require(orientation >= 1 && orientation <= 8, "orientation out of 1 to 8");
}

void checkHeader(const std::optional<PictureHeader>& header) {
    if (!header)
        return;
    require(header->bytesAPixel >= 1 && header->bytesAPixel <= 16, "bytes a pixel");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ByteReader bytes = ByteReader::ofBytes(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 8) {
    case 0:
        if (const auto jpeg = readJpegStructure(bytes)) {
            require(jpeg->scans <= mostJpegScans + 1, "scans counted past the limit");
            checkOrientation(jpeg->orientation);
        }
        break;
    case 1:
        if (const auto tiff = readTiffStructure(bytes)) {
            require(tiff->storedBytes <= bytes.size(), "strips larger than the file");
            checkOrientation(tiff->orientation);
        }
        break;
    case 2:
        checkOrientation(exifOrientation(bytes));
        break;
    case 3:
        checkOrientation(pngOrientation(bytes));
        break;
    case 4:
        checkOrientation(webpOrientation(bytes));
        break;
    case 5:
        for (const auto header :
             {jpegHeader, pngHeader, gifHeader, bmpHeader, tiffHeader, webpHeader, pnmHeader,
              icoHeader, tgaHeader, wbmpHeader, xbmHeader, xpmHeader})
            checkHeader(header(bytes));
        if (const auto grid = readHeifGrid(bytes))
            require(grid->rows >= 1 && grid->rows <= 256 && grid->columns >= 1 &&
                        grid->columns <= 256 && grid->tileWidth > 0 && grid->tileHeight > 0,
                    "a grid of no tiles, or of more than a byte counts");
        break;
    case 6:
        if (const auto path = firstLocalPath(text))
            require(!path->empty() && path->front() == '/' && path->find('\0') == std::string::npos,
                    "a local path that is not absolute, or holds a NUL");
        break;
    default: {
        std::vector<std::string> arguments;
        std::string argument;
        for (const char c : text) {
            if (c == '\0') {
                arguments.push_back(std::move(argument));
                argument.clear();
            } else {
                argument += c;
            }
        }
        arguments.push_back(argument);
        const CommandLine command = parseCommandLine(arguments);
        require(command.action != CommandLine::Action::Misuse || !command.misuse.empty(),
                "a misuse with no reason");
        break;
    }
    }
    return 0;
}
