// What a retry of a pending attempt files with the taken exams, above all when the backend holds
// the attempt already: an earlier send reached it and its answer was lost on the way back, so
// the failed-submissions copy and the in-progress copy of the same attempt both meet "already
// submitted" in one round of "Retry All".

#include "../supabase_service/local_user.h"

#include "class_services/suspicion.h"
#include "db_services/db_services.h"
#include "services/pending_retry.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExam = u"exam-1"_s;
const QString kAlready = u"You have already submitted this exam."_s;

DateTime at(int minute)
{
    return DateTime::fromLocal(2025, 3, 5, 10, minute).value();
}

// The attempt as it was sent at the time-up: score, essay report and finish time.
TakenExam sentAttempt()
{
    TakenExam t;
    t.examId = kExam;
    t.examName = u"Physics"_s;
    t.score = 7;
    t.essaySuspicion = SuspicionReport{}.copyWithExit(u"timeout"_s);
    t.submittedAt = at(40);
    return t;
}

// The runner's copy in the in-progress store: the same answers, an older state.
TakenExam inProgressCopy(qint64 score)
{
    TakenExam t = sentAttempt();
    t.score = score;
    t.essaySuspicion.reset();
    t.submittedAt.reset();
    return t;
}

// An essay-only exam: its attempt is filed with the taken exams when it starts, before any
// answer, without a finish time; the copy that was sent holds the answer.
TakenExam essayOnly(const QString &answer)
{
    TakenExam t = sentAttempt();
    AnsweredEssayquestion written;
    written.answer = answer;
    written.isanswered = !answer.isEmpty();
    t.essayAnswers = AnsweredEssayService{};
    t.essayAnswers->name = u"Essay"_s;
    t.essayAnswers->answers = {written};
    return t;
}

TakenExam essayOnlyAtStart()
{
    TakenExam t = essayOnly(QString());
    t.score = 0;
    t.essaySuspicion.reset();
    t.submittedAt.reset();
    return t;
}

struct RetryCase
{
    const char *name;
    std::optional<TakenExam> filedBefore; // with the taken exams before the retry
    TakenExam pending;                    // the copy that is retried
    OperationResult<> sent;
    std::optional<qint64> serverScore; // none: the server cannot say
    bool kept;                         // still pending afterwards
    std::optional<TakenExam> filedAfter;
    int scoreQuestions; // how often the server was asked for the score
};

TakenExam withScore(TakenExam t, qint64 score)
{
    t.score = score;
    return t;
}

TakenExam withFinish(TakenExam t, const DateTime &time)
{
    t.submittedAt = time;
    return t;
}

class PendingRetryFiling : public testing::TestWithParam<RetryCase>
{
protected:
    LocalUser m_user{u"student-1"_s};
};

TEST_P(PendingRetryFiling, FilesWhatTheServerHolds)
{
    const RetryCase &c = GetParam();
    Store *taken = m_user.store<TakenExam>(UserStore::TakenExams);
    Store *pending = m_user.store<TakenExam>(UserStore::PendingFullSubmissions);
    if (c.filedBefore) {
        m_user.put(UserStore::TakenExams, kExam, *c.filedBefore);
    }
    m_user.put(UserStore::PendingFullSubmissions, kExam, c.pending);

    int questions = 0;
    const PendingRetry::Send send = [&c](TakenExam) -> QCoro::Task<OperationResult<>> {
        co_return c.sent;
    };
    const PendingRetry::ServerScore score =
        [&c, &questions](QString examId) -> QCoro::Task<OperationResult<qint64>> {
        ++questions;
        EXPECT_EQ(examId, kExam);
        if (c.serverScore) {
            co_return OperationResult<qint64>::ok(u"Submission found"_s, *c.serverScore);
        }
        co_return OperationResult<qint64>::failure(u"Network error."_s);
    };
    const PendingRetry::Result result = QCoro::waitFor(
        PendingRetry::sendAttempt(pending, kExam, c.pending, send, score, [] { return at(50); }));

    EXPECT_EQ(result.outcome == PendingRetry::Outcome::Sent, !c.kept);
    EXPECT_EQ(pending->containsKey(StoreKey(kExam)), c.kept);
    EXPECT_EQ(KeyedStoreService<TakenExam>(taken).get(kExam), c.filedAfter);
    EXPECT_EQ(questions, c.scoreQuestions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingRetryFiling,
    testing::Values(
        // A send that goes through files this copy as it is.
        RetryCase{"Sent", std::nullopt, sentAttempt(),
                  OperationResult<>::ok(u"Submission successful"_s), std::nullopt, false,
                  sentAttempt(), 0},
        // The failed-submissions copy went first and is filed: the in-progress copy, older,
        // must not replace it (it has no essay report and no finish time).
        RetryCase{"AlreadyOnServerKeepsTheRecordFiled", sentAttempt(), inProgressCopy(7),
                  OperationResult<>::failure(kAlready), 7, false, sentAttempt(), 1},
        // Nothing filed yet: this copy is, with the score the server gave the attempt.
        RetryCase{"AlreadyOnServerFilesThisCopyWithTheServersScore", std::nullopt,
                  inProgressCopy(0), OperationResult<>::failure(kAlready), 7, false,
                  withFinish(inProgressCopy(7), at(50)), 1},
        RetryCase{"AlreadyOnServerTheFiledRecordTakesTheServersScore", withScore(sentAttempt(), 3),
                  inProgressCopy(3), OperationResult<>::failure(kAlready), 7, false, sentAttempt(),
                  1},
        // The record filed when an essay-only attempt started holds no answer: the copy that
        // was sent takes its place, else the student's answers would leave this computer.
        RetryCase{"AlreadyOnServerTheCopyFiledAtTheStartGivesWay", essayOnlyAtStart(),
                  essayOnly(u"Plants make sugar from light."_s),
                  OperationResult<>::failure(kAlready), 7, false,
                  essayOnly(u"Plants make sugar from light."_s), 1},
        RetryCase{"AlreadyOnServerScoreUnreadableKeepsItsOwn", std::nullopt, inProgressCopy(4),
                  OperationResult<>::failure(kAlready), std::nullopt, false,
                  withFinish(inProgressCopy(4), at(50)), 1},
        RetryCase{"NotSentStaysPending", std::nullopt, inProgressCopy(4),
                  OperationResult<>::failure(u"Network error. Please check your internet "
                                             "connection."_s),
                  std::nullopt, true, std::nullopt, 0}),
    [](const testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

// One round of "Retry All" after a time-up whose answer was lost: both copies meet "already
// submitted"; what is filed is the attempt as sent, with the server's score, and nothing is
// left pending.
TEST(PendingRetryAll, BothCopiesOfAnAttemptAlreadyOnTheServerLeaveTheSentOneFiled)
{
    LocalUser user(u"student-2"_s);
    Store *failed = user.store<TakenExam>(UserStore::PendingObjSubmissions);
    Store *inProgress = user.store<TakenExam>(UserStore::PendingFullSubmissions);
    Store *taken = user.store<TakenExam>(UserStore::TakenExams);
    user.put(UserStore::PendingObjSubmissions, kExam, sentAttempt());
    user.put(UserStore::PendingFullSubmissions, kExam, inProgressCopy(7));

    QStringList sends;
    const PendingRetry::Send send = [&sends](TakenExam t) -> QCoro::Task<OperationResult<>> {
        sends.append(t.essaySuspicion ? u"sent copy"_s : u"in-progress copy"_s);
        co_return OperationResult<>::failure(kAlready);
    };
    const PendingRetry::ServerScore score = [](QString) -> QCoro::Task<OperationResult<qint64>> {
        co_return OperationResult<qint64>::ok(u"Submission found"_s, 7);
    };
    QCoro::waitFor(
        PendingRetry::retryAll({failed, inProgress}, send, score, [] { return at(50); }, {}));

    EXPECT_EQ(sends, (QStringList{u"sent copy"_s, u"in-progress copy"_s}));
    EXPECT_TRUE(failed->isEmpty());
    EXPECT_TRUE(inProgress->isEmpty());
    EXPECT_EQ(KeyedStoreService<TakenExam>(taken).get(kExam), sentAttempt());
}

// "Retry All" after a finish whose send failed: the failed-submissions copy is the attempt as
// finished, the in-progress copy the last autosave before it (no score, no finish time, no
// essay report). While the finished copy cannot be sent, its autosave is not sent in its place:
// the teacher would get the attempt without its finish time and report, and the taken exams
// would show the autosave's score. An attempt kept only in progress is still sent.
struct ShadowedCase
{
    const char *name;
    QString firstAnswer; // what the send of the finished copy meets
};

class PendingRetryAllShadowed : public testing::TestWithParam<ShadowedCase>
{
protected:
    LocalUser m_user{u"student-3"_s};
};

TEST_P(PendingRetryAllShadowed, AnAutosaveIsNotSentWhileItsFinishedCopyIsPending)
{
    const ShadowedCase &c = GetParam();
    const QString other = u"exam-2"_s;
    Store *failed = m_user.store<TakenExam>(UserStore::PendingObjSubmissions);
    Store *inProgress = m_user.store<TakenExam>(UserStore::PendingFullSubmissions);
    Store *taken = m_user.store<TakenExam>(UserStore::TakenExams);
    m_user.put(UserStore::PendingObjSubmissions, kExam, sentAttempt());
    m_user.put(UserStore::PendingFullSubmissions, kExam, inProgressCopy(0));
    TakenExam onlyInProgress = inProgressCopy(0);
    onlyInProgress.examId = other;
    m_user.put(UserStore::PendingFullSubmissions, other, onlyInProgress);

    // The network comes back after the first send.
    QStringList sends;
    const PendingRetry::Send send = [&sends, &c](TakenExam t) -> QCoro::Task<OperationResult<>> {
        sends.append(*t.examId + (t.essaySuspicion ? u" sent copy"_s : u" autosave"_s));
        if (sends.size() == 1) {
            co_return OperationResult<>::failure(c.firstAnswer);
        }
        co_return OperationResult<>::ok(u"Submission successful"_s);
    };
    QCoro::waitFor(
        PendingRetry::retryAll({failed, inProgress}, send, {}, [] { return at(50); }, {}));

    EXPECT_EQ(sends, (QStringList{u"exam-1 sent copy"_s, u"exam-2 autosave"_s}));
    TakenExam stillPending = sentAttempt();
    stillPending.lastError = c.firstAnswer;
    EXPECT_EQ(KeyedStoreService<TakenExam>(failed).get(kExam), stillPending);
    EXPECT_TRUE(inProgress->containsKey(StoreKey(kExam)));
    EXPECT_FALSE(taken->containsKey(StoreKey(kExam)));
    EXPECT_FALSE(inProgress->containsKey(StoreKey(other)));
    EXPECT_TRUE(taken->containsKey(StoreKey(other)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingRetryAllShadowed,
    testing::Values(
        ShadowedCase{"RateLimited", u"Too many attempts. Please wait 30 seconds and try again."_s},
        ShadowedCase{"ServerError", u"Unexpected error. Submission saved for retry."_s},
        ShadowedCase{"NetworkDropped", u"Network error. Please check your internet connection."_s},
        ShadowedCase{"ExamGone",
                     u"The exam you are trying to submit does not exist on the server."_s}),
    [](const testing::TestParamInfo<ShadowedCase> &info) { return std::string(info.param.name); });

} // namespace
