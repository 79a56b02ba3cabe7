#pragma once

class QKeySequence;
class QString;
class QWidget;

// Makes the accessible interfaces of the window's own kinds: the window, a frame with its title;
// the notification, told within a status area so that it is said without a role; the picture
// area, which is an image that says what it shows; the choosers; and the result fields, which
// are read-only text read as their label, value and unit. Called before any of them exists.
void installAccessibleFactories();

// The dynamic property holding what a result field says of its result.
inline constexpr char spokenTextProperty[] = "spokenText";

// The key that brings the focus to a control, as assistive technologies are told it.
void setSpokenShortcut(QWidget& control, const QKeySequence& keys);
QString spokenShortcut(const QWidget& control);
