#pragma once

#include "../db_services/store_fixture.h"
#include "../review_and_preview/viewer_fixture.h"

#include "class_services/assignment_records.h"
#include "controls/square_and_circle_buttons.h"
#include "providers/objective_walk_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>

#include <chrono>
#include <functional>

// A fresh store folder for a user's stores (UserStoresTest) under a window of 1200 x 800 with a
// navigator and the snack bars it would show (NavigatorFixture).
class WalkersTest : public NavigatorFixture<UserStoresTest>
{
protected:
    // Runs the event loop until done() holds (at most 10 s, a limit no passing run comes near).
    static bool waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QTest::qWait(5);
        }
        return true;
    }

    // Moves the snack-bar clock past its cooldown, so that a repeated text shows again.
    void passCooldown() { m_now += std::chrono::seconds(3); }

    void closeAll()
    {
        m_navigator->popUntil(QStringLiteral("/"));
        settle();
    }

    static void pressKey(QWidget *target, int key, bool autoRepeat = false,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
    }

    // The grid of view, opened: what each cell shows. Leaves the grid open.
    struct Cell
    {
        QString label;
        GridCell::Shape shape = GridCell::Shape::Empty;
        QColor fill;    // square cells
        QColor caption; // square cells: the label's colour
        bool current = false;
        bool answered = false;
    };
    QList<Cell> openGrid(ObjectiveWalkView *view)
    {
        view->showQuestions();
        settle();
        QList<Cell> cells;
        const auto widgets = top()->findChildren<QWidget *>(QStringLiteral("gridCell"));
        for (QWidget *widget : widgets) {
            Cell cell;
            if (auto *square = qobject_cast<CustomSquareButton *>(widget)) {
                cell.shape = GridCell::Shape::Square;
                cell.label = square->text();
                cell.fill = square->fillColor();
                cell.caption = square->look().caption;
                cell.current = square->look().pinBadge;
                cell.answered = square->look().checkBadge;
            } else if (auto *circle = qobject_cast<CircleButton *>(widget)) {
                cell.shape = GridCell::Shape::Circle;
                cell.label = circle->text();
            }
            cells << cell;
        }
        return cells;
    }
    QStringList gridLabels(ObjectiveWalkView *view)
    {
        QStringList labels;
        for (const Cell &cell : openGrid(view)) {
            labels << cell.label;
        }
        m_navigator->pop();
        settle();
        return labels;
    }
};

// A question "text" with options "text A" to "text D".
inline ObjAssignmentQuestion objQuestion(const QString &text,
                                         const QString &correct = QStringLiteral("C"),
                                         const QString &type = QStringLiteral("normal"))
{
    ObjAssignmentQuestion q;
    q.type = type;
    q.question = doc(text);
    q.instruction = text + QStringLiteral(" instruction");
    q.options =
        Options{doc(text + QStringLiteral(" A")), doc(text + QStringLiteral(" B")),
                doc(text + QStringLiteral(" C")), doc(text + QStringLiteral(" D")), std::nullopt};
    q.correctAnswer = correct;
    return q;
}

inline ObjAssignmentQuestion objSection(const QString &text)
{
    return objQuestion(text, QStringLiteral("F"), QStringLiteral("section"));
}

inline ObjAnsweredAssignmentQuestion answerTo(const ObjAssignmentQuestion &question,
                                              const QString &chosen = {}, bool answered = false)
{
    ObjAnsweredAssignmentQuestion a;
    a.assignmentQuestion = question;
    a.userAnswer = chosen;
    a.isanswered = answered;
    return a;
}

// A downloaded objective assignment as retrieval prepares it: every entry unanswered.
inline AnsweredAssignment downloaded(const QString &id, const QList<ObjAssignmentQuestion> &list)
{
    AnsweredAssignment assignment;
    assignment.assignmentId = id;
    assignment.name = QStringLiteral("algebra drill");
    assignment.instruction = QStringLiteral("Answer every question.");
    assignment.type = QStringLiteral("objective");
    assignment.studentName = QStringLiteral("Ada Obi");
    assignment.dueDate = *DateTime::fromLocal(2025, 3, 9, 17, 0);
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (const ObjAssignmentQuestion &q : list) {
        answers << answerTo(q);
    }
    assignment.objectiveAnswers = answers;
    return assignment;
}
