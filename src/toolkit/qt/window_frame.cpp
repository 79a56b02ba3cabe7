/*
 * Measures the frame that an X11 window manager puts around a window, and where the client area
 * lies on the screen. For a shown window it walks up the window tree to the outermost window below
 * the root and compares geometries; for one not yet shown it asks the window manager for an
 * estimate and polls a property for the answer. Calls to the X server here wait for their replies,
 * so each costs a round trip. Measurements start in device pixels, and some functions then convert
 * them to Qt's logical pixels by the window's scale.
 */
#include "toolkit/qt/window_frame.h"

#include "toolkit/qt/xcb_reply.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A window manager sets the frame within a few milliseconds; one that never does must not
// hold up start-up.
constexpr int answerWaitMs = 300;

// The 32-bit values of a property, empty when the window does not have it with that type.
std::vector<std::uint32_t> property(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t name, xcb_atom_t type) {
    // The length is counted in 32-bit units, so at most 4096 values are read; any beyond that are
    // left out.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr),
        &std::free);
    // An absent property gives a reply of type none, and one of another type gives a reply without
    // its values, so both fail this test.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The reply's length is in bytes: 16 bytes make 4 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

} // namespace

// Asking for the id creates the native window if there is none yet. The attribute is set first
// because making a widget native would otherwise make its siblings native too.
std::uint32_t x11WindowOf(const QWidget& window) {
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    return static_cast<std::uint32_t>(window.winId());
}

namespace {

// Gives null unless the window is visible and has a handle, so the functions built on it have no
// result for a window that is not shown.
xcb_connection_t* x11Connection(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window.windowHandle() || !window.isVisible())
        return nullptr;
    return x11->connection();
}

} // namespace

// Climbs from the client to the window whose parent is the root, since a window manager may nest
// several windows around it. With client 5 inside 7 inside 9, and 9 on the root, the result is 9.
// A client directly on the root has no frame, which gives XCB_WINDOW_NONE, as does a failed query.
std::uint32_t frameWindow(const QWidget& window) {
    xcb_connection_t* connection = x11Connection(window);
    if (!connection)
        return XCB_WINDOW_NONE;
    const auto client = x11WindowOf(window);
    xcb_window_t frame = client;
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr),
            &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    return frame == client ? xcb_window_t{XCB_WINDOW_NONE} : frame;
}

std::optional<QMargins> deviceFrameAround(const QWidget& window) {
    xcb_connection_t* connection = x11Connection(window);
    const xcb_window_t frame = frameWindow(window);
    if (!connection || frame == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto client = x11WindowOf(window);
    const XcbReply<xcb_get_geometry_reply_t> outer(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr),
        &std::free);
    const XcbReply<xcb_get_geometry_reply_t> inner(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr),
        &std::free);
    // The client's origin in the frame's coordinates is the left and top margin, however many
    // windows lie between them.
    const XcbReply<xcb_translate_coordinates_reply_t> offset(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, client, frame, 0, 0), nullptr),
        &std::free);
    if (!outer || !inner || !offset)
        return std::nullopt;
    const int left = offset->dst_x, top = offset->dst_y;
    // What the client and the left and top margins leave of the frame is right and bottom. A 410
    // by 340 frame around a 400 by 300 client at (5, 30) gives 5 on the right and 10 at the
    // bottom.
    return QMargins(left, top, outer->width - inner->width - left,
                    outer->height - inner->height - top);
}

std::optional<QMargins> frameAround(const QWidget& window) {
    const std::optional<QMargins> device = deviceFrameAround(window);
    if (!device)
        return std::nullopt;
    // The window's margins are logical.
    const double scale = window.devicePixelRatioF();
    return QMargins(qRound(device->left() / scale), qRound(device->top() / scale),
                    qRound(device->right() / scale), qRound(device->bottom() / scale));
}

std::optional<QRect> clientRectOnScreen(const QWidget& window) {
    xcb_connection_t* connection = x11Connection(window);
    if (!connection)
        return std::nullopt;
    const auto client = x11WindowOf(window);
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr),
        &std::free);
    if (!geometry)
        return std::nullopt;
    // The position in the geometry reply is relative to the parent, which may be a frame, so the
    // origin is translated to the root instead.
    const XcbReply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, client, geometry->root, 0, 0),
            nullptr),
        &std::free);
    if (!place)
        return std::nullopt;
    const double scale = window.devicePixelRatioF();
    return QRect(qRound(place->dst_x / scale), qRound(place->dst_y / scale),
                 qRound(geometry->width / scale), qRound(geometry->height / scale));
}

std::optional<QPoint> clientOnScreen(const QWidget& window) {
    const std::optional<QRect> client = clientRectOnScreen(window);
    return client ? std::optional<QPoint>(client->topLeft()) : std::nullopt;
}

// Rounds each side up, so the logical margins are never smaller than the device ones: 32 device
// pixels at a scale of 1.5 are 21.33 and become 22, where rounding to nearest would give 21.
QMargins logicalCovering(const QMargins& device, double scale) {
    const auto logical = [scale](int side) { return static_cast<int>(std::ceil(side / scale)); };
    return {logical(device.left()), logical(device.top()), logical(device.right()),
            logical(device.bottom())};
}

// Works before the window is shown, as it needs only the native window, which x11WindowOf()
// creates. The margins are in device pixels. Zero margins stand both for no frame and for no
// answer, so a caller cannot tell the two apart.
QMargins frameToBeAdded(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return {};
    xcb_connection_t* connection = x11->connection();
    const auto id = x11WindowOf(window);

    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_atom_t request = xcbAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const auto supported =
        property(connection, tree->root, xcbAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // A window manager that does not list the request would not answer it, and the wait below
    // would run its full length for nothing.
    if (request == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), request) == supported.end())
        return {};

    // Left from an earlier show, it may still be there, and wrong (openbox sets it to nothing
    // as it lets the window go): only the answer to this request counts.
    const xcb_atom_t extents = xcbAtom(connection, "_NET_FRAME_EXTENTS");
    // Must come before the request is sent; deleting afterwards could remove the answer itself.
    xcb_delete_property(connection, id, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The message goes to the root, where the window manager listens, and names the window it is
    // about in its `window` field.
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // The wait should begin with the request already on its way, so it is sent out before the
    // deadline starts.
    xcb_flush(connection);

    const QDeadlineTimer deadline(answerWaitMs);
    // The property is read at least once, then about every 2 ms until the deadline. This blocks
    // the calling thread.
    do {
        const auto frame = property(connection, id, extents, XCB_ATOM_CARDINAL);
        // The property's order differs from that of QMargins, which takes left, top, right,
        // bottom: values 1, 2, 30, 4 become QMargins(1, 30, 2, 4).
        if (frame.size() == 4) // left, right, top, bottom
            return QMargins(static_cast<int>(frame[0]), static_cast<int>(frame[2]),
                            static_cast<int>(frame[1]), static_cast<int>(frame[3]));
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return {};
}
