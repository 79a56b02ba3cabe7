#include "toolkit/qt/picture_loader.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

LoadedPicture failed(const char* reason) {
    return {QImage(), reason};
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

    // The default limit (128 MB decoded) would refuse ordinary photos of 36 megapixels and more.
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    if (!reader.canRead())
        return failed("ce n'est pas une image d'un format connu, ou elle est endommagée.");
    const QSize size = reader.size();
    if (size.width() > largestPictureSide || size.height() > largestPictureSide)
        return failed("l'image est trop grande (plus de 32767 pixels de côté).");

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
            return failed("l'image est endommagée ou tronquée, ou la mémoire manque pour "
                          "la décoder.");
        }
    }
    if (picture.width() > largestPictureSide || picture.height() > largestPictureSide)
        return failed("l'image est trop grande (plus de 32767 pixels de côté).");
    return {std::move(picture), {}};
}
