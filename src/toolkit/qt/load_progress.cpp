#include "toolkit/qt/load_progress.h"

#include <QLocale>

LoadProgress::LoadProgress(QWidget& area, std::function<int()> percent)
    : QLabel(&area), m_percent(std::move(percent)) {
    setObjectName(QStringLiteral("loadProgress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
    setMargin(3);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 0 3px;"));
    hide();
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMilliseconds);
    connect(&m_delay, &QTimer::timeout, this, [this] {
        refresh();
        show();
        m_refresh.start();
    });
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &LoadProgress::refresh);
}

void LoadProgress::start() {
    if (!m_delay.isActive() && !isVisible())
        m_delay.start();
}

void LoadProgress::stop() {
    m_delay.stop();
    m_refresh.stop();
    hide();
}

void LoadProgress::refresh() {
    const int percent = m_percent();
    setText(percent < 0 ? QStringLiteral("Chargement…")
                        : QStringLiteral("Chargement… ") + QLocale().toString(percent) +
                              QStringLiteral(" %"));
    adjustSize();
    move(8, 8);
    raise();
}
