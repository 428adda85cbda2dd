#pragma once

#include "class_services/assignment_records.h"

#include <QColor>
#include <QList>
#include <QWidget>

class AppBar;
class EmptyStatePage;
class ObjectiveWalkView;
class QLabel;
struct OptionLook;

// The status of one reviewed entry: for a "normal" entry "NO OPTION SELECTED" when no letter
// was chosen ("F" or a blank text), else "Correct" when the chosen letter is the correct one and
// "Incorrect" otherwise; empty for any other entry.
QString statusdeterminer(const ObjAnsweredAssignmentQuestion &answer);
// The colour of options A to D: the correct letter green, else the chosen letter red, else
// black; all black for an entry that is not "normal".
QList<QColor> colorchooser(const ObjAnsweredAssignmentQuestion &answer);
// An option row in that colour: border and circle in it (a white circle for black), the letter
// white on the chosen letter's filled circle and black otherwise.
OptionLook reviewOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option);

// "REVIEW ASSIGNMENT": a student's answers to an objective assignment, read-only, one entry at
// a time, with the status of each question, the options coloured by the correct and the chosen
// letter, and a grid of coloured cells. Without objective answers it shows "Nothing here".
class ReviewObjAssignment final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewObjAssignment)

public:
    explicit ReviewObjAssignment(AnsweredAssignment answeredAssignment, QWidget *parent = nullptr);
    ~ReviewObjAssignment() override;

    const AnsweredAssignment &answeredAssignment() const { return m_answeredAssignment; }
    AppBar *appBar() const { return m_bar; }
    ObjectiveWalkView *view() const { return m_view; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    // The heading of the option column ("STATUS: " and the status) and its colour.
    QString statusText() const;
    QColor statusColor() const;

private:
    void showStatus(int index);

    AnsweredAssignment m_answeredAssignment;
    QList<ObjAnsweredAssignmentQuestion> m_answers;
    AppBar *m_bar = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    EmptyStatePage *m_empty = nullptr;
    QLabel *m_status = nullptr;
};
