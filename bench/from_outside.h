#pragma once

#include <string>
#include <vector>

struct xcb_connection_t;

// An X server of the bench's own (Xvfb, with the openbox window manager), on which programs are
// started as a user starts them and watched from outside: through the X server's damage
// reports, which tell every change of the screen's pixels.
class OutsideDisplay {
public:
    explicit OutsideDisplay(const std::string& screen = "1920x1080x24");
    ~OutsideDisplay();
    OutsideDisplay(const OutsideDisplay&) = delete;
    OutsideDisplay& operator=(const OutsideDisplay&) = delete;

    bool ready() const { return m_connection != nullptr && m_damageEvent >= 0; }

    // Starts the program and waits until its window has painted all it paints by itself: the
    // milliseconds from the start to the last change of the screen inside the largest area the
    // program has painted, once the screen has stayed still for a while; the program is then
    // ended. Negative when nothing was painted within ten seconds.
    double untilPainted(const std::vector<std::string>& command);

private:
    // Serves the server's reports until the screen has stayed still for a while.
    void settle();

    int m_server = -1;
    int m_manager = -1;
    std::string m_display;
    xcb_connection_t* m_connection = nullptr;
    int m_damageEvent = -1;
};
