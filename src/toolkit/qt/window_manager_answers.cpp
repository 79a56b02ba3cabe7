#include "toolkit/qt/window_manager_answers.h"

#include "toolkit/qt/window_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// What a window manager takes, on a loaded machine, to answer a move before the window standing
// where it stood counts as a refusal.
constexpr int answerDueMs = 1500;
// A window manager that has answered nothing yet is waited for this many times that long.
constexpr int waitsWithoutAnswer = 4;
// Times a move is asked again, once left undone, and once answered with another place.
constexpr int asksAfterRefusal = 1;
constexpr int asksAfterOtherPlace = 3;
// The earlier moves a window manager may still be catching up with.
constexpr std::size_t earlierAsksKept = 4;

bool near(QPoint a, QPoint b) {
    return (a - b).manhattanLength() <= 2;
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

WindowManagerAnswers::WindowManagerAnswers(QWidget& window) : m_window(window) {
    // Once the events that told of a change have been handled, those of one answer together.
    m_lookSoon.setSingleShot(true);
    m_lookSoon.setInterval(0);
    connect(&m_lookSoon, &QTimer::timeout, this, &WindowManagerAnswers::look);
    m_answerDue.setSingleShot(true);
    m_answerDue.setInterval(answerDueMs);
    connect(&m_answerDue, &QTimer::timeout, this, [this] {
        look();
        if (m_placeAnswered || m_placesItself || !m_askedClient || !m_clientWhenAsked)
            return;
        const std::optional<QPoint> now = clientOnScreen(m_window);
        if (!now)
            return;
        if (!m_answeredSinceAsk) {
            // Busy, or it lost the move while it framed or resized the window.
            if (++m_waitsWithoutAnswer < waitsWithoutAnswer)
                askAgain();
            else
                m_placeAnswered = true;
        } else if (!near(*now, *m_clientWhenAsked)) {
            if (askedEarlier(*now) && m_timesAskedAgain < asksAfterOtherPlace)
                askAgain();
            else
                m_placeAnswered = true;
        } else if (m_timesAskedAgain < asksAfterRefusal) {
            askAgain();
        } else if (m_honouredAMove) {
            // One that has put the window where asked does not place windows itself: this move
            // was lost, or is answered too late to wait for.
            m_placeAnswered = true;
        } else {
            m_placesItself = true;
            look();
        }
    });
    if (x11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowManagerAnswers::~WindowManagerAnswers() = default;

void WindowManagerAnswers::askedPlace(QPoint client) {
    // The answer to the last ask may be in already, unlooked at: a window shown moments ago, and
    // placed as it showed, is then taken for one that the window manager places itself.
    decide();
    if (m_askedClient) {
        m_earlierAsks.push_back(*m_askedClient);
        if (m_earlierAsks.size() > earlierAsksKept)
            m_earlierAsks.erase(m_earlierAsks.begin());
    }
    m_askedClient = client;
    m_clientWhenAsked = clientOnScreen(m_window);
    // Already there: the window system is sent nothing, and nothing answers.
    m_placeAnswered = m_clientWhenAsked && near(*m_clientWhenAsked, client);
    m_timesAskedAgain = 0;
    m_waitsWithoutAnswer = 0;
    noteRequestsSoFar();
    if (m_clientWhenAsked && !m_placesItself && !m_placeAnswered)
        m_answerDue.start();
    else
        m_answerDue.stop();
    m_lookSoon.start();
}

bool WindowManagerAnswers::askedEarlier(QPoint client) const {
    return std::any_of(m_earlierAsks.begin(), m_earlierAsks.end(),
                       [client](QPoint asked) { return near(asked, client); });
}

bool WindowManagerAnswers::standsAsAsked() const {
    return hasTheSizeAsked() && (m_placesItself || m_placeAnswered);
}

bool WindowManagerAnswers::hasTheSizeAsked() const {
    const std::optional<QRect> client = clientRectOnScreen(m_window);
    if (!client)
        return false;
    // The size last asked for is the window's fixed size: Qt gives the widget each size the
    // window system reports on the way, which may be an earlier one.
    const QSize asked =
        m_window.minimumSize() == m_window.maximumSize() ? m_window.minimumSize() : m_window.size();
    // At a fractional scale a logical size is a rounded number of device pixels.
    const QSize off = client->size() - asked;
    return std::abs(off.width()) <= 1 && std::abs(off.height()) <= 1;
}

void WindowManagerAnswers::noteRequestsSoFar() {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // An event carries the number of the last of the program's requests the server had handled
    // when it was made: from this one on, it was made once the window manager had been told.
    m_askSequence = static_cast<std::uint16_t>(xcb_no_operation(connection).sequence);
    m_answeredSinceAsk = false;
}

void WindowManagerAnswers::askAgain() {
    ++m_timesAskedAgain;
    QWindow* shown = m_window.windowHandle();
    if (!shown || !m_askedClient)
        return;
    // Qt sends nothing for a move to where it believes the window already is: the frame's
    // place is asked instead.
    const QMargins around = frameAround(m_window).value_or(QMargins());
    shown->setFramePosition(*m_askedClient - QPoint(around.left(), around.top()));
    noteRequestsSoFar();
    m_answerDue.start();
}

void WindowManagerAnswers::watchFrame() {
    const std::uint32_t frame = frameWindow(m_window);
    xcb_connection_t* connection = x11Connection();
    if (frame == m_frame || !connection)
        return;
    m_frame = frame;
    // Moved without being resized, the client gets no event of the X server's own: its frame
    // does.
    if (frame != XCB_WINDOW_NONE) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, frame, XCB_CW_EVENT_MASK, &mask);
    }
}

void WindowManagerAnswers::look() {
    decide();
    if (standsAsAsked())
        emit answered();
    // Looked at once the frame is watched, a move of the frame is told by an event from then on.
    // Given another size than asked, maximised say, the window is not where it will stand.
    if (const std::optional<QPoint> place = placeOnceFramed();
        place && place != m_placeSeen && hasTheSizeAsked()) {
        m_placeSeen = place;
        emit placeChanged();
    }
}

// Until the window manager has framed and shown the window, it has not placed it yet.
std::optional<QPoint> WindowManagerAnswers::placeOnceFramed() const {
    const QWindow* shown = m_window.windowHandle();
    if (!shown || !shown->isExposed() || !frameAround(m_window))
        return std::nullopt;
    return clientOnScreen(m_window);
}

void WindowManagerAnswers::decide() {
    const std::optional<QPoint> now = placeOnceFramed();
    if (!now)
        return;
    watchFrame();
    if (m_placeAnswered || m_placesItself || !m_askedClient)
        return;
    if (near(*now, *m_askedClient)) {
        m_placeAnswered = true;
        m_honouredAMove = true;
        m_answerDue.stop();
    } else if (!m_clientWhenAsked) {
        // Asked before it first showed, it was placed as it showed: the answer is in.
        m_placesItself = true;
    } else if (near(*now, *m_clientWhenAsked)) {
        // Not moved yet.
    } else if (askedEarlier(*now)) {
        // Put where an earlier move asked, which the window manager answered late, the window is
        // asked again.
        if (m_answeredSinceAsk && m_timesAskedAgain < asksAfterOtherPlace)
            askAgain();
    } else {
        // Put where no move of the program's would put it, by the user or by the window
        // manager's own rule: what is still asked would take it back from there.
        m_placeAnswered = true;
        m_answerDue.stop();
    }
}

bool WindowManagerAnswers::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const WId client = m_window.internalWinId();
    if (!client)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t about = XCB_WINDOW_NONE;
    // Shown on the screen: no answer of the window manager's, but the window may now be placed.
    bool answer = true;
    switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY:
        about = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        break;
    case XCB_REPARENT_NOTIFY:
        about = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
    case XCB_MAP_NOTIFY:
        about = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        break;
    case XCB_EXPOSE:
        about = reinterpret_cast<const xcb_expose_event_t*>(event)->window;
        answer = false;
        break;
    default:
        return false;
    }
    if (about != client && (m_frame == XCB_WINDOW_NONE || about != m_frame))
        return false;
    if (answer && static_cast<std::int16_t>(event->sequence - m_askSequence) >= 0)
        m_answeredSinceAsk = true;
    m_lookSoon.start();
    return false;
}
