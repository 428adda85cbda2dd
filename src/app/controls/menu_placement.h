#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QToolButton;
class QWidget;

// Where a menu of size opened from a control (anchor, in global coordinates) of window shows:
// gap below the control where there is room in the window, else gap above it; its left edge on
// the control's, or its right edge on the control's where it would pass the window's right
// edge; never past the window's left or top edge. A window smaller than the screen keeps the
// menu inside it, so that it never hangs over the desktop.
QPoint menuPositionInside(const QRect &anchor, QSize size, const QWidget *window, int gap);

// Makes the menu of button (its own, opened by a click or by Enter) open inside button's window
// by menuPositionInside.
void keepMenuInsideWindow(QToolButton *button);
