// Taking an exam end to end against the local backend: the teacher's upload, the student's
// retrieval into the downloaded exams, the start from the downloaded-exams list, the runner and
// the essay pages it hands over to, and the submission checked in the database, in the stores
// and on screen.

#include "taking_flow_fixture.h"

#include "../../clock_guard/date_server.h"

#include "large_screens/taking_tests/countdown_display.h"
#include "large_screens/taking_tests/time_up_dialog.h"
#include "services/attempt_keeper.h"
#include "services/incomplete_exam_manager.h"

#include "credentials/credential_store_fake.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST_F(TakingFlowTest, ObjectiveOnlyTheRowAndTheResultPageAgreeAndAnUnsetKeyScoresNothing)
{
    const QString id = takeNew(objectiveExam());
    ASSERT_FALSE(id.isEmpty());
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(m_window->isFullScreen());
    answerAandC(runner);
    done(runner); // q3 is unanswered: send anyway

    auto *result = waitFor<SubmitLarge>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(m_navigator.depth(), 1);
    // q1 right; q2 wrong; q3 unanswered against a key that was never set.
    EXPECT_EQ(result->figures().correct, 1);
    EXPECT_EQ(column(id, u"score"_s), QStringList{u"1"_s});
    EXPECT_EQ(column(id, u"obj_suspicion is not null"_s), QStringList{u"true"_s});
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(holds(UserStore::PendingObjSubmissions, id));
    EXPECT_TRUE(holds(UserStore::TakenExams, id));
    EXPECT_FALSE(downloaded(id));
    EXPECT_FALSE(m_window->isFullScreen());
}

TEST_F(TakingFlowTest, ASecondAttemptAtASubmittedExamIsRefusedAndNothingIsFiledForRetry)
{
    const QString id = publish(objectiveExam());
    ASSERT_FALSE(id.isEmpty());
    signInStudent();
    const Exam exam = retrieve(id);
    startFromList(exam);
    answerAndFinish();
    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);

    // Back on the first screen, the exam comes back into the list (a copy kept elsewhere) and
    // is taken again.
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    m_student->put(UserStore::DownloadedExams, id, exam);
    // The second attempt begins after the first, as any attempt does: another attempt, not a
    // send again of the first.
    m_timers.advance(std::chrono::minutes(1));
    QStringList shown;
    QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                     [&shown](const QString &text) { shown << text; });
    startFromList(exam);
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    answerAandC(runner);
    done(runner);
    ASSERT_TRUE(processUntil([&] { return !shown.isEmpty(); }, 40000));
    EXPECT_EQ(shown.first(), u"You have already submitted this exam."_s);
    EXPECT_NE(waitFor<SubmitLarge>(), nullptr);
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_EQ(column(id, u"score"_s).size(), 1);
    EXPECT_TRUE(store(UserStore::PendingObjSubmissions)->keys().isEmpty());
    EXPECT_FALSE(m_window->isFullScreen());
}

TEST_F(TakingFlowTest, ObjectiveAndEssayOneRowHoldsTheTypedAnswerAndBothReports)
{
    const QString id =
        takeNew(withEssay(objectiveExam(), {u"Explain inertia."_s, u"State Hooke's law."_s}));
    ASSERT_FALSE(id.isEmpty());
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    answerAandC(runner);
    done(runner);

    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    EXPECT_EQ(m_navigator.depth(), 2); // the first screen and the overview
    writeAnswer(essay, 0, u"Mass resists change"_s);
    submitEssay(essay);

    auto *result = waitFor<SubmitLarge>();
    ASSERT_NE(result, nullptr);
    // The result page in the overview's place, over the first screen.
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_EQ(column(id, u"score"_s), QStringList{QString::number(result->figures().correct)});
    EXPECT_EQ(result->figures().correct, 1);
    const QStringList essayAnswers = column(id, u"essay_answers"_s);
    ASSERT_EQ(essayAnswers.size(), 1);
    // The typed Delta, as the editor wrote it.
    EXPECT_TRUE(essayAnswers.first().contains(u"Mass resists change"_s));
    EXPECT_EQ(column(id, u"obj_suspicion is not null and essay_suspicion is not null"_s),
              QStringList{u"true"_s});
    EXPECT_EQ(column(id, u"essay_suspicion->>'exit_reason'"_s), QStringList{u"manual"_s});
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(downloaded(id));
    const auto taken = store(UserStore::TakenExams)->getAs<TakenExam>(id);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->essayAnswers);
    EXPECT_TRUE(taken->essayAnswers->answers.at(0).answer.contains(u"Mass resists change"_s));
    EXPECT_FALSE(m_window->isFullScreen());
}

TEST_F(TakingFlowTest, EssayOnlyStartsFromTheListAndFilesOneRow)
{
    Exam exam = withEssay(objectiveExam(), {u"Explain inertia."_s});
    exam.questions.clear();
    const QString id = takeNew(exam);
    ASSERT_FALSE(id.isEmpty());

    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    // The list filed the attempt in progress and removed the download.
    EXPECT_TRUE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(downloaded(id));
    writeAnswer(essay, 0, u"Objects keep moving"_s);
    submitEssay(essay);

    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_EQ(column(id, u"essay_answers::text like '%Objects keep moving%'"_s),
              QStringList{u"true"_s});
    EXPECT_EQ(column(id, u"score"_s), QStringList{u"0"_s});
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_TRUE(holds(UserStore::TakenExams, id));
    EXPECT_FALSE(m_window->isFullScreen());
}

// How the essay part is ended by force while the editor holds text that was never saved.
struct ForcedEnd
{
    const char *name;
    bool timeUp;        // the time runs out with every countdown hidden; else a focus loss
    QString exitReason; // of the essay report
    QString losses;     // counted in the essay report
};

class ForcedEssayEnd : public TakingFlowTest, public ::testing::WithParamInterface<ForcedEnd>
{};

TEST_P(ForcedEssayEnd, OneRowHoldsTheEditorsUnsavedTextAndTheReasonInItsReport)
{
    const ForcedEnd &end = GetParam();
    const QString id = takeNew(withEssay(objectiveExam(), {u"Explain inertia."_s}));
    ASSERT_FALSE(id.isEmpty());
    answerAndFinish();
    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    TakeUnifiedEssayLarge *editor = openEditor(essay, 0);
    ASSERT_NE(editor, nullptr);
    typeInto(editor, u"Force times distance"_s);
    EXPECT_FALSE(editor->isSaved());

    if (end.timeUp) {
        editor->countdown()->setCountdownShown(false);
        essay->countdown()->setCountdownShown(false);
        advance(5min);
        EXPECT_EQ(m_navigator.findChildren<TimeUpDialog *>().size(), 1);
        advance(8s);
    } else {
        // Window and lifecycle report the same loss, which outlasts the grace period.
        m_window->simulateBlur();
        m_lifecycle->report(AppLifecycle::State::Inactive);
        ManualTimers::settle();
        advance(essayGrace);
    }

    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_EQ(column(id, u"essay_answers::text like '%Force times distance%'"_s),
              QStringList{u"true"_s});
    EXPECT_EQ(column(id, u"essay_suspicion->>'exit_reason'"_s), QStringList{end.exitReason});
    EXPECT_EQ(column(id, u"essay_suspicion->>'blur_count'"_s), QStringList{end.losses});
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_TRUE(holds(UserStore::TakenExams, id));
    EXPECT_FALSE(m_window->isFullScreen());
}

INSTANTIATE_TEST_SUITE_P(
    TakingFlow, ForcedEssayEnd,
    ::testing::Values(ForcedEnd{"LossPastTheGrace", false, u"blur-timeout"_s, u"1"_s},
                      ForcedEnd{"TimeUpWithTheCountdownHidden", true, u"timeout"_s, u"0"_s}),
    [](const ::testing::TestParamInfo<ForcedEnd> &info) { return std::string(info.param.name); });

TEST_F(TakingFlowTest, AServerStoppedBeforeTheSubmissionLeavesTheAttemptFiledForRetry)
{
    const QString id = publish(objectiveExam());
    ASSERT_FALSE(id.isEmpty());
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    signInStudent(server.url());
    startFromList(retrieve(id));
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    answerAandC(runner);
    server.stop();
    done(runner);

    // The result page in the runner's place.
    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_TRUE(column(id, u"score"_s).isEmpty());
    const auto filed = store(UserStore::PendingObjSubmissions)->getAs<TakenExam>(id);
    ASSERT_TRUE(filed);
    EXPECT_FALSE(filed->lastError.isEmpty());
    EXPECT_EQ(filed->score, 1);
    EXPECT_TRUE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(m_window->isFullScreen());
}

TEST_F(TakingFlowTest, ABackendThatNeverAnswersEndsOnTheResultPageAfterTheTimeLimit)
{
    const QString id = publish(objectiveExam());
    ASSERT_FALSE(id.isEmpty());
    signInStudent();
    const Exam exam = retrieve(id);

    // The student's session, kept by a client of a server that reads and never answers.
    DateServer::Behaviour silence;
    silence.answer = false;
    DateServer silent(silence);
    ASSERT_TRUE(silent.listening());
    auto credentials = std::make_shared<FakeCredentialStore>();
    QCoro::waitFor(credentials->write(
        BackendClientOptions{}.credentialService,
        HttpBackendClient::credentialAccount(silent.url()),
        QJsonDocument(m_studentClient->currentSession()->toJson()).toJson(QJsonDocument::Compact)));
    auto stalled = makeClient(silent.url(), m_env.anonKey, credentials);
    QCoro::waitFor(stalled->initialize());
    ASSERT_TRUE(stalled->currentSession());
    setAppBackendClient(stalled.get());
    setSubmissionRequestTimeout(300ms);

    startFromList(exam);
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    answerAandC(runner);
    done(runner);
    EXPECT_TRUE(runner->isSubmitting());
    EXPECT_TRUE(runner->busyLayer()->isVisible());

    ASSERT_NE(waitFor<SubmitLarge>(20000), nullptr);
    EXPECT_EQ(routeClasses(), (QStringList{u"QLabel"_s, u"SubmitLarge"_s}));
    EXPECT_FALSE(m_window->isFullScreen());
    EXPECT_GE(silent.requests(), 1);
    EXPECT_TRUE(column(id, u"score"_s).isEmpty());
    const auto filed = store(UserStore::PendingObjSubmissions)->getAs<TakenExam>(id);
    ASSERT_TRUE(filed);
    EXPECT_FALSE(filed->lastError.isEmpty());
    EXPECT_TRUE(holds(UserStore::PendingFullSubmissions, id));
}

TEST_F(TakingFlowTest, AfterPagesClosedMidEssayTheRecoveredAttemptIsSentOnce)
{
    const QString id = takeNew(withEssay(objectiveExam(), {u"Explain inertia."_s}));
    ASSERT_FALSE(id.isEmpty());
    answerAndFinish();
    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    writeAnswer(essay, 0, u"Saved before the end"_s);

    // The application ends without a finish: the pages close, then the stores.
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    for (const UserStore which :
         {UserStore::PendingFullSubmissions, UserStore::PendingObjSubmissions,
          UserStore::TakenExams, UserStore::DownloadedExams}) {
        m_student->local().close(currentStoreName(which));
    }
    EXPECT_TRUE(column(id, u"score"_s).isEmpty());

    // The next sign-in recovers what was left.
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    std::optional<TakenExam> kept = store(UserStore::PendingObjSubmissions)->getAs<TakenExam>(id);
    if (!kept) {
        kept = store(UserStore::PendingFullSubmissions)->getAs<TakenExam>(id);
    }
    ASSERT_TRUE(kept) << "neither pending store offers the attempt";
    ASSERT_TRUE(kept->essayAnswers);
    EXPECT_TRUE(kept->essayAnswers->answers.at(0).answer.contains(u"Saved before the end"_s));

    // The pending-submissions page's retry, which is the attempt keeper's.
    std::optional<PendingRetry::Result> sent;
    PendingRetry::Hooks hooks;
    hooks.end = [&sent](const QString &, const PendingRetry::Result &result) {
        sent = result;
    };
    QCoro::waitFor(AttemptKeeper::instance().retryAll(submitTakenExam, localNow, hooks));
    settleStores();
    ASSERT_TRUE(sent && sent->sent.success) << (sent ? sent->message.toStdString() : "not sent");
    EXPECT_EQ(column(id, u"essay_answers::text like '%Saved before the end%'"_s),
              QStringList{u"true"_s});
    EXPECT_EQ(column(id, u"score"_s), QStringList{u"1"_s});
    EXPECT_FALSE(holds(UserStore::PendingObjSubmissions, id));
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
}

TEST_F(TakingFlowTest, TwoEssayExamsInOneRunEachReportOnlyTheirOwnLosses)
{
    const QString first = publish(withEssay(objectiveExam(u"Physics 1"_s), {u"Inertia?"_s}));
    const QString second = publish(withEssay(objectiveExam(u"Physics 2"_s), {u"Hooke?"_s}));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    signInStudent();
    const Exam firstExam = retrieve(first);
    const Exam secondExam = retrieve(second);

    // Losses shorter than the grace period, each ended by the window's focus.
    const auto lose = [this](int times) {
        for (int i = 0; i < times; ++i) {
            m_window->simulateBlur();
            ManualTimers::settle();
            advance(1s);
            m_window->simulateFocus();
            ManualTimers::settle();
            advance(20s);
        }
    };

    startFromList(firstExam);
    answerAndFinish();
    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    lose(2);
    const std::optional<DateTime> firstEnd = m_session.endTime();
    ASSERT_TRUE(firstEnd);
    submitEssay(essay);
    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);

    advance(2min);
    startFromList(secondExam);
    answerAndFinish();
    essay = overview();
    ASSERT_NE(essay, nullptr);
    // A fresh session: its own end time and an empty record.
    ASSERT_TRUE(m_session.endTime());
    EXPECT_GT(firstEnd->usecsTo(*m_session.endTime()), 2LL * 60'000'000);
    EXPECT_EQ(m_session.startTime()->usecsTo(*m_session.endTime()), 5LL * 60'000'000);
    EXPECT_TRUE(m_session.blurMonitor().blurTimestamps().isEmpty());
    lose(1);
    submitEssay(essay);
    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);

    EXPECT_EQ(column(first, u"essay_suspicion->>'blur_count'"_s), QStringList{u"2"_s});
    EXPECT_EQ(column(second, u"essay_suspicion->>'blur_count'"_s), QStringList{u"1"_s});
    EXPECT_EQ(column(second, u"essay_suspicion->>'exit_reason'"_s), QStringList{u"manual"_s});
}

} // namespace
