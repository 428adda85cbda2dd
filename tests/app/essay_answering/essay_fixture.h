#pragma once

#include "../walkers/walkers_fixture.h"

#include "class_services/assignment_records.h"
#include "db_services/db_services.h"

#include <QPushButton>

// An essay question of marks with a one-line question.
inline AssignmentQuestion essayQuestion(const QString &text, double marks = 5)
{
    AssignmentQuestion q;
    q.question = doc(text);
    q.marksAvailable = marks;
    q.iscomplete = true;
    return q;
}

// A downloaded essay assignment holding answers, stored under id.
inline AnsweredAssignment essayAssignment(const QString &id,
                                          const QList<AnsweredAssignmentQuestion> &answers)
{
    AnsweredAssignment assignment;
    assignment.assignmentId = id;
    assignment.name = QStringLiteral("chemistry essay");
    assignment.instruction = QStringLiteral("<b>Answer</b> in full sentences.");
    assignment.type = QStringLiteral("essay");
    assignment.dueDate = *DateTime::fromLocal(2025, 3, 9, 17, 0);
    assignment.essayAnswers = answers;
    return assignment;
}

inline AnsweredAssignmentQuestion essayAnswer(const AssignmentQuestion &question,
                                              const QString &answer = {}, bool answered = false)
{
    AnsweredAssignmentQuestion a;
    a.assignmentQuestion = question;
    a.answer = answer;
    a.isanswered = answered;
    return a;
}

// The visible button of root with this label, or null.
inline QPushButton *buttonLabelled(QWidget *root, const QString &label)
{
    const auto buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == label && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

inline Store *downloadedStore()
{
    return lookupUserStore<AnsweredAssignment>(UserStore::DAssignments);
}

class EssayTest : public WalkersTest
{
protected:
    void SetUp() override
    {
        WalkersTest::SetUp();
        ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    }

    // Defined apart: the store's coroutines are instantiated in a source file.
    static void store(const AnsweredAssignment &assignment);
    static std::optional<AnsweredAssignment> stored(const QString &id);
};
