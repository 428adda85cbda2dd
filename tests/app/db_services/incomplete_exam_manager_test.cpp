#include "store_fixture.h"

#include "class_services/suspicion.h"
#include "constants/secure_cipher.h"
#include "db_services/db_services.h"
#include "services/incomplete_exam_manager.h"

namespace {

using Recovery = UserStoresTest;

Store *pendingSubmissions()
{
    return lookupUserStore<TakenExam>(UserStore::PendingObjSubmissions);
}

TEST_F(Recovery, UnfinishedAttemptMovesToTakenAndPendingFinishedOneStays)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    TakenExam interrupted = sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Biology"));
    // One right, one wrong: scored as the runner scores it, not as the record said.
    for (const QString &chosen : {QStringLiteral("A"), QStringLiteral("C")}) {
        Answer answer;
        answer.question.type = QStringLiteral("normal");
        answer.question.correctanswer = QStringLiteral("A");
        answer.useranswer = chosen;
        answer.isanswered = true;
        interrupted.answers.append(answer);
    }
    TakenExam finished = sampleAttempt(QStringLiteral("e-2"), QStringLiteral("History"));
    finished.submittedAt = now().addSecs(-3600);
    DbPendingCompletion::add(QStringLiteral("e-1"), interrupted);
    DbPendingCompletion::add(QStringLiteral("e-2"), finished);

    // The application stopped with both in the in-progress store.
    startRun();
    setNow(now().addSecs(7200));
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());

    TakenExam expected = interrupted;
    expected.submittedAt = now();
    expected.score = 1;
    // The report of the part it was in says that the application closed during it.
    if (!expected.objSuspicion) {
        expected.objSuspicion = SuspicionReport{};
    }
    expected.objSuspicion->suspicionReasons.append(SuspicionReport::applicationClosedReason());
    DbTakenexamService taken;
    EXPECT_EQ(taken.get(QStringLiteral("e-1")), expected);
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("e-1")));
    // Filed for sending from the pending-submissions page as well, saying why it is there.
    TakenExam expectedPending = expected;
    expectedPending.lastError = IncompleteExamManager::recoveredText();
    const StoreValue pending = pendingSubmissions()->get(StoreKey(QStringLiteral("e-1")));
    ASSERT_TRUE(pending.recordPtr<TakenExam>());
    EXPECT_EQ(*pending.recordPtr<TakenExam>(), expectedPending);

    EXPECT_EQ(DbPendingCompletion::get(QStringLiteral("e-2")), finished);
    EXPECT_FALSE(taken.confirm(QStringLiteral("e-2")));
    EXPECT_FALSE(pendingSubmissions()->containsKey(StoreKey(QStringLiteral("e-2"))));

    // The moves reached the files.
    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    EXPECT_EQ(DbTakenexamService().get(QStringLiteral("e-1")), expected);
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("e-1")));
    EXPECT_TRUE(pendingSubmissions()->containsKey(StoreKey(QStringLiteral("e-1"))));
}

TEST_F(Recovery, AnAttemptAlreadyPendingSubmissionIsKeptAsFiled)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    TakenExam failedEarlier = sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Biology"));
    failedEarlier.lastError = QStringLiteral("No connection");
    pendingSubmissions()->put(StoreKey(QStringLiteral("e-1")),
                              StoreValue::fromRecord(failedEarlier));
    DbPendingCompletion::add(QStringLiteral("e-1"),
                             sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Biology")));

    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    EXPECT_EQ(*pendingSubmissions()->get(StoreKey(QStringLiteral("e-1"))).recordPtr<TakenExam>(),
              failedEarlier);
    EXPECT_TRUE(DbTakenexamService().confirm(QStringLiteral("e-1")));
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("e-1")));
}

// A full disk can refuse the large attempt and still take the small removal from the in-progress
// store: the attempt must not end up in neither.
TEST_F(Recovery, AnAttemptWhoseFilingFailsStaysInProgress)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    const TakenExam interrupted = sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Biology"));
    DbPendingCompletion::add(QStringLiteral("e-1"), interrupted);
    startRun();

    for (const UserStore refusing : {UserStore::PendingObjSubmissions, UserStore::TakenExams}) {
        SCOPED_TRACE(int(refusing));
        ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
        Store *store = lookupUserStore<TakenExam>(refusing);
        ASSERT_NE(store, nullptr);
        store->setFailWritesForTesting(1);
        QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
        EXPECT_EQ(DbPendingCompletion::get(QStringLiteral("e-1")), interrupted);

        // Still there on disk: the next sign-in tries again.
        startRun();
        ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
        EXPECT_EQ(DbPendingCompletion::get(QStringLiteral("e-1")), interrupted);
        startRun();
    }

    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    EXPECT_TRUE(DbTakenexamService().confirm(QStringLiteral("e-1")));
    EXPECT_TRUE(pendingSubmissions()->containsKey(StoreKey(QStringLiteral("e-1"))));
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("e-1")));
}

TEST_F(Recovery, NothingToDoAndNothingOpenAreNotFailures)
{
    // No store open at all.
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());

    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    EXPECT_TRUE(DbTakenexamService().entries().isEmpty());
}

TEST_F(Recovery, AttemptThatCannotBeMovedStaysForTheNextSignIn)
{
    // Only the encrypted stores are open: the taken-exams store is missing.
    setCurrentStoreUser(QStringLiteral("u-1"));
    ASSERT_TRUE(QCoro::waitFor(initializeEncryptedStoreKey(m_dir)).ok());
    ASSERT_TRUE(QCoro::waitFor(openEncryptedBoxes()).ok());
    const TakenExam interrupted = sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Biology"));
    DbPendingCompletion::add(QStringLiteral("e-1"), interrupted);

    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    EXPECT_EQ(DbPendingCompletion::get(QStringLiteral("e-1")), interrupted);
    EXPECT_FALSE(pendingSubmissions()->containsKey(StoreKey(QStringLiteral("e-1"))));

    // Once every store is open, the next run moves it.
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
    EXPECT_TRUE(DbTakenexamService().confirm(QStringLiteral("e-1")));
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("e-1")));
}

} // namespace
