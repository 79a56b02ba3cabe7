#include "window/picture_sources.h"

#include "picture/picture_formats.h"

#include <QFileInfo>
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
    for (const PictureFormat& format : pictureFormats()) {
        for (const std::string_view name : format.extensions) {
            const QString extension = QString::fromLatin1(name.data(), qsizetype(name.size()));
            // The dialog matches letter case as the file system does.
            patterns << "*." + extension << "*." + extension.toUpper();
        }
    }
    return "Images (" + patterns.join(' ') + ");;Tous les fichiers (*)";
}
