#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// An in-window question with two answers ("Yes" / "Cancel", "Yes" / "No", ...) on the navigator
// that holds context. Only its buttons close it (neither a click beside it nor Escape). Gives
// true for the first answer; false for the second, when it was closed otherwise (the navigation
// of the screen removed it) and when context is on no navigator. Its buttons are named
// "confirmYes" and "confirmNo".
QCoro::Task<bool> askYesNo(QWidget *context, QString text, QString yes, QString no);
