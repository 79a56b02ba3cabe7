#pragma once

class QKeyEvent;
class QWidget;

// A focus that arrives on a control is told in few words; the rest is said when the user asks
// where they are. A screen reader reads a control several times as it tells a focus, and late
// when the machine is busy, so the arrival lasts from the focus coming until a moment after the
// first read of the control, or until a key or a press on it once it has been read (one that
// comes sooner is told after the focus).
void noteFocusArrival(QWidget& control);
// A modifier alone is no key: a screen reader's key listener holds the Alt of Alt+P back until
// after the focus that the shortcut brought.
void noteKeyPressed(QWidget& control, const QKeyEvent& key);
void notePressed(QWidget& control);
// Whether a read of the control now is one of those that tell the focus's arrival; notes it.
bool readAsFocusArrival(QWidget& control);
// Whether the focus has just come to the control and a screen reader that listens has not read
// it yet: it will read what the control says then, not what it said before.
bool focusArrivalUnread(const QWidget& control);
