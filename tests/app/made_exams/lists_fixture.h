#pragma once

#include "../supabase_service/local_user.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "db_services/db_services.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// An exam as the editors leave it: created at minute, starting on day of March 2025.
inline Exam madeExam(const QString &name, int createdMinute = 0, int startDay = 20)
{
    Exam exam;
    exam.name = name;
    exam.duration = 45;
    exam.createdAt = DateTime::fromLocal(2025, 3, 1, 8, createdMinute).value();
    exam.startDate = DateTime::fromLocal(2025, 3, startDay, 9, 0).value().toUtc();
    exam.latestTime = exam.startDate.addSecs(3600);
    exam.objResult = exam.startDate.addSecs(7200);
    exam.questions = {Question{}};
    exam.isComplete = true;
    return exam;
}

// One teacher's stores in a fresh folder, the application's routes in a window of 1200 x 800,
// the snack bars, the long-press timers and a device clock that only the test moves (it also
// stamps recycle-bin entries).
class ListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DateTime::setClockForTesting([this] { return m_now.usecsSinceEpoch(); });
        m_user.store<Exam>(UserStore::Exams);
        m_user.store<Assignment>(UserStore::Assignments);
        m_user.store<RecycledExam>(UserStore::RecycleExamBin);
        m_user.store<RecycledAssignment>(UserStore::RecycleAssignmentBin);
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override { DateTime::setClockForTesting({}); }

    LocalClock clock()
    {
        return [this] {
            return m_now;
        };
    }

    template<class Page> Page *push(Page *page)
    {
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }

    static Exam exam(const QString &name, int createdMinute = 0, int startDay = 20)
    {
        return madeExam(name, createdMinute, startDay);
    }
    void putExam(const Exam &made) { m_user.put(UserStore::Exams, made.name, made); }

    DbExamService exams() { return DbExamService(); }
    RecycleExamService examBin() { return RecycleExamService(); }

    // The dialog shown on top, or null.
    QWidget *dialog() const
    {
        return m_navigator.isDialogOpen() ? m_navigator.currentWidget() : nullptr;
    }
    // Presses the button named label in the dialog on top.
    bool pressInDialog(const QString &label)
    {
        QWidget *shown = dialog();
        if (!shown) {
            return false;
        }
        for (QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
            const QWidget *named = button->objectName() == label ? button : button->parentWidget();
            if (button->text() == label || (named && named->objectName() == label)) {
                button->click();
                return processUntil([this, shown] { return dialog() != shown; });
            }
        }
        return false;
    }

    // A click on the dimmed area beside the dialog and Escape: neither closes a dialog that
    // closes only through its buttons.
    void tryToDismiss()
    {
        QWidget *barrier = dialog() ? dialog()->parentWidget() : nullptr;
        if (barrier) {
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
            QTest::keyClick(barrier, Qt::Key_Escape);
        }
        QCoreApplication::processEvents();
    }

    DateTime m_now = DateTime::fromLocal(2025, 3, 5, 9, 0).value();
    LocalUser m_user{u"teacher-1"_s};
    SnackCapture m_snacks;
    ManualTimers m_timers;
    Navigator m_navigator;
};
