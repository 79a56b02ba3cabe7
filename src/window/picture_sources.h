#pragma once

#include <QString>

#include <optional>

class QMimeData;

// The local file that dragged or copied data names: the first of its files, if it is a local
// regular file. Nothing for text, remote addresses, folders or pictures without a file.
std::optional<QString> localFileOf(const QMimeData* data);

// The open dialog's filter: the extensions of every format the program opens, then any file.
QString pictureFileFilter();
