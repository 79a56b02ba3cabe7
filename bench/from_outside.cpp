/*
 * Measures how long a program takes to paint its window, seen from a private X server. The
 * constructor starts the server, learns its display number through a pipe, connects, starts the
 * window manager and subscribes to damage reports on the root window. Each measurement then starts
 * a program on that display, times the reports that touch its largest painted area, and ends it.
 * Both the constructor and each measurement finish by draining events until the screen is still,
 * so that leftover drawing is not counted for the next program.
 */
#include "from_outside.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long the screen stays still before a window is taken as painted: longer than the pause
// between a window's first paint and a picture decoded meanwhile, which shows its progress
// after 0.3 s.
constexpr auto stillFor = std::chrono::milliseconds(1000);

pid_t spawn(const std::vector<std::string>& command, const std::string& display,
            int displayPipe = -1) {
    // The inherited values of these two variables are left out of the copy below, so that the
    // child sees one value for each.
    std::vector<std::string> environment = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "DISPLAY=", 8) != 0 &&
            std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0)
            environment.emplace_back(*variable);
    // These arrays point into the strings, so neither vector of strings may change once its
    // pointers are taken.
    std::vector<char*> envp, argv;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 in the child is the number passed to Xvfb after -displayfd.
    if (displayPipe >= 0)
        posix_spawn_file_actions_adddup2(&actions, displayPipe, 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The guard matters because kill() takes 0 as the caller's process group and -1 as every process
// it may signal. The wait blocks until the child has exited and reaps it.
void end(pid_t child) {
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    long size() const { return long(right - left) * (bottom - top); }
    // The comparisons are strict, so areas that only share an edge do not meet.
    bool meets(const Area& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

} // namespace

OutsideDisplay::OutsideDisplay(const std::string& screen) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return;
    m_server = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen}, "",
                     displayPipe[1]);
    // With the parent's write end closed, the read below sees end of file if the server exits
    // without writing a number.
    close(displayPipe[1]);
    char digit;
    std::string number;
    while (m_server > 0 && read(displayPipe[0], &digit, 1) == 1 && digit != '\n')
        number += digit;
    close(displayPipe[0]);
    if (number.empty())
        return;
    // A server that writes "57" and a newline gives ":57".
    m_display = ":" + number;
    m_connection = xcb_connect(m_display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
        // xcb_connect returns an object even on failure, and it has to be released; the null
        // pointer then makes ready() false.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    // The window manager is ready once it holds its selection.
    m_manager = spawn({"openbox"}, m_display);
    const std::string name = "WM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.c_str()),
        nullptr);
    // Gives up after 500 rounds of 10 ms, about 5 s, and carries on without the owner.
    for (int i = 0; atom && i < 500; ++i) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        if (owned)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::free(atom);
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    // m_damageEvent stays -1 here, so ready() is false though the connection is open.
    if (!damage || !damage->present)
        return;
    // The extension requires the version exchange before its other requests.
    std::free(xcb_damage_query_version_reply(
        m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
    const xcb_damage_damage_t watch = xcb_generate_id(m_connection);
    xcb_damage_create(m_connection, watch, root->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(m_connection);
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // What openbox drew as it started.
    settle();
}

OutsideDisplay::~OutsideDisplay() {
    if (m_connection)
        xcb_disconnect(m_connection);
    end(m_manager);
    end(m_server);
}

// Call only when ready() holds, since the connection is polled unchecked.
double OutsideDisplay::untilPainted(const std::vector<std::string>& command) {
    const auto start = Clock::now();
    const pid_t program = spawn(command, m_display);
    Area window;
    auto lastChange = start;
    bool painted = false;
    while (Clock::now() - start < std::chrono::seconds(10)) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            // If the last change comes at 400 ms, the loop ends near 1400 ms but 400 is returned.
            if (painted && Clock::now() - lastChange >= stillFor)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // The mask clears the top bit, which marks events sent by another client.
        if ((event->response_type & 0x7F) == m_damageEvent) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            const Area changed{damage->area.x, damage->area.y, damage->area.x + damage->area.width,
                               damage->area.y + damage->area.height};
            // The window is the largest area painted at once; the frame's borders and title
            // are drawn apart from it.
            if (changed.size() > window.size())
                window = changed;
            if (changed.meets(window)) {
                lastChange = Clock::now();
                painted = true;
            }
        }
        std::free(event);
    }
    end(program);
    // What the window's end redraws is let pass before the next start.
    settle();
    return painted ? std::chrono::duration<double, std::milli>(lastChange - start).count() : -1;
}

// Any event restarts the wait, not just damage.
void OutsideDisplay::settle() {
    auto lastChange = Clock::now();
    while (Clock::now() - lastChange < stillFor) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            lastChange = Clock::now();
            std::free(event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
