/*
 * Turns requests and reports into single socket packets and back. A packet is a fixed head, copied
 * byte for byte, then its text, whose lengths the head carries; a descriptor travels beside it as
 * ancillary data. The receivers check those lengths against what arrived before reading the text,
 * and close the descriptor of a packet they turn down. No state is kept between calls.
 */
#include "decoder/decoder_channel.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The size of the receive buffer, so also the limit for a request: a longer packet would arrive
// cut.
constexpr std::size_t largestMessage = 64 * 1024;

// Sent as it lies in memory, padding included, so both programs must be built with the same
// layout.
struct RequestHead {
    std::uint32_t source;
    std::uint64_t budget;
    std::uint32_t pathLength;
    std::uint32_t mimeTypeLength;
};

struct ReportHead {
    std::uint32_t kind;
    std::int32_t percent;
    std::int32_t width;
    std::int32_t height;
    std::int64_t bytesPerLine;
    std::int32_t format;
    std::uint32_t incomplete;
    std::uint32_t failureLength;
};

// The descriptor is only lent: the kernel gives the receiver its own, and the caller still closes
// this one. A negative one leaves the control part out.
bool sendPacket(int channel, const std::vector<char>& packet, int descriptor) {
    iovec part{const_cast<char*>(packet.data()), packet.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    ssize_t sent;
    // With the other side gone, MSG_NOSIGNAL makes this fail with EPIPE instead of raising
    // SIGPIPE, which would by default end the process.
    do
        sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(packet.size());
}

// The packet and the descriptor that came with it (-1 when none); nothing when the other side
// is gone. Any descriptor beyond the first is closed.
std::optional<std::vector<char>> receivePacket(int channel, int& descriptor) {
    descriptor = -1;
    std::vector<char> packet(largestMessage);
    iovec part{packet.data(), packet.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for more descriptors than a message carries, so that extra ones arrive where they can
    // be closed.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do
        received = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    // Zero is the other side's end of the channel closed, below zero an error.
    if (received <= 0)
        return std::nullopt;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // The length counts the header too: with 8 bytes of data after it, two descriptors of 4
        // bytes came.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int passed = -1;
            std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            if (descriptor < 0)
                descriptor = passed;
            else
                ::close(passed);
        }
    }
    // A cut packet gives an empty one, not nothing; the receivers then refuse it as shorter than a
    // head.
    if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        return std::vector<char>();
    }
    packet.resize(std::size_t(received));
    return packet;
}

template <typename Head> std::vector<char> packetOf(const Head& head) {
    std::vector<char> packet(sizeof head);
    std::memcpy(packet.data(), &head, sizeof head);
    return packet;
}

void append(std::vector<char>& packet, const std::string& text) {
    packet.insert(packet.end(), text.begin(), text.end());
}

} // namespace

bool sendRequest(int channel, const DecodeRequest& request) {
    // Refused here, before anything is sent, as the receiver could only get it cut.
    if (request.path.size() + request.mimeType.size() > largestMessage - sizeof(RequestHead))
        return false;
    std::vector<char> packet = packetOf(RequestHead{std::uint32_t(request.source), request.budget,
                                                    std::uint32_t(request.path.size()),
                                                    std::uint32_t(request.mimeType.size())});
    append(packet, request.path);
    append(packet, request.mimeType);
    return sendPacket(channel, packet, request.bytes);
}

bool sendReport(int channel, const DecoderReport& report) {
    // Cut to 4096 bytes, which keeps the whole report well under the receive buffer.
    std::string failure = report.failure.substr(0, 4096);
    std::vector<char> packet =
        packetOf(ReportHead{std::uint32_t(report.kind), report.percent, report.width, report.height,
                            report.bytesPerLine, report.format, std::uint32_t(report.incomplete),
                            std::uint32_t(failure.size())});
    append(packet, failure);
    return sendPacket(channel, packet, report.pixels);
}

std::optional<DecodeRequest> receiveRequest(int channel) {
    int descriptor = -1;
    const auto packet = receivePacket(channel, descriptor);
    if (!packet)
        return std::nullopt;
    RequestHead head{};
    DecodeRequest request;
    if (packet->size() >= sizeof head) {
        std::memcpy(&head, packet->data(), sizeof head);
        // Added in 64 bits, since in 32 bits lengths of 4294967295 and 1 would wrap to 0 and pass
        // for an empty text. The source is checked before it is cast to the enum.
        if (std::uint64_t(head.pathLength) + head.mimeTypeLength == packet->size() - sizeof head &&
            head.source <= std::uint32_t(DecodeRequest::Source::Bytes)) {
            const char* text = packet->data() + sizeof head;
            request.source = DecodeRequest::Source(head.source);
            request.budget = head.budget;
            request.path.assign(text, head.pathLength);
            request.mimeType.assign(text + head.pathLength, head.mimeTypeLength);
            // From here the caller owns it; -1 when none came.
            request.bytes = descriptor;
            return request;
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return std::nullopt;
}

std::optional<DecoderReport> receiveReport(int channel) {
    int descriptor = -1;
    const auto packet = receivePacket(channel, descriptor);
    if (!packet)
        return std::nullopt;
    ReportHead head{};
    if (packet->size() >= sizeof head) {
        std::memcpy(&head, packet->data(), sizeof head);
        // Only the kind and the text length are checked here; pictureOf checks the picture's size,
        // layout and format before mapping it.
        if (head.failureLength == packet->size() - sizeof head &&
            head.kind <= std::uint32_t(DecoderReport::Kind::Failure)) {
            DecoderReport report;
            report.kind = DecoderReport::Kind(head.kind);
            report.percent = head.percent;
            report.width = head.width;
            report.height = head.height;
            report.bytesPerLine = head.bytesPerLine;
            report.format = head.format;
            report.incomplete = head.incomplete != 0;
            report.failure.assign(packet->data() + sizeof head, head.failureLength);
            report.pixels = descriptor;
            return report;
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return std::nullopt;
}
