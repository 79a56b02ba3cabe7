/*
 * Asks the X11 window manager to activate a window by sending a client message to the root window.
 * The root is found by querying the window's tree. Without an X11 connection, a native window or
 * an answer to that query, Qt's own activation is used instead.
 */
#include "toolkit/qt/window_activation.h"

#include "toolkit/qt/window_frame.h"
#include "toolkit/qt/xcb_reply.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdint>

void activateAgain(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window.windowHandle()) {
        window.activateWindow();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection,
                             xcb_query_tree(connection, x11WindowOf(window)),
                             nullptr),
        &std::free);
    if (!tree) {
        window.activateWindow();
        return;
    }
    // Zeroed first, so the remaining data fields stay 0, which names no currently active window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x11WindowOf(window);
    message.type = xcbAtom(connection, "_NET_ACTIVE_WINDOW");
    // From an application, at the time of the last event it had from the X server: the key
    // that closed the tool window, which the window manager weighs as the user's.
    message.data.data32[0] = 1;
    message.data.data32[1] = static_cast<std::uint32_t>(reinterpret_cast<quintptr>(
        QGuiApplication::platformNativeInterface()->nativeResourceForScreen("apptime",
                                                                            window.screen())));
    // The event reaches clients that selected either mask on the root: the window manager holds
    // the redirect one, other clients may hold structure notification.
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}
