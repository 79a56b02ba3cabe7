#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CornerOverlay;

// While a load runs longer than a moment, the picture area's corner overlay says that the
// picture is loading, with how far where the decoder tells it, and with a mark that turns where
// it does not, or once the decode is done and the picture is being made ready to show. A load
// longer than a second is also told, in the words the picture area says it with ("grand.jpg, en
// cours de chargement", which no name's first letter changes), then how far it has come every
// few seconds.
class LoadProgress final : public QObject {
public:
    // How long a load runs before its progress shows, and before it is told.
    static constexpr int delayMilliseconds = 300;
    static constexpr int toldAfterMilliseconds = 1000;
    static constexpr int toldEveryMilliseconds = 4000;

    // percent() gives how far the load has come, -1 when unknown; tell() says a text.
    LoadProgress(CornerOverlay& overlay, std::function<int()> percent,
                 std::function<void(const QString&)> tell = {});

    // name: what is loaded, as it is told.
    void start(const QString& name = {});
    void stop();

private:
    void refresh();
    void tellProgress();

    CornerOverlay& m_overlay;
    std::function<int()> m_percent;
    std::function<void(const QString&)> m_tell;
    QString m_name;
    int m_percentTold = -1;
    QTimer m_delay;
    QTimer m_refresh;
    int m_turn = 0;
    QTimer m_toldAfter;
    QTimer m_toldEvery;
};
