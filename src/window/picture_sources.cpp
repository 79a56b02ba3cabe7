/*
 * Turns clipboard or drop data into a file path according to its type name, and builds the list of
 * paste types and the open dialog's filter from the same pictureFormats() table, so a format added
 * there reaches both.
 */
#include "window/picture_sources.h"

#include "picture/picture_formats.h"
#include "window/uri_list.h"

#include <QStringList>

std::optional<std::string> pastedFilePath(std::string_view type, std::string_view bytes) {
    if (type == uriListType)
        return firstLocalPath(bytes);
    if (type == copiedFilesType) {
        const std::size_t firstLineEnd = bytes.find('\n');
        return firstLineEnd == std::string_view::npos
                   ? std::nullopt
                   : firstLocalPath(bytes.substr(firstLineEnd + 1));
    }
    if (type == "text") {
        // As copied from a line of text, or from an address bar.
        while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t'))
            bytes.remove_prefix(1);
        // Trailing spaces stay, since a file name may end with one.
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
            bytes.remove_suffix(1);
        // The length 3 keeps the NUL in the searched set. A line end still inside means several
        // lines, not one path.
        if (bytes.empty() ||
            bytes.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
            return std::nullopt;
        if (bytes.starts_with("file://"))
            return firstLocalPath(bytes);
        if (bytes.front() != '/')
            return std::nullopt;
        return std::string(bytes);
    }
    return std::nullopt;
}

std::vector<std::string_view> pictureMimeTypes() {
    // PNG leads, so the loop skips it among the formats.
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
