// The attempt keeper's rules where the screens broke them: a send filed in the stores of the
// account that started it, the in-progress copy kept while the taken exams refuse the record, a
// send that ends after its page closed; and the mends of what the walks met: a mouse pick kept at
// once, the result page's "Not sent yet" line, an essay part cut off by a crash, the record of a
// forced end, and a finish not sent that is no crash.

#include "../db_services/store_fixture.h"
#include "../essay_taking/essay_fixture.h"

#include "db_services/db_services.h"
#include "large_screens/taking_tests/submit_large.h"
#include "services/attempt_keeper.h"
#include "services/incomplete_exam_manager.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kNetwork = u"Network error. Please check your internet connection."_s;

// Lets the writes queued so far reach the disk, and what they start in turn (a filing, then the
// removal it allows), before the test looks.
void flushStores(const QList<Store *> &stores)
{
    for (int round = 0; round < 4; ++round) {
        ManualTimers::settle();
        for (Store *store : stores) {
            if (store) {
                EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
            }
        }
    }
    ManualTimers::settle();
}

// A send the test answers when it likes.
class HeldSend : public QObject
{
    Q_OBJECT

public:
    OperationResult<> result = OperationResult<>::ok(u"Submission successful"_s);
    int calls = 0;

    PendingRetry::Send function()
    {
        return [this](TakenExam) -> QCoro::Task<OperationResult<>> {
            ++calls;
            co_await qCoro(this, &HeldSend::released);
            co_return result;
        };
    }

Q_SIGNALS:
    void released();
};

PendingRetry::Send answering(OperationResult<> result)
{
    return [result](TakenExam) -> QCoro::Task<OperationResult<>> {
        co_return result;
    };
}

DateTime at(int minute)
{
    return DateTime::fromLocal(2025, 3, 5, 10, minute).value();
}

// ---- The runner and the essay part, through the keeper -----------------------------------------

class KeeperOnTheRunner : public EssayTest
{
protected:
    void settle() { settleStores(); }
    Store *failed() { return m_user.store<TakenExam>(UserStore::PendingObjSubmissions); }

    // The attempt under exam-1 as a new run of the application finds it after the computer
    // stopped now: the store's file as it is on disk, opened afresh.
    std::optional<TakenExam> afterAPowerCut()
    {
        EXPECT_TRUE(QCoro::waitFor(pending()->flush()).ok());
        QTemporaryDir copy;
        EXPECT_TRUE(
            QFile::copy(pending()->filePath(),
                        QDir(copy.path()).filePath(QFileInfo(pending()->filePath()).fileName())));
        LocalStore fresh(copy.path());
        EXPECT_TRUE(registerRecordAdapters(fresh.registry()).ok());
        const StoreOpenResult opened =
            QCoro::waitFor(fresh.open<TakenExam>(pending()->name(), secureCipher()));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return opened.ok() ? opened.store->getAs<TakenExam>(u"exam-1"_s) : std::nullopt;
    }

    QString answeredLine() const { return view()->headerRightText(); }
    void clickDone()
    {
        static_cast<QAbstractButton *>(view()->doneButton())->click();
        ManualTimers::settle();
    }
};

QList<Question> threeQuestions()
{
    return {normalQuestion(u"q1"_s, u"A"_s), normalQuestion(u"q2"_s, u"B"_s),
            normalQuestion(u"q3"_s, u"C"_s)};
}

// A pick with the mouse is the student's answer as soon as it is made, as a key's is: the
// computer may stop before the next move.
TEST_F(KeeperOnTheRunner, AMousePickAndTheStrikeOutThatClearsItAreKeptAtOnce)
{
    open(downloadedExam(threeQuestions()));
    EXPECT_EQ(answeredLine(), u"Answered: 0/3"_s);

    QTest::mouseClick(view()->optionRow(2), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(answeredLine(), u"Answered: 1/3"_s);
    const std::optional<TakenExam> picked = afterAPowerCut();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->answers.at(0).useranswer, u"C"_s);
    EXPECT_TRUE(picked->answers.at(0).isanswered);

    // Striking the picked option out clears the pick: kept at once as well.
    QTest::mouseClick(view()->strikeBadge(2), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_EQ(answeredLine(), u"Answered: 0/3"_s);
    const std::optional<TakenExam> struck = afterAPowerCut();
    ASSERT_TRUE(struck);
    EXPECT_EQ(struck->answers.at(0).useranswer, u"F"_s);
    EXPECT_FALSE(struck->answers.at(0).isanswered);
    EXPECT_EQ(struck->answers.at(0).boolsforstrikethrough,
              (QList<bool>{false, false, true, false, false}));
}

TEST_F(KeeperOnTheRunner, ASendThatEndsAfterItsPageClosedIsStillFiled)
{
    open(downloadedExam({normalQuestion(u"q1"_s, u"A"_s)}));
    key(Qt::Key_A);
    m_submission.hold = true;
    clickDone();
    ASSERT_EQ(m_submission.sent.size(), 1);

    // The page goes while the send is under way (the window closed, the stack was reset).
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    ASSERT_FALSE(m_page);
    m_submission.hold = false;
    Q_EMIT m_submission.released();
    settle();

    const std::optional<TakenExam> filed = DbTakenexamService(taken()).get(u"exam-1"_s);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->answers.at(0).useranswer, u"A"_s);
    EXPECT_TRUE(filed->submittedAt);
    EXPECT_FALSE(stored());
}

// A part ended by force records why, and the loss that ended it with its length up to the end.
struct ForcedEndCase
{
    const char *name;
    bool essay;
    bool byFocusLoss; // else by the time limit
    QString exitReason;
};

class ForcedEnd : public KeeperOnTheRunner, public ::testing::WithParamInterface<ForcedEndCase>
{};

TEST_P(ForcedEnd, RecordsItsReasonAndTheEndingLossUpToTheEnd)
{
    const ForcedEndCase &c = GetParam();
    Exam exam = c.essay ? essayOnlyExam({{u"Explain"_s, 10}}) : downloadedExam(threeQuestions());
    exam.duration = 1;
    if (c.essay) {
        exam.essay->duration = 1;
        storeAttempt(exam);
        openOverview();
    } else {
        open(exam);
    }
    m_submission.hold = true;
    if (c.byFocusLoss) {
        advance(10s);
        m_fakes.window.simulateBlur();
        // The grace period runs out with the window still away.
        advance(7s);
    } else {
        advance(61s);
        advance(8s); // the time-up notice submits by itself
    }
    ManualTimers::settle();
    ASSERT_EQ(m_submission.sent.size(), 1);
    const TakenExam &sent = m_submission.sent.first();
    const std::optional<SuspicionReport> &report =
        c.essay ? sent.essaySuspicion : sent.objSuspicion;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exitReason, c.exitReason);
    if (c.byFocusLoss) {
        EXPECT_EQ(report->blurCount, 1);
        ASSERT_EQ(report->blurDurations.size(), 1);
        EXPECT_GE(report->blurDurations.first(), Duration(7s));
    } else {
        EXPECT_EQ(report->blurCount, 0);
    }
    m_submission.hold = false;
    Q_EMIT m_submission.released();
    settle();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ForcedEnd,
    ::testing::Values(ForcedEndCase{"ObjectiveByFocusLoss", false, true, u"blur-timeout"_s},
                      ForcedEndCase{"ObjectiveByTime", false, false, u"timeout"_s},
                      ForcedEndCase{"EssayByFocusLoss", true, true, u"blur-timeout"_s},
                      ForcedEndCase{"EssayByTime", true, false, u"timeout"_s}),
    [](const ::testing::TestParamInfo<ForcedEndCase> &info) { return info.param.name; });

// After a failed send the result page says "Not sent yet"; once a retry from Pending
// Submissions gets through, the page reached again says no such thing.
TEST_F(KeeperOnTheRunner, TheNotSentLineFollowsWhatTheServerHolds)
{
    TakenExam finished = convertAttempt(downloadedExam(threeQuestions()), u"S-17"_s, u"Ada"_s,
                                        m_fakes.localClock()());
    finished.submittedAt = m_fakes.localClock()();
    finished.lastError = kNetwork;
    m_user.put(UserStore::PendingObjSubmissions, u"exam-1"_s, finished);
    auto *result = new SubmitLarge(finished, SubmitLarge::Delivery::NotSent);
    m_navigator.push(result);
    ManualTimers::settle();
    ASSERT_TRUE(result->notSentLine() && result->notSentLine()->isVisible());

    // A retry that fails leaves the line.
    AttemptKeeper &keeper = AttemptKeeper::instance();
    QCoro::waitFor(keeper.retry(failed(), u"exam-1"_s,
                                answering(OperationResult<>::failure(kNetwork)),
                                m_fakes.localClock(), {}));
    settle();
    EXPECT_TRUE(result->notSentLine()->isVisible());

    QCoro::waitFor(keeper.retry(failed(), u"exam-1"_s,
                                answering(OperationResult<>::ok(u"Submission successful"_s)),
                                m_fakes.localClock(), {}));
    settle();
    EXPECT_FALSE(result->notSentLine()->isVisible());
    EXPECT_FALSE(result->pendingButton()->isVisible());
}

// ---- The stores behind the keeper -------------------------------------------------------------

class KeeperStores : public UserStoresTest
{
protected:
    static Store *of(const QString &user, UserStore which)
    {
        return appLocalStore()->lookup<TakenExam>(userStoreName(which, user));
    }
    static void flushAll(const QString &user)
    {
        flushStores({of(user, UserStore::PendingFullSubmissions),
                     of(user, UserStore::PendingObjSubmissions), of(user, UserStore::TakenExams)});
    }
    static TakenExam begun(const QString &examId)
    {
        TakenExam attempt = sampleAttempt(examId, u"Biology"_s);
        Answer answer;
        answer.question.type = u"normal"_s;
        answer.question.correctanswer = u"A"_s;
        answer.useranswer = u"A"_s;
        answer.isanswered = true;
        attempt.answers = {answer};
        return attempt;
    }
    static TakenExam finishedOf(TakenExam attempt)
    {
        attempt.submittedAt = at(40);
        attempt.score = 1;
        return attempt;
    }
};

TEST_F(KeeperStores, ASendIsFiledInTheStoresOfTheAccountThatStartedIt)
{
    ASSERT_TRUE(signIn(u"student-a"_s).ok());
    AttemptKeeper &keeper = AttemptKeeper::instance();
    ASSERT_TRUE(QCoro::waitFor(keeper.start(begun(u"e-1"_s), false)).ok());
    HeldSend held;
    auto sending = keeper.send(finishedOf(begun(u"e-1"_s)), held.function(), [] { return at(41); });
    ASSERT_EQ(held.calls, 1);

    // Meanwhile student a signs out and student b signs in on this computer.
    ASSERT_TRUE(signIn(u"student-b"_s).ok());
    Q_EMIT held.released();
    EXPECT_TRUE(QCoro::waitFor(std::move(sending)).success);
    flushAll(u"student-a"_s);

    const std::optional<TakenExam> filed =
        of(u"student-a"_s, UserStore::TakenExams)->getAs<TakenExam>(u"e-1"_s);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->submittedAt, at(40));
    EXPECT_FALSE(of(u"student-a"_s, UserStore::PendingFullSubmissions)->containsKey(u"e-1"_s));
    for (const UserStore which : {UserStore::TakenExams, UserStore::PendingFullSubmissions,
                                  UserStore::PendingObjSubmissions}) {
        EXPECT_TRUE(of(u"student-b"_s, which)->isEmpty()) << int(which);
    }
}

TEST_F(KeeperStores, ARefusedTakenWriteKeepsTheInProgressCopy)
{
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    AttemptKeeper &keeper = AttemptKeeper::instance();
    ASSERT_TRUE(QCoro::waitFor(keeper.start(begun(u"e-1"_s), false)).ok());
    of(u"u-1"_s, UserStore::TakenExams)->setFailWritesForTesting(1);

    const OperationResult<> result = QCoro::waitFor(keeper.send(
        finishedOf(begun(u"e-1"_s)), answering(OperationResult<>::ok(u"Submission successful"_s)),
        [] { return at(41); }));
    EXPECT_TRUE(result.success);
    flushAll(u"u-1"_s);

    // The next run still finds the attempt on this computer, and a retry files it.
    startRun();
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    // Kept as it was sent, finished.
    ASSERT_TRUE(keeper.attempt(u"e-1"_s));
    EXPECT_EQ(keeper.attempt(u"e-1"_s)->submittedAt, at(40));
    EXPECT_FALSE(DbTakenexamService().confirm(u"e-1"_s));
    QCoro::waitFor(keeper.retryAll(
        answering(OperationResult<>::failure(u"You have already submitted this exam."_s)),
        [] { return at(50); }, {}));
    flushAll(u"u-1"_s);
    EXPECT_TRUE(DbTakenexamService().confirm(u"e-1"_s));
    EXPECT_FALSE(keeper.attempt(u"e-1"_s));
}

// The essay part was being answered when the computer stopped: the attempt waits in Pending
// Submissions saying why, as an objective part cut off does.
TEST_F(KeeperStores, AnEssayPartCutOffByACrashSaysWhyItWaits)
{
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    TakenExam handedOver = finishedOf(begun(u"e-1"_s));
    AnsweredEssayquestion written;
    written.answer = u"Plants make sugar from light."_s;
    written.isanswered = true;
    handedOver.essayAnswers = AnsweredEssayService{};
    handedOver.essayAnswers->answers = {written};
    AttemptKeeper::instance().keep(handedOver);
    flushAll(u"u-1"_s);

    startRun();
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    flushAll(u"u-1"_s);

    const QList<AttemptKeeper::Pending> waiting = AttemptKeeper::instance().pending();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().record.lastError, IncompleteExamManager::recoveredText());
    EXPECT_EQ(waiting.first().record.essayAnswers, handedOver.essayAnswers);
    EXPECT_FALSE(AttemptKeeper::instance().attempt(u"e-1"_s));
    EXPECT_TRUE(DbTakenexamService().confirm(u"e-1"_s));
}

// A finish whose send failed is no crash: the next sign-in says that the attempt has not been
// sent and where it waits, not that the application closed during the exam.
TEST_F(KeeperStores, AFinishNotSentIsToldAsNotSentAtTheNextSignIn)
{
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    AttemptKeeper &keeper = AttemptKeeper::instance();
    ASSERT_TRUE(QCoro::waitFor(keeper.start(begun(u"e-1"_s), false)).ok());
    const OperationResult<> result = QCoro::waitFor(
        keeper.send(finishedOf(begun(u"e-1"_s)), answering(OperationResult<>::failure(kNetwork)),
                    [] { return at(41); }));
    EXPECT_FALSE(result.success);
    flushAll(u"u-1"_s);

    startRun();
    ASSERT_TRUE(signIn(u"u-1"_s).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    const QList<StoreNotice> notices = StoreNotices::instance().takeFor(u"u-1"_s);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().kind, StoreNotice::Kind::NotSent);
    EXPECT_EQ(notices.first().text(),
              u"Your exam \"Biology\" was finished but has not been sent yet. It is saved on this "
              "computer: send it from Pending Submissions."_s);
    const QList<AttemptKeeper::Pending> waiting = keeper.pending();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().record.lastError, kNetwork);
    EXPECT_EQ(waiting.first().record.submittedAt, at(40));
    EXPECT_FALSE(DbTakenexamService().confirm(u"e-1"_s));
}

} // namespace

#include "keeper_test.moc"
