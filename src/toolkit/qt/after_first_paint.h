#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs its action once, from the event loop, after the widget's first paint has been handed to
// the window system: for work that would otherwise delay the window's first appearance.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget& widget, std::function<void()> action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_action;
};
