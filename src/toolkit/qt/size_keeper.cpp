#include "toolkit/qt/size_keeper.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

constexpr qint64 askAgainAfterMs = 500;
constexpr Qt::WindowStates imposedStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

SizeKeeper::SizeKeeper(QWidget& window) : QObject(&window), m_window(window) {
    m_askAgain.setSingleShot(true);
    connect(&m_askAgain, &QTimer::timeout, this, &SizeKeeper::askAgain);
    m_window.installEventFilter(this);
}

bool SizeKeeper::sizeImposed() const {
    const QSize fixed = m_window.minimumSize();
    return m_window.isVisible() && ((fixed == m_window.maximumSize() && m_window.size() != fixed) ||
                                    (m_window.windowState() & imposedStates));
}

bool SizeKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window &&
        (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) &&
        sizeImposed() && !m_askAgain.isActive()) {
        // Once the window system's change has been taken in, and not sooner than the limit.
        const qint64 since = m_lastAsked.isValid() ? m_lastAsked.elapsed() : askAgainAfterMs;
        m_askAgain.start(static_cast<int>(std::max<qint64>(0, askAgainAfterMs - since)));
    }
    return false;
}

void SizeKeeper::askAgain() {
    if (!sizeImposed())
        return;
    m_lastAsked.start();
    m_window.setWindowState(m_window.windowState() & ~imposedStates);
    m_window.resize(m_window.minimumSize());
}
