/*
 * Tests the page that lists a teacher's uploaded exams, from Postgres rows to tiles, menus,
 * dialogs and the local exam store. Tests that need rows insert them straight into public.exams,
 * open the page with a fixed clock, then drive it through its own methods and the buttons of its
 * dialogs. Page work finishes asynchronously, so results are polled through the event loop before
 * they are checked. The removal tests cover both sides of the move: whether the server row is
 * gone, and what DbExamService holds under the exam's name afterwards.
 */
#include "../class_services/record_samples.h"
#include "uploaded_list_fixture.h"

#include "class_services/record_time.h"
#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "db_services/db_services.h"
#include "lists/list_toolkit.h"
#include "lists/uploaded_exams_page.h"
#include "lists/view_submissions_page.h"
#include "providers/copy_slots.h"
#include "routes.h"
#include "supabase_service/backend_access.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The device's local time the page judges by.
const DateTime kNow = *DateTime::fromLocal(2030, 6, 3, 12, 0);

// Adds row seeding and page opening to the inherited fixture, which supplies the database handle,
// timers, snack messages, clipboard and navigator used below.
class UploadedExamsTest : public UploadedListTest
{
protected:
    // A row of teacher's, starting minutes after kNow (before it when negative), 60 minutes
    // long, with the sample questions and, when essay, an essay part.
    QString uploadedRow(const QString &teacher, const QString &name, qint64 startMinutes,
                        bool essay = false)
    {
        const Exam sample = Samples::exam();
        QVariantList questions;
        for (const Question &question : sample.questions) {
            questions.append(question.toMap());
        }
        // The start is worked out from kNow and converted to UTC, so it agrees with the page's
        // clock in whatever time zone the test runs. With startMinutes -10 the exam starts at
        // 11:50 local and its 60 minutes end at 12:50.
        const QString start = RecordTime::isoText(kNow.addSecs(startMinutes * 60).toUtc());
        // Without an essay the parameter is the text null, which the jsonb cast turns into a JSON
        // null, not an SQL NULL; has_essay is set to false alongside it. An essay asked for when
        // the sample has none falls back to a default Essay.
        const QString essayJson =
            essay ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(
                                                        sample.essay.value_or(Essay{}).toMap()))
                                          .toJson(QJsonDocument::Compact))
                  : u"null"_s;
        // Returns the id the database gave the row, which later steps use to count, change or
        // delete it. Each row gets a fresh UUID as access key, so rows within one test do not
        // share one, while the PIN and password are constants the tests compare against.
        // latest_time is one hour after the start and obj_result two.
        return m_pg->scalar(
            u"insert into public.exams (name, duration, start_date, pin, type, created_by, "
            "access_key, access_password, latest_time, obj_result, questions, has_essay, essay) "
            "values ($1, 60, $2::timestamptz, '4321', 'downloaded', $3::uuid, $4, 'Pass12345X', "
            "$2::timestamptz + interval '1 hour', $2::timestamptz + interval '2 hour', $5::jsonb, "
            "$6::boolean, $7::jsonb) returning id"_s,
            {name, start, teacher, QUuid::createUuid().toString(QUuid::WithoutBraces),
             QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(questions))
                                   .toJson(QJsonDocument::Compact)),
             essay ? u"true"_s : u"false"_s, essayJson});
    }

    // Opens the page with kNow as its clock and timers from the fixture's factory, so status does
    // not depend on the day the test runs. Seed rows before calling this, as the tests read
    // loadedExams() straight afterwards.
    UploadedExamsPage *open()
    {
        m_page = openList(new UploadedExamsPage([] { return kNow; }, m_timers.factory()));
        return m_page;
    }

    int rowCount(const QString &id)
    {
        return m_pg->scalar(u"select count(*) from public.exams where id = $1"_s, {id}).toInt();
    }

    // A QPointer becomes null by itself when the page is destroyed, so it cannot be left pointing
    // at a deleted widget.
    QPointer<UploadedExamsPage> m_page;
};

TEST_F(UploadedExamsTest, ListsOnlyOwnRowsNewestStartFirst)
{
    const QString other = becomeTeacher();
    uploadedRow(other, u"Not mine"_s, 60);
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Middle"_s, 120);
    uploadedRow(teacher, u"Latest"_s, 600);
    // The rows go in as Middle, Latest, Earliest, so the expected order matches neither insertion
    // order nor its reverse, and not alphabetical order either. The starts are 14:00, 22:00 and
    // 02:00 on kNow's day.
    uploadedRow(teacher, u"Earliest"_s, -600);
    UploadedExamsPage *page = open();
    EXPECT_EQ(tileTitles(), (QStringList{u"Latest"_s, u"Middle"_s, u"Earliest"_s}));
    const Exam &listed = page->loadedExams().first();
    // The stored row does have questions, but the listed exam comes without them and still counts
    // as complete. Code that needs the questions has to load the whole exam first.
    EXPECT_TRUE(listed.questions.isEmpty());
    EXPECT_FALSE(listed.essay.has_value());
    EXPECT_TRUE(listed.isComplete);
    EXPECT_EQ(listed.accessPassword, u"Pass12345X"_s);

    // Copy takes the listed exam as it is.
    page->copyExam(listed);
    ASSERT_TRUE(copiedExam().has_value());
    EXPECT_EQ(*copiedExam(), listed);
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam copied successfully"_s);
}

TEST_F(UploadedExamsTest, StatusDecidesColourBadgeAndMenu)
{
    const QString teacher = becomeTeacher();
    // At 12:00 this exam has run for 10 of its 60 minutes. The next one ran from 09:00 to 10:00,
    // and the third starts a day later. Only this one has an essay, which is why only its menu
    // offers Review Essay.
    uploadedRow(teacher, u"Algebra live"_s, -10, true);
    uploadedRow(teacher, u"Biology past"_s, -180);
    uploadedRow(teacher, u"Chemistry soon"_s, 24 * 60);
    UploadedExamsPage *page = open();

    ListTile *live = tileNamed(u"Algebra live"_s);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->color(), Colors::secondary);
    EXPECT_EQ(menuOf(live), (QStringList{u"Review Obj"_s, u"Review Essay"_s, u"Copy"_s,
                                         u"View access info"_s, u"View Submissions"_s}));
    ListTile *past = tileNamed(u"Biology past"_s);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->color(), QColor(0x9e, 0x9e, 0x9e));
    EXPECT_EQ(menuOf(past), (QStringList{u"Review Obj"_s, u"Copy"_s, u"View access info"_s,
                                         u"View Submissions"_s}));
    ListTile *soon = tileNamed(u"Chemistry soon"_s);
    ASSERT_NE(soon, nullptr);
    // QColor::rgb() reports full opacity, so the base colour is compared here and the transparency
    // separately. Alpha is held as an integer, so 0.7 comes back only approximately and needs the
    // tolerance.
    EXPECT_EQ(soon->color().rgb(), Colors::accent.rgb());
    EXPECT_NEAR(soon->color().alphaF(), 0.7, 0.01);
    // An exam that has not started offers removal where the started ones offer their submissions.
    EXPECT_EQ(menuOf(soon), (QStringList{u"Review Obj"_s, u"Copy"_s, u"View access info"_s,
                                         u"Remove from Upload"_s}));
    EXPECT_TRUE(soon->subtitle().startsWith(u"Start: "_s));
    EXPECT_TRUE(soon->subtitle().contains(u"\nModified: "_s));

    // "li": the live exam by its status, the others only by a name or date that holds it.
    page->scaffold()->setSearchText(u"li"_s);
    EXPECT_EQ(tileTitles(), QStringList{u"Algebra live"_s});
    page->scaffold()->setSearchText(u"lives"_s);
    EXPECT_TRUE(tileTitles().isEmpty());
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No uploaded exams found for \"lives\""_s);
    // The search has to be cleared first, or the list would still be filtered by "lives" and stay
    // empty whatever the past-exams switch does.
    page->scaffold()->clearSearch();

    // Hiding past exams hides the live one too.
    page->scaffold()->topBar()->action(u"Hide Past Exams"_s)->click();
    EXPECT_EQ(tileTitles(), QStringList{u"Chemistry soon"_s});
    EXPECT_NE(page->scaffold()->topBar()->action(u"Show Past Exams"_s), nullptr);

    // A tap opens the exam's submissions.
    QTest::mouseClick(soon, Qt::LeftButton);
    // The static_cast below relies on this wait having established the type of the current widget.
    ASSERT_TRUE(processUntil([this] {
        return qobject_cast<ViewSubmissionsPage *>(m_navigator.currentWidget()) != nullptr;
    }));
    EXPECT_EQ(static_cast<ViewSubmissionsPage *>(m_navigator.currentWidget())->examName(),
              u"Chemistry soon"_s);
}

TEST_F(UploadedExamsTest, AccessInfoCopiesEachValueAndAll)
{
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Physics"_s, 60);
    UploadedExamsPage *page = open();
    // A copy is taken because the access key is random per row, and the expected text for Copy All
    // has to be built from it.
    const Exam exam = page->loadedExams().first();
    page->viewAccessInfo(exam);
    ASSERT_TRUE(pressInDialog(u"Copy Exam PIN"_s));
    EXPECT_EQ(m_clipboard->text(), u"4321"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam PIN copied"_s);
    // Pressed in the dialog opened by the single viewAccessInfo call above, so copying one value
    // must leave that dialog open.
    ASSERT_TRUE(pressInDialog(u"Copy All"_s));
    ASSERT_TRUE(waitForMessage(u"All copied to clipboard"_s));
    EXPECT_EQ(m_clipboard->text(), u"Access Key: "_s + exam.accessKey +
                                       u"\nAccess Password: Pass12345X\nExam PIN: 4321\n"_s);
}

TEST_F(UploadedExamsTest, RemoveToAFreeNameStoresTheWholeExam)
{
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Physics"_s, 60, true);
    UploadedExamsPage *page = open();
    // The listed exam carries no questions, yet the stored one must have them all, so removal has
    // to fetch the full exam before the row disappears. No exam named Physics is stored locally
    // here, so confirming Delete is enough and no name question follows.
    page->deleteExam(page->loadedExams().first());
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(waitForMessage(u"Exam removed from upload, tell your students"_s));
    EXPECT_EQ(rowCount(id), 0);
    // Polled because the local store may be filled after the message appears. get() is
    // dereferenced next, so the name must be present by then.
    ASSERT_TRUE(processUntil([this] { return DbExamService().confirm(u"Physics"_s); }));
    const Exam back = *DbExamService().get(u"Physics"_s);
    EXPECT_EQ(back.questions, Samples::exam().questions);
    EXPECT_TRUE(back.essay.has_value());
    // The row was inserted with type downloaded; the exam that returns to the local store is
    // marked as the user's own.
    EXPECT_EQ(back.type, u"madebyuser"_s);
    EXPECT_TRUE(back.isComplete);
    ASSERT_TRUE(processUntil([page] { return !page->scaffold()->isLoading(); }));
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
}

// One answer to the name question and its outcome. name is kept apart from choice because
// googletest builds the test name from it and does not accept spaces, so "Keep both" becomes
// KeepBoth.
struct ClashCase
{
    const char *name;
    const char *choice;
    bool rowRemoved;
    const char *storedAs; // the key the removed exam is stored under; none: nothing stored
};

class UploadedExamsClash : public UploadedExamsTest, public ::testing::WithParamInterface<ClashCase>
{};

TEST_P(UploadedExamsClash, AsksBeforeAnythingIsDeleted)
{
    const ClashCase &c = GetParam();
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Physics"_s, 60);
    Exam madeSince = sampleExam(u"Physics"_s);
    // The durations tell the two exams called Physics apart: 15 minutes for the one already stored
    // locally, 60 for the uploaded one.
    madeSince.duration = 15;
    ASSERT_TRUE(QCoro::waitFor(DbExamService().add(u"Physics"_s, madeSince)).ok());
    UploadedExamsPage *page = open();
    page->deleteExam(page->loadedExams().first());
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(pressInDialog(QString::fromUtf8(c.choice)));
    // Cancel must leave both sides alone: the row stays, the local Physics is unchanged and no
    // "Physics (2)" appears. Returning here also keeps the null storedAs from being used as a key.
    if (!c.rowRemoved) {
        // Gives work already queued a turn, so a deletion wrongly started by Cancel has a chance
        // to show before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(rowCount(id), 1);
        EXPECT_EQ(DbExamService().get(u"Physics"_s), madeSince);
        EXPECT_FALSE(DbExamService().confirm(u"Physics (2)"_s));
        return;
    }
    ASSERT_TRUE(waitForMessage(u"Exam removed from upload, tell your students"_s));
    EXPECT_EQ(rowCount(id), 0);
    const QString key = QString::fromUtf8(c.storedAs);
    ASSERT_TRUE(processUntil([key] { return DbExamService().confirm(key); }));
    // The exam's own name must follow its key: with Keep both, the exam stored under "Physics (2)"
    // is also called that, and its 60 minutes show it is the uploaded one.
    EXPECT_EQ(DbExamService().get(key)->name, key);
    EXPECT_EQ(DbExamService().get(key)->duration, 60);
    if (key != u"Physics") {
        EXPECT_EQ(DbExamService().get(u"Physics"_s), madeSince);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UploadedExamsClash,
                         ::testing::Values(ClashCase{"Replace", "Replace", true, "Physics"},
                                           ClashCase{"KeepBoth", "Keep both", true, "Physics (2)"},
                                           ClashCase{"Cancel", "Cancel", false, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UploadedExamsTest, ARowGoneBeforeTheDeleteIsAFailureThatStoresNothing)
{
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Physics"_s, 60);
    Exam madeSince = sampleExam(u"Physics"_s);
    ASSERT_TRUE(QCoro::waitFor(DbExamService().add(u"Physics"_s, madeSince)).ok());
    UploadedExamsPage *page = open();
    page->deleteExam(page->loadedExams().first());
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    // While the teacher decides, the row goes (another device removed it).
    ASSERT_TRUE(processUntil(
        [this] { return dialog() && dialog()->findChild<QAbstractButton *>(u"Keep both"_s); },
        15000));
    // Deleted directly in the database, behind the page's back, once the name question is known to
    // be open. Any earlier and the page could notice before asking.
    m_pg->exec(u"delete from public.exams where id = $1"_s, {id});
    ASSERT_TRUE(pressInDialog(u"Keep both"_s));
    ASSERT_TRUE(waitForMessage(u"Failed to delete from server"_s));
    // The whole message history is searched, so a success message shown before the failure would
    // be caught too.
    EXPECT_FALSE(m_snacks.messages().contains(u"Exam removed from upload, tell your students"_s));
    EXPECT_FALSE(DbExamService().confirm(u"Physics (2)"_s));
    EXPECT_EQ(DbExamService().get(u"Physics"_s), madeSince);
    // The list is loaded again and shows the row gone.
    ASSERT_TRUE(processUntil(
        [page] { return !page->scaffold()->isLoading() && page->loadedExams().isEmpty(); }, 15000));
}

// While the teacher answers the name question, the exam starts and a student submits: the
// server keeps the row for the student's work, and My Exams keeps what it held.
class UploadedExamsSubmittedMeanwhile : public UploadedExamsTest,
                                        public ::testing::WithParamInterface<const char *>
{};

TEST_P(UploadedExamsSubmittedMeanwhile, ARefusedRemovalLeavesMyExamsAsItWas)
{
    const QString teacher = becomeTeacher();
    const QString id = uploadedRow(teacher, u"Physics"_s, 60);
    Exam madeSince = sampleExam(u"Physics"_s);
    madeSince.duration = 15;
    ASSERT_TRUE(QCoro::waitFor(DbExamService().add(u"Physics"_s, madeSince)).ok());
    UploadedExamsPage *page = open();
    page->deleteExam(page->loadedExams().first());
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(waitForButton(u"Keep both"_s));
    // Uses the database's now() because the server judges by its own clock, not by kNow, which
    // only the page is given.
    m_pg->exec(u"update public.exams set start_date = now() - interval '5 minutes' "
               "where id = $1"_s,
               {id});
    m_pg->exec(u"insert into public.submissions (exam_id, submitted_by) values ($1, $2::uuid)"_s,
               {id, teacher});
    ASSERT_TRUE(pressInDialog(QString::fromUtf8(GetParam())));
    // Waits for any message, then compares the full list, so a success message fails the test
    // whether it comes instead of the failure or before it.
    ASSERT_TRUE(processUntil([this] { return !m_snacks.messages().isEmpty(); }, 15000));
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Failed to delete from server"_s});
    EXPECT_EQ(rowCount(id), 1);
    EXPECT_EQ(DbExamService().get(u"Physics"_s), madeSince);
    EXPECT_FALSE(DbExamService().confirm(u"Physics (2)"_s));
}

INSTANTIATE_TEST_SUITE_P(Table, UploadedExamsSubmittedMeanwhile,
                         ::testing::Values("Replace", "Keep both"), [](const auto &info) {
                             // Compared as std::string because == on two const char pointers
                             // compares addresses, not text.
                             return std::string(info.param == std::string("Replace") ? "Replace"
                                                                                     : "KeepBoth");
                         });

TEST_F(UploadedExamsTest, ReviewLoadsTheWholeExam)
{
    const QString teacher = becomeTeacher();
    uploadedRow(teacher, u"Physics"_s, 60);
    UploadedExamsPage *page = open();
    Exam listed = page->loadedExams().first();
    // The row was made without an essay, so this ends in a message and leaves the list page in
    // place for the next review.
    page->reviewEssay(listed);
    ASSERT_TRUE(waitForMessage(u"No essay questions found"_s));
    page->reviewExam(listed);
    ASSERT_TRUE(
        processUntil([this] { return m_navigator.currentRouteName() == Routes::preview; }, 15000));
    m_navigator.pop();
    // An exam that is gone.
    listed.id = u"no-such-exam"_s;
    page->reviewExam(listed);
    ASSERT_TRUE(waitForMessage(u"Failed to load exam details"_s));
    // The failed load must leave no dialog open over the list.
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(UploadedExamsTest, WithoutSignInTheEmptyStateShowsAndNothingIsAsked)
{
    // The client is taken away before the page opens, so it has no backend from its first load and
    // must settle on the empty state without one.
    setAppBackendClient(nullptr);
    UploadedExamsPage *page = open();
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"No Exams Uploaded Yet"_s);
}

} // namespace
