#include "window/picture_sources.h"

#include "picture/picture_formats.h"
#include "window/uri_list.h"

#include <QStringList>

#include <sys/stat.h>

std::optional<std::string> localFileOf(std::string_view uriList) {
    auto path = firstLocalPath(uriList);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return path;
}

std::vector<std::string_view> pictureMimeTypes() {
    std::vector<std::string_view> types{"image/png"};
    for (const PictureFormat& format : pictureFormats())
        for (const std::string_view type : format.mimeTypes)
            if (type != types.front())
                types.push_back(type);
    return types;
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
