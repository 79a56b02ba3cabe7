#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// A reply or an event from the X server, which the caller frees.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The atom of a name, XCB_ATOM_NONE when the server gives none (with onlyIfExists, when no
// program has named it yet).
inline xcb_atom_t xcbAtom(xcb_connection_t* connection, const char* name,
                          bool onlyIfExists = false) {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, onlyIfExists,
                                              static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}
