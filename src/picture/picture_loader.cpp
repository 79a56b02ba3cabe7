#include "picture/picture_loader.h"

#include "picture/heif_decoder.h"
#include "picture/jpeg_bands.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture_bounds.h"
#include "picture/picture_orientation.h"
#include "picture/tiff_structure.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LoadedPicture failed(std::string reason) {
    return {QImage(), std::move(reason)};
}

const char* const tooLarge = "l'image est trop grande (plus de 32767 pixels de côté).";
const char* const damaged =
    "l'image est endommagée ou tronquée, ou la mémoire manque pour la décoder.";
const char* const unsupported = "ce type d'image n'est pas pris en charge.";
const char* const abandoned = "le chargement a été abandonné.";
const char* const unknownFormat =
    "ce n'est pas une image d'un format connu, ou elle est endommagée.";

std::string pixels(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// Refuses, before anything is allocated, a picture whose pixels cannot fit in memory or that
// its file is too short to hold.
std::optional<LoadedPicture> refusedByItsHeader(std::string_view format, std::uint64_t width,
                                                std::uint64_t height, std::uint64_t bytesAPixel,
                                                std::uint64_t fileSize) {
    if (width > largestPictureSide || height > largestPictureSide)
        return failed(tooLarge);
    const auto room = roomForPicture();
    if (room && width * height * bytesAPixel > *room)
        return failed("l'image est trop grande pour la mémoire disponible (" +
                      pixels(width, height) + ").");
    if (fileSize < fewestBytesFor(format, width, height))
        return failed("le fichier est trop court pour une image de " + pixels(width, height) + ".");
    return std::nullopt;
}

// As every viewer shows the picture: the EXIF orientation the reader finds in the header.
QImage oriented(QImage picture, QImageIOHandler::Transformations orientation) {
    if (orientation == QImageIOHandler::TransformationNone)
        return picture;
    if (orientation == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    picture = picture.mirrored(orientation & QImageIOHandler::TransformationMirror,
                               orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

QImageIOHandler::Transformations fromExif(int orientation) {
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// The orientation of the formats whose plugins do not read it themselves.
QImageIOHandler::Transformations orientationLeftUnread(const QImageReader& reader,
                                                       const QByteArray& format, int file,
                                                       std::uint64_t fileSize) {
    if (reader.supportsOption(QImageIOHandler::ImageTransformation))
        return QImageIOHandler::TransformationNone;
    if (format == "png")
        return fromExif(pngOrientation(file, fileSize));
    if (format == "webp")
        return fromExif(webpOrientation(file, fileSize));
    return QImageIOHandler::TransformationNone;
}

// A palette picture is filled with the last index before it is decoded; unless its palette
// uses that index, the pixels the decoder leaves there are shown black.
constexpr uint undefinedIndex = 255;

void blackenUndefinedIndex(QImage& picture) {
    if (picture.format() != QImage::Format_Indexed8 || picture.colorCount() > int(undefinedIndex))
        return;
    QList<QRgb> colours = picture.colorTable();
    colours.resize(undefinedIndex + 1, qRgb(0, 0, 0));
    picture.setColorTable(colours);
}

// The open file as a device of its own, read from its start.
struct FileDevice {
    explicit FileDevice(int file) {
        const int own = ::dup(file);
        if (own >= 0 && !device.open(own, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            ::close(own);
        device.seek(0);
    }
    QFile device;
};

// JPEGs are decoded by libjpeg-turbo directly: faster than the image plugin, which converts
// row by row. Nothing when the file is left to the image plugins.
std::optional<LoadedPicture> loadJpeg(int file, std::uint64_t fileSize, LoadControl* control) {
    const auto frame = readJpegFrame(file, fileSize);
    if (!frame)
        return failed(unknownFormat);
    if (frame->height > 0) {
        const std::uint64_t bytesAPixel = frame->components == 1 ? 1 : 4;
        if (auto refused = refusedByItsHeader(frame->arithmetic ? "" : "jpeg", frame->width,
                                              frame->height, bytesAPixel, fileSize))
            return refused;
    }
    QImage picture;
    if (frame->height > 0 && frame->components != 4) {
        switch (decodeJpegFileInBands(file, fileSize, control, picture)) {
        case BandOutcome::Decoded: {
            FileDevice header(file);
            return LoadedPicture{
                oriented(std::move(picture), QImageReader(&header.device, "jpeg").transformation()),
                {}};
        }
        case BandOutcome::Abandoned:
            return failed(abandoned);
        case BandOutcome::NotBanded:
        case BandOutcome::Damaged:
            break;
        }
    }
    switch (decodeJpegFile(file, largestPictureSide, picture)) {
    case JpegOutcome::Decoded: {
        FileDevice header(file);
        return LoadedPicture{
            oriented(std::move(picture), QImageReader(&header.device, "jpeg").transformation()),
            {}};
    }
    case JpegOutcome::NotJpeg:
    case JpegOutcome::LeftToQt:
        return std::nullopt;
    case JpegOutcome::Unreadable:
        return failed("le fichier ne peut pas être lu.");
    case JpegOutcome::TooLarge:
        return failed(tooLarge);
    case JpegOutcome::OutOfMemory:
        return failed("la mémoire manque pour décoder l'image.");
    case JpegOutcome::Damaged:
        break;
    }
    return failed(damaged);
}

// HEIF and AVIF photos, as phones save them, decoded by libheif.
LoadedPicture loadHeif(int file, std::uint64_t fileSize, LoadControl* control) {
    HeifPicture heif(file, fileSize);
    if (heif.status() == HeifOutcome::Unsupported)
        return failed(unsupported);
    if (heif.status() == HeifOutcome::TooLarge)
        return failed(tooLarge);
    if (heif.status() != HeifOutcome::Decoded)
        return failed(damaged);
    if (auto refused =
            refusedByItsHeader("", std::uint64_t(heif.width()), std::uint64_t(heif.height()),
                               HeifPicture::bytesAPixelWhileDecoding, fileSize))
        return std::move(*refused);
    QImage picture;
    switch (heif.decode(control, picture)) {
    case HeifOutcome::Decoded:
        return {std::move(picture), {}};
    case HeifOutcome::Unsupported:
        return failed(unsupported);
    case HeifOutcome::TooLarge:
        return failed(tooLarge);
    case HeifOutcome::OutOfMemory:
        return failed("la mémoire manque pour décoder l'image.");
    case HeifOutcome::Abandoned:
        return failed(abandoned);
    case HeifOutcome::Damaged:
        break;
    }
    return failed(damaged);
}

HeifKind heifKindOfFile(int file) {
    unsigned char start[64] = {};
    const ssize_t got = ::pread(file, start, sizeof start, 0);
    return got > 0 ? heifKindOf(start, std::size_t(got)) : HeifKind::None;
}

bool startsLikeJpeg(int file) {
    unsigned char start[3] = {};
    return ::pread(file, start, 3, 0) == 3 && start[0] == 0xFF && start[1] == 0xD8 &&
           start[2] == 0xFF;
}

// One try with one of the image plugins: the one the content names, or the one of the name's
// extension. Nothing when that plugin cannot read the file at all.
std::optional<LoadedPicture> loadWithPlugin(int file, std::uint64_t fileSize,
                                            const QByteArray& format) {
    FileDevice opened(file);
    // The default limit (128 MB decoded) would refuse ordinary photos of 36 megapixels and more;
    // the memory that is really available is checked below instead.
    QImageReader::setAllocationLimit(0);
    QImageReader reader(&opened.device, format);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    // Known once the content is looked at; the reader forgets it once it has read.
    const QByteArray detected = reader.format();

    const QSize size = reader.size();
    if (size.isValid()) {
        const QImage::Format decodedAs = reader.imageFormat();
        const int depth = decodedAs == QImage::Format_Invalid
                              ? 32
                              : QImage::toPixelFormat(decodedAs).bitsPerPixel();
        if (auto refused = refusedByItsHeader(detected.toStdString(), std::uint64_t(size.width()),
                                              std::uint64_t(size.height()),
                                              std::uint64_t(std::max(1, depth / 8)), fileSize))
            return refused;
    }

    const auto tiff = detected == "tiff" ? readTiffStructure(file, fileSize) : std::nullopt;
    if (tiff && tiff->planarSixteenBits)
        return failed(unsupported);

    // The pixels a decoder leaves undefined (a run-length code that skips some, rows missing
    // at the end of a cut file) show as transparent, or black, never as what memory held.
    QImage picture;
    if (size.isValid() && reader.imageFormat() != QImage::Format_Invalid) {
        picture = QImage(size, reader.imageFormat());
        if (picture.isNull())
            return failed("la mémoire manque pour décoder l'image.");
        if (picture.format() == QImage::Format_Indexed8)
            picture.fill(undefinedIndex);
        else
            picture.fill(picture.hasAlphaChannel() ? Qt::transparent : Qt::black);
    }
    if (!reader.read(&picture)) {
        switch (reader.error()) {
        case QImageReader::DeviceError:
            return failed("le fichier ne peut pas être lu.");
        case QImageReader::UnsupportedFormatError:
            return failed(unsupported);
        default:
            // A file whose every part is there is of a kind the decoder does not handle.
            return failed(tiff && tiff->whole ? unsupported : damaged);
        }
    }
    if (picture.width() > largestPictureSide || picture.height() > largestPictureSide)
        return failed(tooLarge);
    blackenUndefinedIndex(picture);
    return LoadedPicture{
        oriented(std::move(picture), orientationLeftUnread(reader, detected, file, fileSize)), {}};
}

LoadedPicture loadOpenFile(int file, std::uint64_t fileSize, const QByteArray& extension,
                           LoadControl* control) {
    if (startsLikeJpeg(file))
        if (auto jpeg = loadJpeg(file, fileSize, control))
            return std::move(*jpeg);
    if (heifKindOfFile(file) != HeifKind::None)
        return loadHeif(file, fileSize, control);

    std::optional<LoadedPicture> fromContent = loadWithPlugin(file, fileSize, {});
    if (fromContent && !fromContent->picture.isNull())
        return std::move(*fromContent);
    // Some formats (TGA) cannot be told from their content, and another reader may claim them.
    const QByteArray named = extension.toLower();
    if (!named.isEmpty() && QImageReader::supportedImageFormats().contains(named))
        if (auto fromName = loadWithPlugin(file, fileSize, named); fromName)
            if (!fromName->picture.isNull() || !fromContent)
                return std::move(*fromName);
    return fromContent ? std::move(*fromContent) : failed(unknownFormat);
}

} // namespace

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
        const QByteArray extension = dot != std::string::npos && path[dot] == '.'
                                         ? QByteArray::fromStdString(path.substr(dot + 1))
                                         : QByteArray();
        loaded = loadOpenFile(file, std::uint64_t(status.st_size), extension, control);
    }
    ::close(file);
    return loaded;
}

LoadedPicture pictureFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return failed("le presse-papiers ne contient pas d'image.");
    QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull())
        return failed(damaged);
    if (picture.width() > largestPictureSide || picture.height() > largestPictureSide)
        return failed(tooLarge);
    return {std::move(picture), {}};
}
