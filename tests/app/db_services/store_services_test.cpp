#include "store_fixture.h"

#include "db_services/db_services.h"
#include "db_services/practice_attempts.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using StoreServices = UserStoresTest;

TEST_F(StoreServices, KeyedStoreBehaviour)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    DbTakenexamService taken;
    EXPECT_FALSE(taken.confirm(QStringLiteral("e-1")));
    EXPECT_FALSE(taken.get(QStringLiteral("e-1")));

    // Visible at once, before the file write has finished.
    auto write = taken.add(QStringLiteral("e-1"),
                           sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Maths")));
    EXPECT_TRUE(taken.confirm(QStringLiteral("e-1")));
    EXPECT_TRUE(QCoro::waitFor(std::move(write)).ok());

    TakenExam changed = sampleAttempt(QStringLiteral("e-1"), QStringLiteral("Maths"));
    changed.score = 9;
    taken.add(QStringLiteral("e-1"), changed);
    EXPECT_EQ(taken.get(QStringLiteral("e-1"))->score, 9);

    DbDownloadedExamsService downloaded;
    downloaded.add(QStringLiteral("srv-1"), sampleExam(QStringLiteral("Physics")));
    downloaded.deleteKey(QStringLiteral("srv-1"));
    EXPECT_FALSE(downloaded.confirm(QStringLiteral("srv-1")));

    DbExamService exams;
    exams.add(QStringLiteral("Draft"), sampleExam(QStringLiteral("Draft")));
    ASSERT_TRUE(QCoro::waitFor(exams.rename(QStringLiteral("Draft"), QStringLiteral("Final"),
                                            sampleExam(QStringLiteral("Final"))))
                    .ok());
    EXPECT_FALSE(exams.confirm(QStringLiteral("Draft")));
    EXPECT_EQ(exams.get(QStringLiteral("Final"))->name, QStringLiteral("Final"));
    // Renaming drops nothing into the bin.
    EXPECT_TRUE(RecycleExamService().entries().isEmpty());

    // Everything reached the file.
    EXPECT_TRUE(QCoro::waitFor(taken.store()->flush()).ok());
    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    EXPECT_EQ(DbTakenexamService().get(QStringLiteral("e-1"))->score, 9);
    EXPECT_TRUE(DbExamService().confirm(QStringLiteral("Final")));
    EXPECT_FALSE(DbDownloadedExamsService().confirm(QStringLiteral("srv-1")));
}

TEST_F(StoreServices, ServiceWithoutAnOpenStoreFails)
{
    DbExamService exams; // nobody signed in
    EXPECT_FALSE(exams.isOpen());
    EXPECT_FALSE(
        QCoro::waitFor(exams.add(QStringLiteral("A"), sampleExam(QStringLiteral("A")))).ok());
    EXPECT_FALSE(exams.confirm(QStringLiteral("A")));
    EXPECT_FALSE(QCoro::waitFor(DbPendingCompletion::add(
                                    QStringLiteral("e"),
                                    sampleAttempt(QStringLiteral("e"), QStringLiteral("E"))))
                     .ok());
    EXPECT_FALSE(DbPracticeAttemptsService::list(QStringLiteral("p")).ok());
}

TEST_F(StoreServices, DeleteMovesTheExamToTheBinAndRestoreBringsItBack)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    DbExamService exams;
    RecycleExamService bin;
    setNow(now().addUSecs(123'456)); // a sub-millisecond part that the bin does not keep
    exams.add(QStringLiteral("Algebra"), sampleExam(QStringLiteral("Algebra"), 45));
    ASSERT_TRUE(QCoro::waitFor(exams.deleteKey(QStringLiteral("Algebra"))).ok());

    EXPECT_FALSE(exams.confirm(QStringLiteral("Algebra")));
    const auto entry = bin.get(QStringLiteral("Algebra"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->exam, sampleExam(QStringLiteral("Algebra"), 45));
    EXPECT_EQ(entry->previousKey, QStringLiteral("Algebra"));
    EXPECT_EQ(entry->deletedAt, DateTime::fromMSecsSinceEpoch(now().msecsSinceEpoch(), false));
    EXPECT_FALSE(entry->deletedAt.isUtc());

    // The entry survives a restart as it was.
    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    EXPECT_EQ(RecycleExamService().get(QStringLiteral("Algebra")), entry);

    // Restoring replaces an exam made under the same name meanwhile.
    DbExamService().add(QStringLiteral("Algebra"), sampleExam(QStringLiteral("Algebra"), 10));
    EXPECT_TRUE(RecycleExamService().restore(QStringLiteral("Algebra")));
    EXPECT_EQ(DbExamService().get(QStringLiteral("Algebra"))->duration, 45);
    // The entry leaves the bin once the exam is back on disk.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return !RecycleExamService().get(QStringLiteral("Algebra")); }, 5000));
}

TEST_F(StoreServices, BinEdgeCases)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    DbExamService exams;
    RecycleExamService bin;

    // Deleting what is not there changes nothing.
    exams.add(QStringLiteral("Kept"), sampleExam(QStringLiteral("Kept")));
    EXPECT_TRUE(QCoro::waitFor(exams.deleteKey(QStringLiteral("Missing"))).ok());
    EXPECT_TRUE(bin.entries().isEmpty());
    EXPECT_TRUE(exams.confirm(QStringLiteral("Kept")));

    // Two deletions of one name keep the later exam.
    exams.add(QStringLiteral("Quiz"), sampleExam(QStringLiteral("Quiz"), 10));
    exams.deleteKey(QStringLiteral("Quiz"));
    exams.add(QStringLiteral("Quiz"), sampleExam(QStringLiteral("Quiz"), 20));
    exams.deleteKey(QStringLiteral("Quiz"));
    ASSERT_EQ(bin.entries().size(), 1);
    EXPECT_EQ(bin.get(QStringLiteral("Quiz"))->exam.duration, 20);

    // Restoring a key the bin does not hold gives false and changes nothing.
    EXPECT_FALSE(bin.restore(QStringLiteral("Missing")));
    EXPECT_EQ(bin.entries().size(), 1);
    EXPECT_FALSE(exams.confirm(QStringLiteral("Missing")));

    // Without an open bin nothing is deleted: the exam must not vanish.
    setCurrentStoreUser(QStringLiteral("nobody"));
    EXPECT_FALSE(QCoro::waitFor(exams.deleteKey(QStringLiteral("Kept"))).ok());
    EXPECT_TRUE(exams.confirm(QStringLiteral("Kept")));
    // Nor is anything taken out of the bin when the made-exams store is not open.
    EXPECT_FALSE(bin.restore(QStringLiteral("Quiz")));
    EXPECT_TRUE(bin.get(QStringLiteral("Quiz")));
}

TEST_F(StoreServices, NothingLeavesAStoreBeforeItsNewPlaceHoldsIt)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    DbExamService exams;
    RecycleExamService bin;
    const Exam draft = sampleExam(QStringLiteral("Draft"), 30);
    ASSERT_TRUE(QCoro::waitFor(exams.add(draft.name, draft)).ok());
    QSignalSpy refused(exams.store(), &Store::writeFailed);

    // A new name the store cannot hold (300 bytes) changes nothing and is reported.
    const QString tooLong(300, QLatin1Char('n'));
    EXPECT_FALSE(QCoro::waitFor(exams.rename(draft.name, tooLong, sampleExam(tooLong))).ok());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(exams.get(draft.name), draft);
    EXPECT_EQ(exams.entries().size(), 1);

    // A rename whose write fails keeps the record under its old name.
    exams.store()->setFailWritesForTesting(1);
    EXPECT_FALSE(QCoro::waitFor(exams.rename(draft.name, QStringLiteral("Final"),
                                             sampleExam(QStringLiteral("Final"))))
                     .ok());
    EXPECT_EQ(exams.get(draft.name), draft);
    EXPECT_FALSE(exams.confirm(QStringLiteral("Final")));

    // A deletion whose bin write fails keeps the exam where it was.
    bin.store()->setFailWritesForTesting(1);
    EXPECT_FALSE(QCoro::waitFor(exams.deleteKey(draft.name)).ok());
    EXPECT_EQ(exams.get(draft.name), draft);
    EXPECT_TRUE(bin.entries().isEmpty());

    // A restore whose write fails keeps the entry in the bin.
    ASSERT_TRUE(QCoro::waitFor(exams.deleteKey(draft.name)).ok());
    exams.store()->setFailWritesForTesting(1);
    EXPECT_TRUE(bin.restore(draft.name));
    EXPECT_TRUE(QCoro::waitFor(exams.store()->flush()).ok());
    EXPECT_TRUE(QCoro::waitFor(bin.store()->flush()).ok());
    EXPECT_TRUE(bin.get(draft.name));
    EXPECT_FALSE(exams.confirm(draft.name));

    // What reached the files agrees.
    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    EXPECT_TRUE(RecycleExamService().get(draft.name));
    EXPECT_TRUE(DbExamService().entries().isEmpty());
}

TEST_F(StoreServices, ARenameNeverTakesAwayWhatWasWrittenUnderTheOldNameMeanwhile)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    DbExamService exams;
    const Exam a = sampleExam(QStringLiteral("A"), 10);
    const Exam b = sampleExam(QStringLiteral("B"), 20);
    ASSERT_TRUE(QCoro::waitFor(exams.add(a.name, a)).ok());
    // A to B, and straight back before the first rename has reached the disk.
    auto there = exams.rename(a.name, b.name, b);
    auto back = exams.rename(b.name, a.name, a);
    EXPECT_TRUE(QCoro::waitFor(there).ok());
    EXPECT_TRUE(QCoro::waitFor(back).ok());
    EXPECT_EQ(exams.entries().size(), 1);
    EXPECT_EQ(exams.get(a.name), a);
}

TEST_F(StoreServices, AssignmentBinRoundTrip)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    Assignment essay;
    essay.name = QStringLiteral("Essay 1");
    essay.type = QStringLiteral("essay");
    essay.instruction = QStringLiteral("Write.");
    essay.essayQuestions = QList<AssignmentQuestion>{AssignmentQuestion{}};
    DbAssignmentService assignments;
    assignments.add(essay.name, essay);
    ASSERT_TRUE(QCoro::waitFor(assignments.deleteKey(essay.name)).ok());
    EXPECT_FALSE(assignments.confirm(essay.name));
    ASSERT_TRUE(RecycleAssignmentService().get(essay.name));
    EXPECT_TRUE(RecycleExamService().entries().isEmpty());
    EXPECT_TRUE(RecycleAssignmentService().restore(essay.name));
    EXPECT_EQ(assignments.get(essay.name), essay);
}

TEST_F(StoreServices, PurgeKeepsExactlyThirtyDaysAndDropsOneMillisecondMore)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    const DateTime opening = now();
    const DateTime thirtyDaysBefore = opening.addSecs(-30LL * 24 * 60 * 60);

    DbExamService exams;
    for (const auto &[name, deletedAt] :
         {std::pair{QStringLiteral("Exactly30Days"), thirtyDaysBefore},
          std::pair{QStringLiteral("OneMsMore"), thirtyDaysBefore.addMSecs(-1)},
          std::pair{QStringLiteral("Yesterday"), opening.addSecs(-24 * 60 * 60)}}) {
        setNow(deletedAt);
        exams.add(name, sampleExam(name));
        exams.deleteKey(name);
    }
    Assignment old;
    old.name = QStringLiteral("Old assignment");
    old.type = QStringLiteral("objective");
    old.objectiveQuestions = QList<ObjAssignmentQuestion>{};
    setNow(thirtyDaysBefore.addMSecs(-1));
    DbAssignmentService().add(old.name, old);
    DbAssignmentService().deleteKey(old.name);

    // The next opening of the stores purges.
    setNow(opening);
    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    RecycleExamService bin;
    EXPECT_TRUE(bin.get(QStringLiteral("Exactly30Days")));
    EXPECT_FALSE(bin.get(QStringLiteral("OneMsMore")));
    EXPECT_TRUE(bin.get(QStringLiteral("Yesterday")));
    EXPECT_TRUE(RecycleAssignmentService().entries().isEmpty());

    // A millisecond later the 30-day entry goes too.
    setNow(opening.addMSecs(1));
    EXPECT_EQ(bin.purgeOlderThan(), 1);
    EXPECT_FALSE(bin.get(QStringLiteral("Exactly30Days")));
    EXPECT_TRUE(bin.get(QStringLiteral("Yesterday")));
}

ObjAnsweredAssignmentQuestion answered(const QString &letter)
{
    ObjAnsweredAssignmentQuestion answer;
    answer.assignmentQuestion.question = QStringLiteral("[{\"insert\":\"2 + 2\\n\"}]");
    answer.assignmentQuestion.correctAnswer = QStringLiteral("B");
    answer.assignmentQuestion.options.a = QStringLiteral("[{\"insert\":\"3\\n\"}]");
    answer.assignmentQuestion.options.b = QStringLiteral("[{\"insert\":\"4\\n\"}]");
    answer.assignmentQuestion.options.c = QStringLiteral("[{\"insert\":\"5\\n\"}]");
    answer.assignmentQuestion.options.d = QStringLiteral("[{\"insert\":\"6\\n\"}]");
    answer.userAnswer = letter;
    answer.isanswered = !letter.isEmpty();
    answer.image = {QByteArray("\x89PNG", 4)};
    return answer;
}

TEST_F(StoreServices, PracticeAttemptsAreKeptInOrder)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    const QString practice = QStringLiteral("pr-1");
    PracticeAttemptList none = DbPracticeAttemptsService::list(practice);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.entries.isEmpty());

    const PracticeAttemptEntry first{
        now(), 2, 1, {answered(QStringLiteral("B")), answered(QString())}};
    const PracticeAttemptEntry second{now().addSecs(600), 2, 2, {answered(QStringLiteral("B"))}};
    ASSERT_TRUE(QCoro::waitFor(DbPracticeAttemptsService::add(practice, first)).ok());
    PracticeAttemptList one = DbPracticeAttemptsService::list(practice);
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    ASSERT_EQ(one.entries.size(), 1);
    EXPECT_EQ(one.entries.first(), first);

    DbPracticeAttemptsService::add(practice, second);
    EXPECT_TRUE(DbPracticeAttemptsService::list(QStringLiteral("pr-2")).entries.isEmpty());

    startRun();
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    const PracticeAttemptList both = DbPracticeAttemptsService::list(practice);
    ASSERT_TRUE(both.ok()) << both.error.toStdString();
    EXPECT_EQ(both.entries, (QList<PracticeAttemptEntry>{first, second}));

    DbPracticeAttemptsService::clear(practice);
    EXPECT_TRUE(DbPracticeAttemptsService::list(practice).entries.isEmpty());
}

TEST_F(StoreServices, DamagedAttemptFailsTheListAndIsNotOverwritten)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    const QString practice = QStringLiteral("pr-1");
    Store *store = lookupUntypedUserStore(UserStore::PracticeAttempts);
    ASSERT_TRUE(store);

    const std::vector<std::pair<const char *, StoreMap>> damaged{
        {"total as text",
         {{StoreValue::fromText(QStringLiteral("timestamp")),
           StoreValue::fromText(now().toIso8601())},
          {StoreValue::fromText(QStringLiteral("total")),
           StoreValue::fromText(QStringLiteral("2"))},
          {StoreValue::fromText(QStringLiteral("correct")), StoreValue::fromInt(1)},
          {StoreValue::fromText(QStringLiteral("answers")), StoreValue::fromList({})}}},
        {"no timestamp",
         {{StoreValue::fromText(QStringLiteral("total")), StoreValue::fromInt(2)},
          {StoreValue::fromText(QStringLiteral("correct")), StoreValue::fromInt(1)},
          {StoreValue::fromText(QStringLiteral("answers")), StoreValue::fromList({})}}},
        {"answers not maps",
         {{StoreValue::fromText(QStringLiteral("timestamp")),
           StoreValue::fromText(now().toIso8601())},
          {StoreValue::fromText(QStringLiteral("total")), StoreValue::fromInt(2)},
          {StoreValue::fromText(QStringLiteral("correct")), StoreValue::fromInt(1)},
          {StoreValue::fromText(QStringLiteral("answers")),
           StoreValue::fromTextList({QStringLiteral("B")})}}},
    };
    for (const auto &[name, map] : damaged) {
        const StoreValue stored = StoreValue::fromList({StoreValue::fromMap(map)});
        store->put(StoreKey(practice), stored);
        EXPECT_FALSE(DbPracticeAttemptsService::list(practice).ok()) << name;
        const PracticeAttemptEntry entry{now(), 1, 1, {}};
        EXPECT_FALSE(QCoro::waitFor(DbPracticeAttemptsService::add(practice, entry)).ok()) << name;
        EXPECT_EQ(store->get(StoreKey(practice)), stored) << name;
    }
}

} // namespace
