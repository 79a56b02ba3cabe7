#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Keeps a top-level window at the fixed size it was given. Some window managers maximise a
// window on a double click on its title whatever its hints say, or report a size the window had
// a moment before; the window then asks for its own size again. At most twice a second, so
// that a window manager that insists is not answered without end.
class SizeKeeper final : public QObject {
public:
    explicit SizeKeeper(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool sizeImposed() const;
    void askAgain();

    QWidget& m_window;
    QElapsedTimer m_lastAsked;
    QTimer m_askAgain;
};
