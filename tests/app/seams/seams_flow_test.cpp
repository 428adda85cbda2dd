// An exam attempt where the computer meets the server: a server that stops before the
// submission, an application that stops in the middle of the exam, a record that is gone and a
// write that fails. What the student sees, what the server holds and what this computer keeps
// agree.

#include "../taking_flow/taking_flow_fixture.h"

#include "db_services/store_notices.h"
#include "lists/pending_submissions_page.h"
#include "services/incomplete_exam_manager.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sent, or not because the server stopped just before: with the objective part alone, or
// from the essay part.
struct DeliveryCase
{
    const char *name;
    bool essay;
    bool serverStops;
    bool alreadyOnServer = false; // an earlier try got there, its answer lost
};

class SeamsDelivery : public TakingFlowTest, public ::testing::WithParamInterface<DeliveryCase>
{};

TEST_P(SeamsDelivery, TheResultPageSaysWhileTheAttemptIsNotOnTheServer)
{
    const DeliveryCase &c = GetParam();
    const Exam made =
        c.essay ? withEssay(objectiveExam(), {u"Explain inertia."_s}) : objectiveExam();
    const QString id = publish(made);
    ASSERT_FALSE(id.isEmpty());
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    signInStudent(server.url());
    startFromList(retrieve(id));
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    if (c.essay) {
        answerAndFinish();
        TakeEssayPageLarge *essay = overview();
        ASSERT_NE(essay, nullptr);
        if (c.serverStops) {
            server.stop();
        }
        if (c.alreadyOnServer) {
            m_pg->exec(u"insert into public.submissions (exam_id, submitted_by) "
                       "values ($1, $2::uuid)"_s,
                       {id, m_studentId});
        }
        submitEssay(essay);
    } else {
        answerAandC(runner);
        if (c.serverStops) {
            server.stop();
        }
        if (c.alreadyOnServer) {
            m_pg->exec(u"insert into public.submissions (exam_id, submitted_by) "
                       "values ($1, $2::uuid)"_s,
                       {id, m_studentId});
        }
        done(runner);
    }

    auto *result = waitFor<SubmitLarge>();
    ASSERT_NE(result, nullptr);
    // The rest of the page is the summary as ever.
    EXPECT_EQ(result->figures().correct, 1);
    if (c.alreadyOnServer) {
        // Sent: the attempt is filed as the one on the server, and no copy is left to be sent
        // again (an older autosave would have been filed in its place).
        EXPECT_EQ(result->notSentLine(), nullptr);
        EXPECT_TRUE(processUntil([&] {
            return holds(UserStore::TakenExams, id) &&
                   !holds(UserStore::PendingFullSubmissions, id);
        }));
        const std::optional<TakenExam> filed = store(UserStore::TakenExams)->getAs<TakenExam>(id);
        ASSERT_TRUE(filed.has_value());
        EXPECT_TRUE(filed->submittedAt.has_value());
        EXPECT_EQ(column(id, u"id"_s).size(), 1);
        return;
    }
    if (!c.serverStops) {
        EXPECT_EQ(result->notSentLine(), nullptr);
        EXPECT_EQ(result->pendingButton(), nullptr);
        EXPECT_EQ(column(id, u"score"_s), QStringList{u"1"_s});
        return;
    }
    EXPECT_TRUE(column(id, u"score"_s).isEmpty());
    ASSERT_NE(result->notSentLine(), nullptr);
    EXPECT_EQ(result->notSentLine()->text(),
              u"Not sent yet: saved on this computer. Send it from Pending Submissions."_s);
    // It stays: long after the message of the failure has gone.
    advance(30s);
    ManualTimers::settle();
    ASSERT_EQ(current<SubmitLarge>(), result);
    EXPECT_TRUE(result->notSentLine()->isVisible());
    // The whole line shows, however it wraps at the page's width.
    const QLabel *line = result->notSentLine();
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->width();
    ASSERT_NE(result->pendingButton(), nullptr);
    result->pendingButton()->click();
    auto *pending = waitFor<PendingSubmissionsPage>(10000);
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(processUntil([pending] { return !pending->entries().isEmpty(); }));
    EXPECT_EQ(pending->entries().first().record.examId, std::optional<QString>(id));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeamsDelivery,
    ::testing::Values(DeliveryCase{"ObjectiveSent", false, false},
                      DeliveryCase{"ObjectiveNotSent", false, true},
                      DeliveryCase{"EssayPartNotSent", true, true},
                      DeliveryCase{"ObjectiveAlreadyOnServer", false, false, true},
                      DeliveryCase{"EssayPartAlreadyOnServer", true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TakingFlowTest, AnAttemptCutShortIsScoredToldOfAndTakesTheServersScoreWhenSent)
{
    const QString id = takeNew(objectiveExam());
    ASSERT_FALSE(id.isEmpty());
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    // Both keyed answers right (q1 A, q2 B); every move saves the attempt in progress.
    QTest::keyClick(runner->view(), Qt::Key_A);
    QTest::keyClick(runner->view(), Qt::Key_Right);
    ManualTimers::settle();
    QTest::keyClick(runner->view(), Qt::Key_B);
    QTest::keyClick(runner->view(), Qt::Key_Right);
    ManualTimers::settle();

    // The application stops without a finish; the next run opens the stores again and the
    // sign-in runs the recovery.
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    const QList<UserStore> stores{UserStore::PendingFullSubmissions,
                                  UserStore::PendingObjSubmissions, UserStore::TakenExams,
                                  UserStore::DownloadedExams};
    for (const UserStore which : stores) {
        m_student->local().close(currentStoreName(which));
    }
    for (const UserStore which : stores) {
        if (which == UserStore::DownloadedExams) {
            m_student->store<Exam>(which);
        } else {
            m_student->store<TakenExam>(which);
        }
    }
    StoreNotices::instance().clear();
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());

    const auto taken = store(UserStore::TakenExams)->getAs<TakenExam>(id);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->score, 2);
    const auto pending = store(UserStore::PendingObjSubmissions)->getAs<TakenExam>(id);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->lastError,
              u"The application closed during the exam; this attempt was kept and can be sent."_s);
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    // Told once, on the next dashboard.
    const QList<StoreNotice> notices = StoreNotices::instance().takeFor(m_studentId);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().text().contains(u"\"Physics 1\""_s))
        << notices.first().text().toStdString();
    EXPECT_TRUE(notices.first().text().contains(u"Pending Submissions"_s));
    EXPECT_TRUE(StoreNotices::instance().takeFor(m_studentId).isEmpty());

    // A record kept by an earlier version says 0; the send from Pending Submissions gives it the
    // score the server worked out.
    TakenExam stale = *taken;
    stale.score = 0;
    m_student->put(UserStore::TakenExams, id, stale);
    auto *page = new PendingSubmissionsPage;
    m_navigator.push(page);
    ASSERT_TRUE(processUntil([page] { return !page->entries().isEmpty(); }));
    EXPECT_TRUE(page->card(id) != nullptr);
    QCoro::waitFor(page->retrySubmission(page->entries().first().store, id));
    EXPECT_EQ(column(id, u"score"_s), QStringList{u"2"_s});
    EXPECT_FALSE(holds(UserStore::PendingObjSubmissions, id));
    EXPECT_EQ(store(UserStore::TakenExams)->getAs<TakenExam>(id)->score, 2);
}

TEST_F(TakingFlowTest, AnEssayPartWhoseRecordIsGoneSendsNothingAndSaysSo)
{
    const QString id = takeNew(withEssay(objectiveExam(), {u"Explain inertia."_s}));
    ASSERT_FALSE(id.isEmpty());
    answerAndFinish();
    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    // Something else kept on this computer stays as it is.
    TakenExam other;
    other.examId = u"other-exam"_s;
    other.examName = u"Chemistry"_s;
    m_student->put(UserStore::PendingObjSubmissions, u"other-exam"_s, other);
    ASSERT_TRUE(QCoro::waitFor(store(UserStore::PendingFullSubmissions)->deleteKey(id)).ok());

    submitEssay(essay);
    ASSERT_TRUE(processUntil([this] { return current<TakeEssayPageLarge>() == nullptr; }));
    ManualTimers::settle();
    EXPECT_TRUE(column(id, u"score"_s).isEmpty()) << "nothing sent";
    EXPECT_FALSE(holds(UserStore::TakenExams, id));
    EXPECT_FALSE(holds(UserStore::PendingObjSubmissions, id));
    EXPECT_TRUE(holds(UserStore::PendingObjSubmissions, u"other-exam"_s));
    EXPECT_EQ(routeClasses(), QStringList{u"QLabel"_s});
    EXPECT_FALSE(m_window->isFullScreen());
    SnackBarHost *host = m_navigator.snackBarHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->currentMessage(),
              u"Nothing was sent: the answers of this exam are no longer saved on this "
              "computer."_s);
}

// The flow with the snack bars of the lists caught.
class SeamsFlow : public TakingFlowTest
{
protected:
    SnackCapture m_snacks;
};

TEST_F(SeamsFlow, AnEssayOnlyStartWhoseInProgressWriteFailsKeepsTheDownload)
{
    Exam exam = withEssay(objectiveExam(), {u"Explain inertia."_s});
    exam.questions.clear();
    const QString id = publish(exam);
    ASSERT_FALSE(id.isEmpty());
    signInStudent();
    const Exam retrieved = retrieve(id);
    store(UserStore::PendingFullSubmissions)->setFailWritesForTesting(1);
    startFromList(retrieved);
    // The write fails on the store's thread; the list hears of it afterwards.
    ASSERT_TRUE(processUntil([this] { return !m_snacks.messages().isEmpty(); }));
    ManualTimers::settle();

    EXPECT_EQ(current<TakeEssayPageLarge>(), nullptr) << "the attempt did not start";
    EXPECT_TRUE(downloaded(id)) << "the download stays";
    EXPECT_FALSE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(holds(UserStore::TakenExams, id));
    EXPECT_TRUE(
        m_snacks.lastMessage().startsWith(u"The exam could not be started on this computer: "_s))
        << m_snacks.lastMessage().toStdString();

    // Once the store takes the write, the same download starts.
    startFromList(*downloaded(id));
    ASSERT_NE(overview(), nullptr);
    EXPECT_TRUE(holds(UserStore::PendingFullSubmissions, id));
    EXPECT_FALSE(downloaded(id));
}

} // namespace
