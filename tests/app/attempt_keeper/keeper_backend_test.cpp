// The attempt keeper against the local server: what is filed after a send is the score the
// server worked out, for objective and essay-only attempts alike; and a send that fails while
// the network is down is kept, listed and, once the network is back, sent and filed.

#include "../class_services/record_samples.h"
#include "../supabase_service/local_user.h"
#include "backend_test_env.h"
#include "fault_proxy.h"

#include "constants/user_stats.h"
#include "db_services/db_services.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "services/attempt_keeper.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Secret-pass-123"_s;

void settleStores(const QList<Store *> &stores)
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        for (Store *store : stores) {
            EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
        }
    }
}

class KeeperBackend : public LocalBackendTest
{
protected:
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        setCurrentUserStats(UserStats{});
    }

    // An exam of one objective question (key "A") and, when asked, an essay part; none but
    // the essay for an essay-only exam. Published by a new teacher and begun a minute ago.
    Exam publish(bool essayOnly)
    {
        Exam exam = Samples::exam();
        exam.id.reset();
        exam.accessKey = QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
        exam.startDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
        if (essayOnly) {
            exam.questions.clear();
        } else {
            exam.hasEssay = false;
            exam.essay.reset();
        }
        QString teacherId;
        auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId);
        setAppBackendClient(teacher.get());
        {
            LocalUser local(teacherId);
            const auto uploaded = QCoro::waitFor(uploadExam(exam));
            EXPECT_TRUE(uploaded.success) << uploaded.message.toStdString();
            exam.id = local.store<Exam>(UserStore::Exams)->getAs<Exam>(exam.name)->id;
        }
        setAppBackendClient(nullptr);
        m_pg->exec(u"update public.exams set start_date = now() - interval '1 minute' "
                   "where id = $1"_s,
                   {*exam.id});
        return exam;
    }

    // The student's finished attempt: nothing answered, scored 5 on this computer (a score the
    // server does not give it).
    static TakenExam finished(const Exam &exam)
    {
        TakenExam attempt = convertAttempt(exam, u"S-17"_s, u"Ada"_s, localNow());
        attempt.score = 5;
        attempt.submittedAt = localNow();
        return attempt;
    }

    QString serverScore(const QString &examId)
    {
        return m_pg->scalar(u"select score from public.submissions where exam_id = $1"_s, {examId});
    }

    static QList<Store *> stores(LocalUser &local)
    {
        return {local.store<TakenExam>(UserStore::TakenExams),
                local.store<TakenExam>(UserStore::PendingFullSubmissions),
                local.store<TakenExam>(UserStore::PendingObjSubmissions)};
    }
};

class ServersScore : public KeeperBackend, public ::testing::WithParamInterface<bool>
{};

TEST_P(ServersScore, IsTheOneFiled)
{
    const bool essayOnly = GetParam();
    const Exam exam = publish(essayOnly);
    ASSERT_TRUE(exam.id);
    QString studentId;
    auto student = signInNewAccount(u"student"_s, kPassword, &studentId);
    setAppBackendClient(student.get());
    LocalUser local(studentId);
    stores(local); // opened, as at sign-in
    local.store<Exam>(UserStore::DownloadedExams);
    AttemptKeeper &keeper = AttemptKeeper::instance();
    // An essay-only attempt is filed with the taken exams as it begins.
    ASSERT_TRUE(QCoro::waitFor(
                    keeper.start(convertAttempt(exam, u"S-17"_s, u"Ada"_s, localNow()), essayOnly))
                    .ok());
    EXPECT_EQ(DbTakenexamService().confirm(*exam.id), essayOnly);

    const OperationResult<> result =
        QCoro::waitFor(keeper.send(finished(exam), submitTakenExam, localNow));
    ASSERT_TRUE(result.success) << result.message.toStdString();
    settleStores(stores(local));

    EXPECT_EQ(serverScore(*exam.id), u"0"_s);
    const std::optional<TakenExam> filed = DbTakenexamService().get(*exam.id);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->score, 0);
    EXPECT_TRUE(filed->submittedAt);
    EXPECT_FALSE(keeper.attempt(*exam.id));
    EXPECT_TRUE(keeper.pending().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Attempts, ServersScore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "EssayOnly" : "Objective");
                         });

TEST_F(KeeperBackend, ASendFailedByTheNetworkIsKeptAndFiledOnceARetryGetsThrough)
{
    const Exam exam = publish(false);
    ASSERT_TRUE(exam.id);
    FaultPlan plan;
    plan.faultShare = 0;
    plan.kinds = {ProxyFault::Refuse, ProxyFault::ResetInRequest};
    FaultProxy proxy(m_env.url, plan);
    ASSERT_TRUE(proxy.start());
    QString studentId;
    auto student = signInNewAccount(u"student"_s, kPassword, &studentId, proxy.url());
    setAppBackendClient(student.get());
    LocalUser local(studentId);
    stores(local); // opened, as at sign-in
    local.store<Exam>(UserStore::DownloadedExams);
    AttemptKeeper &keeper = AttemptKeeper::instance();
    ASSERT_TRUE(
        QCoro::waitFor(keeper.start(convertAttempt(exam, u"S-17"_s, u"Ada"_s, localNow()), false))
            .ok());

    // The network goes down before the finish.
    proxy.setFaultShare(1);
    const OperationResult<> failed =
        QCoro::waitFor(keeper.send(finished(exam), submitTakenExam, localNow));
    EXPECT_FALSE(failed.success);
    settleStores(stores(local));
    EXPECT_TRUE(serverScore(*exam.id).isEmpty());
    EXPECT_FALSE(DbTakenexamService().confirm(*exam.id));
    // Listed once, as finished, with what went wrong; its copy in progress is the finished one
    // too, so that no later sign-in takes it for an attempt cut short.
    const QList<AttemptKeeper::Pending> waiting = keeper.pending();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().record.score, 5);
    EXPECT_FALSE(waiting.first().record.lastError.isEmpty());
    ASSERT_TRUE(keeper.attempt(*exam.id));
    EXPECT_TRUE(keeper.attempt(*exam.id)->submittedAt);

    proxy.setFaultShare(0);
    QCoro::waitFor(keeper.retryAll(submitTakenExam, localNow, {}));
    settleStores(stores(local));
    EXPECT_EQ(serverScore(*exam.id), u"0"_s);
    const std::optional<TakenExam> filed = DbTakenexamService().get(*exam.id);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->score, 0);
    EXPECT_TRUE(keeper.pending().isEmpty());
    EXPECT_FALSE(keeper.attempt(*exam.id));
}

} // namespace
