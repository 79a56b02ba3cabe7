#pragma once

#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/window_frame.h"

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <optional>
#include <utility>

#include <signal.h>

// Holds the window manager back a moment as each load ends, as a loaded machine does, and notes
// each paint of the new picture that the window system would show in the window's old size (or
// old place, where the window manager honours moves): the window system has not yet given the
// window what the load asked for.
class PaintsInTheOldWindow final : public QObject {
public:
    PaintsInTheOldWindow(PictureView& view, pid_t manager, bool placeToo)
        : m_view(view), m_manager(manager), m_placeToo(placeToo) {
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
    }
    ~PaintsInTheOldWindow() override { resume(); }
    PaintsInTheOldWindow(const PaintsInTheOldWindow&) = delete;
    PaintsInTheOldWindow& operator=(const PaintsInTheOldWindow&) = delete;

    // The next picture looked for: one of this size.
    void await(QSize picture) {
        m_awaited = picture;
        m_painted = false;
        m_heldBack = false;
    }
    bool painted() const { return m_painted; }
    QStringList found;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_view.picture().size() != m_awaited)
            return false;
        // The area takes the new picture's size before the window is laid out around it.
        if (watched == &m_view && event->type() == QEvent::Resize && !m_heldBack) {
            m_heldBack = true;
            if (m_manager > 0 && ::kill(m_manager, SIGSTOP) == 0) {
                m_stopped = true;
                QTimer::singleShot(150, this, [this] { resume(); });
            }
        }
        if (watched != m_view.viewport() || event->type() != QEvent::Paint)
            return false;
        m_painted = true;
        const QWidget& window = *m_view.window();
        const std::optional<QRect> shown = clientRectOnScreen(window);
        // The window's fixed size is the one the layout last asked for.
        const QRect asked(window.geometry().topLeft(), window.minimumSize());
        if (!shown)
            return false;
        const QSize off = shown->size() - asked.size();
        if (std::abs(off.width()) > 1 || std::abs(off.height()) > 1 ||
            (m_placeToo && (shown->topLeft() - asked.topLeft()).manhattanLength() > 2))
            found << QString("%1 x %2 painted in %3 x %4 at (%5, %6) for %7 x %8 at (%9, %10)")
                         .arg(m_awaited.width())
                         .arg(m_awaited.height())
                         .arg(shown->width())
                         .arg(shown->height())
                         .arg(shown->left())
                         .arg(shown->top())
                         .arg(asked.width())
                         .arg(asked.height())
                         .arg(asked.left())
                         .arg(asked.top());
        return false;
    }

private:
    void resume() {
        if (std::exchange(m_stopped, false))
            ::kill(m_manager, SIGCONT);
    }

    const PictureView& m_view;
    pid_t m_manager;
    bool m_placeToo;
    QSize m_awaited;
    bool m_painted = false;
    bool m_heldBack = false;
    bool m_stopped = false;
};
