#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The dialogs of the list pages, in-window on the navigator that holds context. With no
// navigator, each gives what its Cancel gives.

// The bulk confirmation: title, text, "Cancel" and the confirming button. True only for the
// confirming button; any other way of closing the dialog counts as Cancel.
QCoro::Task<bool> confirmBulkAction(QWidget *context, QString title, QString text,
                                    QString confirmLabel = QStringLiteral("Delete"));

// A question with a button per label, in order; gives the index of the one pressed. With
// dismissible, a click beside the dialog or Escape gives nothing; otherwise it closes only
// through its buttons.
QCoro::Task<std::optional<int>> askChoice(QWidget *context, QString title, QString text,
                                          QList<QString> labels, bool dismissible);

// A question about one entry, answered "Yes" or "No". It closes only through its buttons.
// Without a title the text stands alone; without a text only the title shows.
QCoro::Task<bool> askYesNo(QWidget *context, QString title, QString text = {});

// A chooser of actions ("CHOOSE ONE"): one standard button per label, in order. It closes only
// through its buttons and gives the index of the one pressed. Without any label it offers
// "Close", which gives nothing.
QCoro::Task<std::optional<int>> chooseAction(QWidget *context, QString title,
                                             QList<QString> labels);
