#pragma once

#include <QColor>

// The application's palette. Every screen and the theme take their colours from here, by the
// role the colour plays.
namespace Colors {

// The scheme.
extern const QColor primary;
extern const QColor secondary;
extern const QColor accent;
extern const QColor extra;
extern const QColor white;
extern const QColor black;

// Greys: what is disabled, muted or merely separates.
extern const QColor disabled;     // disabled text and icons, tiles of what is over
extern const QColor disabledFill; // disabled buttons' fill, quiet outlines
extern const QColor disabledText; // text on a disabled fill, empty-state icons
extern const QColor mutedText;    // secondary icons and text
extern const QColor divider;      // thin lines and the fill of an unavailable button
extern const QColor fieldFill;    // the search box
extern const QColor toolbarFill;  // the editor toolbar
extern const QColor cardOutline;  // outlines of list cards
extern const QColor tileOutline;  // outlines of submission tiles

// What a state means.
extern const QColor error;      // error texts of forms
extern const QColor fieldError; // a text field's own error line
extern const QColor danger;     // failures and removal
extern const QColor success;    // available, passed
extern const QColor warning;    // upcoming, due soon

// The editor toolbar's chosen buttons.
extern const QColor selectedFill;
extern const QColor selectedText;
extern const QColor toolbarIcon;

// Shadows, veils and barriers over the page (black or white with some transparency).
extern const QColor shadow;        // raised buttons and bars
extern const QColor faintOutline;  // outlines of answer cards
extern const QColor faintLine;     // dividers inside answer cards
extern const QColor pressedTint;   // a pressed tile
extern const QColor imagePanel;    // the picture viewer's panel
extern const QColor veilText;      // secondary text on the focus-loss overlay
extern const QColor dialogBarrier; // behind the update dialog
extern const QColor noticeBarrier; // behind the sign-in notices

// The offline notice of the sign-in gate.
extern const QColor offlineFill;
extern const QColor offlineOutline;
extern const QColor offlineIcon;

// The battery gauge.
extern const QColor batteryFull;
extern const QColor batteryLow;
extern const QColor batteryCritical;
extern const QColor batteryCharging;

} // namespace Colors
