#include "window/first_showing.h"

#include "window/main_window.h"

#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// Shows the window once, when the first picture's load ends or when it has waited long enough,
// and holds back what the user is told of that load until the window is on the screen.
class FirstShowing final : public QObject {
public:
    FirstShowing(MainWindow& window, std::chrono::milliseconds longestWait)
        : QObject(&window), m_window(window) {
        m_wait.setSingleShot(true);
        connect(&m_wait, &QTimer::timeout, this, &FirstShowing::show);
        m_wait.start(longestWait);
    }

    void settled(Handler tell) {
        show();
        if (m_exposed) {
            tell();
            return;
        }
        m_held = std::move(tell);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed() && !m_exposed) {
            m_exposed = true;
            m_window.windowHandle()->removeEventFilter(this);
            // After the expose itself, from the event loop.
            QTimer::singleShot(0, this, [this] {
                if (const Handler tell = std::exchange(m_held, nullptr))
                    tell();
            });
        }
        return false;
    }

private:
    void show() {
        m_wait.stop();
        if (std::exchange(m_shown, true))
            return;
        m_window.winId();
        m_window.windowHandle()->installEventFilter(this);
        m_window.show();
    }

    MainWindow& m_window;
    QTimer m_wait;
    bool m_shown = false;
    bool m_exposed = false;
    // What the user is told of the load, held until the window is on the screen.
    Handler m_held;
};

} // namespace

void showWindowFirst(MainWindow& window, const std::optional<std::string>& picture,
                     std::chrono::milliseconds longestWait) {
    if (!picture) {
        window.show();
        return;
    }
    auto* showing = new FirstShowing(window, longestWait);
    window.openFile(*picture, [showing](Handler tell) { showing->settled(std::move(tell)); });
}
