/*
 * Sets up one student with stores, a window, captured snack bars and time that moves by hand, for
 * the tests of the exam lists. SetUp sets the student's stats and the routes before a page is
 * opened; a test then stores records, pushes a page and checks what it shows. Pages read the clock
 * through the fixture, so a change to m_now reaches a page that is already open at its next read.
 */
#pragma once

#include "../supabase_service/local_user.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "constants/user_stats.h"
#include "controls/empty_state_page.h"
#include "db_services/db_services.h"
#include "lists/downloadedtests.h"
#include "lists/expandable_cards.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A downloaded exam of one question starting at 10:00 on 5 March 2025 (local time), latest
// start at 10:30, pin "Pin-7".
inline Exam downloadedExam(const QString &id, const QString &name = u"Algebra"_s)
{
    Exam exam;
    exam.id = id;
    exam.name = name;
    exam.type = u"downloaded"_s;
    exam.duration = 45;
    exam.pin = u"Pin-7"_s;
    // Built from local time and stored as UTC: the start is the same instant as at(10, 0), in
    // another representation.
    exam.startDate = DateTime::fromLocal(2025, 3, 5, 10, 0).value().toUtc();
    exam.latestTime = DateTime::fromLocal(2025, 3, 5, 10, 30).value().toUtc();
    exam.objResult = DateTime::fromLocal(2025, 3, 5, 12, 0).value().toUtc();
    exam.questions = {Question{}};
    return exam;
}

inline DateTime at(int hour, int minute, int second = 0, int day = 5)
{
    return DateTime::fromLocal(2025, 3, day, hour, minute, second).value();
}

// One student's stores in a fresh folder, the application's routes in a window of 1200 x 800,
// the snack bars, stepped timers and a clock that only the test moves.
class StudentListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_user.store<Exam>(UserStore::DownloadedExams);
        m_user.store<TakenExam>(UserStore::TakenExams);
        m_user.store<TakenExam>(UserStore::PendingFullSubmissions);
        m_user.store<TakenExam>(UserStore::PendingObjSubmissions);
        UserStats stats;
        stats.userName = u"Ada"_s;
        stats.studentId = u"S-1"_s;
        setCurrentUserStats(stats);
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    // The stats are set through a free function and not held by the fixture, so they would
    // otherwise carry over into the next test.
    void TearDown() override { setCurrentUserStats(UserStats{}); }

    // The callbacks capture the fixture and must not outlive it. Instead of real pages they return
    // blank widgets known by their object name, and they keep the arguments for the test to check.
    DownloadedtestsSetup setup()
    {
        DownloadedtestsSetup made;
        made.now = [this] {
            return m_now;
        };
        made.timers = m_timers.factory();
        made.settings = SettingsLauncher{};
        made.makeRunner = [this](const Exam &exam, const QString &studentId) {
            m_runnerExam = exam;
            m_runnerStudent = studentId;
            auto *page = new QWidget;
            page->setObjectName(u"runner"_s);
            return page;
        };
        made.makeEssayPage = [this](const QString &examId) {
            m_essayExamId = examId;
            auto *page = new QWidget;
            page->setObjectName(u"essayPage"_s);
            return page;
        };
        return made;
    }

    Downloadedtests *openDownloaded()
    {
        auto *page = new Downloadedtests(setup());
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }

    void putDownload(const Exam &exam) { m_user.put(UserStore::DownloadedExams, *exam.id, exam); }

    // The dialog shown on top, or null.
    QWidget *dialog() const
    {
        return m_navigator.isDialogOpen() ? m_navigator.currentWidget() : nullptr;
    }
    // Presses the button called label (text or object name) in the dialog on top.
    bool pressInDialog(const QString &label) { return pressButtonIn(dialog(), label); }

    // Empty also when the parent is null or has no such label, so a test that expects an empty
    // text needs another check that the label exists.
    static QString labelText(QWidget *in, const QString &name)
    {
        auto *label = in ? in->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    // One hour before downloadedExam starts; tests assign a new value to move time.
    DateTime m_now = at(9, 0);
    LocalUser m_user{u"student-1"_s};
    SnackCapture m_snacks;
    ManualTimers m_timers;
    // Declared after the stores, the snack capture and the timers, so it is destroyed before them.
    Navigator m_navigator;
    std::optional<Exam> m_runnerExam;
    QString m_runnerStudent;
    QString m_essayExamId;
};
