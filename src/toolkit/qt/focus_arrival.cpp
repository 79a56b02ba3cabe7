/*
 * Separates the reads a screen reader makes as focus lands on a control from later ones, using two
 * times kept as dynamic properties of the control. noteFocusArrival sets the first and clears the
 * second, which the first readAsFocusArrival then fills. A press clears both, but only once a read
 * has been made.
 */
#include "toolkit/qt/focus_arrival.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char* const arrivalProperty = "focusArrival";
const char* const firstReadProperty = "focusArrivalFirstRead";

// Long enough for every read a screen reader makes as it tells a focus, short of a user's
// question once the focus has been told.
constexpr qint64 readingMoment = 1000;

// The first call returns about 0, still a valid QVariant, so the tests here ask isValid and not
// the value.
qint64 now() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

bool arrived(const QWidget& control) {
    const bool focused = control.hasFocus() || control.isAncestorOf(QApplication::focusWidget());
    return focused && control.property(arrivalProperty).isValid();
}

} // namespace

void noteFocusArrival(QWidget& control) {
    control.setProperty(arrivalProperty, now());
    // Setting an invalid QVariant removes a dynamic property, so the next read starts the moment
    // afresh.
    control.setProperty(firstReadProperty, QVariant());
}

void noteKeyPressed(QWidget& control, const QKeyEvent& key) {
    if (!isModifier(key.key()))
        notePressed(control);
}

void notePressed(QWidget& control) {
    if (!control.property(firstReadProperty).isValid())
        return;
    control.setProperty(arrivalProperty, QVariant());
    control.setProperty(firstReadProperty, QVariant());
}

bool readAsFocusArrival(QWidget& control) {
    if (!arrived(control))
        return false;
    const QVariant firstRead = control.property(firstReadProperty);
    if (!firstRead.isValid()) {
        control.setProperty(firstReadProperty, now());
        return true;
    }
    // Counted from the first read, which later ones don't move: after one at 5000, 5999 still
    // counts and 6000 does not.
    return now() - firstRead.toLongLong() < readingMoment;
}

bool focusArrivalUnread(const QWidget& control) {
    return QAccessible::isActive() && arrived(control) &&
           !control.property(firstReadProperty).isValid();
}
