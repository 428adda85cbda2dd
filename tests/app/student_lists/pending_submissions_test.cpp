/*
 * Drives the page of unsent exam attempts through its own buttons, with a server whose answers the
 * test scripts. A test fills the failed and in-progress stores, opens the page and clicks; the
 * page calls the injected sender, which notes the exam id and waits until an answer exists for
 * that send. The test then spins the event loop and compares the stores, the taken exams, the
 * listed entries and the snack bars. Records have to be stored before the page is opened. Answers
 * are matched to sends by position alone, so both lists have to be reset before a new round of
 * sends.
 */
#include "student_lists_fixture.h"

#include "lists/list_scaffold.h"
#include "lists/pending_submissions_page.h"

#include <QPushButton>
#include <QToolButton>

#include <QCoro/QCoroSignal>

namespace {

TakenExam attempt(const QString &id, const QString &name, const QString &error = {})
{
    TakenExam taken;
    taken.examId = id;
    taken.examName = name;
    taken.studentName = u"Ada"_s;
    // The 7 seconds and 123 milliseconds are there to be dropped: dayTakenText is expected to show
    // this time as 9:05 AM.
    taken.daytaken = DateTime::fromLocal(2025, 3, 14, 9, 5, 7).value().addMSecs(123);
    taken.lastError = error;
    return taken;
}

// Sends that the test answers one at a time, in the order they were made.
class FakeServer : public QObject
{
    Q_OBJECT

public:
    // Each call claims the next index, the number of sends before it, and returns the answer
    // stored at that same index. With two sends and one answer, send 0 returns and send 1 goes on
    // waiting.
    SubmitAttempt submit()
    {
        return [this](TakenExam record) -> QCoro::Task<OperationResult<>> {
            sent << record.examId.value_or(QString());
            const int index = int(sent.size()) - 1;
            // A loop and not a single wait, because the signal wakes every waiting send, and one
            // whose index has no answer yet must wait again. If the test filled the answers
            // beforehand, the condition is false at once and the send returns without waiting.
            while (answers.size() <= index) {
                co_await qCoro(this, &FakeServer::answered);
            }
            co_return answers.at(index);
        };
    }
    void answer(OperationResult<> result)
    {
        // Appended before the signal, since a woken send looks at the size of this list.
        // Processing events here lets the woken send run on into the page; tests that need the
        // store changes that follow still wait with processUntil.
        answers.append(std::move(result));
        Q_EMIT answered();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Exam ids in call order. The size after an append, less one, is the index of that send, so
    // clearing this list while old answers remain would hand an old answer to the next send.
    QStringList sent;
    QList<OperationResult<>> answers;

Q_SIGNALS:
    void answered();
};

// Adds to the student fixture a page wired to the scripted server and short ways to the two stores
// the page reads. Putting one exam id into both stores makes an attempt with a failed and an
// in-progress copy.
class PendingTest : public StudentListsTest
{
protected:
    // The clock passed to the page reads m_now at each call, so a submission time set by a retry
    // can be compared with m_now exactly.
    PendingSubmissionsPage *openPending()
    {
        auto *page = new PendingSubmissionsPage(m_server.submit(), [this] { return m_now; });
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }
    // Gives "exam name/store name" for each entry in page order. The store name is cut to its
    // first three parts between underscores, so a name such as pending_obj_submissions_x is listed
    // as pending_obj_submissions and the expectations need not know what follows.
    static QStringList listed(PendingSubmissionsPage *page)
    {
        QStringList names;
        for (const PendingSubmissionsPage::Entry &entry : page->entries()) {
            names << entry.record.examName + u'/' + entry.store->name().section(u'_', 0, 2);
        }
        return names;
    }
    Store *failed() { return m_user.store<TakenExam>(UserStore::PendingObjSubmissions); }
    Store *inProgress() { return m_user.store<TakenExam>(UserStore::PendingFullSubmissions); }
    // The exam id is the key and is dereferenced unchecked, so the record must have one.
    void putFailed(const TakenExam &t)
    {
        m_user.put(UserStore::PendingObjSubmissions, *t.examId, t);
    }
    void putInProgress(const TakenExam &t)
    {
        m_user.put(UserStore::PendingFullSubmissions, *t.examId, t);
    }
    // Null when the page has no card for the id or the card has no button of that object name. The
    // tests look the button up again for each use, so none depends on a card staying the same
    // object between steps.
    QToolButton *button(PendingSubmissionsPage *page, const QString &id, const QString &name)
    {
        QWidget *card = page->card(id);
        return card ? card->findChild<QToolButton *>(name) : nullptr;
    }

    FakeServer m_server;
};

// Exam b is in both stores, so four records give three entries, the failed copy hiding the
// in-progress one. Once the failed copy is discarded, the in-progress copy of b comes up and is
// listed after Algebra.
TEST_F(PendingTest, BothStoresAreListedOnceFailedFirstAndADiscardAsksFirst)
{
    putFailed(attempt(u"b"_s, u"Biology"_s, u"Network error. Please check your internet."_s));
    putFailed(attempt(u"c"_s, u"Chemistry"_s));
    putInProgress(attempt(u"a"_s, u"Algebra"_s));
    putInProgress(attempt(u"b"_s, u"Biology in progress"_s));
    PendingSubmissionsPage *page = openPending();
    EXPECT_EQ(listed(page), (QStringList{u"Biology/pending_obj_submissions"_s,
                                         u"Chemistry/pending_obj_submissions"_s,
                                         u"Algebra/pending_full_submissions"_s}));
    // The day taken reads as the lists write times, not as a raw timestamp; the search finds
    // it as shown.
    EXPECT_EQ(PendingSubmissionsPage::dayTakenText(attempt(u"x"_s, u"x"_s).daytaken),
              u"Friday, March 14, 2025 9:05 AM"_s);
    // The three listed attempts share the same day, and the lower-case text still matches "March
    // 14", so none drops out.
    page->scaffold()->setSearchText(u"march 14"_s);
    EXPECT_EQ(page->entries().size(), 3);

    // Only the failed copy of b has an error text, "Network error. ...", so this finds one entry
    // through the last error and regardless of case.
    page->scaffold()->setSearchText(u"NETWORK"_s);
    EXPECT_EQ(page->entries().size(), 1);
    page->scaffold()->setSearchText(u"zzz"_s);
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No submissions found for \"zzz\""_s);
    page->scaffold()->clearSearch();

    // Discarding asks; "Cancel" keeps the attempt.
    button(page, u"b"_s, u"delete"_s)->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(pressInDialog(u"Cancel"_s));
    EXPECT_TRUE(failed()->containsKey(StoreKey(u"b"_s)));
    button(page, u"b"_s, u"delete"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pressInDialog(u"Discard"_s));
    // The record need not be gone yet when the button press returns, so the test spins until the
    // key has left the store, and once more for the list to follow.
    ASSERT_TRUE(processUntil([&] { return !failed()->containsKey(StoreKey(u"b"_s)); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(page), (QStringList{u"Chemistry/pending_obj_submissions"_s,
                                         u"Algebra/pending_full_submissions"_s,
                                         u"Biology in progress/pending_full_submissions"_s}));
}

// A success and "already submitted" both mean that the server holds the attempt: the record leaves
// the pending store and is filed with the taken exams. After a network failure it stays and gets
// the new error, while "already being submitted" leaves it with the old one.
TEST_F(PendingTest, ARetryFilesWhatTheServerHoldsAndKeepsWhatItDoesNot)
{
    struct Row
    {
        const char *what;
        OperationResult<> result;
        bool kept;
        QString error; // the record's last error afterwards
        QString snack;
    };
    const Row rows[] = {
        {"sent", OperationResult<>::ok(u"Submission successful"_s), false, {}, {}},
        {"already on the server",
         OperationResult<>::failure(u"You have already submitted this exam."_s),
         false,
         {},
         {}},
        {"offline",
         OperationResult<>::failure(u"Network error. Please check your internet connection."_s),
         true, u"Network error. Please check your internet connection."_s,
         u"Retry failed: Network error. Please check your internet connection."_s},
        {"being sent elsewhere",
         OperationResult<>::failure(u"This exam is already being submitted. Please wait."_s), true,
         u"old error"_s, u"Retry failed: This exam is already being submitted. Please wait."_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        putFailed(attempt(u"e1"_s, u"Algebra"_s, u"old error"_s));
        // The rows share one fixture. Without this, the record filed by an earlier row would make
        // a later one, such as "offline", look as if it had been filed too.
        ASSERT_TRUE(QCoro::waitFor(DbTakenexamService().deleteKey(u"e1"_s)).ok());
        PendingSubmissionsPage *page = openPending();
        // With both lists empty the next send gets index 0 and has no answer waiting, which holds
        // the retry open for the checks below.
        m_server.sent.clear();
        m_server.answers.clear();
        const qsizetype barsBefore = m_snacks.bars().size();
        button(page, u"e1"_s, u"retry"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->isRetrying(u"e1"_s));
        EXPECT_FALSE(button(page, u"e1"_s, u"retry"_s)->isEnabled());
        m_server.answer(row.result);
        ASSERT_TRUE(processUntil([&] { return !page->isRetrying(u"e1"_s); }));
        const std::optional<TakenExam> left = KeyedStoreService<TakenExam>(failed()).get(u"e1"_s);
        EXPECT_EQ(left.has_value(), row.kept);
        const std::optional<TakenExam> filed = DbTakenexamService().get(u"e1"_s);
        EXPECT_EQ(filed.has_value(), !row.kept) << "filed with the taken exams once sent";
        if (filed) {
            // The record had no submission time, so it gets the page's clock. The next test starts
            // from a finished copy that already has one and expects that time to survive.
            EXPECT_EQ(filed->submittedAt, m_now);
        }
        if (left) {
            EXPECT_EQ(left->lastError, row.error);
        }
        // A message counts only if this retry added a bar; otherwise lastMessage could return the
        // text of an earlier row. The empty string means that no bar was added.
        EXPECT_EQ(m_snacks.bars().size() > barsBefore ? m_snacks.lastMessage() : QString(),
                  row.snack);
        m_navigator.pop();
        QCoreApplication::processEvents();
    }
}

// A finish whose send failed leaves two copies of the attempt: the finished one with the failed
// submissions and the last autosave in progress. Once a single "Retry" of the finished copy
// finds the attempt on the server (an earlier send reached it and its answer was lost), the
// autosave is not left listed as not sent: as in "Retry All", it goes next, meets "already
// submitted" and leaves, the finished copy staying filed. While the finished copy is not sent,
// the autosave is not sent in its place.
TEST_F(PendingTest, ARetryOfAnAttemptTheServerHoldsTakesItsInProgressCopyAlong)
{
    const QString already = u"You have already submitted this exam."_s;
    const QString offline = u"Network error. Please check your internet connection."_s;
    // An essay-only exam: filed with the taken exams when it starts, before any answer.
    const auto essayOnly = [](TakenExam t, const QString &answer) {
        // Works on its own copy of the record and gives it one essay question; an empty answer
        // leaves that question marked as not answered.
        AnsweredEssayquestion written;
        written.answer = answer;
        written.isanswered = !answer.isEmpty();
        t.essayAnswers = AnsweredEssayService{};
        t.essayAnswers->name = u"Essay"_s;
        t.essayAnswers->answers = {written};
        return t;
    };
    // Both copies have the id e1 but differ in name, score and submission time, so comparing the
    // filed record shows which of them was kept.
    TakenExam finished = attempt(u"e1"_s, u"Algebra"_s, u"old error"_s);
    finished.score = 7;
    finished.submittedAt = at(9, 40);
    TakenExam autosave = attempt(u"e1"_s, u"Algebra autosave"_s);
    const QString answer = u"Plants make sugar from light."_s;

    struct Row
    {
        const char *what;
        // What the taken exams hold for e1 before the retry. In the essay-only row this is the
        // record without an answer, which the retry has to replace with the finished copy and its
        // answer.
        std::optional<TakenExam> filedBefore;
        TakenExam failedCopy;
        TakenExam inProgressCopy;
        QList<OperationResult<>> answers; // what the server says to each send, in turn
        bool failedKept;
        bool inProgressKept;
        std::optional<TakenExam> filedAfter;
        QString snack;
    };
    // The third row is the split case: the finished copy is found on the server and filed, then
    // the send of the autosave fails, so the autosave alone stays pending and carries the network
    // error. In the fourth row the first send fails, and both copies stay.
    const Row rows[] = {
        {"already on the server",
         std::nullopt,
         finished,
         autosave,
         {OperationResult<>::failure(already), OperationResult<>::failure(already)},
         false,
         false,
         finished,
         {}},
        {"an essay-only attempt already on the server",
         essayOnly(autosave, {}),
         essayOnly(finished, answer),
         essayOnly(autosave, answer),
         {OperationResult<>::failure(already), OperationResult<>::failure(already)},
         false,
         false,
         essayOnly(finished, answer),
         {}},
        {"already on the server, the autosave's send cut off",
         std::nullopt,
         finished,
         autosave,
         {OperationResult<>::failure(already), OperationResult<>::failure(offline)},
         false,
         true,
         finished,
         u"Retry failed: "_s + offline},
        {"offline",
         std::nullopt,
         finished,
         autosave,
         {OperationResult<>::failure(offline)},
         true,
         true,
         std::nullopt,
         u"Retry failed: "_s + offline},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A row can leave e1 in either pending store or among the taken exams, so the three are
        // emptied before the next one.
        for (Store *store :
             {failed(), inProgress(), m_user.store<TakenExam>(UserStore::TakenExams)}) {
            ASSERT_TRUE(QCoro::waitFor(store->deleteKey(StoreKey(u"e1"_s))).ok());
        }
        if (row.filedBefore) {
            m_user.put(UserStore::TakenExams, u"e1"_s, *row.filedBefore);
        }
        putFailed(row.failedCopy);
        putInProgress(row.inProgressCopy);
        PendingSubmissionsPage *page = openPending();
        ASSERT_EQ(listed(page), QStringList{u"Algebra/pending_obj_submissions"_s});
        m_server.sent.clear();
        // The answers are there before the click, so the sends find theirs without waiting and the
        // whole chain runs without a call to answer().
        m_server.answers = row.answers;
        const qsizetype barsBefore = m_snacks.bars().size();
        button(page, u"e1"_s, u"retry"_s)->click();
        ASSERT_TRUE(processUntil([&] { return !page->isRetrying(u"e1"_s); }));

        // The offline row has a single answer. A second send there would wait at index 1, and
        // would show up either in this count or as a retry that does not end.
        EXPECT_EQ(m_server.sent.size(), row.answers.size()) << "one send per answer, no more";
        EXPECT_EQ(failed()->containsKey(StoreKey(u"e1"_s)), row.failedKept);
        const std::optional<TakenExam> autosaveLeft =
            KeyedStoreService<TakenExam>(inProgress()).get(u"e1"_s);
        EXPECT_EQ(autosaveLeft.has_value(), row.inProgressKept);
        if (autosaveLeft) {
            // Untouched unless it was sent itself.
            EXPECT_EQ(autosaveLeft->lastError,
                      row.answers.size() > 1 ? row.answers.last().message : QString());
        }
        // Whole records are compared: the filed one must be the finished copy with score 7 and the
        // time 9:40, not the autosave and not a copy stamped with the page's clock, which stands
        // at 9:00.
        EXPECT_EQ(DbTakenexamService().get(u"e1"_s), row.filedAfter);
        // Listed is what is still pending: the failed copy, else the autosave, else nothing.
        QStringList stillPending;
        if (row.failedKept) {
            stillPending << u"Algebra/pending_obj_submissions"_s;
        } else if (row.inProgressKept) {
            stillPending << u"Algebra autosave/pending_full_submissions"_s;
        }
        EXPECT_EQ(listed(page), stillPending);
        EXPECT_EQ(m_snacks.bars().size() > barsBefore ? m_snacks.lastMessage() : QString(),
                  row.snack);
        m_navigator.pop();
        QCoreApplication::processEvents();
    }
}

// The expected order is z, a, b: first the failed store, then the one in progress. Answering one
// send at a time shows that the next starts only after the previous one has its answer.
TEST_F(PendingTest, RetryAllSendsOneAfterAnotherAndStopsWhenThePageCloses)
{
    putFailed(attempt(u"z"_s, u"Zoology"_s));
    putInProgress(attempt(u"a"_s, u"Algebra"_s));
    putInProgress(attempt(u"b"_s, u"Biology"_s));
    PendingSubmissionsPage *page = openPending();
    page->retryAllButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.sent, QStringList{u"z"_s}) << "the failed store first, one at a time";
    EXPECT_EQ(page->retryAllButton()->text(), u"Retrying..."_s);
    EXPECT_FALSE(page->retryAllButton()->isEnabled());
    EXPECT_FALSE(button(page, u"a"_s, u"retry"_s)->isEnabled()) << "no single retry meanwhile";

    m_server.answer(OperationResult<>::ok(u"Submission successful"_s));
    ASSERT_TRUE(processUntil([&] { return m_server.sent.size() == 2; }));
    EXPECT_EQ(m_server.sent.last(), u"a"_s);
    EXPECT_TRUE(DbTakenexamService().get(u"z"_s).has_value());

    // The page closes while "a" is being sent: "b" is never sent.
    m_navigator.pop();
    QCoreApplication::processEvents();
    // The answer for a arrives after the page has gone. It must not start another send, and b has
    // to stay in its store.
    m_server.answer(OperationResult<>::ok(u"Submission successful"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.sent, (QStringList{u"z"_s, u"a"_s}));
    EXPECT_TRUE(inProgress()->containsKey(StoreKey(u"b"_s)));
}

TEST_F(PendingTest, NothingPendingOffersTheDownloadedExams)
{
    PendingSubmissionsPage *page = openPending();
    // Nothing was put into either store, so the scaffold shows its empty state, which is a
    // different thing from the "No submissions found" line of a search without hits.
    ASSERT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"No Pending Submissions"_s);
}

} // namespace

#include "pending_submissions_test.moc"
