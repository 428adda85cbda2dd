#pragma once

// The confirmations of the authoring screens (leaving, pasting) and the preview of a form.

#include "large_screens/creating_tests/authoring_texts.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

class QWidget;

// Makes every back request of the navigator showing screen (the shell's back key too) run back
// while screen is on top; for the screens' showEvent.
void routeBackTo(QWidget *screen, std::function<void()> back);
// Makes every back request of the navigator showing screen, and a window about to close, run
// leave, which asks first or keeps the screen's edits and then closes the screen's route (or
// leaves it open: the window then stays open too); for the screens' showEvent.
void leaveThrough(QWidget *screen, std::function<QCoro::Task<>()> leave);
// The leave confirmation with text, then screen's route closes on "OK".
QCoro::Task<> confirmLeaveAndClose(QWidget *screen, QString text = AuthoringTexts::leaveWarning);

// The leave confirmation with text: true on "OK".
QCoro::Task<bool> confirmLeave(QWidget *context, QString text = AuthoringTexts::leaveWarning);
// "Paste Options": true on "Yes".
QCoro::Task<bool> confirmPaste(QWidget *context);
// "Paste Options" while available says there is something to paste: true on "Yes" when there
// still is. Without anything to paste (before or after the question), none in a snack bar.
QCoro::Task<bool> confirmPasteOf(QWidget *context, std::function<bool()> available, QString none);

// The "Preview Exam" dialog of a form: one row per label and value, "Save" and "Close". True
// when "Save" closed it. mayClose, when given, runs on "Save" first; the dialog stays open while
// it returns false.
QCoro::Task<bool> showFormPreview(QWidget *context, QList<std::pair<QString, QString>> rows,
                                  std::function<bool()> mayClose = {},
                                  QString title = QStringLiteral("Preview Exam"));
