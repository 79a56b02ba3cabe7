#include "toolkit/qt/wayland_offer.h"

#include "toolkit/qt/transfer_pace.h"

#include <QLibraryInfo>
#include <QString>
#include <QVersionNumber>
#include <QtGui/private/qinternalmimedata_p.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often a wait looks whether its read was abandoned.
constexpr int abandonCheckMs = 50;

const char* const textTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING",
                                 "TEXT"};

} // namespace

// Qt 6.4's Wayland integration holds another program's offer in a QWaylandDataOffer, whose
// QMimeData, a QWaylandMimeData, points back to it through the interface below, just after its
// QInternalMimeData. Debian ships no private headers of that integration, so the interface is
// declared here as Qt 6.4 declares it (outside an anonymous namespace, where the compiler would
// take it for one that no object has), and used only once the objects' types have been checked.
namespace QtWaylandClient {

class QWaylandAbstractDataOffer {
public:
    // Sends the offer's receive request for `mimeType` with the pipe's end `fd`, and flushes it.
    virtual void startReceiving(const QString& mimeType, int fd) = 0;
    virtual QMimeData* mimeData() = 0;
    virtual ~QWaylandAbstractDataOffer() = default;
};

} // namespace QtWaylandClient

namespace {

using QtWaylandOffer = QtWaylandClient::QWaylandAbstractDataOffer;

QtWaylandOffer* heldOffer(const QMimeData& data) {
    const QVersionNumber qt = QLibraryInfo::version();
    if (qt.majorVersion() != 6 || qt.minorVersion() != 4 ||
        std::strcmp(typeid(data).name(), "N15QtWaylandClient16QWaylandMimeDataE") != 0)
        return nullptr;
    QtWaylandOffer* offer = nullptr;
    std::memcpy(&offer, reinterpret_cast<const char*>(&data) + sizeof(QInternalMimeData),
                sizeof offer);
    if (!offer ||
        std::strcmp(typeid(*offer).name(), "N15QtWaylandClient17QWaylandDataOfferE") != 0 ||
        offer->mimeData() != &data)
        return nullptr;
    return offer;
}

ClipboardContent given(ClipboardContent::Kind kind) {
    ClipboardContent content;
    content.kind = kind;
    return content;
}

} // namespace

WaylandTransfer::WaylandTransfer(int pipe, std::string mimeType)
    : m_pipe(pipe), m_mimeType(std::move(mimeType)) {}

WaylandTransfer::~WaylandTransfer() {
    if (m_pipe >= 0)
        ::close(m_pipe);
}

WaylandTransfer::WaylandTransfer(WaylandTransfer&& other) noexcept
    : m_pipe(std::exchange(other.m_pipe, -1)), m_mimeType(std::move(other.m_mimeType)) {}

ClipboardContent WaylandTransfer::read(const std::atomic<bool>& abandoned) const {
    if (m_pipe < 0)
        return {};
    std::string whole;
    TransferPace pace;
    try {
        for (;;) {
            if (abandoned.load())
                return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  pace.stallAt() - TransferPace::Clock::now())
                                  .count();
            if (left <= 0)
                throw TransferStalled();
            pollfd wait{m_pipe, POLLIN, 0};
            if (::poll(&wait, 1, int(std::min<long long>(left, abandonCheckMs))) <= 0)
                continue;
            char piece[64 * 1024];
            const ssize_t got = ::read(m_pipe, piece, sizeof piece);
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return {};
            }
            pace.take(whole, std::string_view(piece, std::size_t(got)));
        }
    } catch (const TransferStalled&) {
        return given(ClipboardContent::Kind::Silent);
    } catch (const TransferTooLarge&) {
        return given(ClipboardContent::Kind::TooLarge);
    } catch (const std::bad_alloc&) {
        // The memory went to another part of the program meanwhile.
        return given(ClipboardContent::Kind::TooLarge);
    }
    ClipboardContent content = given(ClipboardContent::Kind::Bytes);
    content.bytes = std::move(whole);
    content.mimeType = m_mimeType;
    return content;
}

std::optional<WaylandTransfer> receiveWaylandOffer(const QMimeData& data,
                                                   const std::vector<std::string>& types) {
    QtWaylandOffer* offer = heldOffer(data);
    if (!offer)
        return std::nullopt;
    for (const std::string& type : types) {
        std::vector<const char*> names{type.c_str()};
        if (type == clipboardText)
            names.assign(std::begin(textTypes), std::end(textTypes));
        for (const char* name : names) {
            const QString format = QString::fromLatin1(name);
            if (!data.hasFormat(format))
                continue;
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return WaylandTransfer(-1, type);
            // Only this end waits without blocking: the owner writes as it would to any pipe.
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            offer->startReceiving(format, ends[1]);
            // The request carries a copy of it.
            ::close(ends[1]);
            return WaylandTransfer(ends[0], type);
        }
    }
    return WaylandTransfer(-1, {});
}
