#include "toolkit/qt/painting_hold.h"

#include <QWidget>

PaintingHold::PaintingHold(QWidget& window, int longestMs) : m_window(window) {
    m_longest.setSingleShot(true);
    m_longest.setInterval(longestMs);
    QObject::connect(&m_longest, &QTimer::timeout, [this] { release(); });
}

PaintingHold::~PaintingHold() = default;

void PaintingHold::hold() {
    if (m_held)
        return;
    m_held = true;
    // Counted from the first hold: holds asked again meanwhile do not make it longer.
    m_longest.start();
    m_window.setUpdatesEnabled(false);
}

void PaintingHold::release() {
    if (!m_held)
        return;
    m_held = false;
    m_longest.stop();
    m_window.setUpdatesEnabled(true);
    // At once: the update that enabling asks for waits behind the widgets left dirty while the
    // painting was held, for which no paint is asked any more.
    m_window.repaint();
}
