#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QPushButton;
class QWidget;

// Dresses an in-window dialog in the theme's dialog style: on the palette colour primary, with
// corners of radius 10 and an outline of secondary 3 wide (the theme's "dialogFrame" rule).
void applyDialogFrame(QWidget *dialog);

// The card of an in-window dialog, in the theme's dialog style: a title (none when empty), the
// body and a row of buttons at the end. Takes ownership of body and the buttons.
QWidget *makeDialogCard(const QString &title, QWidget *body, const QList<QPushButton *> &buttons,
                        const QString &objectName);

// A button of a dialog card's row, named objectName, with the pointing-hand cursor.
QPushButton *makeDialogButton(const QString &text, const QString &objectName);

// Closes the dialog whose content is content (wherever it is in the stack) with result.
void closeDialog(QWidget *content, const QVariant &result);

// The button of a confirm dialog that has the keyboard focus as it opens, so that Enter
// presses it: the one that loses nothing and ends nothing.
enum class SafeChoice { Cancel, Confirm };

// Asks on the navigator that holds context: the title, the text and two buttons. The cancel
// button gives false, the confirm button true; the labels show as given ("Save & Leave" keeps
// its "&", which is no keyboard mnemonic); dismissing the dialog (a click beside it or
// Escape, unless dismissible is false) gives none, as does a context outside any navigator.
// The dialog opens with the focus on the cancel button (Enter never deletes, submits or
// leaves by itself) unless safe says that the confirm button is the one that keeps the work,
// as "Save & Leave" does.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget *context, QString title, QString text,
                                                   QString cancelLabel, QString confirmLabel,
                                                   bool dismissible = true,
                                                   SafeChoice safe = SafeChoice::Cancel);
