/*
 * Checks the screen of submitted assignments: the scores on its cards, when a review may open,
 * local deletion and the fetching of essay markings. The tests on the fake backend put records
 * into the student's store, open the page through the navigator, act on its cards and menus, and
 * then read labels, snack messages and stores. They share a clock that stands still until a test
 * moves it. The last test goes through a real upload, retrieval and submission on the local
 * backend, then edits the submission row directly to see which states let the marking open.
 */
#include "student_assignments_fixture.h"

#include "../class_services/record_samples.h"
#include "backend_test_env.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/preview_review/essay_assignment_pages.h"
#include "assignments/preview_review/review_obj_assignment.h"
#include "controls/empty_state_page.h"
#include "supabase_service/assignment_operations.h"
#include "utils/access_credentials.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

// count answers, the first correct ones right, the rest wrong or (unanswered) empty.
AnsweredAssignment objectiveRecord(const QString &id, int count, int correct, int wrong)
{
    // The two sample answers that sheet() puts into an objective record are replaced below, so the
    // counts asked for are exact.
    AnsweredAssignment record = sheet(id, u"Quiz "_s + id, u"objective"_s, at(12, 0));
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (int i = 0; i < count; ++i) {
        // The key is "A" throughout. With count 10, correct 8 and wrong 2, indexes 0 to 7 choose
        // "A" and 8 to 9 choose "B"; with count 3 and zeros for the rest, all three choices stay
        // empty and count as unanswered.
        answers.append(objectiveAnswer(
            u"normal"_s, i < correct ? u"A"_s : (i < correct + wrong ? u"B"_s : QString())));
    }
    record.objectiveAnswers = answers;
    return record;
}

class TakenTest : public StudentAssignmentsTest
{
protected:
    // Shows the page on top of the navigator and lets pending events run. Tests store their
    // records before calling this.
    TakenAssignments *openTaken()
    {
        TakenAssignmentsSetup made;
        // Reads m_now at each call instead of copying it, so a test can move the time while the
        // page is already open.
        made.now = [this] {
            return m_now;
        };
        made.timers = m_timers.factory();
        auto *page = new TakenAssignments(made);
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }
    // Gives the body of the record's card after expanding it, or null without such a card.
    // labelText() turns a null widget into an empty string, so a missing card shows up as a failed
    // comparison there; callers that use the body directly need the card to exist.
    static QWidget *expanded(TakenAssignments *page, const QString &id)
    {
        ExpandableCard *card = page->cards()->card(id);
        if (!card) {
            return nullptr;
        }
        card->setExpanded(true);
        return card->body();
    }
};

TEST_F(TakenTest, TheScoreCountsExactMatchesOfNormalQuestions)
{
    // Four normal questions with three right, plus a section entry in front. The expected result
    // is 3 of 4, 75.0%; counting the section as a question would give 3 of 5, 60.0%.
    AnsweredAssignment withSections = objectiveRecord(u"s"_s, 4, 3, 1);
    withSections.objectiveAnswers->prepend(objectiveAnswer(u"section"_s, QString()));
    AnsweredAssignment onlySections = objectiveRecord(u"o"_s, 0, 0, 0);
    onlySections.objectiveAnswers =
        QList<ObjAnsweredAssignmentQuestion>{objectiveAnswer(u"section"_s, QString())};
    // No correct letter set on either side: an empty choice is never right.
    AnsweredAssignment blankKey = objectiveRecord(u"k"_s, 2, 0, 0);
    // Choice and key are now both empty, so a bare equality test would call both answers right and
    // show 100.0%. The row below expects 0 of 2.
    for (ObjAnsweredAssignmentQuestion &answer : *blankKey.objectiveAnswers) {
        answer.assignmentQuestion.correctAnswer.clear();
    }
    struct Row
    {
        const char *what;
        AnsweredAssignment record;
        QString total, score, percentage;
    };
    // Percentages carry one decimal, so 2 of 3 shows as 66.7%. Unanswered questions stay in the
    // total, which is why three empty answers give 0.0%, while a record with no normal question
    // has nothing to divide by and shows N/A.
    const Row rows[] = {
        {"8 of 10", objectiveRecord(u"a"_s, 10, 8, 2), u"10"_s, u"8"_s, u"80.0%"_s},
        {"2 of 3", objectiveRecord(u"b"_s, 3, 2, 1), u"3"_s, u"2"_s, u"66.7%"_s},
        {"none answered", objectiveRecord(u"c"_s, 3, 0, 0), u"3"_s, u"0"_s, u"0.0%"_s},
        {"sections left out", withSections, u"4"_s, u"3"_s, u"75.0%"_s},
        {"only a section", onlySections, u"0"_s, u"0"_s, u"N/A"_s},
        {"blank answer key", blankKey, u"2"_s, u"0"_s, u"0.0%"_s},
    };
    // Each record has its own id, which is its key in the store, so no row overwrites another and
    // a single page shows them all.
    for (const Row &row : rows) {
        put(UserStore::TakenAssignments, row.record);
    }
    TakenAssignments *page = openTaken();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QWidget *body = expanded(page, row.record.assignmentId);
        ASSERT_TRUE(body);
        EXPECT_EQ(labelText(body, u"Total Questions"_s), row.total);
        EXPECT_EQ(labelText(body, u"Score Achieved"_s), row.score);
        EXPECT_EQ(labelText(body, u"Percentage"_s), row.percentage);
    }
    // An absent list and an empty one both have no score at all, unlike the list holding just a
    // section, whose card shows 0 of 0.
    EXPECT_EQ(TakenAssignments::score(std::nullopt), std::nullopt);
    EXPECT_EQ(TakenAssignments::score(QList<ObjAnsweredAssignmentQuestion>{}), std::nullopt);
}

TEST_F(TakenTest, TheCardTellsWhatTheRecordHolds)
{
    AnsweredAssignment essay = sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0));
    // Stored in UTC but expected on the card in local time, as 8:05 AM.
    essay.submittedAt = at(8, 5).toUtc();
    // sheet() sets no submission time, so this record also covers the "Not Available" text. The
    // clock is still at 9:00, three hours before both due dates.
    AnsweredAssignment objective = objectiveRecord(u"o1"_s, 2, 1, 0);
    put(UserStore::TakenAssignments, essay);
    put(UserStore::TakenAssignments, objective);
    TakenAssignments *page = openTaken();

    QWidget *body = expanded(page, u"e1"_s);
    EXPECT_EQ(labelText(body, u"Type"_s), u"Essay Assignment"_s);
    EXPECT_EQ(labelText(body, u"Submitted On"_s), u"Wednesday, March 5, 2025 8:05 AM"_s);
    EXPECT_EQ(labelText(body, u"Due Date"_s), u"Wednesday, March 5, 2025 12:00 PM"_s);
    // An essay's answers open before the due date: the card does not say they wait for it.
    EXPECT_EQ(labelText(body, u"Status"_s), u"Review Available"_s);
    // sheet() answers one of its two essay questions, so the expected 2 counts questions and not
    // answers.
    EXPECT_EQ(labelText(body, u"Essay Questions"_s), u"2"_s);
    EXPECT_EQ(labelText(body, u"Feedback Status"_s), u"Check server for marking status"_s);
    EXPECT_TRUE(body->findChild<QPushButton *>(u"checkScore"_s));
    EXPECT_EQ(menuOf(page->cards()->card(u"e1"_s)),
              (QStringList{u"Review Answers"_s, u"Check Score"_s, u"Delete Record"_s}));

    body = expanded(page, u"o1"_s);
    EXPECT_EQ(labelText(body, u"Status"_s), u"Review Available After Due Date"_s);
    EXPECT_EQ(labelText(body, u"Submitted On"_s), u"Not Available"_s);
    // Asking the server for a score is offered for essays alone, both as a button and in the menu.
    EXPECT_FALSE(body->findChild<QPushButton *>(u"checkScore"_s));
    EXPECT_EQ(menuOf(page->cards()->card(u"o1"_s)),
              (QStringList{u"Review Answers"_s, u"Delete Record"_s}));
}

TEST_F(TakenTest, NamesThatLookLikeMarkupShowAsTyped)
{
    const QString name = u"<b>Essay</b> & <i>more</i>"_s;
    AnsweredAssignment essay = sheet(u"e1"_s, name, u"essay"_s, at(12, 0));
    essay.studentName = u"<u>Ann</u>"_s;
    put(UserStore::TakenAssignments, essay);
    TakenAssignments *page = openTaken();

    QWidget *header = page->cards()->card(u"e1"_s)->header();
    auto *title = header->findChild<QLabel *>(u"title"_s);
    ASSERT_TRUE(title);
    // Equal text does not prove that the markup is shown literally, since a QLabel returns the
    // same string when it renders it as rich text. The format check at the end covers that.
    EXPECT_EQ(title->text(), name);
    EXPECT_EQ(shownToolTip(title->toolTip()), name);
    const auto labels = header->findChildren<QLabel *>();
    // Makes sure that the student's name is among the labels, because the all_of below would also
    // pass on an empty list.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel *label) { return label->text() == u"<u>Ann</u>"_s; }));
    // A label left at Qt's default format would guess rich text from the tags, so each label with
    // text must be set to plain text explicitly. Empty labels have nothing to interpret and are
    // let through.
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->text().isEmpty() || label->textFormat() == Qt::PlainText;
    }));
}

TEST_F(TakenTest, TheObjectiveReviewWaitsForTheDueDate)
{
    const AnsweredAssignment objective = objectiveRecord(u"o1"_s, 2, 1, 0);
    const AnsweredAssignment essay = sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0));
    put(UserStore::TakenAssignments, objective);
    put(UserStore::TakenAssignments, essay);
    m_now = at(12, 0); // the due instant itself is not past it
    TakenAssignments *page = openTaken();

    // The refused review leaves the page on top and explains itself in a snack bar.
    expanded(page, u"o1"_s)->findChild<QPushButton *>(u"review"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_navigator.currentWidget(), page);
    ASSERT_FALSE(m_snacks.bars().isEmpty());
    EXPECT_EQ(m_snacks.bars().last().message, u"You can only review after the due date"_s);
    EXPECT_EQ(m_snacks.bars().last().duration, std::chrono::milliseconds(2000));

    // The essay answers open at any time.
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"e1"_s), u"Review Answers"_s));
    // Waits for the page by its type, since it need not be on top as soon as the menu entry has
    // run.
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<ReviewAssignmentListPage *>(m_navigator.currentWidget()); }));
    m_navigator.pop();
    QCoreApplication::processEvents();

    // One second past the due time is enough. The page was opened before this change, so the due
    // date has to be compared when the review is requested, not when the card is built.
    m_now = at(12, 0, 1);
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"o1"_s), u"Review Answers"_s));
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<ReviewObjAssignment *>(m_navigator.currentWidget()); }));
    m_navigator.pop();
    QCoreApplication::processEvents();

    // In selection mode the button selects instead.
    page->scaffold()->setSelecting(true);
    // The clock is past the due date here, so the review would otherwise open. Staying on the page
    // is therefore the effect of selection mode and not of the date.
    expanded(page, u"o1"_s)->findChild<QPushButton *>(u"review"_s)->click();
    EXPECT_EQ(page->scaffold()->selection().keys(), QStringList{u"o1"_s});
    EXPECT_EQ(m_navigator.currentWidget(), page);
}

TEST_F(TakenTest, DeletionsStayOnThisDevice)
{
    put(UserStore::TakenAssignments, sheet(u"a1"_s, u"Algebra"_s, u"essay"_s, at(12, 0)));
    put(UserStore::TakenAssignments, sheet(u"a2"_s, u"Biology"_s, u"objective"_s, at(12, 0)));
    put(UserStore::TakenAssignments, sheet(u"a3"_s, u"Chemistry"_s, u"essay"_s, at(12, 0)));
    TakenAssignments *page = openTaken();

    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Delete Record"_s));
    // The question names the type of the record, here an essay.
    EXPECT_TRUE(
        dialogTexts().contains(u"Are you sure you want to delete this Essay assignment?"_s));
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    EXPECT_FALSE(stored(UserStore::TakenAssignments, u"a1"_s));

    // A selected record hidden by the search goes too.
    ListScaffold *scaffold = page->scaffold();
    scaffold->setSelecting(true);
    scaffold->toggleSelected(u"a2"_s);
    scaffold->toggleSelected(u"a3"_s);
    // "bio" matches Biology and hides Chemistry, which is already selected. The dialog must still
    // count 2 and both records must go, so the deletion follows the selection and not the visible
    // cards.
    scaffold->setSearchText(u"bio"_s);
    scaffold->topBar()->action(u"Delete selected"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogTexts().contains(u"This removes 2 submitted assignment record(s)."_s));
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    EXPECT_EQ(m_snacks.lastMessage(), u"Deleted 2 record(s)"_s);
    EXPECT_FALSE(stored(UserStore::TakenAssignments, u"a3"_s));
    EXPECT_FALSE(scaffold->selection().isSelecting());
    // Neither the single deletion nor the one by selection may send a query to the backend.
    EXPECT_TRUE(m_client.executed().isEmpty());

    ASSERT_TRUE(scaffold->isShowingEmpty());
    EmptyStatePage *empty = scaffold->emptyPage();
    EXPECT_EQ(empty->title(), u"Review Assignments"_s);
    EXPECT_EQ(empty->line(), u"No Assignments taken yet"_s);
    // The depth tells a push from a pop: the button of the empty page opens the downloaded list on
    // top, one level deeper, instead of going back.
    const int depth = m_navigator.depth();
    empty->backButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<DownloadedAssignments *>(m_navigator.currentWidget()));
    EXPECT_EQ(m_navigator.depth(), depth + 1);
}

TEST_F(TakenTest, CheckingTheScoreNeedsASignedInStudent)
{
    put(UserStore::TakenAssignments, sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0)));
    TakenAssignments *page = openTaken();
    // Signs out after the page is open, so the check itself has to notice that the student is
    // gone.
    ASSERT_TRUE(QCoro::waitFor(m_client.signOut()).ok());
    // Waits for the whole check to finish. It has to stop before its first query, as the empty
    // list of executed queries shows, and must not leave the page in its checking state.
    QCoro::waitFor(page->checkScore(sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0))));
    EXPECT_EQ(m_snacks.lastMessage(), u"No user logged in"_s);
    EXPECT_TRUE(m_client.executed().isEmpty());
    EXPECT_FALSE(page->isChecking());
}

// A server that cannot be asked is not a marking that is missing: the check says that the
// score could not be checked, and why, and the screen returns to idle.
TEST_F(TakenTest, AScoreCheckWithoutAnAnswerSaysWhy)
{
    const AnsweredAssignment essay = sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0));
    put(UserStore::TakenAssignments, essay);
    TakenAssignments *page = openTaken();
    // One way for the server to fail during a check, with the message that the student should see
    // last.
    struct Failure
    {
        const char *what;
        BackendError error;
        bool flagRead; // the first read answers, only the second fails
        QString last;
    };
    const QString offline = u"Could not check the score: Network error. Please check your "
                            "internet connection."_s;
    const Failure failures[] = {
        {"offline", BackendError::socket(u"down"_s), false, offline},
        {"too slow", BackendError::timeout(u"slow"_s), false,
         u"Could not check the score: Network timeout. The server took too long to respond."_s},
        {"lost after the flag", BackendError::socket(u"down"_s), true, offline},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.what);
        // Two rows expect the same offline text, so a message left from an earlier row could pass
        // for the current one.
        m_snacks.clear();
        m_client.setHandler([&failure](const Query &query) {
            // A check reads the is_marked flag and then the marking. With flagRead the flag comes
            // back true, so the check goes on and fails at the second read; otherwise the first
            // read already gets the error.
            if (failure.flagRead && query.columns() == u"is_marked"_s) {
                return QueryResult(QueryResponse{QJsonObject{{u"is_marked"_s, true}}, {}, {}});
            }
            return QueryResult(failure.error);
        });
        QCoro::waitFor(page->checkScore(essay));
        EXPECT_EQ(m_snacks.lastMessage(), failure.last);
        // Looks through all messages of this check, not just the last, so the wrong claim may not
        // appear even briefly.
        EXPECT_FALSE(m_snacks.messages().contains(u"Assignment not marked yet"_s));
        EXPECT_FALSE(page->isChecking());
        EXPECT_EQ(m_navigator.currentWidget(), page);
    }
}

// ---------------------------------------------------------------------------------------------
// Against the local backend
// ---------------------------------------------------------------------------------------------

const QString kPassword = u"Secret-pass-123"_s;

// A teacher's essay assignment on the local server and a student who retrieved and submitted
// it from the downloaded list, with the student's stores on this device.
class TakenBackend : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        // A fatal failure or skip in the base setup returns from that function alone, so it has to
        // be tested here before the window is built.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    // The application holds a plain pointer to a client owned by this fixture. It is cleared here,
    // before the members are destroyed.
    void TearDown() override { setAppBackendClient(nullptr); }

    // Takes one assignment through its whole path: uploaded as the teacher, fetched and stored as
    // the student, then submitted from the downloaded list. Leaves m_id, m_local and the student's
    // client ready for the test. It uses ASSERT macros, which end just this function, so callers
    // must check for fatal failures themselves.
    void submitAsStudent()
    {
        QString teacherId;
        m_teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId);
        // The upload takes no client as an argument, so the teacher's has to be the application's
        // client first. The same switch is made for the student before the fetch.
        setAppBackendClient(m_teacher.get());
        Assignment assignment = Samples::essayAssignment();
        assignment.id.reset();
        // The drawn key and password are kept because the student needs the same pair to fetch the
        // assignment.
        const AccessCredentials credentials = AccessCredentials::draw().value();
        assignment.accessKey = credentials.accessKey;
        assignment.accessPassword = credentials.accessPassword;
        // A day ahead (86400 seconds), so the assignment is not yet due when the student submits
        // it.
        assignment.dueDate = DateTime::now().addSecs(86400);
        const auto uploaded = QCoro::waitFor(uploadAssignment(assignment));
        ASSERT_TRUE(uploaded.success) << uploaded.message.toStdString();

        m_student = signInNewAccount(u"student"_s, kPassword, &m_studentId);
        setAppBackendClient(m_student.get());
        m_local.emplace(m_studentId);
        m_local->store<AnsweredAssignment>(UserStore::DAssignments);
        m_local->store<AnsweredAssignment>(UserStore::TakenAssignments);
        const auto fetched = QCoro::waitFor(
            fetchAssignmentByAccessKey(credentials.accessKey, credentials.accessPassword));
        ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
        // The id comes from the fetched assignment, since the sample's own was cleared before the
        // upload. It serves as the key in both stores and in the SQL below.
        m_id = *fetched.data->id;
        m_local->put(UserStore::DAssignments, m_id, RetrieveAss::convert(*fetched.data));

        auto *downloaded = new DownloadedAssignments;
        m_navigator.push(downloaded);
        QCoreApplication::processEvents();
        ExpandableCard *card = downloaded->cards()->card(m_id);
        ASSERT_TRUE(card);
        for (QAction *action : card->header()->findChild<QMenu *>()->actions()) {
            if (action->text() == u"Submit") {
                action->trigger();
            }
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_navigator.isDialogOpen());
        for (QAbstractButton *button :
             m_navigator.currentWidget()->findChildren<QAbstractButton *>()) {
            if (button->text() == u"Yes, Submit") {
                button->click();
                // Leaves the loop right after the click, so the remaining buttons of a dialog that
                // may be closing are not touched.
                break;
            }
        }
        // The submission runs on after the click, so this waits for its first message before
        // looking at the stores.
        ASSERT_TRUE(processUntil([this] { return !m_snacks.lastMessage().isEmpty(); }));
        EXPECT_EQ(m_snacks.lastMessage(), u"Submitted Successfully"_s);
        // A successful submission moves the record: it has to be in the taken store and gone from
        // the downloaded one.
        EXPECT_TRUE(
            m_local->store<AnsweredAssignment>(UserStore::TakenAssignments)->containsKey(m_id));
        EXPECT_FALSE(
            m_local->store<AnsweredAssignment>(UserStore::DAssignments)->containsKey(m_id));
        m_navigator.pop();
        QCoreApplication::processEvents();
    }

    // Writes the marking state straight into the submission row, in place of a teacher's client.
    // Both values are passed as text and cast in the statement, so isMarked must read as a boolean
    // and markedJson as valid JSON. The text "null" becomes a JSON null, not an SQL NULL.
    void setMarking(const QString &isMarked, const QString &markedJson)
    {
        m_pg->exec(u"update public.assignment_submissions set is_marked = $2::boolean, "
                   "marked_assignment = $3::jsonb where assignment_id = $1"_s,
                   {m_id, isMarked, markedJson});
    }

    // The count comes back as text, so it is compared with "1" and not with a number.
    QString submissionCount()
    {
        return m_pg->scalar(
            u"select count(*) from public.assignment_submissions where assignment_id = $1"_s,
            {m_id});
    }

    // "Delete Record" of the record's menu, answered "Yes".
    bool deleteLocally(TakenAssignments *page)
    {
        // Returns false when the card, the dialog or its "Yes" button is missing, so the caller
        // sees a deletion that never started. True means that "Yes" was pressed; the caller checks
        // the store for the result.
        ExpandableCard *card = page->cards()->card(m_id);
        if (!card) {
            return false;
        }
        for (QAction *action : card->header()->findChild<QMenu *>()->actions()) {
            if (action->text() == u"Delete Record") {
                action->trigger();
            }
        }
        QCoreApplication::processEvents();
        if (!m_navigator.isDialogOpen()) {
            return false;
        }
        for (QAbstractButton *button :
             m_navigator.currentWidget()->findChildren<QAbstractButton *>()) {
            if (button->text() == u"Yes") {
                button->click();
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    SnackCapture m_snacks;
    std::unique_ptr<HttpBackendClient> m_teacher;
    std::unique_ptr<HttpBackendClient> m_student;
    QString m_studentId;
    QString m_id;
    std::optional<LocalUser> m_local;
    // Declared last and so destroyed first, while the stores and clients above still exist.
    Navigator m_navigator;
};

TEST_F(TakenBackend, CheckScoreOpensOnlyAReleasedMarkingAndDeletionLeavesTheRow)
{
    // Without this wrapper the test would carry on after a failed submission, with no valid m_id
    // or stored record.
    ASSERT_NO_FATAL_FAILURE(submitAsStudent());
    // Read back from the store, so the check gets the record as the submission left it, including
    // the answers.
    const AnsweredAssignment taken = m_local->store<AnsweredAssignment>(UserStore::TakenAssignments)
                                         ->getAs<AnsweredAssignment>(m_id)
                                         .value();
    MarkedAssignment marking;
    for (const AnsweredAssignmentQuestion &answer : taken.essayAnswers.value()) {
        marking.markedAssignmentQuestions.append({answer, u"Well argued."_s, 2.0});
    }
    // Each answer gets 2.0 marks, so two questions would give a final score of 4.0.
    marking.finalScore = 2.0 * marking.markedAssignmentQuestions.size();
    const QString markingJson = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(marking.toMap())).toJson(QJsonDocument::Compact));

    QList<MarkedAssignment> shown;
    TakenAssignmentsSetup setup;
    // Stands in for the real view of a marking. It keeps each marking it is given, so the test can
    // count the openings and compare the content, and names its widget so that it can be
    // recognised on top.
    setup.makeMarkedView = [&shown](const MarkedAssignment &marked) {
        shown.append(marked);
        auto *view = new QWidget;
        view->setObjectName(u"markedView"_s);
        return view;
    };
    auto *page = new TakenAssignments(setup);
    m_navigator.push(page);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->cards()->card(m_id));

    struct Row
    {
        const char *what;
        QString isMarked;
        QString marked;
        bool opens;
    };
    // Covers the four combinations of flag and marking. Both are needed: a flag alone has nothing
    // to show, and a marking alone has not been released to the student.
    const Row rows[] = {
        {"not marked", u"false"_s, QString(), false},
        {"flag without a marking", u"true"_s, QString(), false},
        {"marking without the flag", u"false"_s, markingJson, false},
        {"released", u"true"_s, markingJson, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // An empty marking is written as a JSON null, which also removes the one left by an
        // earlier row.
        setMarking(row.isMarked, row.marked.isEmpty() ? u"null"_s : row.marked);
        m_snacks.clear();
        shown.clear();
        QCoro::waitFor(page->checkScore(taken));
        EXPECT_FALSE(page->isChecking());
        EXPECT_FALSE(page->checkingOverlay()->isVisible());
        // Counts the views made by this check, so a marking that is not released must not even be
        // built into a view.
        ASSERT_EQ(shown.size(), row.opens ? 1 : 0);
        // The card tells what the check found.
        ExpandableCard *card = page->cards()->card(m_id);
        ASSERT_NE(card, nullptr);
        card->setExpanded(true);
        auto *feedback = card->body()->findChild<QLabel *>(u"Feedback Status"_s);
        ASSERT_NE(feedback, nullptr);
        // The text has to follow the last check, also when nothing was opened.
        EXPECT_EQ(feedback->text(), row.opens ? u"Marked"_s : u"Not marked yet"_s);
        if (row.opens) {
            EXPECT_EQ(shown[0], marking);
            EXPECT_EQ(m_navigator.currentWidget()->objectName(), u"markedView"_s);
            // Returns to the list, because the deletion after the loop needs its dialog to open
            // over that page.
            m_navigator.pop();
            QCoreApplication::processEvents();
        } else {
            EXPECT_EQ(m_snacks.lastMessage(), u"Assignment not marked yet"_s);
        }
    }

    // Removing the record on this device leaves the submission and its marking on the server.
    ASSERT_TRUE(deleteLocally(page));
    EXPECT_FALSE(
        m_local->store<AnsweredAssignment>(UserStore::TakenAssignments)->containsKey(m_id));
    EXPECT_EQ(submissionCount(), u"1"_s);
    // The last row of the loop set the flag to true, so finding it unchanged shows that the local
    // deletion did not reset the marking either.
    EXPECT_EQ(m_pg->scalar(u"select is_marked::text from public.assignment_submissions where "
                           "assignment_id = $1"_s,
                           {m_id}),
              u"true"_s);
}

} // namespace
