// Takes the X clipboard and holds it, as another program would: "silent" never answers a
// request, "serve TYPE FILE" answers the list of targets and TYPE with the file's bytes.
// "steady TYPE FILE" gives the bytes in pieces of 64 KiB, one every quarter of a second, as a
// large transfer goes; "stalling TYPE FILE" gives the first piece and then nothing; "endless TYPE
// FILE" gives the file's bytes again and again, as fast as they are taken, never ends, and prints
// "given N" each time N more mebibytes have been given; "trickling TYPE FILE" gives them a byte at
// a time, one every half second. Prints
// "ready" once it owns the clipboard. "drag give|silent WINDOW X Y LIST" drops a list of addresses
// on a window as another program's drag would (see drag()). "fetch TYPE" asks the clipboard's owner
// for TYPE instead and prints the bytes it gives, as a program pasting would.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

} // namespace

// The clipboard as TYPE, in one piece (a large transfer in pieces is not read); 1 when the
// owner gives nothing within five seconds.
int fetch(xcb_connection_t* connection, xcb_window_t window, const char* typeName) {
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t type = atom(connection, typeName);
    const xcb_atom_t property = atom(connection, "TIRAVEL_FETCHED");
    xcb_convert_selection(connection, window, clipboard, type, property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    for (int wait = 0; wait < 500; ++wait) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            const bool refused =
                notified &&
                reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
            std::free(event);
            if (refused)
                return 1;
            if (!notified)
                continue;
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 1, window, property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28),
                                       nullptr);
            if (!reply)
                return 1;
            std::fwrite(xcb_get_property_value(reply), 1,
                        std::size_t(xcb_get_property_value_length(reply)), stdout);
            std::free(reply);
            return 0;
        }
        usleep(10000);
    }
    return 1;
}

xcb_client_message_event_t dndMessage(xcb_connection_t* connection, xcb_window_t to,
                                      const char* type, std::uint32_t a, std::uint32_t b,
                                      std::uint32_t c, std::uint32_t d, std::uint32_t e) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = atom(connection, type);
    const std::uint32_t data[] = {a, b, c, d, e};
    std::memcpy(message.data.data32, data, sizeof data);
    return message;
}

// Drags a list of addresses onto a window and drops it at (x, y) on the screen, then gives the
// list when asked ("give") or never ("silent"); prints "finished 1" or "finished 0" as the
// window answers the drop, "no answer" when it does not within ten seconds.
int drag(xcb_connection_t* connection, xcb_window_t source, xcb_window_t target, int x, int y,
         bool giving, const std::string& list) {
    const xcb_atom_t selection = atom(connection, "XdndSelection");
    const xcb_atom_t uriList = atom(connection, "text/uri-list");
    const xcb_atom_t finished = atom(connection, "XdndFinished");
    const xcb_atom_t status = atom(connection, "XdndStatus");
    xcb_set_selection_owner(connection, source, selection, XCB_CURRENT_TIME);
    const auto send = [&](const xcb_client_message_event_t& message) {
        xcb_send_event(connection, 0, target, 0, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    };
    send(dndMessage(connection, target, "XdndEnter", source, 5u << 24, uriList, 0, 0));
    send(dndMessage(connection, target, "XdndPosition", source, 0,
                    std::uint32_t(x) << 16 | std::uint32_t(y), XCB_CURRENT_TIME,
                    atom(connection, "XdndActionCopy")));
    bool dropped = false;
    for (int wait = 0; wait < 1000; ++wait) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const unsigned kind = event->response_type & 0x7F;
            if (kind == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == status && !dropped) {
                    send(dndMessage(connection, target, "XdndDrop", source, 0, XCB_CURRENT_TIME, 0,
                                    0));
                    dropped = true;
                } else if (message->type == finished) {
                    std::printf("finished %u\n", message->data.data32[1] & 1);
                    std::fflush(stdout);
                    std::free(event);
                    return 0;
                }
            } else if (kind == XCB_SELECTION_REQUEST && giving) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = request->property;
                notify.time = request->time;
                if (request->target == uriList)
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                                        request->property, uriList, 8, std::uint32_t(list.size()),
                                        list.data());
                else
                    notify.property = XCB_ATOM_NONE;
                xcb_send_event(connection, 0, request->requestor, 0,
                               reinterpret_cast<const char*>(&notify));
                xcb_flush(connection);
            }
            std::free(event);
        }
        usleep(10000);
    }
    std::puts("no answer");
    return 1;
}

int main(int argc, char** argv) {
    const bool fetching = argc == 3 && std::string(argv[1]) == "fetch";
    const std::string mode = argc == 4 ? argv[1] : "";
    const bool endless = mode == "endless";
    const bool trickling = mode == "trickling";
    const bool serving =
        mode == "serve" || mode == "steady" || mode == "stalling" || endless || trickling;
    const bool inPieces = mode == "steady" || mode == "stalling" || endless || trickling;
    std::string bytes;
    if (serving) {
        std::ifstream file(argv[3], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    // drag give|silent WINDOW X Y LIST
    if (argc == 7 && std::string(argv[1]) == "drag") {
        std::puts("ready");
        std::fflush(stdout);
        const int failed =
            drag(connection, window, xcb_window_t(std::strtoul(argv[3], nullptr, 0)),
                 std::atoi(argv[4]), std::atoi(argv[5]), std::string(argv[2]) == "give", argv[6]);
        xcb_disconnect(connection);
        return failed;
    }
    if (fetching) {
        const int failed = fetch(connection, window, argv[2]);
        xcb_disconnect(connection);
        return failed;
    }
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t targets = atom(connection, "TARGETS");
    const xcb_atom_t type = serving ? atom(connection, argv[2]) : 0;
    const xcb_atom_t incremental = atom(connection, "INCR");
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::puts("ready");
    std::fflush(stdout);
    // The transfer in pieces under way: where it goes, and how much is given.
    xcb_window_t receiver = XCB_WINDOW_NONE;
    xcb_atom_t receiverProperty = XCB_ATOM_NONE;
    std::size_t given = 0;
    std::size_t givenInAll = 0;
    bool ended = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && receiver != XCB_WINDOW_NONE) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            // The receiver took the last piece (or the announcement): the next one follows.
            if (change->window == receiver && change->atom == receiverProperty &&
                change->state == XCB_PROPERTY_DELETE && !ended &&
                (mode == "steady" || endless || trickling || given == 0)) {
                if (given > 0 && !endless)
                    usleep(trickling ? 500000 : 250000);
                if (endless)
                    given %= bytes.size();
                const std::size_t piece =
                    std::min<std::size_t>(trickling ? 1 : 64 * 1024, bytes.size() - given);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, receiver, receiverProperty,
                                    type, 8, std::uint32_t(piece), bytes.data() + given);
                given += piece;
                ended = piece == 0 && !endless;
                if (endless && (givenInAll + piece) >> 20 != givenInAll >> 20) {
                    std::printf("given %zu\n", (givenInAll + piece) >> 20);
                    std::fflush(stdout);
                }
                givenInAll += piece;
                xcb_flush(connection);
            }
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST && serving) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = request->property;
            notify.time = request->time;
            const xcb_atom_t offered[] = {targets, type};
            if (request->target == targets)
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                                    request->property, XCB_ATOM_ATOM, 32, 2, offered);
            else if (request->target == type && inPieces) {
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK,
                                             &events);
                const auto size = std::uint32_t(bytes.size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                                    request->property, incremental, 32, 1, &size);
                receiver = request->requestor;
                receiverProperty = request->property;
                given = 0;
                ended = false;
            } else if (request->target == type)
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                                    request->property, type, 8, std::uint32_t(bytes.size()),
                                    bytes.data());
            else
                notify.property = XCB_ATOM_NONE;
            xcb_send_event(connection, 0, request->requestor, 0,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
}
