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
#include <vector>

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
        if (!shown)
            return false;
        // The window's fixed size is the one the layout last asked for.
        const QSize off = shown->size() - window.minimumSize();
        if (std::abs(off.width()) > 1 || std::abs(off.height()) > 1)
            note(*shown, QRect(window.geometry().topLeft(), window.minimumSize()));
        else if (m_placeToo)
            m_shownAtPaints.push_back(*shown);
        return false;
    }

    // Once the window stands where the load asked: the paints that came before it stood there.
    // Qt's own idea of the place is not the one asked until then, as it takes in each place the
    // window manager reports on the way, after the X server has the next one.
    void placed() {
        const QWidget& window = *m_view.window();
        const QRect asked(window.geometry().topLeft(), window.minimumSize());
        for (const QRect& shown : std::exchange(m_shownAtPaints, {}))
            if ((shown.topLeft() - asked.topLeft()).manhattanLength() > 2)
                note(shown, asked);
    }

private:
    void note(const QRect& shown, const QRect& asked) {
        found << QString("%1 x %2 painted in %3 x %4 at (%5, %6) for %7 x %8 at (%9, %10)")
                     .arg(m_awaited.width())
                     .arg(m_awaited.height())
                     .arg(shown.width())
                     .arg(shown.height())
                     .arg(shown.left())
                     .arg(shown.top())
                     .arg(asked.width())
                     .arg(asked.height())
                     .arg(asked.left())
                     .arg(asked.top());
    }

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
    std::vector<QRect> m_shownAtPaints;
};
