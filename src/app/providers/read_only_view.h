#pragma once

#include "richtext/text_format.h"

class QObject;
class QWidget;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// A controller for read-only views of documents that are never stored: the six embed builders
// in their order (a tap on a table opens nothing) and the style hook given (supSubStyle for
// the "sup" and "sub" marks, or none). Load documents with loadStored(): an unreadable text
// shows as an empty document, without a message.
richtext::Controller *makeViewerController(richtext::StyleHook hook, QObject *parent);

// A read-only view of controller's document without a frame or a background of its own. A view
// that is not focusable never takes the keyboard focus, so the keys stay with the screen; its
// text can still be selected with the mouse.
richtext::Viewer *makeReadOnlyView(richtext::Controller *controller, bool focusable,
                                   QWidget *parent);
