#include "picture/picture_loader.h"

#include "picture/byte_reader.h"
#include "picture/format_decoders.h"
#include "picture/jpeg_structure.h"
#include "picture/load_failures.h"
#include "picture/picture_bounds.h"
#include "picture/picture_formats.h"
#include "picture/picture_memory.h"
#include "picture/turned_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LoadedPicture failed(std::string reason) {
    return {QImage(), std::move(reason)};
}

const char* const damaged = "l'image est endommagée ou tronquée.";
const char* const unsupported = "ce type d'image n'est pas pris en charge.";
const char* const unknownFormat =
    "ce n'est pas une image d'un format connu, ou elle est endommagée.";
const char* const outOfMemory = "la mémoire manque pour décoder l'image.";

std::string pixels(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// Turned by a quarter, mirrored or upside down: the turned copy and the picture are both
// there while it is made.
bool turns(int orientation) {
    return orientation >= 2 && orientation <= 8;
}

// Every copy a load makes, at its largest: the decoded picture, its copy in the format the
// window draws (or in the memory shared with the window), the turned one, and the reduced
// copies the window makes to fit it (a third of the picture, halves of halves).
std::uint64_t bytesOfEveryCopy(const PictureHeader& header, int orientation) {
    const std::uint64_t pixels = header.width * header.height;
    const std::uint64_t shown = pixels * 4;
    return pixels * header.bytesAPixel + shown + (turns(orientation) ? shown : 0) + shown / 3;
}

// Refuses, before anything is allocated, a picture whose pixels cannot fit in memory or that
// its file is too short to hold.
std::optional<LoadedPicture> refusedByItsHeader(const PictureHeader& header, int orientation) {
    using Problem = PictureHeader::Problem;
    switch (header.problem) {
    case Problem::None:
        break;
    case Problem::Unsupported:
        return failed(unsupported);
    case Problem::Damaged:
        return failed(damaged);
    case Problem::BeyondItsReader: // told once the file is known to hold its pixels
        break;
    case Problem::TooManyScans:
        return failed("l'image est écrite en trop de passes successives (plus qu'aucun "
                      "programme n'en écrit) : la décoder prendrait des minutes.");
    }
    if (header.width == 0 || header.height == 0)
        return failed(damaged);
    if (header.width > largestPictureSide || header.height > largestPictureSide)
        return failed(loadFailure::tooLarge);
    // A file too short for its pixels is told as such, whatever the memory of the machine.
    if (header.storedBytes < header.fewestBytes)
        return failed("le fichier est trop court pour une image de " +
                      pixels(header.width, header.height) + ".");
    // Nor would more memory make its reader read it.
    if (header.problem == Problem::BeyondItsReader)
        return failed("l'image a plus de pixels que son lecteur n'en lit (" +
                      pixels(header.width, header.height) + ", pour 16384 × 16384 au plus).");
    const auto room = roomForPicture();
    if (room && bytesOfEveryCopy(header, orientation) > *room)
        return failed("l'image est trop grande pour la mémoire disponible (" +
                      pixels(header.width, header.height) + ").");
    return std::nullopt;
}

bool drawnAsItIs(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_Grayscale8;
}

// In a format the window draws and reduces without converting it: converting a picture of a
// gigapixel at 1 bit takes seconds. Converted in bands, so that only the converted picture is
// ever whole in memory beside the decoded one. A null picture when there is no memory for it.
QImage drawable(QImage picture) {
    if (drawnAsItIs(picture.format()))
        return picture;
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage converted = newPicture(picture.width(), picture.height(), format);
    if (converted.isNull())
        return converted;
    constexpr int bandRows = 256;
    const auto rowBytes = std::size_t(picture.width()) * 4;
    for (int top = 0; top < picture.height(); top += bandRows) {
        const int rows = std::min(bandRows, picture.height() - top);
        const QImage band = picture.copy(0, top, picture.width(), rows).convertToFormat(format);
        if (band.isNull())
            return QImage();
        for (int y = 0; y < rows; ++y)
            std::memcpy(converted.scanLine(top + y), band.constScanLine(y), rowBytes);
    }
    return converted;
}

std::string reasonFor(DecodedPicture::Failure failure) {
    using Failure = DecodedPicture::Failure;
    switch (failure) {
    case Failure::Unreadable:
        return "le fichier ne peut pas être lu.";
    case Failure::Unsupported:
        return unsupported;
    case Failure::OutOfMemory:
        return outOfMemory;
    case Failure::Abandoned:
        return loadFailure::abandoned;
    case Failure::TooManyScans:
    case Failure::Damaged:
    case Failure::None:
        break;
    }
    return damaged;
}

LoadedPicture load(const ByteReader& bytes, std::string_view extension, std::string_view mimeType,
                   LoadControl* control) {
    const PictureFormat* format = formatOf(bytes, extension, mimeType);
    if (!format)
        return failed(unknownFormat);
    const FormatDecoder* decoder = decoderOf(*format);
    if (!decoder)
        return failed(unsupported);
    const auto header = decoder->readHeader(bytes);
    if (!header)
        return failed(format->looksLike ? damaged : unknownFormat);
    const int orientation = decoder->orientation ? decoder->orientation(bytes) : 1;
    if (auto refused = refusedByItsHeader(*header, orientation))
        return std::move(*refused);

    DecodedPicture decoded = decoder->decode(bytes, *format, *header, control);
    if (decoded.picture.isNull())
        return failed(reasonFor(decoded.failure));
    if (decoded.picture.width() > largestPictureSide ||
        decoded.picture.height() > largestPictureSide)
        return failed(loadFailure::tooLarge);
    QImage shown = drawable(turnedAsShown(std::move(decoded.picture), orientation));
    if (shown.isNull())
        return failed(outOfMemory);
    return {std::move(shown), {}, decoded.incomplete};
}

} // namespace

OpenedPictureFile openPictureFile(const std::string& path) {
    // Not blocking, so that a named pipe put in the picture's place is refused, not waited on.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        switch (errno) {
        case ENOENT:
            return {-1, failed("le fichier est introuvable.")};
        case EACCES:
            return {-1, failed("le fichier ne peut pas être lu (droits d'accès).")};
        default:
            return {-1, failed("le fichier ne peut pas être lu.")};
        }
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return {-1, failed("ce n'est pas un fichier.")};
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return {file, {}};
}

namespace {

std::string_view extensionOf(const std::string& path) {
    const std::size_t dot = path.find_last_of("./");
    return dot != std::string::npos && path[dot] == '.' ? std::string_view(path).substr(dot + 1)
                                                        : std::string_view();
}

} // namespace

const PictureFormat* formatOfOpenFile(int file, const std::string& path) {
    struct stat status {};
    if (::fstat(file, &status) != 0)
        return nullptr;
    return formatOf(ByteReader::ofFile(file, std::uint64_t(status.st_size)), extensionOf(path));
}

LoadedPicture loadOpenPictureFile(int file, const std::string& path, LoadControl* control) {
    struct stat status {};
    if (::fstat(file, &status) != 0)
        return failed("le fichier ne peut pas être lu.");
    return load(ByteReader::ofFile(file, std::uint64_t(status.st_size)), extensionOf(path), {},
                control);
}

LoadedPicture loadPictureFile(const std::string& path, LoadControl* control) {
    if (control && control->abandoned)
        return failed(loadFailure::abandoned);
    OpenedPictureFile opened = openPictureFile(path);
    if (opened.file < 0)
        return std::move(opened.failure);
    LoadedPicture loaded = loadOpenPictureFile(opened.file, path, control);
    ::close(opened.file);
    return loaded;
}

LoadedPicture loadPictureBytes(std::string_view bytes, std::string_view mimeType,
                               LoadControl* control) {
    return load(ByteReader::ofBytes(bytes.data(), bytes.size()), {}, mimeType, control);
}
