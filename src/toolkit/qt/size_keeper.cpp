#include "toolkit/qt/size_keeper.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

constexpr qint64 askAgainAfterMs = 500;

} // namespace

SizeKeeper::SizeKeeper(QWidget& window) : QObject(&window), m_window(window) {
    m_window.installEventFilter(this);
}

bool SizeKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window ||
        (event->type() != QEvent::Resize && event->type() != QEvent::WindowStateChange))
        return false;
    const QSize fixed = m_window.minimumSize();
    const bool sizeImposed = fixed == m_window.maximumSize() && m_window.size() != fixed;
    const bool stateImposed = m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (!m_window.isVisible() || !(sizeImposed || stateImposed))
        return false;
    if (m_lastAsked.isValid() && m_lastAsked.elapsed() < askAgainAfterMs)
        return false;
    m_lastAsked.start();
    // Once the window system's change has been taken in.
    QTimer::singleShot(0, &m_window, [this] {
        m_window.setWindowState(m_window.windowState() &
                                ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        m_window.resize(m_window.minimumSize());
    });
    return false;
}
