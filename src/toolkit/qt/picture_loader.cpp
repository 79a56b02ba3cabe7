/*
 * Turns a file or the clipboard's content into a LoadedPicture, which holds either a picture and
 * no reason, or a null picture and a French sentence saying why. A file first passes the checks on
 * its path, then goes to the JPEG decoder, and only what that one declines goes on to Qt's reader.
 * Both ways give an upright picture with no side longer than largestPictureSide.
 */
#include "toolkit/qt/picture_loader.h"

#include "toolkit/qt/jpeg_decoder.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <optional>

namespace {

LoadedPicture failed(const char* reason) {
    return {QImage(), reason};
}

const char* const tooLarge = "l'image est trop grande (plus de 32767 pixels de côté).";
const char* const damaged =
    "l'image est endommagée ou tronquée, ou la mémoire manque pour la décoder.";

// As every viewer shows the picture: the EXIF orientation the reader finds in the header.
QImage oriented(QImage picture, QImageIOHandler::Transformations orientation) {
    if (orientation == QImageIOHandler::TransformationNone)
        return picture;
    // Rotate270 is the mirror, flip and 90 degree flags together. The steps below would give the
    // same picture, 180 degrees and then 90, but with two passes over the pixels instead of one.
    if (orientation == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    // The order matters: Qt defines the combined orientations as the mirroring first and the
    // quarter turn after it.
    picture = picture.mirrored(orientation & QImageIOHandler::TransformationMirror,
                               orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

// JPEGs are decoded by libjpeg-turbo directly: faster than the image plugin, which converts
// row by row. Nothing when the file is left to the image plugins.
std::optional<LoadedPicture> loadJpeg(const QString& path) {
    QImage picture;
    switch (decodeJpegFile(path, largestPictureSide, picture)) {
    case JpegOutcome::Decoded:
        // This reader is opened only for the orientation in the header; the pixels are those
        // already decoded.
        return LoadedPicture{oriented(std::move(picture), QImageReader(path).transformation()), {}};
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
        // Leaves the switch for the return below it. With no default case, a compiler can warn
        // when a new outcome is not handled.
        break;
    }
    return failed(damaged);
}

} // namespace

LoadedPicture loadPictureFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        return failed("le fichier est introuvable.");
    if (!file.isFile())
        return failed("ce n'est pas un fichier.");
    if (!file.isReadable())
        return failed("le fichier ne peut pas être lu (droits d'accès).");

    // A JPEG that failed also ends here, with its own reason: only an empty optional goes on to
    // the image plugins.
    if (auto jpeg = loadJpeg(path))
        return std::move(*jpeg);

    // The default limit (128 MB decoded) would refuse ordinary photos of 36 megapixels and more.
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    // The content decides, not the extension: a PNG named .jpg is still read.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    if (!reader.canRead())
        return failed("ce n'est pas une image d'un format connu, ou elle est endommagée.");
    // Read before decoding, so that a picture too large is refused without the memory it would
    // take. A format that cannot tell gives an invalid size (-1 by -1), which passes, hence the
    // second check on the decoded picture.
    const QSize size = reader.size();
    if (size.width() > largestPictureSide || size.height() > largestPictureSide)
        return failed(tooLarge);

    QImage picture = reader.read();
    if (picture.isNull()) {
        switch (reader.error()) {
        case QImageReader::FileNotFoundError:
            return failed("le fichier a disparu.");
        case QImageReader::DeviceError:
            return failed("le fichier ne peut pas être lu.");
        case QImageReader::UnsupportedFormatError:
            return failed("ce n'est pas une image d'un format connu.");
        default:
            return failed(damaged);
        }
    }
    if (picture.width() > largestPictureSide || picture.height() > largestPictureSide)
        return failed(tooLarge);
    return {std::move(picture), {}};
}

LoadedPicture pictureFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return failed("le presse-papiers ne contient pas d'image.");
    // Gives a null picture when the clipboard's data cannot be converted to an image.
    QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull())
        return failed(damaged);
    if (picture.width() > largestPictureSide || picture.height() > largestPictureSide)
        return failed(tooLarge);
    return {std::move(picture), {}};
}
