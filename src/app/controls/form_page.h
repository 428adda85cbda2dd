#pragma once

class QWidget;

// Lays out a page that holds one form: bar across the top, and body in a column of limited
// width, centred below it and scrolling when the window is short. Takes ownership of both.
void placeFormPage(QWidget *page, QWidget *bar, QWidget *body);
