#include "student_assignments_fixture.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/take_assignment/take_ass_obj.h"
#include "assignments/take_assignment/take_assigments.h"
#include "controls/empty_state_page.h"
#include "lists/list_widgets.h"
#include "supabase_service/send_progress.h"

#include "core/date_format.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>
#include <QPushButton>

namespace {

// A submission that waits until gate is clicked, counting its calls.
QCoro::Task<OperationResult<>> heldSubmission(QAbstractButton *gate, int *calls, AnsweredAssignment,
                                              bool)
{
    ++*calls;
    co_await qCoro(gate, &QAbstractButton::clicked);
    co_return OperationResult<>::failure(u"The server refused it."_s);
}

// The fake backend as the server answers a first submission: no earlier row, the assignment
// exists, the insert succeeds. Inserted rows go to inserted.
FakeBackendClient::Handler acceptingServer(QList<QJsonObject> *inserted)
{
    return [inserted](const Query &query) {
        if (query.method() == Query::Method::Rpc) {
            return QueryResult(QueryResponse{QJsonValue(true), {}, {}});
        }
        if (query.method() == Query::Method::Insert) {
            inserted->append(query.payload().toObject());
        }
        return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
    };
}

class DownloadedTest : public StudentAssignmentsTest
{
protected:
    DownloadedAssignmentsSetup setup()
    {
        DownloadedAssignmentsSetup made;
        made.now = [this] {
            return m_now;
        };
        made.timers = m_timers.factory();
        return made;
    }
    DownloadedAssignments *openDownloaded(DownloadedAssignmentsSetup made)
    {
        auto *page = new DownloadedAssignments(std::move(made));
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }
    DownloadedAssignments *openDownloaded() { return openDownloaded(setup()); }
};

TEST_F(DownloadedTest, TheDueStatusFollowsTheClock)
{
    const DateTime due = at(14, 30, 0, 7);
    put(UserStore::DAssignments, sheet(u"a1"_s, u"Fractions"_s, u"objective"_s, due));
    struct Row
    {
        const char *what;
        DateTime now;
        QString status;
        QString submitLabel;
        QString dueLine; // the time alone only on the due day itself
    };
    const QString dated = u"Due: "_s + DateFormat::format(due, u"EEE, MMM d, y") + u" 2:30 pm"_s;
    const Row rows[] = {
        {"72 hours left", due.addSecs(-72 * 3600), u"Upcoming"_s, u"Submit"_s, dated},
        {"exactly 48 hours left", due.addSecs(-48 * 3600), u"Upcoming"_s, u"Submit"_s, dated},
        {"47 h 59 min left", due.addSecs(-(47 * 3600 + 59 * 60)), u"Due Soon"_s, u"Submit"_s,
         dated},
        {"the same morning", at(0, 0, 0, 7), u"Due Soon"_s, u"Submit"_s, u"Due: 2:30 pm"_s},
        {"the due instant", due, u"Due Soon"_s, u"Submit"_s, u"Due: 2:30 pm"_s},
        {"a second past", due.addSecs(1), u"Overdue"_s, u"Submit Late"_s, u"Due: 2:30 pm"_s},
        {"the day after", due.addSecs(24 * 3600), u"Overdue"_s, u"Submit Late"_s, dated},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        m_now = row.now;
        DownloadedAssignments *page = openDownloaded();
        ExpandableCard *card = page->cards()->card(u"a1"_s);
        ASSERT_TRUE(card);
        EXPECT_EQ(labelText(card->header(), u"status"_s), row.status);
        EXPECT_EQ(labelText(card->header(), u"due"_s), row.dueLine);
        EXPECT_EQ(menuOf(card), (QStringList{u"View Details"_s, row.submitLabel, u"Delete"_s}));
        m_navigator.pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(DownloadedTest, ADownloadIsRemovedOnlyWhileItsDueDateIsAhead)
{
    const DateTime due = at(14, 30, 0, 7);
    put(UserStore::DAssignments, sheet(u"a1"_s, u"Fractions"_s, u"objective"_s, due));
    m_now = due;
    DownloadedAssignments *page = openDownloaded();

    // At the due instant: refused, though the card still says "Due Soon".
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Delete"_s));
    EXPECT_FALSE(dialog());
    EXPECT_EQ(m_snacks.lastMessage(), u"Cannot delete an assignment that is past its due date."_s);
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a1"_s));

    // A second earlier: asked, "No" keeps it, "Yes" removes it and the empty page follows.
    m_now = due.addSecs(-1);
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Delete"_s));
    EXPECT_TRUE(dialogTexts().contains(u"Are you sure you want to delete this assignment"_s));
    ASSERT_TRUE(pressInDialog(u"No"_s));
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a1"_s));
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Delete"_s));
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    EXPECT_FALSE(stored(UserStore::DAssignments, u"a1"_s));
    ASSERT_TRUE(page->scaffold()->isShowingEmpty());
    EmptyStatePage *empty = page->scaffold()->emptyPage();
    EXPECT_EQ(empty->line(), u"Nothing here yet"_s);

    // Its button puts the retrieval page in the list's place.
    const int depth = m_navigator.depth();
    empty->backButton()->click();
    ASSERT_TRUE(
        processUntil([this] { return qobject_cast<RetrieveAss *>(m_navigator.currentWidget()); }));
    EXPECT_EQ(m_navigator.depth(), depth);
}

TEST_F(DownloadedTest, ProgressCountsTheAnswersOfTheType)
{
    AnsweredAssignment essay = sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(9, 0, 0, 9));
    essay.essayAnswers = QList<AnsweredAssignmentQuestion>{
        essayAnswer(4, true), essayAnswer(3.5, false), essayAnswer(2.5, true)};
    AnsweredAssignment objective = sheet(u"o1"_s, u"Quiz"_s, u"objective"_s, at(9, 0, 0, 9));
    QList<ObjAnsweredAssignmentQuestion> answers{objectiveAnswer(u"section"_s, QString())};
    for (int i = 0; i < 12; ++i) {
        answers.append(objectiveAnswer(u"normal"_s, i < 5 ? u"B"_s : QString()));
    }
    answers.append(objectiveAnswer(u"section"_s, QString()));
    objective.objectiveAnswers = answers;
    AnsweredAssignment half = essay;
    half.essayAnswers = QList<AnsweredAssignmentQuestion>{essayAnswer(7.5, false)};
    AnsweredAssignment none = essay;
    none.essayAnswers.reset();

    struct Row
    {
        const char *what;
        AnsweredAssignment answered;
        QString questions, marks, answered_;
    };
    const Row rows[] = {
        {"essay marks summed", essay, u"3"_s, u"10.0"_s, u"2"_s},
        {"a fraction of a mark", half, u"1"_s, u"7.5"_s, u"0"_s},
        {"no essay answers", none, u"0"_s, u"0.0"_s, u"0"_s},
        {"objective: sections left out", objective, u"12"_s, u"12"_s, u"5"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QMap<QString, QString> info = DownloadedAssignments::getAnsweredInfo(row.answered);
        EXPECT_EQ(info.value(u"numberOfQuestions"_s), row.questions);
        EXPECT_EQ(info.value(u"marksAvailable"_s), row.marks);
        EXPECT_EQ(info.value(u"numberOfAnswers"_s), row.answered_);
    }

    put(UserStore::DAssignments, essay);
    put(UserStore::DAssignments, objective);
    DownloadedAssignments *page = openDownloaded();
    ExpandableCard *card = page->cards()->card(u"o1"_s);
    card->toggle();
    EXPECT_EQ(labelText(card->body(), u"Questions Answered"_s), u"5 / 12"_s);
    EXPECT_EQ(labelText(card->body(), u"Total Marks"_s), u"12"_s);
    EXPECT_EQ(labelText(card->body(), u"Type"_s), u"Objective"_s);
    card = page->cards()->card(u"e1"_s);
    card->toggle();
    EXPECT_EQ(labelText(card->body(), u"Total Marks"_s), u"10.0"_s);

    // The confirmation counts the same way.
    page->submit(objective, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogTexts().contains(
        u"You are about to submit this assignment. You have answered 5 out of 12 questions. Are "
        "you sure you want to proceed?"_s));
    ASSERT_TRUE(pressInDialog(u"Cancel"_s));
    EXPECT_TRUE(m_client.executed().isEmpty());
}

TEST_F(DownloadedTest, ABulkRemovalKeepsWhatIsTooLateAndCountsEverySelection)
{
    put(UserStore::DAssignments, sheet(u"a1"_s, u"Algebra"_s, u"objective"_s, at(12, 0, 0, 7)));
    put(UserStore::DAssignments, sheet(u"a2"_s, u"Biology"_s, u"essay"_s, at(12, 0, 0, 7)));
    put(UserStore::DAssignments, sheet(u"a3"_s, u"Chemistry"_s, u"essay"_s, at(8, 0)));
    put(UserStore::DAssignments, sheet(u"a4"_s, u"Drawing"_s, u"essay"_s, at(12, 0, 0, 7)));
    DownloadedAssignments *page = openDownloaded();
    ListScaffold *scaffold = page->scaffold();
    scaffold->setSelecting(true);
    for (const QString &id : {u"a1"_s, u"a2"_s, u"a3"_s}) {
        scaffold->toggleSelected(id);
    }
    // A search that hides a selected entry removes it all the same.
    scaffold->setSearchText(u"chem"_s);
    EXPECT_EQ(page->filteredAssignments().size(), 1);
    scaffold->topBar()->action(u"Remove selected"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogTexts().contains(
        u"You're about to remove 3 assignment(s). This only removes local downloads."_s));
    ASSERT_TRUE(pressInDialog(u"Remove"_s));
    EXPECT_EQ(m_snacks.lastMessage(), u"Removed 2. Skipped 1 too-late item(s)."_s);
    EXPECT_FALSE(stored(UserStore::DAssignments, u"a1"_s));
    EXPECT_FALSE(stored(UserStore::DAssignments, u"a2"_s));
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a3"_s));
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a4"_s));
    EXPECT_FALSE(scaffold->selection().isSelecting());
    EXPECT_TRUE(scaffold->selection().isEmpty());
}

TEST_F(DownloadedTest, SearchCoversTheDueTimeAndTheFullMonth)
{
    const AnsweredAssignment afternoon =
        sheet(u"a1"_s, u"Algebra"_s, u"objective"_s, at(14, 30, 0, 7));
    const AnsweredAssignment morning = sheet(u"a2"_s, u"Biology"_s, u"essay"_s, at(9, 15, 0, 7));
    struct Row
    {
        QString query;
        bool afternoon, morning;
    };
    const Row rows[] = {
        {u"pm"_s, true, false},    {u"march"_s, true, true},  {u"ESSAY"_s, false, true},
        {u"friday"_s, true, true}, {u"mar "_s, false, false}, {u" alg"_s, false, false},
        {QString(), true, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DownloadedAssignments::assignmentMatchesSearch(afternoon, row.query),
                  row.afternoon)
            << row.query.toStdString();
        EXPECT_EQ(DownloadedAssignments::assignmentMatchesSearch(morning, row.query), row.morning)
            << row.query.toStdString();
    }

    put(UserStore::DAssignments, afternoon);
    put(UserStore::DAssignments, morning);
    DownloadedAssignments *page = openDownloaded();
    page->scaffold()->setSearchText(u"zzz"_s);
    ASSERT_TRUE(page->scaffold()->noResults());
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No assignments found for \"zzz\""_s);
    page->scaffold()->noResults()->clearButton()->click();
    EXPECT_EQ(page->filteredAssignments().size(), 2);
}

TEST_F(DownloadedTest, ASubmissionSendsWhatTheStoreHoldsAndMovesTheSheet)
{
    QList<QJsonObject> inserted;
    m_client.setHandler(acceptingServer(&inserted));
    const AnsweredAssignment listed = sheet(u"a1"_s, u"Fractions"_s, u"objective"_s, at(8, 0));
    put(UserStore::DAssignments, listed);
    DownloadedAssignments *page = openDownloaded();

    // Answered meanwhile on the answering page, which saves into the store.
    AnsweredAssignment answered = listed;
    (*answered.objectiveAnswers)[1].userAnswer = u"C"_s;
    (*answered.objectiveAnswers)[1].isanswered = true;
    put(UserStore::DAssignments, answered);

    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Submit Late"_s));
    EXPECT_TRUE(dialogTexts().contains(u"Submit Late?"_s));
    EXPECT_TRUE(dialogTexts().contains(
        u"You are about to submit this assignment after the due date. You have answered 2 out "
        "of 2 questions. Are you sure you want to proceed?"_s));
    ASSERT_TRUE(pressInDialog(u"Yes, Submit"_s));
    ASSERT_TRUE(processUntil([page] { return !page->isSubmitting(); }));

    EXPECT_EQ(m_snacks.lastMessage(), u"Submitted Successfully"_s);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].value(u"islate"_s), QJsonValue(true));
    EXPECT_EQ(inserted[0]
                  .value(u"answered_assignment"_s)
                  .toObject()
                  .value(u"answers"_s)
                  .toArray()
                  .at(1)
                  .toObject()
                  .value(u"userAnswer"_s),
              QJsonValue(u"C"_s));
    ASSERT_TRUE(
        processUntil([this] { return stored(UserStore::TakenAssignments, u"a1"_s).has_value(); }));
    EXPECT_FALSE(stored(UserStore::DAssignments, u"a1"_s));
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
}

TEST_F(DownloadedTest, ARefusedSubmissionKeepsTheSheetAndSaysWhy)
{
    m_client.setHandler([](const Query &query) {
        // An earlier row of this student: already submitted.
        if (query.method() == Query::Method::Select) {
            return QueryResult(QueryResponse{QJsonObject{{u"id"_s, u"row-1"_s}}, {}, {}});
        }
        return QueryResult(QueryResponse{QJsonValue(true), {}, {}});
    });
    put(UserStore::DAssignments, sheet(u"a1"_s, u"Fractions"_s, u"essay"_s, at(12, 0)));
    DownloadedAssignments *page = openDownloaded();
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"a1"_s), u"Submit"_s));
    EXPECT_TRUE(dialogTexts().contains(u"Submit Assignment?"_s));
    ASSERT_TRUE(pressInDialog(u"Yes, Submit"_s));
    ASSERT_TRUE(processUntil([page] { return !page->isSubmitting(); }));
    EXPECT_EQ(m_snacks.lastMessage(), u"You have already submitted this assignment."_s);
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a1"_s));
    EXPECT_FALSE(stored(UserStore::TakenAssignments, u"a1"_s));
    EXPECT_TRUE(page->cards()->card(u"a1"_s));
}

TEST_F(DownloadedTest, ASecondPressWhileBusySendsNothing)
{
    QPushButton gate;
    int calls = 0;
    DownloadedAssignmentsSetup made = setup();
    made.submit = [&gate, &calls](AnsweredAssignment answered, bool late) {
        return heldSubmission(&gate, &calls, std::move(answered), late);
    };
    const AnsweredAssignment answered = sheet(u"a1"_s, u"Fractions"_s, u"essay"_s, at(12, 0));
    put(UserStore::DAssignments, answered);
    DownloadedAssignments *page = openDownloaded(std::move(made));
    page->submit(answered, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pressInDialog(u"Yes, Submit"_s));
    ASSERT_TRUE(page->isSubmitting());
    EXPECT_TRUE(page->busyOverlay()->isVisible());
    // How far the sheet's send has gone is told; another item's send is not.
    Q_EMIT SendProgress::instance().progressed(u"a2"_s, 1'000'000, 2'000'000);
    EXPECT_EQ(page->busyOverlay()->progressText(), QString());
    Q_EMIT SendProgress::instance().progressed(u"a1"_s, 3'200'000, 10'100'000);
    EXPECT_EQ(page->busyOverlay()->progressText(), u"Sending: 3.2 of 10.1 MB"_s);

    // Neither a confirmation nor a second submission.
    page->submit(answered, false);
    page->submit(answered, true);
    // The keeper first keeps the sheet's write identity, then sends it once.
    ASSERT_TRUE(processUntil([&calls] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(calls, 1);

    gate.click();
    ASSERT_TRUE(processUntil([page] { return !page->isSubmitting(); }));
    EXPECT_FALSE(page->busyOverlay()->isVisible());
    EXPECT_EQ(page->busyOverlay()->progressText(), QString());
    EXPECT_EQ(m_snacks.lastMessage(), u"The server refused it."_s);
    EXPECT_TRUE(stored(UserStore::DAssignments, u"a1"_s));
}

TEST_F(DownloadedTest, PagesOpenedFromTheListRebuildItWhenTheyClose)
{
    AnsweredAssignment objective = sheet(u"o1"_s, u"Quiz"_s, u"objective"_s, at(12, 0));
    put(UserStore::DAssignments, objective);
    put(UserStore::DAssignments, sheet(u"e1"_s, u"Essay"_s, u"essay"_s, at(12, 0)));
    DownloadedAssignments *page = openDownloaded();

    // Start / Continue: the objective page gets the record as the store holds it.
    (*objective.objectiveAnswers)[1].userAnswer = u"D"_s;
    (*objective.objectiveAnswers)[1].isanswered = true;
    put(UserStore::DAssignments, objective);
    ExpandableCard *card = page->cards()->card(u"o1"_s);
    card->toggle();
    card->body()->findChild<QPushButton *>(u"start"_s)->click();
    auto *taking = qobject_cast<TakeAssObj *>(m_navigator.currentWidget());
    ASSERT_TRUE(taking);
    EXPECT_EQ(taking->answeredAssignment().objectiveAnswers, objective.objectiveAnswers);
    m_navigator.pop();
    ASSERT_TRUE(processUntil([page] {
        ExpandableCard *shown = page->cards()->card(u"o1"_s);
        return shown && shown->body() &&
               labelText(shown->body(), u"Questions Answered"_s) == u"2 / 2"_s;
    }));

    card = page->cards()->card(u"e1"_s);
    card->toggle();
    card->body()->findChild<QPushButton *>(u"start"_s)->click();
    EXPECT_TRUE(qobject_cast<TakeAssigments *>(m_navigator.currentWidget()));
    m_navigator.pop();
    QCoreApplication::processEvents();

    // "Download New Assignments" pushes the retrieval page; what it stored shows on return.
    page->scaffold()->topBar()->action(u"Download New Assignments"_s)->click();
    ASSERT_TRUE(qobject_cast<RetrieveAss *>(m_navigator.currentWidget()));
    put(UserStore::DAssignments, sheet(u"n1"_s, u"New"_s, u"essay"_s, at(12, 0)));
    m_navigator.pop();
    ASSERT_TRUE(processUntil([page] { return page->cards()->card(u"n1"_s) != nullptr; }));
    EXPECT_EQ(m_navigator.currentWidget(), page);
}

} // namespace
