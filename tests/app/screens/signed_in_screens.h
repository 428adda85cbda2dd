#pragma once

// The screens as a signed-in user reaches them: the route table's pages and the marking pages,
// opened over the dashboard's place in a navigator.

#include "../db_services/store_fixture.h"
#include "../marking/marking_support.h"

#include "assignments/marking_assignment/mark_assignment.h"
#include "controls/snack_bar_helper.h"
#include "marking/mark_essay.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "ui/snack_bar_host.h"

#include <QPointer>

#include <gtest/gtest.h>

// The marking page of an exam's essay part: three answers, none marked.
inline MarkEssay *examMarkingPage()
{
    return new MarkEssay(unmarked(threeAnswers()), 0, QStringLiteral("student-1"),
                         QStringLiteral("exam-1"));
}

// The marking page of an assignment: the same three answers.
inline MarkAssignment *assignmentMarkingPage()
{
    MarkedAssignment assignment;
    for (const AnsweredEssayquestion &answer : threeAnswers()) {
        MarkedAssignmentQuestion question;
        question.answered.assignmentQuestion.question = answer.essayquestion.question;
        question.answered.assignmentQuestion.marksAvailable = answer.essayquestion.score;
        question.answered.answer = answer.answer;
        question.answered.isanswered = answer.isanswered;
        assignment.markedAssignmentQuestions.append(question);
    }
    return new MarkAssignment(assignment, 0, QStringLiteral("student-1"), QStringLiteral("a-1"));
}

// A signed-in overseer (every button of the dashboard) on a backend that answers every query
// with nothing, in a window of 1200 x 800.
class SignedInScreens : public NavigatorFixture<UserStoresTest>
{
protected:
    void SetUp() override
    {
        NavigatorFixture<UserStoresTest>::SetUp();
        m_backend.setHandler([](const Query &) { return QueryResult(QueryResponse{}); });
        setAppBackendClient(&m_backend);
        navigator().setRoutes(appRoutes());
        ASSERT_TRUE(
            signIn(QStringLiteral("overseer-1"),
                   QVariantMap{{QStringLiteral("user_name"), QStringLiteral("Ada Obi")},
                               {QStringLiteral("role"), QStringLiteral("overseer")},
                               {QStringLiteral("email"), QStringLiteral("ada@school.test")}})
                .ok());
        // The window's own snack-bar host shows the bars.
        SnackBarHelper::setPresenter({});
    }
    void TearDown() override
    {
        navigator().snackBarHost()->clearSnackBars();
        setAppBackendClient(nullptr);
        NavigatorFixture<UserStoresTest>::TearDown();
    }

    // The page pushed over the root, or null when it closed itself on opening (an exam without
    // questions refuses to start).
    QWidget *open(QWidget *page)
    {
        QPointer<QWidget> opened(page);
        navigator().push(page);
        settle();
        return opened && Navigator::isOpen(opened) ? opened.data() : nullptr;
    }

    void closeAbove()
    {
        navigator().popUntil(QStringLiteral("/"));
        settle();
    }

    FakeBackendClient m_backend;
};
