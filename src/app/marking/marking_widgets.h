#pragma once

#include "controls/theme.h"
#include "providers/question_panel.h"

#include <QColor>

class QPushButton;
class QWidget;

namespace richtext {
class Controller;
class Viewer;
} // namespace richtext

// Pieces the marking pages and the marked-essay viewer share.

// The question panel's look on these pages: `extra` with rounded corners.
QuestionPanel::Look markingPanelLook();

// The answer, read-only on a white rounded ground: a Tab stop with a caret, whose text can be
// selected with the mouse or with Shift and the arrow keys.
richtext::Viewer *makeAnswerView(richtext::Controller *controller, QWidget *parent);

// A spinner laid over button's middle, hidden at first; the caller shows it while the button's
// work runs (and clears the button's text).
QWidget *makeButtonSpinner(QPushButton *button, SpinnerLook look);
