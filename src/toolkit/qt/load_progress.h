#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class CornerOverlay;

// While a load runs longer than a moment, the picture area's corner overlay says that the
// picture is loading, with how far where the decoder tells it, and with a mark that turns where
// it does not.
class LoadProgress final : public QObject {
public:
    // How long a load runs before its progress shows.
    static constexpr int delayMilliseconds = 300;

    // percent() gives how far the load has come, -1 when unknown.
    LoadProgress(CornerOverlay& overlay, std::function<int()> percent);

    void start();
    void stop();

private:
    void refresh();

    CornerOverlay& m_overlay;
    std::function<int()> m_percent;
    QTimer m_delay;
    QTimer m_refresh;
    int m_turn = 0;
};
