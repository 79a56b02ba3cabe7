#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// How a read of another program's data (an X selection, a Wayland offer's pipe) gives its owner up.
class TransferStalled {};
class TransferTooLarge {};

// Data this large is not a picture worth waiting for, whatever the memory left.
inline constexpr std::size_t mostTransferBytes = std::size_t(1) << 30;

// The pace one transfer must keep, from its start: the owner may give nothing new for
// clipboardStallMs, and past clipboardWaitMs each further second must bring clipboardPaceBytes.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    TransferPace();

    // Adds a piece that has just come to `whole`. Throws TransferTooLarge when the memory left
    // cannot hold it, TransferStalled when the pace has fallen too low.
    void take(std::string& whole, std::string_view piece);

    // Past this, with nothing new, the owner is given up.
    Clock::time_point stallAt() const { return m_stallAt; }

private:
    Clock::time_point m_stallAt;
    Clock::time_point m_paceCheck;
    std::size_t m_atPaceCheck = 0;
};
