#pragma once

// The rows that forms are built of: a scrolling body, rows of raised buttons, a label beside
// its control, a value with a round button that picks it, and bordered boxes of rows (the
// access key and password with an eye that hides them).

#include "controls/icons.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLayout;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

// A plain-text label in font that wraps its words.
QLabel *wrappedPlainLabel(const QString &text, const QFont &font, QWidget *parent);

// The scrolling body of a form screen below its app bar in page: a transparent scroll area
// filling the rest of the page around content, whose column has 24 px margins and rows 20 px
// apart.
struct FormBody
{
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
FormBody addScrollingBody(QVBoxLayout *page, QWidget *screen);

// One button of a form's row of actions: its caption, object name and what it does.
struct FormAction
{
    QString label;
    QString name;
    std::function<void()> action;
};
// Adds the actions to row in order, as the forms' raised buttons (16 pt captions) owned by
// parent.
void addFormButtons(QLayout *row, QWidget *parent, const QList<FormAction> &actions);
// A row of the actions (16 px apart) added to column: centred (wrapping onto more rows where
// they do not fit side by side), or at the end of the row.
enum class ButtonsAt { Centre, End };
void addFormButtonRow(QVBoxLayout *column, QWidget *parent, const QList<FormAction> &actions,
                      ButtonsAt at = ButtonsAt::Centre);
// Puts the actions in place of the buttons row already holds (its layout a box layout).
void replaceFormButtons(QWidget *row, const QList<FormAction> &actions);

// One row of a form: the label at the left, the control at the right.
QWidget *makeInfoRow(const QString &label, QWidget *control, QWidget *parent);
// A bold value and a filled icon button (with tooltip when it is not empty) that runs action.
class PickerRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickerRow)

public:
    PickerRow(const QString &label, IconKind icon, const QString &tooltip,
              std::function<void()> action, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QToolButton *button() const { return m_button; }

private:
    QLabel *m_value = nullptr;
    QToolButton *m_button = nullptr;
};

// value with every character replaced by "*" while hide is set.
QString maskedText(const QString &value, bool hide);
// A box with a black rounded border, named name, holding a vertical layout of rows.
QFrame *makeBorderedBox(const QString &name, QWidget *parent);
// Removes every row of box's layout; the widgets go once the event being handled is done.
void clearBoxRows(QWidget *box);
// One row of an access box: text (named name, selectable) and an eye button (name + "Eye")
// that inverts *hidden and runs redraw. The eye is open while the value is hidden.
void addAccessLine(QWidget *box, const QString &name, const QString &text, bool *hidden,
                   std::function<void()> redraw);
