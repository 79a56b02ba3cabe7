#include "window/picture_sources.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

std::optional<QString> localFileOf(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl first = data->urls().constFirst();
    if (!first.isLocalFile() || !QFileInfo(first.toLocalFile()).isFile())
        return std::nullopt;
    return first.toLocalFile();
}

QString pictureFileFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format);
        // The dialog matches letter case as the file system does.
        patterns << "*." + extension.toLower() << "*." + extension.toUpper();
    }
    return "Images (" + patterns.join(' ') + ");;Tous les fichiers (*)";
}
