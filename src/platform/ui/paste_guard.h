#pragma once

#include <QClipboard>

class QMimeData;

// Keeps a paste from an empty or vanished clipboard away from every text field of the
// application (line, plain and rich text edits, spin boxes and editable combo boxes), whichever
// way it is asked for: the paste keys (Ctrl+V, Shift+Insert), the Paste entry of a field's
// context menu, or the middle button with the selection (X11). Such a paste does nothing: the
// field keeps its text and its selection. A paste with content goes on as before.
//
// While the exam window is locked, a paste by any of these ways takes only what the application
// itself put on the clipboard or in the selection (what the student copied or selected in the
// exam window, the application's only window): text that another program put there is not
// pasted, and the log says so.
//
// Why: when no program owns the X11 clipboard, or the one that owned it has gone, Qt hands the
// text edits data that lists no formats at all, and Qt 6.4's QWidgetTextControl reads the first
// of them unchecked: the program ends in a segmentation fault. An emptied clipboard (one empty
// text, as the exam pages leave it) would replace the field's selection with nothing.
namespace PasteGuard {

// Installs the guard on the running application, once: a second call does nothing. The host
// installs it before the first window shows.
void install();

// Refuses (on) or allows again (off) pastes of what another program put on the clipboard or in
// the selection, in the guard installed on the running application; nothing without one.
void setOutsideDataRefused(bool refused);
bool isOutsideDataRefused();

// Whether data holds something that a text field can paste: false for no data, data without
// formats, and data whose only content is an empty text (X11 adds its own target names, such as
// TARGETS, beside it).
bool holdsContent(const QMimeData *data);

// holdsContent() of what the application's clipboard holds in mode.
bool clipboardHoldsContent(QClipboard::Mode mode);

} // namespace PasteGuard
