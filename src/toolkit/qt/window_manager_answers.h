#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

// What an X11 window manager does with the places and sizes asked for a top-level window,
// learned from the X events that answer them (the client's and its frame's ConfigureNotify, the
// frame extents as they are set), never by waiting. A window manager that honours moves puts the
// window where it was last asked; one that places windows itself leaves it where it stood, or,
// asked before the window first showed, puts it elsewhere as it shows. One slow to answer, as on
// a loaded machine, has not moved it yet: a refusal counts only once the window manager has
// answered something since the move was asked, and has left the window where it stood through
// the move and one more ask of it, and only of one that has never put the window where asked. A
// move it answered with the place of an earlier one, which it caught up with late, is asked
// again, a bounded number of times. Once the window is seen at any other place, the user or the
// window manager's own rule put it there, and the move is asked no more.
class WindowManagerAnswers final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit WindowManagerAnswers(QWidget& window);
    ~WindowManagerAnswers() override;

    // The client area has just been asked to stand at this place (logical pixels).
    void askedPlace(QPoint client);
    // Whether the window manager places the window itself, as far as its answers tell yet.
    bool placesItself() const { return m_placesItself; }
    // Whether the X server has the client area as large as last asked (the widget's fixed size)
    // and, unless the window manager places it itself, where it was last asked.
    bool standsAsAsked() const;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    // The window stands where and as large as asked, as far as the window manager places it.
    void answered();
    // The window manager has framed and shown the window, or it has moved since, at the size
    // asked.
    void placeChanged();

private:
    void look();
    void decide();
    std::optional<QPoint> placeOnceFramed() const;
    // Whether the X server has the client area as large as last asked.
    bool hasTheSizeAsked() const;
    bool askedEarlier(QPoint client) const;
    void askAgain();
    void noteRequestsSoFar();
    void watchFrame();

    QWidget& m_window;
    std::uint32_t m_client = 0;
    std::uint32_t m_frame = 0;
    // The place last asked, where the client stood then (none before it first showed), and
    // whether the window manager has put it there since.
    std::optional<QPoint> m_askedClient;
    std::optional<QPoint> m_clientWhenAsked;
    std::vector<QPoint> m_earlierAsks;
    bool m_placeAnswered = true;
    // The sequence number of the last move sent, and whether an answer came from the window
    // manager after it.
    std::uint16_t m_askSequence = 0;
    bool m_answeredSinceAsk = false;
    int m_timesAskedAgain = 0;
    int m_waitsWithoutAnswer = 0;
    bool m_placesItself = false;
    // Whether the window manager has put the window where it was asked, once at least.
    bool m_honouredAMove = false;
    bool m_stoodAsAsked = true;
    std::optional<QPoint> m_placeSeen;
    QTimer m_lookSoon;
    QTimer m_answerDue;
};
