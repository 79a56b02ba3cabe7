#include "picture/picture_loader.h"

#include "picture/byte_reader.h"
#include "picture/jpeg_structure.h"
#include "picture/picture_bounds.h"
#include "picture/picture_formats.h"

#include <QImageReader>
#include <QTransform>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LoadedPicture failed(std::string reason) {
    return {QImage(), std::move(reason)};
}

const char* const tooLarge = "l'image est trop grande (plus de 32767 pixels de côté).";
const char* const damaged = "l'image est endommagée ou tronquée.";
const char* const unsupported = "ce type d'image n'est pas pris en charge.";
const char* const abandoned = "le chargement a été abandonné.";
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
        return failed(tooLarge);
    const std::uint64_t copies = turns(orientation) ? 2 : 1;
    const auto room = roomForPicture();
    if (room && header.width * header.height * header.bytesAPixel * copies > *room)
        return failed("l'image est trop grande pour la mémoire disponible (" +
                      pixels(header.width, header.height) + ").");
    if (header.storedBytes < header.fewestBytes)
        return failed("le fichier est trop court pour une image de " +
                      pixels(header.width, header.height) + ".");
    if (header.problem == Problem::BeyondItsReader)
        return failed("l'image a plus de pixels que son lecteur n'en lit (" +
                      pixels(header.width, header.height) + ", pour 16384 × 16384 au plus).");
    return std::nullopt;
}

// As every viewer shows the picture: turned as its EXIF orientation says, with never more than
// two copies at once. A null picture when the turned copy finds no memory.
QImage oriented(QImage picture, int orientation) {
    switch (orientation) {
    case 2:
        return picture.mirrored(true, false);
    case 3:
        return picture.mirrored(true, true);
    case 4:
        return picture.mirrored(false, true);
    case 5:
        picture = picture.mirrored(false, true);
        return picture.transformed(QTransform().rotate(90));
    case 6:
        return picture.transformed(QTransform().rotate(90));
    case 7:
        picture = picture.mirrored(true, false);
        return picture.transformed(QTransform().rotate(90));
    case 8:
        return picture.transformed(QTransform().rotate(270));
    default:
        return picture;
    }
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
        return abandoned;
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
    const auto header = format->readHeader(bytes);
    if (!header)
        return failed(format->looksLike ? damaged : unknownFormat);
    const int orientation = format->orientation ? format->orientation(bytes) : 1;
    if (auto refused = refusedByItsHeader(*header, orientation))
        return std::move(*refused);

    DecodedPicture decoded = format->decode(bytes, *format, *header, control);
    if (decoded.picture.isNull())
        return failed(reasonFor(decoded.failure));
    if (decoded.picture.width() > largestPictureSide ||
        decoded.picture.height() > largestPictureSide)
        return failed(tooLarge);
    QImage shown = oriented(std::move(decoded.picture), orientation);
    if (shown.isNull())
        return failed(outOfMemory);
    return {std::move(shown), {}, decoded.incomplete};
}

} // namespace

void setUpPictureReading() {
    // The default limit (128 MB decoded) would refuse ordinary photos of 36 megapixels and more.
    QImageReader::setAllocationLimit(0);
}

LoadedPicture loadPictureFile(const std::string& path, LoadControl* control) {
    if (control && control->abandoned)
        return failed(abandoned);
    // Not blocking, so that a named pipe put in the picture's place is refused, not waited on.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        switch (errno) {
        case ENOENT:
            return failed("le fichier est introuvable.");
        case EACCES:
            return failed("le fichier ne peut pas être lu (droits d'accès).");
        default:
            return failed("le fichier ne peut pas être lu.");
        }
    }
    struct stat status {};
    LoadedPicture loaded;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        loaded = failed("ce n'est pas un fichier.");
    } else {
        ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
        const std::size_t dot = path.find_last_of("./");
        const std::string_view extension = dot != std::string::npos && path[dot] == '.'
                                               ? std::string_view(path).substr(dot + 1)
                                               : std::string_view();
        loaded =
            load(ByteReader::ofFile(file, std::uint64_t(status.st_size)), extension, {}, control);
    }
    ::close(file);
    return loaded;
}

LoadedPicture loadPictureBytes(std::string_view bytes, std::string_view mimeType,
                               LoadControl* control) {
    return load(ByteReader::ofBytes(bytes.data(), bytes.size()), {}, mimeType, control);
}
