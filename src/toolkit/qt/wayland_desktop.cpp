/*
 * Opens a separate connection to the compositor, has it size two windows that never get a picture,
 * and disconnects again. The registry is listed first, which fills a Globals; each window is then
 * opened with its state already requested, and the listeners store the size and the configured
 * mark in its UnshownWindow. Both waits run through one dispatch loop and share one deadline. A
 * missing interface, a late answer or an empty size ends in no result, and that outcome is kept
 * like a good one.
 */
#include "toolkit/qt/wayland_desktop.h"

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstring>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// A compositor answers within milliseconds; one that does not must not hold up start-up.
constexpr auto answerWait = std::chrono::milliseconds(500);

// Filled while the registry is listed; a pointer still null after that means the compositor does
// not offer the interface.
struct Globals {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    bool decorations = false;
};

// Both interfaces are bound at version 1, so the compositor sends only the events of that version.
// The decoration manager is not bound, as its presence is all that is wanted.
void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        globals.shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        globals.decorations = true;
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{announced, withdrawn};

// A client that leaves a ping unanswered may be treated as hung.
void pinged(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener shellListener{pinged};

// A window that is configured but never given a picture, so never shown.
struct UnshownWindow {
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    QSize size;
    bool configured = false;

    // The order is the protocol's: the toplevel goes before its xdg_surface, and that before the
    // wl_surface. Each pointer is tested because a window may never have been opened.
    ~UnshownWindow() {
        if (toplevel)
            xdg_toplevel_destroy(toplevel);
        if (shellSurface)
            xdg_surface_destroy(shellSurface);
        if (surface)
            wl_surface_destroy(surface);
    }
};

// A width or height of 0 means that the compositor leaves the choice to the client, which is why
// ask() refuses an empty size.
void toplevelConfigured(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                        wl_array*) {
    static_cast<UnshownWindow*>(data)->size = QSize(width, height);
}

void toplevelClosed(void*, xdg_toplevel*) {}
void toplevelBounded(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapable(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener{toplevelConfigured, toplevelClosed, toplevelBounded,
                                             toplevelCapable};

// Closes a configure sequence: the toplevel's size event comes before this one, so `size` is
// already set when `configured` turns true.
void surfaceConfigured(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<UnshownWindow*>(data)->configured = true;
}

const xdg_surface_listener surfaceListener{surfaceConfigured};

// The state is requested before the first commit, so the first configure can already carry its
// size. The commit has no buffer attached, which is what prompts that configure. The listeners
// keep the address of `window`, so it must stay in place while events are dispatched.
void open(UnshownWindow& window, const Globals& globals, void (*state)(xdg_toplevel*)) {
    window.surface = wl_compositor_create_surface(globals.compositor);
    window.shellSurface = xdg_wm_base_get_xdg_surface(globals.shell, window.surface);
    xdg_surface_add_listener(window.shellSurface, &surfaceListener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, &window);
    state(window.toplevel);
    wl_surface_commit(window.surface);
}

// Handles the compositor's events until `enough` holds; false past the deadline.
template <typename Condition>
bool dispatchUntil(wl_display* display, Clock::time_point deadline, Condition enough) {
    while (!enough()) {
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        if (enough())
            return true;
        // Preparing to read fails while events are still queued, so they are handled until the
        // queue is empty.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        // Requests are only buffered until now; unless they are sent before the poll, the
        // compositor has nothing to answer.
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, int(left)) <= 0) {
            // A prepared read must be either carried out or cancelled.
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0)
            return false;
    }
    return true;
}

std::optional<WaylandDesktop> ask() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    const auto deadline = Clock::now() + answerWait;
    std::optional<WaylandDesktop> desktop;
    {
        Globals globals;
        wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, &globals);
        // Requests are handled in order, so this callback fires only after the globals have been
        // announced.
        wl_callback* listed = wl_display_sync(display);
        bool registryListed = false;
        static const wl_callback_listener doneListener{
            [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(listed, &doneListener, &registryListed);
        if (dispatchUntil(display, deadline, [&] { return registryListed; }) &&
            globals.compositor && globals.shell) {
            xdg_wm_base_add_listener(globals.shell, &shellListener, nullptr);
            UnshownWindow maximised, fullScreen;
            open(maximised, globals, xdg_toplevel_set_maximized);
            open(fullScreen, globals,
                 [](xdg_toplevel* toplevel) { xdg_toplevel_set_fullscreen(toplevel, nullptr); });
            if (dispatchUntil(display, deadline,
                              [&] { return maximised.configured && fullScreen.configured; }) &&
                !maximised.size.isEmpty() && !fullScreen.size.isEmpty())
                desktop = WaylandDesktop{maximised.size, fullScreen.size, globals.decorations};
        }
        // Both windows went out of scope above, as they must before the shell that made them is
        // destroyed.
        wl_callback_destroy(listed);
        if (globals.shell)
            xdg_wm_base_destroy(globals.shell);
        if (globals.compositor)
            wl_compositor_destroy(globals.compositor);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return desktop;
}

} // namespace

const std::optional<WaylandDesktop>& waylandDesktop() {
    static const std::optional<WaylandDesktop> desktop = ask();
    return desktop;
}
