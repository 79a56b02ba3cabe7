// Drags a list of files from a window of its own, as another Wayland program would: shows a
// green square, prints "ready", and on a press there starts a drag offering text/uri-list. Asked
// for the list, "give LIST" writes it at once, "trickling LIST" a byte every half second; prints
// "sent" when asked, then "finished" or "cancelled" as the drag ends, and ends itself.
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// In pixels. At four bytes a pixel a row takes 640 bytes and the whole square 102400.
constexpr int side = 160;

// The state all the listeners share: main owns it and passes its address as their data, so it has
// to outlive the event loops. The Wayland pointers stay null until the registry announces them or
// main creates them.
struct Source {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_surface* surface = nullptr;
    wl_data_device* device = nullptr;
    bool trickling = false;
    std::string list;
    bool shown = false;
    // Set by the first press and never cleared, so one run makes at most one drag.
    bool dragging = false;
    bool ended = false;
    // One thread for each request answered slowly; main joins them before it returns.
    std::vector<std::thread> writers;
};

// Runs once for each global the compositor offers. An interface that matches none of the names is
// ignored, and of several seats the first is kept.
void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    auto& source = *static_cast<Source*>(data);
    // Binds the lower of the two versions: a compositor offering version 6 is bound at 4, one
    // offering 3 at 3. The cap also keeps away events newer than the listeners here expect.
    const auto bind = [&](const wl_interface& kind, std::uint32_t most) {
        return wl_registry_bind(registry, name, &kind, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        source.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        source.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        source.shell = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !source.seat)
        source.seat = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
    else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        source.manager =
            static_cast<wl_data_device_manager*>(bind(wl_data_device_manager_interface, 3));
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{announced, withdrawn};

// A compositor may take a client that leaves its pings unanswered for a hung one.
void pinged(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener{pinged};

wl_buffer* greenSquare(wl_shm* shm) {
    const int stride = side * 4;
    const int size = stride * side;
    const int memory = memfd_create("square", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, size) != 0)
        return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(
        mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
    // XRGB8888 ignores the top byte; the rest is red 0, green 0xC8 = 200, blue 0, the exact colour
    // the test seeks on its screenshots.
    for (int i = 0; i < side * side; ++i)
        pixels[i] = 0xFF00C800;
    munmap(pixels, std::size_t(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, memory, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and libwayland duplicates
    // the descriptor when it queues the request, so both can be let go here.
    wl_shm_pool_destroy(pool);
    close(memory);
    return buffer;
}

// The picture is attached on the first configure only, since xdg-shell forbids a buffer before it.
// Later ones are merely acknowledged, and the square keeps its size whatever the compositor
// suggests.
void surfaceConfigured(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& source = *static_cast<Source*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (source.shown)
        return;
    wl_surface_attach(source.surface, greenSquare(source.shm), 0, 0);
    wl_surface_commit(source.surface);
    source.shown = true;
}
const xdg_surface_listener surfaceListener{surfaceConfigured};

void toplevelConfigured(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void toplevelClosed(void*, xdg_toplevel*) {}
void toplevelBounded(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapable(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigured, toplevelClosed, toplevelBounded,
                                             toplevelCapable};

// Flushed at once: stdout into a pipe is block-buffered, and a program waiting for "ready" would
// otherwise see nothing until the exit.
void say(const char* what) {
    std::puts(what);
    std::fflush(stdout);
}

void targeted(void*, wl_data_source*, const char*) {}

// Runs each time a receiver asks for the list, so "sent" may be printed more than once. The
// descriptor belongs to this side, and closing it is what tells the receiver that the list is
// complete.
void asked(void* data, wl_data_source*, const char*, std::int32_t fd) {
    auto& source = *static_cast<Source*>(data);
    say("sent");
    if (!source.trickling) {
        if (write(fd, source.list.data(), source.list.size()) < 0)
            perror("write");
        close(fd);
        return;
    }
    // On a thread of its own, so that main goes on dispatching and hears how the drag ends: a list
    // of 40 bytes takes 20 seconds. The thread works on its own copies of the descriptor and the
    // list.
    source.writers.emplace_back([fd, list = source.list] {
        for (const char byte : list) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Fails once the receiver has closed its end, which stops the trickle early.
            if (write(fd, &byte, 1) != 1)
                break;
        }
        close(fd);
    });
}

void cancelled(void* data, wl_data_source*) {
    say("cancelled");
    static_cast<Source*>(data)->ended = true;
}
void dropPerformed(void*, wl_data_source*) {}
void finished(void* data, wl_data_source*) {
    say("finished");
    static_cast<Source*>(data)->ended = true;
}
void actionChosen(void*, wl_data_source*, std::uint32_t) {}
const wl_data_source_listener dataSourceListener{targeted,      asked,    cancelled,
                                                 dropPerformed, finished, actionChosen};

void entered(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void left(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void moved(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
// Any button will do, and releases are passed over. The press's serial goes into the drag request,
// as the compositor starts a drag only for a button still held.
void pressed(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t,
             std::uint32_t state) {
    auto& source = *static_cast<Source*>(data);
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || source.dragging)
        return;
    source.dragging = true;
    wl_data_source* offer = wl_data_device_manager_create_data_source(source.manager);
    wl_data_source_add_listener(offer, &dataSourceListener, &source);
    wl_data_source_offer(offer, "text/uri-list");
    // Has to come before the drag starts; copying is the only action offered.
    wl_data_source_set_actions(offer, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    wl_data_device_start_drag(source.device, offer, source.surface, nullptr, serial);
}
void scrolled(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void framed(void*, wl_pointer*) {}
void scrollSource(void*, wl_pointer*, std::uint32_t) {}
void scrollStopped(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void scrollSteps(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Entries follow the order of the protocol's events; scrollSteps stands twice because the last two
// share a signature.
const wl_pointer_listener pointerListener{entered,     left,       moved,        pressed,
                                          scrolled,    framed,     scrollSource, scrollStopped,
                                          scrollSteps, scrollSteps};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "give") != 0 && std::strcmp(argv[1], "trickling") != 0)) {
        std::fprintf(stderr, "usage: %s give|trickling LIST\n", argv[0]);
        return 2;
    }
    // A receiver that gives up closes its end.
    signal(SIGPIPE, SIG_IGN);
    Source source;
    source.trickling = std::strcmp(argv[1], "trickling") == 0;
    source.list = argv[2];
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &source);
    // Returns once the compositor has answered, so the globals have been announced by the time
    // they are checked.
    wl_display_roundtrip(display);
    if (!source.compositor || !source.shm || !source.shell || !source.seat || !source.manager)
        return 1;
    xdg_wm_base_add_listener(source.shell, &shellListener, nullptr);
    source.device = wl_data_device_manager_get_data_device(source.manager, source.seat);
    wl_pointer* pointer = wl_seat_get_pointer(source.seat);
    wl_pointer_add_listener(pointer, &pointerListener, &source);
    source.surface = wl_compositor_create_surface(source.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(source.shell, source.surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, &source);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &source);
    xdg_toplevel_set_title(toplevel, "source");
    // A commit without a buffer asks for the first configure, which the loop below waits for.
    wl_surface_commit(source.surface);
    while (!source.shown && wl_display_dispatch(display) >= 0) {
    }
    // Lets the compositor take in the attached square before "ready" is printed.
    wl_display_roundtrip(display);
    say("ready");
    // Ends with the drag, cancelled or finished, or when the connection fails.
    while (!source.ended && wl_display_dispatch(display) >= 0) {
    }
    // A trickle may outlast the drag, and destroying a thread not yet joined would terminate the
    // program.
    for (std::thread& writer : source.writers)
        writer.join();
    wl_display_disconnect(display);
    return 0;
}
