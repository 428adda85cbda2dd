#pragma once

#include "../supabase_service/local_user.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "class_services/assignment_records.h"
#include "constants/user_stats.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// 5 March 2025 at hour:minute:second, local time.
inline DateTime at(int hour, int minute, int second = 0, int day = 5)
{
    return DateTime::fromLocal(2025, 3, day, hour, minute, second).value();
}

inline ObjAnsweredAssignmentQuestion objectiveAnswer(const QString &type, const QString &chosen,
                                                     const QString &correct = u"A"_s)
{
    ObjAnsweredAssignmentQuestion answer;
    answer.assignmentQuestion.type = type;
    answer.assignmentQuestion.correctAnswer = correct;
    answer.userAnswer = chosen;
    answer.isanswered = !chosen.isEmpty();
    return answer;
}

inline AnsweredAssignmentQuestion essayAnswer(double marks, bool answered)
{
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion.marksAvailable = marks;
    answer.assignmentQuestion.question = u"Explain."_s;
    answer.answer = answered ? u"An answer"_s : QString();
    answer.isanswered = answered;
    return answer;
}

// An answer sheet due at due (local), of the student Ada.
inline AnsweredAssignment sheet(const QString &id, const QString &name, const QString &type,
                                const DateTime &due)
{
    AnsweredAssignment made;
    made.name = name;
    made.assignmentId = id;
    made.type = type;
    made.dueDate = due.toUtc();
    made.studentName = u"Ada"_s;
    made.studentId = u"S-1"_s;
    made.instruction = u"Answer every question."_s;
    if (type == u"essay") {
        made.essayAnswers =
            QList<AnsweredAssignmentQuestion>{essayAnswer(4, true), essayAnswer(3.5, false)};
    } else {
        made.objectiveAnswers = QList<ObjAnsweredAssignmentQuestion>{
            objectiveAnswer(u"normal"_s, u"A"_s), objectiveAnswer(u"normal"_s, QString())};
    }
    return made;
}

// A signed-in student (on a fake backend) with their stores in a fresh folder, the application's
// routes in a window of 1200 x 800, the snack bars, stepped timers and a clock that only the test
// moves.
class StudentAssignmentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_client.addAccount(u"ada@example.org"_s, u"password"_s);
        ASSERT_TRUE(
            QCoro::waitFor(m_client.signInWithPassword(u"ada@example.org"_s, u"password"_s)).ok());
        setAppBackendClient(&m_client);
        m_user.emplace(m_client.currentUser()->id);
        m_user->store<AnsweredAssignment>(UserStore::DAssignments);
        m_user->store<AnsweredAssignment>(UserStore::TakenAssignments);
        UserStats stats;
        stats.userName = u"Ada"_s;
        stats.studentId = u"S-1"_s;
        setCurrentUserStats(stats);
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        setCurrentUserStats(UserStats{});
    }

    void put(UserStore which, const AnsweredAssignment &answered)
    {
        m_user->put(which, answered.assignmentId, answered);
    }
    std::optional<AnsweredAssignment> stored(UserStore which, const QString &id)
    {
        return m_user->store<AnsweredAssignment>(which)->getAs<AnsweredAssignment>(id);
    }

    // The dialog shown on top, or null.
    QWidget *dialog() const
    {
        return m_navigator.isDialogOpen() ? m_navigator.currentWidget() : nullptr;
    }
    // The texts of the labels of the dialog on top.
    QStringList dialogTexts() const
    {
        QStringList texts;
        if (QWidget *shown = dialog()) {
            for (const QLabel *label : shown->findChildren<QLabel *>()) {
                texts << label->text();
            }
        }
        return texts;
    }
    // Presses the button called label (text or object name) in the dialog on top.
    bool pressInDialog(const QString &label) { return pressButtonIn(dialog(), label); }
    // The labels of a card's menu, in order (empty without a menu).
    static QStringList menuOf(ExpandableCard *card)
    {
        QStringList labels;
        auto *menu = card->header()->findChild<QMenu *>();
        if (menu) {
            for (const QAction *action : menu->actions()) {
                labels << action->text();
            }
        }
        return labels;
    }
    // Runs the entry labelled label of a card's menu.
    static bool triggerMenu(ExpandableCard *card, const QString &label)
    {
        auto *menu = card->header()->findChild<QMenu *>();
        for (QAction *action : menu ? menu->actions() : QList<QAction *>{}) {
            if (action->text() == label) {
                action->trigger();
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }
    static QString labelText(QWidget *in, const QString &name)
    {
        auto *label = in ? in->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    DateTime m_now = at(9, 0);
    FakeBackendClient m_client;
    std::optional<LocalUser> m_user;
    SnackCapture m_snacks;
    ManualTimers m_timers;
    Navigator m_navigator;
};
