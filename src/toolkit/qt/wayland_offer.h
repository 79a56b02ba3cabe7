#pragma once

#include "toolkit/qt/clipboard_reader.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

// Another program's data as a Wayland client is given it (the clipboard or a drop), on its way
// through a pipe from the program that offers it.
class WaylandTransfer {
public:
    WaylandTransfer(int pipe, std::string mimeType);
    ~WaylandTransfer();
    WaylandTransfer(WaylandTransfer&& other) noexcept;
    WaylandTransfer& operator=(WaylandTransfer&&) = delete;
    WaylandTransfer(const WaylandTransfer&) = delete;
    WaylandTransfer& operator=(const WaylandTransfer&) = delete;

    // The whole of it, once the owner closes the pipe; the owner is given up as the X reader
    // gives it up (TransferPace), or once `abandoned` is set. Nothing when no type asked for was
    // offered. Blocks: run it off the user-interface thread.
    ClipboardContent read(const std::atomic<bool>& abandoned) const;

private:
    int m_pipe;
    std::string m_mimeType;
};

// On the user-interface thread: when `data` is what Qt's Wayland integration holds of another
// program's offer, asks that program for the first of `types` offered (clipboardText for any
// form of text), which it then writes at its own pace. Nothing when `data` is no such offer:
// this program's own, or another Qt's, whose layout is not known here.
std::optional<WaylandTransfer> receiveWaylandOffer(const QMimeData& data,
                                                   const std::vector<std::string>& types);
