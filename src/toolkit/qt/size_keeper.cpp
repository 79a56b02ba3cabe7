#include "toolkit/qt/size_keeper.h"

#include "toolkit/qt/window_frame.h"
#include "toolkit/qt/xcb_reply.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

constexpr qint64 askAgainAfterMs = 500;
constexpr Qt::WindowStates imposedStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Asks an X11 window manager to take the window out of its maximised state. Weston's maximises
// a window on a double click on its title without telling it in the window's state, so that
// Qt, which tells only a change of the state it knows, says nothing; kept maximised, the
// window, given its own size back, would stay in the corner weston moved it to, where taken out
// it goes back where it stood.
void askNotMaximised(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x11WindowOf(window);
    message.type = xcbAtom(connection, "_NET_WM_STATE");
    constexpr std::uint32_t remove = 0;
    constexpr std::uint32_t fromAnApplication = 1;
    message.data.data32[0] = remove;
    message.data.data32[1] = xcbAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[2] = xcbAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[3] = fromAnApplication;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace

SizeKeeper::SizeKeeper(QWidget& window) : QObject(&window), m_window(window) {
    m_askAgain.setSingleShot(true);
    connect(&m_askAgain, &QTimer::timeout, this, &SizeKeeper::askAgain);
    m_window.installEventFilter(this);
}

bool SizeKeeper::sizeImposed() const {
    const QSize fixed = m_window.minimumSize();
    return m_window.isVisible() && ((fixed == m_window.maximumSize() && m_window.size() != fixed) ||
                                    (m_window.windowState() & imposedStates));
}

bool SizeKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window &&
        (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) &&
        sizeImposed() && !m_askAgain.isActive()) {
        // Once the window system's change has been taken in, and not sooner than the limit.
        const qint64 since = m_lastAsked.isValid() ? m_lastAsked.elapsed() : askAgainAfterMs;
        m_askAgain.start(static_cast<int>(std::max<qint64>(0, askAgainAfterMs - since)));
    }
    return false;
}

void SizeKeeper::askAgain() {
    if (!sizeImposed())
        return;
    m_lastAsked.start();
    askNotMaximised(m_window);
    m_window.setWindowState(m_window.windowState() & ~imposedStates);
    m_window.resize(m_window.minimumSize());
}
