#include "toolkit/qt/clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const filesType = "text/uri-list";
// A clipboard this large is not a picture worth waiting for.
constexpr std::size_t mostClipboardBytes = std::size_t(1) << 30;

// The format to fetch among those offered: files first, then the pictures in the order given.
std::string chosenType(const std::vector<std::string>& offered,
                       const std::vector<std::string_view>& pictureTypes) {
    const auto has = [&](std::string_view type) {
        return std::find(offered.begin(), offered.end(), type) != offered.end();
    };
    if (has(filesType))
        return filesType;
    for (const std::string_view type : pictureTypes)
        if (has(type))
            return std::string(type);
    return {};
}

ClipboardContent contentOf(const std::string& type, std::string bytes) {
    ClipboardContent content;
    content.kind =
        type == filesType ? ClipboardContent::Kind::Files : ClipboardContent::Kind::Bytes;
    content.bytes = std::move(bytes);
    content.mimeType = type;
    return content;
}

// Within this program, or on a platform without X11: through Qt, which answers at once.
ClipboardContent readThroughQt(const std::vector<std::string_view>& pictureTypes) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    std::vector<std::string> offered;
    for (const QString& format : data->formats())
        offered.push_back(format.toStdString());
    const std::string type = chosenType(offered, pictureTypes);
    if (!type.empty()) {
        const QByteArray bytes = data->data(QString::fromStdString(type));
        return contentOf(type, bytes.toStdString());
    }
    if (data->hasImage()) {
        ClipboardContent content;
        content.kind = ClipboardContent::Kind::Picture;
        content.picture = qvariant_cast<QImage>(data->imageData());
        return content;
    }
    return {};
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Another program's clipboard, through an X connection of this reader's own.
class XClipboard {
public:
    XClipboard() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XClipboard() {
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    XClipboard(const XClipboard&) = delete;
    XClipboard& operator=(const XClipboard&) = delete;

    ClipboardContent read(const std::vector<std::string>& pictureTypes, Clock::time_point end) {
        std::vector<std::string_view> wanted{filesType};
        wanted.insert(wanted.end(), pictureTypes.begin(), pictureTypes.end());
        const auto offered = offeredOf(wanted, end);
        if (!offered)
            return silent();
        const std::string type = chosenType(*offered, {pictureTypes.begin(), pictureTypes.end()});
        if (type.empty())
            return {};
        auto bytes = fetch(atom(type.c_str()), end);
        if (!bytes)
            return silent();
        return contentOf(type, std::move(*bytes));
    }

    // Nothing when the owner does not answer.
    std::optional<bool> offersText(Clock::time_point end) {
        const auto offered = offeredOf(
            {"UTF8_STRING", "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8"}, end);
        if (!offered)
            return std::nullopt;
        return !offered->empty();
    }

private:
    // Those of the wanted types that the owner offers; nothing when it does not answer.
    std::optional<std::vector<std::string>> offeredOf(const std::vector<std::string_view>& wanted,
                                                      Clock::time_point end) {
        if (xcb_connection_has_error(m_connection) || !setUp())
            return std::vector<std::string>();
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr),
            &std::free);
        if (!owner || owner->owner == XCB_WINDOW_NONE)
            return std::vector<std::string>();
        const auto targets = fetch(atom("TARGETS"), end);
        if (!targets)
            return std::nullopt;
        std::vector<xcb_atom_t> offeredAtoms(targets->size() / 4);
        std::memcpy(offeredAtoms.data(), targets->data(), offeredAtoms.size() * 4);
        std::vector<std::string> offered;
        for (const std::string_view type : wanted)
            if (const xcb_atom_t known = atom(std::string(type).c_str(), true);
                known != XCB_ATOM_NONE &&
                std::find(offeredAtoms.begin(), offeredAtoms.end(), known) != offeredAtoms.end())
                offered.emplace_back(type);
        return offered;
    }

    static ClipboardContent silent() {
        ClipboardContent content;
        content.kind = ClipboardContent::Kind::Silent;
        return content;
    }

    bool setUp() {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (!screen)
            return false;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        m_clipboard = atom("CLIPBOARD");
        m_property = atom("TIRAVEL_PASTED");
        m_incremental = atom("INCR");
        return m_clipboard != XCB_ATOM_NONE && m_property != XCB_ATOM_NONE;
    }

    xcb_atom_t atom(const char* name, bool onlyIfExists = false) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                m_connection,
                xcb_intern_atom(m_connection, onlyIfExists, std::uint16_t(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The next event, waiting until `by` at most.
    Reply<xcb_generic_event_t> nextEvent(Clock::time_point by) {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
                return {event, &std::free};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return {nullptr, &std::free};
            pollfd wait{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&wait, 1, int(left));
        }
    }

    // Reads and deletes the property the owner wrote; nothing when it is gone.
    std::optional<std::pair<xcb_atom_t, std::string>> takeProperty() {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 1, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                    std::uint32_t(mostClipboardBytes / 4)),
                                   nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return std::pair{reply->type, std::string(value, std::size_t(std::max(0, length)))};
    }

    // The clipboard in one format: nothing when the owner does not answer in time.
    std::optional<std::string> fetch(xcb_atom_t target, Clock::time_point end) {
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property,
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const auto answerBy = [&] {
            return std::min(end, Clock::now() + std::chrono::milliseconds(clipboardAnswerMs));
        };
        for (auto by = answerBy();;) {
            const auto event = nextEvent(by);
            if (!event)
                return std::nullopt;
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->property == XCB_ATOM_NONE)
                return std::string(); // refused: nothing in that format
            auto taken = takeProperty();
            if (!taken)
                return std::string();
            if (taken->first != m_incremental)
                return std::move(taken->second);
            return fetchIncrementally(answerBy, end);
        }
    }

    // A large transfer comes in pieces, each announced by a new value of the property.
    template <typename AnswerBy>
    std::optional<std::string> fetchIncrementally(const AnswerBy& answerBy, Clock::time_point) {
        std::string whole;
        for (auto by = answerBy();;) {
            const auto event = nextEvent(by);
            if (!event)
                return std::nullopt;
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->atom != m_property || change->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            auto piece = takeProperty();
            if (!piece || piece->second.empty())
                return whole;
            if (whole.size() + piece->second.size() > mostClipboardBytes)
                return std::string();
            whole += piece->second;
            by = answerBy();
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
};

// Shared by the worker and the thread that waits for it, which may give up first.
template <typename Result> struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
};

// Runs the work on a worker thread with a connection of its own, and waits for it until `end`
// and a margin: past that the worker is left to end alone, and `late` is returned.
template <typename Result, typename Work>
Result offThisThread(Work work, Clock::time_point end, Result late) {
    auto pending = std::make_shared<Pending<Result>>();
    std::thread([pending, work = std::move(work), end] {
        Result result = work(XClipboard(), end);
        const std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->done.notify_one();
    }).detach();
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_until(lock, end + std::chrono::milliseconds(200),
                                  [&] { return pending->result.has_value(); }))
        return late;
    return std::move(*pending->result);
}

// A text field's Ctrl+V that found the owner silent is followed at once by the window's: that
// one is told the owner is silent rather than wait for it a second time.
std::atomic<Clock::rep> silentUntil{0};

bool readsThroughQt() {
    return QGuiApplication::platformName() != "xcb" ||
           QGuiApplication::clipboard()->ownsClipboard();
}

} // namespace

ClipboardContent readClipboard(const std::vector<std::string_view>& pictureTypes) {
    if (readsThroughQt())
        return readThroughQt(pictureTypes);
    ClipboardContent silent;
    silent.kind = ClipboardContent::Kind::Silent;
    if (silentUntil.exchange(0) > Clock::now().time_since_epoch().count())
        return silent;
    // Two requests, each with its time to answer.
    return offThisThread(
        [types = std::vector<std::string>(pictureTypes.begin(), pictureTypes.end())](
            XClipboard&& clipboard, Clock::time_point end) { return clipboard.read(types, end); },
        Clock::now() + std::chrono::milliseconds(2 * clipboardAnswerMs), silent);
}

bool clipboardOffersText() {
    if (readsThroughQt()) {
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        return held && held->hasText();
    }
    if (silentUntil.load() > Clock::now().time_since_epoch().count())
        return false;
    const std::optional<bool> offered = offThisThread(
        [](XClipboard&& clipboard, Clock::time_point end) { return clipboard.offersText(end); },
        Clock::now() + std::chrono::milliseconds(clipboardAnswerMs), std::optional<bool>());
    if (!offered)
        silentUntil = (Clock::now() + std::chrono::seconds(1)).time_since_epoch().count();
    return offered.value_or(false);
}
