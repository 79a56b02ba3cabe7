/*
 * Appends incoming pieces to a growing string and gives up, by throwing, when the data gets too
 * large or arrives too slowly. Room is made before the copy, so a piece refused for its size
 * leaves the string as it was. A piece that passes both checks moves the stall limit on.
 */
#include "toolkit/qt/transfer_pace.h"

#include "picture/picture_bounds.h"
#include "toolkit/qt/clipboard_reader.h"

#include <algorithm>

namespace {

// Makes room in `whole` for `more` bytes, if the memory left holds the larger block that it may
// take.
void makeRoom(std::string& whole, std::size_t more) {
    const std::size_t needed = whole.size() + more;
    if (needed > mostTransferBytes)
        throw TransferTooLarge();
    if (needed <= whole.capacity())
        return;
    // Doubling keeps the copies few: a full 1000-byte block that needs 1001 grows to 2000, but not
    // beyond mostTransferBytes.
    const std::size_t grown = std::max(needed, std::min(2 * whole.capacity(), mostTransferBytes));
    const auto room = memoryLeftForPictures();
    if (room && grown > *room)
        throw TransferTooLarge();
    whole.reserve(grown);
}

} // namespace

TransferPace::TransferPace()
    : m_stallAt(Clock::now() + std::chrono::milliseconds(clipboardStallMs)),
      m_paceCheck(Clock::now() + std::chrono::milliseconds(clipboardWaitMs)) {}

void TransferPace::take(std::string& whole, std::string_view piece) {
    makeRoom(whole, piece.size());
    whole += piece;
    const auto now = Clock::now();
    if (now >= m_paceCheck) {
        if (whole.size() - m_atPaceCheck < clipboardPaceBytes)
            throw TransferStalled();
        m_atPaceCheck = whole.size();
        m_paceCheck = now + std::chrono::seconds(1);
    }
    m_stallAt = now + std::chrono::milliseconds(clipboardStallMs);
}
