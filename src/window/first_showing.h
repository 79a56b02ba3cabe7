#pragma once

#include <chrono>
#include <optional>
#include <string>

class MainWindow;

// The main window's first appearance. Without a picture named on the command line it shows at
// once. With one, it shows once that picture's load has ended, already laid out around it, so
// that it never paints at its start-up size and size again; a failure's message follows once the
// window is on the screen, as for any load. A load that has not ended within longestWait shows
// the window at its start-up size, and goes on with its progress as a picture picked later does.
void showWindowFirst(MainWindow& window, const std::optional<std::string>& picture,
                     std::chrono::milliseconds longestWait = std::chrono::seconds(1));
