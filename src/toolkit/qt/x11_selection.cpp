/*
 * Fetches a selection from the X client that owns it, as bytes in the first wanted format that
 * client delivers, and remembers the timestamp of the latest drop. Each read opens its own
 * connection and window, asks the owner to convert the selection, and blocks until the answer, a
 * stall or abandonment, so it shares neither event queue nor requests with Qt's connection. The
 * result's kind tells bytes, a silent owner and an oversized transfer apart. The drop time takes
 * the other path: a filter on Qt's own events stores it in an atomic.
 */
#include "toolkit/qt/x11_selection.h"

#include "toolkit/qt/transfer_pace.h"
#include "toolkit/qt/xcb_reply.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <poll.h>

namespace {

using Clock = TransferPace::Clock;

// How often a wait looks whether its read was abandoned.
constexpr int abandonCheckMs = 50;

// Tried in this order, so an owner listing only TEXT and STRING is asked for STRING. The bytes are
// handed on as received, under the type the caller named and not the target that matched.
const char* const textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                   "text/plain"};

// One read of a selection, through a connection of its own.
class SelectionReader {
public:
    // xcb_connect gives a connection object even when it fails, so the error is looked for in
    // read() and the destructor can disconnect either way. The flag is kept by reference and must
    // outlive the reader.
    SelectionReader(std::uint32_t time, const std::atomic<bool>& abandoned)
        : m_connection(xcb_connect(nullptr, nullptr)), m_time(time), m_abandoned(abandoned) {}
    ~SelectionReader() {
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The order of types is the caller's preference: the first one delivered ends the search.
    // Without askTargets each name is simply requested, and a refusal moves on to the next.
    ClipboardContent read(const char* selection, const std::vector<std::string>& types,
                          bool askTargets) {
        if (xcb_connection_has_error(m_connection) || !setUp(selection))
            return {};
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
            &std::free);
        if (!owner || owner->owner == XCB_WINDOW_NONE)
            return {};
        try {
            std::vector<xcb_atom_t> targets;
            if (askTargets) {
                const auto offered = fetch(xcbAtom(m_connection, "TARGETS"));
                if (!offered)
                    return {};
                // The owner's list is an array of 32-bit atoms: 12 bytes make 3 targets.
                targets.resize(offered->size() / 4);
                std::memcpy(targets.data(), offered->data(), targets.size() * 4);
            }
            const auto offers = [&](const char* name) {
                if (!askTargets)
                    return true;
                const xcb_atom_t known = xcbAtom(m_connection, name, true);
                return known != XCB_ATOM_NONE &&
                       std::find(targets.begin(), targets.end(), known) != targets.end();
            };
            for (const std::string& type : types) {
                std::vector<const char*> names{type.c_str()};
                if (type == clipboardText)
                    names.assign(std::begin(textTargets), std::end(textTargets));
                for (const char* name : names) {
                    if (!offers(name))
                        continue;
                    auto bytes = fetch(xcbAtom(m_connection, name));
                    if (!bytes)
                        continue; // refused after all: the next type
                    ClipboardContent content;
                    content.kind = ClipboardContent::Kind::Bytes;
                    content.bytes = std::move(*bytes);
                    content.mimeType = type;
                    return content;
                }
            }
            return {};
        } catch (const TransferStalled&) {
            // A stall ends the whole read instead of trying the next type, since an owner that has
            // stopped answering would cost another full wait for each name left.
            ClipboardContent silent;
            silent.kind = ClipboardContent::Kind::Silent;
            return silent;
        } catch (const TransferTooLarge&) {
            return tooLarge();
        } catch (const std::bad_alloc&) {
            // The memory went to another part of the program meanwhile.
            return tooLarge();
        }
    }

private:
    static ClipboardContent tooLarge() {
        ClipboardContent content;
        content.kind = ClipboardContent::Kind::TooLarge;
        return content;
    }

    bool setUp(const char* selection) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (!screen)
            return false;
        m_window = xcb_generate_id(m_connection);
        // Pieces of a large transfer are announced by property changes, which the server reports
        // only to a window that selected them, so the mask is set before any conversion is asked.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        m_selection = xcbAtom(m_connection, selection);
        m_property = xcbAtom(m_connection, "TIRAVEL_PASTED");
        m_incremental = xcbAtom(m_connection, "INCR");
        return m_selection != XCB_ATOM_NONE && m_property != XCB_ATOM_NONE;
    }

    // The next event before `by`; throws TransferStalled past it, and nothing once abandoned.
    XcbReply<xcb_generic_event_t> nextEvent(Clock::time_point by) {
        for (;;) {
            // The queue is looked at before sleeping: waiting for a reply on this connection may
            // already have read events off the socket, and poll() would not wake for those.
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
                return {event, &std::free};
            if (m_abandoned.load() || xcb_connection_has_error(m_connection))
                return {nullptr, &std::free};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
            if (left <= 0)
                throw TransferStalled();
            // Sleeps in short slices so that abandonment is noticed: with 120 ms left it waits at
            // most 50, 50, then 20. Why poll() returned does not matter, as the loop checks
            // everything again.
            pollfd wait{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&wait, 1, int(std::min<long long>(left, abandonCheckMs)));
        }
    }

    // Reads and deletes the property the owner wrote; nothing when it is gone.
    std::optional<std::pair<xcb_atom_t, std::string>> takeProperty() {
        // The 1 asks the server to delete the property once it is read to its end, which is also
        // the owner's signal to write the next piece. The length is counted in 4-byte units, hence
        // the division.
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 1, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                    std::uint32_t(mostTransferBytes / 4)),
                                   nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return std::pair{reply->type, std::string(value, std::size_t(std::max(0, length)))};
    }

    // The selection in one format; nothing when the owner refuses it or the read is abandoned.
    std::optional<std::string> fetch(xcb_atom_t target) {
        xcb_convert_selection(m_connection, m_window, m_selection, target, m_property, m_time);
        // xcb only buffers requests and nextEvent() does not send them, so without the flush the
        // wait would be for an answer to a question never asked.
        xcb_flush(m_connection);
        // The deadline is fixed once, so unrelated events do not prolong the wait.
        for (const auto by = TransferPace().stallAt();;) {
            const auto event = nextEvent(by);
            if (!event)
                return std::nullopt;
            // The mask drops the bit that marks events sent by another client, as the owner's
            // answer is: 159 becomes 31, the selection notification. The property change caused by
            // the owner's write arrives earlier and is skipped here, so it is not later mistaken
            // for a first piece.
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->property == XCB_ATOM_NONE)
                return std::nullopt;
            auto taken = takeProperty();
            if (!taken)
                return std::nullopt;
            // With this type the property holds no data, only notice that pieces will follow;
            // having deleted it in takeProperty() starts them.
            if (taken->first != m_incremental)
                return std::move(taken->second);
            return fetchIncrementally();
        }
    }

    // A large transfer comes in pieces, each announced by a new value of the property; each
    // piece gives the owner its time again, as long as the pieces keep the pace.
    std::optional<std::string> fetchIncrementally() {
        std::string whole;
        for (TransferPace pace;;) {
            const auto event = nextEvent(pace.stallAt());
            if (!event)
                return std::nullopt;
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            // Deleting the property raises an event of its own, so only new values count as
            // pieces.
            if (change->atom != m_property || change->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            const auto piece = takeProperty();
            // A piece of zero length is how the owner marks the end.
            if (!piece || piece->second.empty())
                return whole;
            pace.take(whole, piece->second);
        }
    }

    xcb_connection_t* m_connection;
    xcb_timestamp_t m_time;
    const std::atomic<bool>& m_abandoned;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
};

// Zero until a first drop is seen, which X reads as the current time.
std::atomic<std::uint32_t> dropTime{0};

// Sees the window's own events before Qt handles them: a drop's message carries its time.
class DropTimes final : public QAbstractNativeEventFilter {
public:
    explicit DropTimes(xcb_atom_t drop) : m_drop(drop) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // The third 32-bit item of the drop message is its timestamp; the format check ensures the
        // data is laid out in such items.
        if (client->type == m_drop && client->format == 32)
            dropTime = client->data.data32[2];
        // Never claims the event, so Qt still handles the drop.
        return false;
    }

private:
    xcb_atom_t m_drop;
};

} // namespace

ClipboardContent readXSelection(const char* selection, std::uint32_t time,
                                const std::vector<std::string>& types, bool askTargets,
                                const std::atomic<bool>& abandoned) {
    return SelectionReader(time, abandoned).read(selection, types, askTargets);
}

// Needs the application object to exist, and does nothing off X11. The filter is static because Qt
// keeps only a pointer to it.
void watchDropTimes() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    static DropTimes filter(xcbAtom(x11->connection(), "XdndDrop"));
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

std::uint32_t lastDropTime() {
    return dropTime.load();
}
