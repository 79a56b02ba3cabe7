#pragma once

class QWidget;

// Makes a shown top-level window the active one again once a tool window of its own, which had
// the keyboard, is hidden, whatever the window manager. On X11 Qt would only move the X input
// focus to it, the owner of the window it still takes as active; a window manager that keeps the
// focus where it put it (weston's) may never have moved it away, so no event would tell Qt, which
// would go on sending every key to the hidden window. The window manager is asked to activate it
// instead, and Qt, which receives that request too, takes the window as active at once.
void activateAgain(QWidget& window);
