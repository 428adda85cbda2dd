#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class ListScaffold;
class QWidget;

// The dialogs of the list pages, in-window on the navigator that holds context. With no
// navigator, each gives what its Cancel gives.

// The bulk confirmation: title, text, "Cancel" and the confirming button. True only for the
// confirming button; any other way of closing the dialog counts as Cancel.
QCoro::Task<bool> confirmBulkAction(QWidget *context, QString title, QString text,
                                    QString confirmLabel = QStringLiteral("Delete"));

// The start of a bulk action on a list's selection: nothing when nothing is selected; otherwise
// confirmBulkAction(title, text with the number selected for %1, confirmLabel). Gives the keys
// selected when it was asked, in selection order, once confirmed while page is still there, and
// nothing otherwise.
QCoro::Task<std::optional<QStringList>>
confirmSelection(QWidget *page, ListScaffold *scaffold, QString title, QString text,
                 QString confirmLabel = QStringLiteral("Delete"));

// The end of a bulk action while page is open: message told, selection mode left (which empties
// the selection) and the list rebuilt.
void finishBulkAction(QWidget *page, ListScaffold *scaffold, const QString &message);

// A question with a button per label, in order; gives the index of the one pressed. With
// dismissible, a click beside the dialog or Escape gives nothing; otherwise it closes only
// through its buttons. It opens with the focus on the button at safe, the one that loses
// nothing (Enter never removes or sends by itself).
QCoro::Task<std::optional<int>> askChoice(QWidget *context, QString title, QString text,
                                          QList<QString> labels, bool dismissible,
                                          qsizetype safe = 0);

// A question about one entry, answered "Yes" or "No". It closes only through its buttons and
// opens on "No". Without a title the text stands alone; without a text only the title shows.
QCoro::Task<bool> askYesNo(QWidget *context, QString title, QString text = {});

// A chooser of actions ("CHOOSE ONE"): one standard button per label, in order. It closes only
// through its buttons and gives the index of the one pressed. Without any label it offers
// "Close", which gives nothing.
QCoro::Task<std::optional<int>> chooseAction(QWidget *context, QString title,
                                             QList<QString> labels);

// "Access Info" (with a lock): one row per (label, value), the label in bold over the value as
// selectable text and a copy button ("Copy " + label) that puts the value on the clipboard and
// tells label + " copied"; "Copy All" puts every row as "label: value" and a line break on the
// clipboard, closes and tells "All copied to clipboard"; "Close" closes.
QCoro::Task<> showAccessInfo(QWidget *context, QList<std::pair<QString, QString>> rows);

// The dialog that holds only a progress bar while a list works with the backend: a click
// beside it does not close it, only close() does.
class ProgressDialog
{
public:
    // On the navigator that holds context; nothing when one is shown already.
    void show(QWidget *context);
    void close();
    bool isShown() const { return !m_card.isNull(); }

private:
    QPointer<QWidget> m_card;
};
