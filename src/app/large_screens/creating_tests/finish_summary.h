#pragma once

// What the finish screens of exams and assignments share: the page of a summary box, an access
// box and a row of buttons, the rows they show, the checks when such a screen comes to the top,
// and the frame of their edit dialogs.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

class CustomTextField;
class QObject;
class QTextDocument;
class QVBoxLayout;
class QWidget;

// The parts of a finish screen that change with its record.
struct FinishPage
{
    QWidget *summaryBox = nullptr;
    QWidget *accessBox = nullptr;
    QWidget *buttons = nullptr;
};
// Builds a finish screen on screen: the app bar titled title, whose back arrow runs back, over a
// scrolling column of the summary box ("summaryBox"), the access box ("accessBox") and the
// buttons' row, centred.
FinishPage buildFinishPage(QWidget *screen, const QString &title, std::function<void()> back);

// Puts rows in place of box's: a label at the left, its value in bold (selectable, named after
// the label) at the right. A row without a label is a note in italics across the box.
void showSummaryRows(QWidget *box, const QList<std::pair<QString, QString>> &rows);

// "Access Key : " and the value, masked while hidden; missing in its place while there is none.
QString accessLineText(const QString &caption, const QString &value, bool hidden,
                       const QString &missing);

// One line of an access box: its text (named name) and the eye that inverts *hidden.
struct AccessLine
{
    QString name;
    QString text;
    bool *hidden = nullptr;
};
// Puts lines in place of box's, then note (when given) in italics; an eye pressed runs redraw.
void showAccessLines(QWidget *box, const QList<AccessLine> &lines, std::function<void()> redraw,
                     const QString &note = {});

// For a finish screen coming to the top of its navigator: every back request runs back, and once
// the navigator has settled the device clock is checked (the time-error page opens when it is
// wrong). Checked only then: while routes close in a row the screen shows for a moment, and a
// page pushed at that moment would be closed next.
void settleFinishScreen(QWidget *screen, std::function<void()> back);

// The document an edit dialog's name field works on: made from text at the first opening and
// kept in document (owned by owner) so that what was typed stays between openings.
QTextDocument *keptNameDocument(QTextDocument *&document, QObject *owner, const QString &text);

// The body of an edit dialog: a column whose first row is the name field on nameDocument, with
// label as its caption and named name; the caller adds its own rows to column.
struct EditDialogBody
{
    QWidget *body = nullptr;
    QVBoxLayout *column = nullptr;
    CustomTextField *name = nullptr;
};
EditDialogBody makeEditDialogBody(QTextDocument *nameDocument, const QString &label,
                                  const QString &name);

// The captions and names of an edit dialog's frame.
struct EditDialogFrame
{
    QString closeText;
    QString closeName;
    QString saveName;
    QString dialogName;
    // Of the navigator's width; 0 for the body's own width.
    double widthFraction = 0;
};
// Shows body in a dialog without title whose close button and "Save" are its only ways out (a
// click beside it does nothing). save runs on "Save" with the dialog, which stays open until
// closeDialog is called on it. Ends when the dialog has closed.
QCoro::Task<> showEditDialog(QWidget *context, QWidget *body, EditDialogFrame frame,
                             std::function<void(QWidget *dialog)> save);
