#pragma once

#include "../lockdown/lockdown_fixture.h"
#include "../review_and_preview/viewer_fixture.h"
#include "../supabase_service/local_user.h"

#include "constants/user_stats.h"
#include "db_services/db_services.h"
#include "large_screens/taking_tests/taketest.h"
#include "providers/objective_walk_view.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

inline Question normalQuestion(const QString &text, const QString &key, bool withE = false)
{
    Question q;
    q.type = QStringLiteral("normal");
    q.question = doc(text);
    q.options = Options{doc(text + QStringLiteral(" a")), doc(text + QStringLiteral(" b")),
                        doc(text + QStringLiteral(" c")), doc(text + QStringLiteral(" d")),
                        withE ? std::optional(doc(text + QStringLiteral(" e")))
                              : std::optional(QStringLiteral("[{\"insert\":\"\\n\"}]"))};
    q.iseanoption = withE;
    q.iscomplete = true;
    q.correctanswer = key;
    return q;
}

inline Question sectionHeader(const QString &text)
{
    Question q;
    q.type = QStringLiteral("section");
    q.question = doc(text);
    q.correctanswer = QStringLiteral("F");
    return q;
}

// A downloaded exam of the given entries, not shuffled, 30 minutes.
inline Exam downloadedExam(QList<Question> questions, const QString &id = QStringLiteral("exam-1"))
{
    Exam exam;
    exam.name = QStringLiteral("Physics 1");
    exam.id = id;
    exam.type = QStringLiteral("downloaded");
    exam.duration = 30;
    exam.shuffle = false;
    exam.questions = std::move(questions);
    exam.objResult = *DateTime::fromUtc(2026, 3, 6, 9, 0);
    return exam;
}

// A submission the test decides: it answers with `result`, or, while held, waits until the test
// releases it.
class FakeSubmission : public QObject
{
    Q_OBJECT

public:
    OperationResult<> result = OperationResult<>::ok(QStringLiteral("Submission successful"));
    bool hold = false;
    QList<TakenExam> sent;

    SubmitAttempt function()
    {
        return [this](TakenExam attempt) -> QCoro::Task<OperationResult<>> {
            sent.append(attempt);
            if (hold) {
                co_await qCoro(this, &FakeSubmission::released);
            }
            co_return result;
        };
    }

Q_SIGNALS:
    void released();
};

// One runner on a navigator over a signed-in student's stores, with the lock-down fakes and
// stepped timers. The exam is put into the downloaded exams first, as the list would have it.
class RunnerTest : public ::testing::Test
{
protected:
    RunnerTest()
        : m_user(QStringLiteral("student-1"))
    {}

    void SetUp() override
    {
        UserStats stats;
        stats.userName = QStringLiteral("Ada Obi");
        stats.studentId = QStringLiteral("S-17");
        setCurrentUserStats(stats);
        pending();
        downloaded();
        taken();
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QLabel(QStringLiteral("home")));
        m_navigator.show();
        m_fakes.window.simulateFocus();
    }

    void TearDown() override
    {
        // The pages go before the stores they write to.
        m_navigator.setRoot(new QLabel(QStringLiteral("home")));
        ManualTimers::settle();
        setCurrentUserStats(UserStats{});
    }

    Store *pending() { return m_user.store<TakenExam>(UserStore::PendingFullSubmissions); }
    Store *downloaded() { return m_user.store<Exam>(UserStore::DownloadedExams); }
    Store *taken() { return m_user.store<TakenExam>(UserStore::TakenExams); }

    // The attempt as the in-progress store holds it now.
    std::optional<TakenExam> stored(const QString &id = QStringLiteral("exam-1"))
    {
        return DbPendingCompletion::get(id);
    }

    Taketest *open(Exam exam)
    {
        if (exam.id) {
            m_user.put(UserStore::DownloadedExams, *exam.id, exam);
        }
        TaketestSetup setup;
        setup.services = m_fakes.services();
        setup.now = m_fakes.localClock();
        setup.submit = m_submission.function();
        m_page = new Taketest(std::move(exam), QStringLiteral("S-17"), setup);
        m_navigator.push(m_page, Routes::takeTest);
        ManualTimers::settle();
        return m_page;
    }

    ObjectiveWalkView *view() const { return m_page->view(); }

    // Runs the event loop and lets the stores' queued writes reach the disk, round by round, so
    // that what a write waited for starts and lands in turn (a filing, then the removal it
    // allows).
    void settleStores()
    {
        const QList<Store *> stores{pending(), downloaded(), taken(),
                                    m_user.store<TakenExam>(UserStore::PendingObjSubmissions)};
        for (int round = 0; round < 4; ++round) {
            ManualTimers::settle();
            for (Store *store : stores) {
                EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
            }
        }
        ManualTimers::settle();
    }

    void key(Qt::Key k)
    {
        QTest::keyClick(view(), k);
        ManualTimers::settle();
    }

    void advance(std::chrono::milliseconds by) { m_fakes.timers.advance(by); }

    QStringList routeClasses() const
    {
        QStringList names;
        for (QWidget *widget : m_navigator.routeWidgets()) {
            names << QString::fromLatin1(widget->metaObject()->className());
        }
        return names;
    }

    LocalUser m_user;
    LockdownServices m_fakes;
    FakeSubmission m_submission;
    Navigator m_navigator;
    QPointer<Taketest> m_page;
};
