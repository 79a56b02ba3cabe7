#pragma once

// Makes the accessible interfaces of the window's own kinds: the notification, the picture
// area, which is an image that says what it shows, the choosers, and the result fields, which
// are read-only text. Called before any of them exists.
void installAccessibleFactories();
