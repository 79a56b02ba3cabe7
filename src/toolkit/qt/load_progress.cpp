#include "toolkit/qt/load_progress.h"

#include "toolkit/qt/corner_overlay.h"

#include <QLocale>

#include <iterator>

LoadProgress::LoadProgress(CornerOverlay& overlay, std::function<int()> percent,
                           std::function<void(const QString&)> tell)
    : m_overlay(overlay), m_percent(std::move(percent)), m_tell(std::move(tell)) {
    m_toldAfter.setSingleShot(true);
    m_toldAfter.setInterval(toldAfterMilliseconds);
    connect(&m_toldAfter, &QTimer::timeout, this, [this] {
        if (m_tell)
            m_tell(m_name + QStringLiteral(", en cours de chargement"));
        m_toldEvery.start();
    });
    m_toldEvery.setInterval(toldEveryMilliseconds);
    connect(&m_toldEvery, &QTimer::timeout, this, &LoadProgress::tellProgress);
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMilliseconds);
    connect(&m_delay, &QTimer::timeout, this, [this] {
        refresh();
        m_refresh.start();
    });
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &LoadProgress::refresh);
}

void LoadProgress::start(const QString& name) {
    // A newer load is told from its own start.
    m_name = name;
    m_percentTold = -1;
    m_toldEvery.stop();
    m_toldAfter.start();
    if (!m_delay.isActive() && !m_refresh.isActive())
        m_delay.start();
}

void LoadProgress::stop() {
    const bool shown = m_refresh.isActive();
    m_toldAfter.stop();
    m_toldEvery.stop();
    m_delay.stop();
    m_refresh.stop();
    if (shown)
        m_overlay.hide();
}

void LoadProgress::refresh() {
    const int percent = m_percent();
    // Past 100 % the picture is still being made ready to show (converted, turned, handed over),
    // which no decoder measures: a figure that stays put there would read as a hang.
    if (percent >= 0 && percent < 100) {
        m_overlay.hold(QStringLiteral("Chargement… ") + QLocale().toString(percent) +
                       QStringLiteral(" %"));
        return;
    }
    // A decoder that cannot tell how far it is, or a load past its decode, still shows that it
    // goes on.
    static const QString turns[] = {QStringLiteral("◐"), QStringLiteral("◓"), QStringLiteral("◑"),
                                    QStringLiteral("◒")};
    m_overlay.hold(QStringLiteral("Chargement… ") + turns[m_turn]);
    m_turn = (m_turn + 1) % int(std::size(turns));
}

void LoadProgress::tellProgress() {
    const int percent = m_percent();
    if (percent < 0 || percent == m_percentTold || !m_tell)
        return;
    m_percentTold = percent;
    m_tell(QLocale().toString(percent) + QStringLiteral(" %"));
}
