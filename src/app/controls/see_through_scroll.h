#pragma once

class QScrollArea;
class QWidget;

// Puts `content` in `scroll` and keeps both see-through: the scroll area takes the theme's
// transparent surface. QScrollArea::setWidget makes the content paint the window colour, which on
// a page over the bubble background cuts the bubbles off at the content's edge. The area is no
// Tab stop: the keyboard goes from control to control of the content.
void setSeeThroughWidget(QScrollArea *scroll, QWidget *content);
