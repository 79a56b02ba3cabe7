#pragma once

#include <QLabel>
#include <QTimer>

#include <functional>

// Over the picture area while a load runs longer than a moment: a small box in its top-left
// corner, like the zoom's, saying that the picture is loading, with how far where it is known.
// Presses go through it to the picture shown.
class LoadProgress final : public QLabel {
public:
    // How long a load runs before its progress shows.
    static constexpr int delayMilliseconds = 300;

    // percent() gives how far the load has come, -1 when unknown.
    LoadProgress(QWidget& area, std::function<int()> percent);

    void start();
    void stop();

private:
    void refresh();

    std::function<int()> m_percent;
    QTimer m_delay;
    QTimer m_refresh;
};
