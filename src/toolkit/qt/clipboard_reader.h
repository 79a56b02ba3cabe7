#pragma once

#include <QImage>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

// What Ctrl+V, or a drop from another program, finds: the owner's bytes in the first of the
// types asked for that it offers.
struct ClipboardContent {
    enum class Kind {
        Nothing,  // none of the types asked for is offered
        Silent,   // the owner stopped answering
        TooLarge, // the owner gave more than the memory left could hold
        Bytes,    // bytes, of mimeType (clipboardText for text, as UTF-8)
        Picture,  // picture: one this program put there itself
    };
    Kind kind = Kind::Nothing;
    std::string bytes;
    std::string mimeType;
    QImage picture;
};

// Among the types asked for: text in whichever form the owner offers it.
inline constexpr const char* clipboardText = "text";

// How long an owner may give nothing new, before it answers or between two pieces of a large
// transfer, before it is given up: a large picture that arrives steadily is taken whole.
inline constexpr int clipboardStallMs = 1000;
// Past this long, a transfer in pieces goes on only while each further second brings at least
// clipboardPaceBytes: an owner that trickles is given up as one that stays silent.
inline constexpr int clipboardWaitMs = 1500;
inline constexpr std::size_t clipboardPaceBytes = 16 * 1024;

// A read under way, off the user-interface thread. Destroying it abandons the read: its `done`
// is then never called, and its worker ends within a fraction of a second.
class PendingTransfer {
public:
    virtual ~PendingTransfer() = default;
};

using TransferDone = std::function<void(ClipboardContent)>;

// Reads the clipboard without waiting for its owner: `done` runs later, on the calling
// (user-interface) thread, with the first of `types` offered, in that order. On X11, and on
// Wayland through the session's XWayland, another program's clipboard is read through an X
// connection of the reader's own; on Wayland without an X display, from the pipe of the offer
// that Qt holds; within this program through Qt, which answers at once.
std::unique_ptr<PendingTransfer> readClipboard(std::vector<std::string> types, TransferDone done);

// A drop's data from another program on X11, read in the same way, as of the drop's time.
std::unique_ptr<PendingTransfer> readDropSelection(std::vector<std::string> types,
                                                   TransferDone done);

// Whether drops from other programs are read by readDropSelection (on X11), rather than from
// the drop's own data.
bool dropsReadAsSelection();

// A drop's data from another program on Wayland, read from the pipe of the offer that Qt holds,
// in the same way; `data` is the drop's. Nothing where Qt holds no such offer.
std::unique_ptr<PendingTransfer> readWaylandDrop(const QMimeData& data,
                                                 std::vector<std::string> types, TransferDone done);
