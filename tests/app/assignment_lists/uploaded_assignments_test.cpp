/*
 * Runs the page of a teacher's uploaded assignments against a real database and checks what it
 * lists, opens and removes. Rows are written with SQL through m_pg, then open() shows the page
 * with its clock fixed at kNow, so due dates fall before or after "now" in the same way on each
 * run. A removal moves an assignment from the server row into the local store behind
 * DbAssignmentService, so the removal tests look at both places. The parameterised tests cover the
 * two ways this can go wrong: the name is already taken locally, or the row changes while the
 * teacher is still answering.
 */
#include "../submissions/uploaded_list_fixture.h"

#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "assignments/marking_assignment/view_ass_submisions.h"
#include "assignments/preview_review/essay_assignment_pages.h"
#include "assignments/preview_review/preview_obj_assignment.h"
#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "supabase_service/backend_access.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The device's local time the page judges by.
const DateTime kNow = *DateTime::fromLocal(2030, 6, 3, 12, 0);
// The success message of a removal. Tests wait for it before they read the database, and its
// absence shows that a refused removal did not claim success.
const QString kRemoved = u"Assignment removed from upload, tell your students"_s;
// Expected when the row has already gone by the time the page tries to delete it.
const QString kFailed = u"Failed to delete from server"_s;

// Compact JSON text, so that a whole question list can be bound as one query parameter and cast to
// jsonb. An empty list gives [] and not null.
QString jsonText(const QVariantList &list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

// A section heading followed by one real question. The pair is compared as a whole with the
// preview and with the copy put back after a removal, so both the order and the heading have to
// survive.
QList<ObjAssignmentQuestion> objectiveQuestions()
{
    // The four main options are empty texts, while the fifth is absent, which is a different value
    // from an empty one.
    const Options blank{u""_s, u""_s, u""_s, u""_s, std::nullopt};
    ObjAssignmentQuestion section;
    section.question = u"[{\"insert\":\"Part A\\n\"}]"_s;
    section.type = u"section"_s;
    section.options = blank;
    ObjAssignmentQuestion question;
    question.question = u"[{\"insert\":\"2 + 2\\n\"}]"_s;
    question.correctAnswer = u"B"_s;
    // Starts from the blank set and fills two options: a is 3 and b is 4, so B is the right answer
    // to 2 + 2, and c and d stay empty.
    question.options = blank;
    question.options.a = u"3"_s;
    question.options.b = u"4"_s;
    return {section, question};
}

// One complete question worth 10 marks, the same as the total score that uploadedRow() writes.
QList<AssignmentQuestion> essayQuestions()
{
    AssignmentQuestion question;
    question.question = u"[{\"insert\":\"Describe the water cycle.\\n\"}]"_s;
    question.marksAvailable = 10;
    question.iscomplete = true;
    return {question};
}

// Adds row, submission and page helpers to the list fixture. A test signs in a teacher, inserts
// rows and then calls open(); loaded() works after that call, since it reads the page.
class UploadedAssignmentsTest : public UploadedListTest
{
protected:
    // A row of teacher's due hours after kNow (before it when negative; none: no due date).
    QString uploadedRow(const QString &teacher, const QString &name, std::optional<qint64> dueHours,
                        const QString &type = u"objective"_s, bool withQuestions = true)
    {
        // Types other than objective get the essay question. With withQuestions false the column
        // holds an empty array, which gives an assignment with nothing to review.
        QVariantList questions;
        if (withQuestions && type == u"objective") {
            for (const ObjAssignmentQuestion &question : objectiveQuestions()) {
                questions.append(question.toMap());
            }
        } else if (withQuestions) {
            for (const AssignmentQuestion &question : essayQuestions()) {
                questions.append(question.toMap());
            }
        }
        // The offset is turned into seconds and the instant is written as UTC: 5 gives 5 * 3600 =
        // 18000 seconds, which is 17:00 local time on 3 June 2030. Without an offset the text
        // stays empty.
        const QString due =
            dueHours ? RecordTime::isoText(kNow.addSecs(*dueHours * 3600).toUtc()) : QString();
        // nullif turns the empty due text into a database null before the cast, which would fail
        // on an empty text. The access key is the start of a random UUID, so rows do not share a
        // fixed one, while the password is constant for tests to compare. The returned id is what
        // submit() and rowCount() take.
        return m_pg->scalar(
            u"insert into public.assignments (name, instruction, total_possible_score, due_date, "
            "access_key, access_password, created_by, type, questions) values ($1, 'Read first', "
            "10, nullif($2, '')::timestamptz, $3, 'Pass12345X', $4::uuid, $5, $6::jsonb) "
            "returning id"_s,
            {name, due, QUuid::createUuid().toString(QUuid::WithoutBraces).left(12), teacher, type,
             jsonText(questions)});
    }

    // A student's submission of the assignment, made straight in the database: one empty answer
    // for each of its questions (the server refuses another count).
    void submit(const QString &assignmentId)
    {
        // A fresh address on each call, so that a second submission would come from a second
        // account.
        const QString email = uniqueEmail(u"student"_s);
        const QString student =
            createConfirmedAccount(*m_pg, email, kPassword, {{"role", QStringLiteral("student")}});
        // The answers are counted from the row itself: jsonb_agg gives one {} for each question,
        // so two for the objective pair. Over no questions it gives null, which coalesce turns
        // into an empty array. An id that matches no assignment selects nothing and so inserts
        // nothing.
        m_pg->exec(
            u"insert into public.assignment_submissions (submitted_by, assignment_id, "
            "answered_assignment) select $1::uuid, a.id, jsonb_build_object('answers', "
            "coalesce((select jsonb_agg('{}'::jsonb) from jsonb_array_elements(a.questions)),"
            " '[]'::jsonb)) from public.assignments a where a.id = $2"_s,
            {student, assignmentId});
    }

    // The clock is passed in as a function that returns kNow, and the timers come from the
    // fixture. Insert the rows first, because the tests read the tiles straight after this call.
    UploadedAssignmentsPage *open()
    {
        m_page = openList(new UploadedAssignmentsPage([] { return kNow; }, m_timers.factory()));
        return m_page;
    }
    // Names are compared exactly, surrounding spaces included. A miss is recorded as a test
    // failure and the first entry is returned, so the list must not be empty. The result is a
    // reference and must not be kept across a reload.
    const Assignment &loaded(const QString &name) const
    {
        for (const Assignment &assignment : m_page->loadedAssignments()) {
            if (assignment.name == name) {
                return assignment;
            }
        }
        ADD_FAILURE() << "not loaded: " << name.toStdString();
        return m_page->loadedAssignments().first();
    }

    // Asks the database and not the page, so it still tells the truth when the page's list is
    // stale: 1 while the row exists, 0 once it is deleted.
    int rowCount(const QString &id)
    {
        return m_pg->scalar(u"select count(*) from public.assignments where id = $1"_s, {id})
            .toInt();
    }

    // Stores an essay assignment named "Fractions" in My Assignments, as if made after the upload.
    Assignment storeMadeSince()
    {
        Assignment madeSince;
        madeSince.name = u"Fractions"_s;
        // Differs from the objective type of the uploaded row, so the clash test can tell which of
        // the two assignments a key holds.
        madeSince.type = u"essay"_s;
        madeSince.essayQuestions = QList<AssignmentQuestion>{};
        // Waits for the write to finish, so that the name is taken before the page looks for it.
        EXPECT_TRUE(QCoro::waitFor(DbAssignmentService().add(u"Fractions"_s, madeSince)).ok());
        return madeSince;
    }

    // Becomes null when the page is destroyed, so it does not dangle.
    QPointer<UploadedAssignmentsPage> m_page;
};

// The expected order is by due date, latest first: 240 hours ahead, 48 hours ahead, 168 hours ago,
// and then the row that has no date.
TEST_F(UploadedAssignmentsTest, ListsOwnRowsLatestDueFirstWithoutDueDateLastAndPastShown)
{
    const QString other = becomeTeacher();
    uploadedRow(other, u"Not mine"_s, 5);
    // The second sign-in replaces the first, so the row made above belongs to somebody else when
    // the page loads.
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Open ended"_s, std::nullopt);
    uploadedRow(teacher, u"Middle"_s, 48);
    uploadedRow(teacher, u"Latest"_s, 24 * 10);
    uploadedRow(teacher, u"Last week"_s, -24 * 7, u"essay"_s);
    UploadedAssignmentsPage *page = open();
    EXPECT_FALSE(page->hidePast());
    EXPECT_EQ(page->scaffold()->topBar()->findChild<TopBarStatus *>(), nullptr);
    EXPECT_EQ(tileTitles(),
              (QStringList{u"Latest"_s, u"Middle"_s, u"Last week"_s, u"Open ended"_s}));
    // The listing leaves the questions out although the row has them. Review and removal therefore
    // have to load them separately and cannot rely on this entry.
    const Assignment &listed = loaded(u"Middle"_s);
    EXPECT_FALSE(listed.objectiveQuestions.has_value());
    EXPECT_FALSE(listed.essayQuestions.has_value());
    EXPECT_TRUE(listed.isFinished);
    EXPECT_EQ(listed.instruction, u"Read first"_s);
    EXPECT_EQ(listed.totalPossibleScore, 10);
    EXPECT_EQ(listed.accessPassword, u"Pass12345X"_s);

    // Without a due date: never past, listed with hide-past, removable.
    ListTile *open = tileNamed(u"Open ended"_s);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->subtitle(), u"Finishes: No due date"_s);
    // rgb() reads as opaque whatever the alpha is, so the tint and its transparency are checked
    // apart. The alpha gets a tolerance because the colour stores it as a rounded integer.
    EXPECT_EQ(open->color().rgb(), Colors::accent.rgb());
    EXPECT_NEAR(open->color().alphaF(), 0.7, 0.01);
    EXPECT_EQ(menuOf(open), (QStringList{u"View Assignment"_s, u"View Access Info"_s,
                                         u"Review Assignment"_s, u"Remove from Upload"_s}));
    // Past: grey, "Finished: ", and a divider where the removal would be.
    ListTile *past = tileNamed(u"Last week"_s);
    ASSERT_NE(past, nullptr);
    EXPECT_TRUE(past->subtitle().startsWith(u"Finished: "_s)) << past->subtitle().toStdString();
    // The day and, as everywhere the teacher sees a due date, its time.
    const DateTime due = kNow.addSecs(-24 * 7 * 3600).toLocal();
    // The same offset as the row was made with, seven days back from noon on 3 June, so the day
    // part reads Monday, May 27, 2030.
    EXPECT_EQ(past->subtitle(), u"Finished: "_s + DateFormat::format(due, u"EEEE, MMM d, yyyy") +
                                    u", "_s +
                                    TimeOfDayX::format12(TimeOfDay{due.hour(), due.minute()}));
    EXPECT_EQ(past->color(), QColor(0x9e, 0x9e, 0x9e));
    EXPECT_EQ(menuOf(past), (QStringList{u"View Assignment"_s, u"View Access Info"_s,
                                         u"Review Assignment"_s, u"---"_s}));
    EXPECT_FALSE(past->menu()->separatorsCollapsible()) << "the ending divider would not show";

    page->scaffold()->topBar()->action(u"Hide Past Assignments"_s)->click();
    // Only the row with a past date drops out; the one without a date stays.
    EXPECT_EQ(tileTitles(), (QStringList{u"Latest"_s, u"Middle"_s, u"Open ended"_s}));
    ASSERT_NE(page->scaffold()->topBar()->action(u"Show Past Assignments"_s), nullptr);
    // Switched back, because the search for the type below has to find the past essay.
    page->scaffold()->topBar()->action(u"Show Past Assignments"_s)->click();

    // Search: the type, a weekday of the due date, and no match.
    page->scaffold()->setSearchText(u"ESSAY"_s);
    // One row was made as an essay, and the capitals show that the search ignores case.
    EXPECT_EQ(tileTitles(), QStringList{u"Last week"_s});
    // 48 hours after kNow is 5 June 2030, a Wednesday. The row without a due date has no weekday
    // to match.
    const QString weekday = DateFormat::format(kNow.addSecs(48 * 3600).toLocal(), u"EEEE");
    page->scaffold()->setSearchText(weekday.toLower());
    EXPECT_TRUE(tileTitles().contains(u"Middle"_s));
    EXPECT_FALSE(tileTitles().contains(u"Open ended"_s));
    page->scaffold()->setSearchText(u"chemistry"_s);
    EXPECT_TRUE(tileTitles().isEmpty());
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No assignments found for \"chemistry\""_s);
    // The tile tapped next is hidden as long as the search has no match.
    page->scaffold()->clearSearch();

    // A tap opens the submissions, before the due date too.
    QTest::mouseClick(tileNamed(u"Latest"_s), Qt::LeftButton);
    ASSERT_TRUE(processUntil([this] {
        return qobject_cast<ViewAssSubmisions *>(m_navigator.currentWidget()) != nullptr;
    }));
    // The cast needs no check here, as the wait above ended with a current widget of this type.
    EXPECT_EQ(static_cast<ViewAssSubmisions *>(m_navigator.currentWidget())->assignmentId(),
              *loaded(u"Latest"_s).id);
}

TEST_F(UploadedAssignmentsTest, AccessInfoCopiesEachValueAndAll)
{
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Physics"_s, 5);
    UploadedAssignmentsPage *page = open();
    const Assignment assignment = loaded(u"Physics"_s);
    page->viewAccessInfo(assignment);
    ASSERT_TRUE(waitForButton(u"Copy Access Password"_s));
    // The inserted row sets no exam PIN, so there must be no button to copy one.
    EXPECT_EQ(dialogButton(u"Copy Exam PIN"_s), nullptr);
    // The dialog has to survive a single copy, since Copy All is pressed in it afterwards.
    ASSERT_TRUE(pressInDialog(u"Copy Access Password"_s));
    EXPECT_EQ(m_clipboard->text(), u"Pass12345X"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Access Password copied"_s);
    ASSERT_TRUE(pressInDialog(u"Copy All"_s));
    ASSERT_TRUE(waitForMessage(u"All copied to clipboard"_s));
    // One labelled line for each value, each ending in a newline. The key is random, so the
    // expected text takes it from the loaded assignment.
    EXPECT_EQ(m_clipboard->text(),
              u"Access Key: "_s + *assignment.accessKey + u"\nAccess Password: Pass12345X\n"_s);
}

TEST_F(UploadedAssignmentsTest, ReviewOpensThePreviewOfTheTypeOrSaysThereIsNothing)
{
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Quiz"_s, 5);
    uploadedRow(teacher, u"Essay"_s, 6, u"essay"_s);
    uploadedRow(teacher, u"Empty essay"_s, 7, u"essay"_s, false);
    UploadedAssignmentsPage *page = open();

    // "View Assignment" and "Review Assignment" are the same action.
    for (const QString &entry : {u"View Assignment"_s, u"Review Assignment"_s}) {
        ASSERT_TRUE(tileNamed(u"Quiz"_s)->triggerMenu(entry));
        // The listed entry has no questions, so they must be loaded before the preview can appear,
        // and the wait allows time for that.
        ASSERT_TRUE(processUntil(
            [this] { return qobject_cast<PreviewObjAssignment *>(m_navigator.currentWidget()); },
            15000));
        const auto *preview = static_cast<PreviewObjAssignment *>(m_navigator.currentWidget());
        EXPECT_EQ(preview->assignment().objectiveQuestions, objectiveQuestions());
        m_navigator.pop();
        // Lets the events left by the pop run before the next round opens another preview.
        QCoreApplication::processEvents();
    }
    page->reviewAssignment(loaded(u"Essay"_s));
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<PPreviewAssignmentList *>(m_navigator.currentWidget()); },
        15000));
    m_navigator.pop();
    page->reviewAssignment(loaded(u"Empty essay"_s));
    // An empty question list leads to a message and not to an empty preview, and no dialog may be
    // left over the page.
    ASSERT_TRUE(waitForMessage(u"No questions available for review"_s));
    EXPECT_EQ(dialog(), nullptr);
    // A copy, so the changed id does not touch the page's own list. No row has this id, so loading
    // the details fails.
    Assignment gone = loaded(u"Quiz"_s);
    gone.id = u"no-such-assignment"_s;
    page->reviewAssignment(gone);
    ASSERT_TRUE(waitForMessage(u"Failed to load assignment details"_s));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
}

// Follows one removal from the confirmation through the deleted row to the local copy and the
// reloaded list.
TEST_F(UploadedAssignmentsTest, RemovalPutsTheWholeAssignmentBackUnderItsTrimmedName)
{
    const QString teacher = becomeTeacher();
    // The spaces are kept in the row and in the list, and are trimmed from both the key and the
    // name of the local copy.
    const QString id = uploadedRow(teacher, u"  Fractions "_s, 5);
    UploadedAssignmentsPage *page = open();
    page->deleteAssignment(loaded(u"  Fractions "_s));
    ASSERT_TRUE(waitForButton(u"Delete"_s));
    EXPECT_TRUE(
        dialogTexts().contains(u"Are you sure you want to remove this assignment from upload? "_s));
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(waitForMessage(kRemoved));
    EXPECT_EQ(rowCount(id), 0);
    // Polled on its own, so the test does not depend on whether the message or the local write
    // comes first.
    ASSERT_TRUE(processUntil([] { return DbAssignmentService().confirm(u"Fractions"_s); }));
    const Assignment back = *DbAssignmentService().get(u"Fractions"_s);
    EXPECT_EQ(back.name, u"Fractions"_s);
    // The full questions come back, although the listed entry had none.
    EXPECT_EQ(back.objectiveQuestions, objectiveQuestions());
    EXPECT_EQ(back.type, u"objective"_s);
    EXPECT_EQ(back.instruction, u"Read first"_s);
    ASSERT_TRUE(back.dueDate.has_value());
    // Compared as instants, so it does not matter whether the stored date is held in local time or
    // UTC.
    EXPECT_EQ(back.dueDate->msecsSinceEpoch(), kNow.addSecs(5 * 3600).msecsSinceEpoch());
    EXPECT_TRUE(back.isFinished);
    // The row is gone, so the local copy must not carry its id any more.
    EXPECT_FALSE(back.id.has_value());
    // Its only row was removed, so after the reload the page has to change to the empty state.
    ASSERT_TRUE(processUntil([page] { return !page->scaffold()->isLoading(); }));
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"No Assignments Uploaded Yet"_s);
}

TEST_F(UploadedAssignmentsTest, AnAssignmentWithASubmissionIsNotRemoved)
{
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Fractions"_s, 5);
    submit(id);
    UploadedAssignmentsPage *page = open();
    page->deleteAssignment(loaded(u"Fractions"_s));
    // The first dialog asks for confirmation as usual; the refusal comes in a second one that
    // offers no Delete.
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(waitForButton(u"Close"_s));
    EXPECT_TRUE(dialogTexts().contains(
        u"1 student(s) have submitted this assignment. It cannot be removed."_s));
    EXPECT_EQ(dialogButton(u"Delete"_s), nullptr);
    ASSERT_TRUE(pressInDialog(u"Close"_s));
    // Gives a removal that went ahead by mistake the chance to show before the row, the local
    // store and the messages are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rowCount(id), 1);
    EXPECT_FALSE(DbAssignmentService().confirm(u"Fractions"_s));
    EXPECT_FALSE(m_snacks.messages().contains(kRemoved));
    EXPECT_EQ(tileTitles(), QStringList{u"Fractions"_s});
}

// One answer to the question of what to do when the trimmed name is already taken locally.
struct ClashCase
{
    // Becomes part of the test name, where GoogleTest allows no spaces, so it is kept apart from
    // the button text.
    const char *name;
    const char *choice;
    // False for Cancel, which must leave both sides as they were. storedAs is null in that case,
    // and the test returns before reading it.
    bool rowRemoved;
    const char *storedAs; // the key the removed assignment is stored under
};

class UploadedAssignmentsClash : public UploadedAssignmentsTest,
                                 public ::testing::WithParamInterface<ClashCase>
{};

TEST_P(UploadedAssignmentsClash, AsksBeforeAnythingIsDeleted)
{
    const ClashCase &c = GetParam();
    const QString teacher = becomeTeacher();
    // The trailing space means that the clash shows up after trimming: "Fractions " becomes the
    // key "Fractions", which storeMadeSince() takes.
    const QString id = uploadedRow(teacher, u"Fractions "_s, 5);
    const Assignment madeSince = storeMadeSince();
    UploadedAssignmentsPage *page = open();
    page->deleteAssignment(loaded(u"Fractions "_s));
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(pressInDialog(QString::fromUtf8(c.choice)));
    if (!c.rowRemoved) {
        QCoreApplication::processEvents();
        EXPECT_EQ(rowCount(id), 1);
        // Compared in full, since cancelling may not alter the local assignment in any field.
        EXPECT_EQ(DbAssignmentService().get(u"Fractions"_s), madeSince);
        EXPECT_FALSE(DbAssignmentService().confirm(u"Fractions (2)"_s));
        return;
    }
    ASSERT_TRUE(waitForMessage(kRemoved));
    EXPECT_EQ(rowCount(id), 0);
    const QString key = QString::fromUtf8(c.storedAs);
    // The key alone proves nothing for Replace, because the essay already sits under it. The
    // objective type shows that the uploaded assignment has arrived.
    ASSERT_TRUE(processUntil([key] {
        return DbAssignmentService().confirm(key) &&
               DbAssignmentService().get(key)->type == u"objective";
    }));
    // The name inside the assignment follows the key, so keeping both renames the removed one to
    // "Fractions (2)".
    EXPECT_EQ(DbAssignmentService().get(key)->name, key);
    // With Replace the older essay is meant to be gone; with Keep both it must be unchanged.
    if (key != u"Fractions") {
        EXPECT_EQ(DbAssignmentService().get(u"Fractions"_s), madeSince);
    }
}

// The third argument of each suite names its cases, so a failure is reported with KeepBoth, for
// instance, and not with an index.
INSTANTIATE_TEST_SUITE_P(Table, UploadedAssignmentsClash,
                         ::testing::Values(ClashCase{"Replace", "Replace", true, "Fractions"},
                                           ClashCase{"KeepBoth", "Keep both", true,
                                                     "Fractions (2)"},
                                           ClashCase{"Cancel", "Cancel", false, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

// While the teacher answers the name question, the row changes on the server.
struct RaceCase
{
    const char *name;
    bool submissionArrives; // else the row goes (removed on another device)
};

class UploadedAssignmentsRace : public UploadedAssignmentsTest,
                                public ::testing::WithParamInterface<RaceCase>
{};

// The row changes after the teacher has confirmed and before the name question is answered. An
// earlier check of the row is out of date by then, so the local copy may be stored only once the
// server has really deleted the row.
TEST_P(UploadedAssignmentsRace, AFailedRemovalStoresNothing)
{
    const RaceCase &c = GetParam();
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Fractions"_s, 5);
    const Assignment madeSince = storeMadeSince();
    UploadedAssignmentsPage *page = open();
    page->deleteAssignment(loaded(u"Fractions"_s));
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    // Once this button is there the question is open, which fixes the moment at which the row is
    // changed.
    ASSERT_TRUE(waitForButton(u"Keep both"_s));
    if (c.submissionArrives) {
        submit(id);
    } else {
        m_pg->exec(u"delete from public.assignments where id = $1"_s, {id});
    }
    ASSERT_TRUE(pressInDialog(u"Keep both"_s));
    if (c.submissionArrives) {
        ASSERT_TRUE(waitForButton(u"Close"_s));
        EXPECT_TRUE(dialogTexts().contains(
            u"1 student(s) have submitted this assignment. It cannot be removed."_s));
        ASSERT_TRUE(pressInDialog(u"Close"_s));
        EXPECT_EQ(rowCount(id), 1);
    } else {
        // The delete meets no row, which counts as a failure even though the row is gone as
        // wanted.
        ASSERT_TRUE(waitForMessage(kFailed));
        // The list is loaded again and shows the row gone.
        ASSERT_TRUE(processUntil(
            [page] {
                // Both conditions are needed: an idle page could still show the old list, and an
                // empty list could belong to a load in progress.
                return !page->scaffold()->isLoading() && page->loadedAssignments().isEmpty();
            },
            15000));
    }
    // Holds for both cases: no success message, no second copy, and the local essay as it was.
    EXPECT_FALSE(m_snacks.messages().contains(kRemoved));
    EXPECT_FALSE(DbAssignmentService().confirm(u"Fractions (2)"_s));
    EXPECT_EQ(DbAssignmentService().get(u"Fractions"_s), madeSince);
}

INSTANTIATE_TEST_SUITE_P(Table, UploadedAssignmentsRace,
                         ::testing::Values(RaceCase{"SubmissionArrives", true},
                                           RaceCase{"RowGone", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UploadedAssignmentsTest, WithoutSignInTheEmptyStateShowsAndNothingIsAsked)
{
    // Without a client no rows can be requested, and the page has to settle in the empty state.
    setAppBackendClient(nullptr);
    UploadedAssignmentsPage *page = open();
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"No Assignments Uploaded Yet"_s);
    EXPECT_EQ(page->scaffold()->emptyPage()->backButton()->text(), u"CREATE ASSIGNMENT"_s);
}

} // namespace
