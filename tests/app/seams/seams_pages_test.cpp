// A teacher's uploads and removals against the local server, with the stores' write failures
// and a server that stops in the middle: what is online, what is on this computer and what the
// teacher is told agree.

#include "../upload_retrieval/pages_backend_fixture.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "db_services/db_services.h"
#include "lists/upload_exam_page.h"
#include "lists/uploaded_exams_page.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Uploads from a page whose follow-up on this computer fails: the exam's second write into My
// Exams (with its server id), or the assignment's move into the recycle bin.
struct UploadCase
{
    const char *name;
    bool exam;
};

class SeamsUpload : public PagesBackend, public ::testing::WithParamInterface<UploadCase>
{};

TEST_P(SeamsUpload, AnUploadWhoseLocalFollowUpFailsIsASuccessThatKeepsItsCodes)
{
    const UploadCase &c = GetParam();
    becomeUser(u"teacher"_s);
    CredentialsUploadForm *form = nullptr;
    QString table;
    if (c.exam) {
        const Exam made = madeExam();
        // Both writes of the upload into My Exams fail: the one that keeps its codes before they
        // go out, and the one after with its server id.
        store<Exam>(UserStore::Exams)->setFailWritesForTesting(2);
        form = push(new UploadExamPage(made))->form();
        table = u"exams"_s;
    } else {
        const Assignment made = madeAssignment();
        ASSERT_TRUE(QCoro::waitFor(store<Assignment>(UserStore::Assignments)
                                       ->put(made.name, StoreValue::fromRecord(made))));
        store<RecycledAssignment>(UserStore::RecycleAssignmentBin)->setFailWritesForTesting(1);
        form = push(new UploadAssignmentPage(made))->form();
        table = u"assignments"_s;
    }
    QWidget *page = m_navigator.currentWidget();
    const AccessCredentials codes = form->credentials().value();
    uploadAndConfirm(form);
    ASSERT_TRUE(processUntil([&] { return !form->warningText().isEmpty(); }, 20000))
        << m_snacks.lastMessage().toStdString();

    // Told as the success it is; the page stays with its codes and says what went wrong here.
    EXPECT_TRUE(m_snacks.messages().first().startsWith(u"✅ "_s));
    EXPECT_EQ(m_navigator.currentWidget(), page);
    EXPECT_TRUE(form->valueField(u"Access Key"_s)->isVisible());
    EXPECT_EQ(form->valueField(u"Access Key"_s)->text(), codes.accessKey);
    EXPECT_EQ(form->valueField(u"Password"_s)->text(), codes.accessPassword);
    EXPECT_TRUE(form->findChild<QLabel *>(u"uploadWarning"_s)->isVisible());
    // Published once, under these codes, and never again from this page.
    EXPECT_TRUE(form->isUploaded());
    EXPECT_FALSE(form->uploadButton()->isEnabled());
    form->uploadButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_navigator.currentWidget(), page) << "no second confirmation";
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.%1 where access_password = $1"_s.arg(table),
                     {codes.accessPassword}),
        u"1"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, SeamsUpload,
                         ::testing::Values(UploadCase{"ExamNotStoredAgain", true},
                                           UploadCase{"AssignmentNotBinned", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// "Remove from Upload" saves the whole item on this computer first and removes the row only
// then: a failed save removes nothing; a failed removal keeps the saved copy.
struct RemoveCase
{
    const char *name;
    bool exam;
    bool saveFails;   // the made store refuses the write
    bool serverStops; // the server stops before the row's removal
};

class SeamsRemove : public PagesBackend, public ::testing::WithParamInterface<RemoveCase>
{
protected:
    void TearDown() override
    {
        m_private.reset();
        PagesBackend::TearDown();
    }

    // The teacher signs in again through a server of this test's own, which it can stop.
    void signInPrivately(const QString &teacherId)
    {
        m_private = std::make_unique<PrivateServer>(m_env);
        ASSERT_TRUE(m_private->start()) << m_private->error().toStdString();
        const QString email =
            m_pg->scalar(u"select email from auth.users where id = $1"_s, {teacherId});
        m_privateClient = makeClient(m_private->url(), m_env.anonKey);
        ASSERT_TRUE(QCoro::waitFor(m_privateClient->signInWithPassword(email, kPagesPassword)));
        setAppBackendClient(m_privateClient.get());
    }

    std::unique_ptr<PrivateServer> m_private;
    std::unique_ptr<HttpBackendClient> m_privateClient;
};

TEST_P(SeamsRemove, NothingIsLostWhereTheRemovalFails)
{
    const RemoveCase &c = GetParam();
    const QString teacherId = becomeUser(u"teacher"_s);
    const QString name = c.exam ? u"Physics"_s : u"Fractions"_s;
    QString table;
    QString id;
    if (c.exam) {
        Exam exam = madeExam(name);
        exam.accessKey = AccessCredentials::draw()->accessKey;
        exam.accessPassword = u"Pass12345X"_s;
        ASSERT_TRUE(QCoro::waitFor(uploadExam(exam)).success);
        table = u"exams"_s;
    } else {
        Assignment assignment = madeAssignment();
        assignment.name = name;
        assignment.accessKey = AccessCredentials::draw()->accessKey;
        assignment.accessPassword = u"Pass12345X"_s;
        ASSERT_TRUE(QCoro::waitFor(uploadAssignment(assignment)).success);
        table = u"assignments"_s;
    }
    id = m_pg->scalar(u"select id::text from public.%1 where name = $1"_s.arg(table), {name});
    ASSERT_FALSE(id.isEmpty());
    // My own copy made since, under the same name: the page asks before anything is deleted.
    if (c.exam) {
        madeExam(name);
    } else {
        ASSERT_TRUE(QCoro::waitFor(DbAssignmentService().add(name, madeAssignment())).ok());
    }
    if (c.serverStops) {
        signInPrivately(teacherId);
    }
    Store *made =
        c.exam ? store<Exam>(UserStore::Exams) : store<Assignment>(UserStore::Assignments);

    QWidget *page = nullptr;
    if (c.exam) {
        auto *exams = push(new UploadedExamsPage);
        ASSERT_TRUE(processUntil([exams] { return !exams->loadedExams().isEmpty(); }, 20000));
        exams->deleteExam(exams->loadedExams().first());
        page = exams;
    } else {
        auto *assignments = push(new UploadedAssignmentsPage);
        ASSERT_TRUE(processUntil(
            [assignments] { return !assignments->loadedAssignments().isEmpty(); }, 20000));
        assignments->deleteAssignment(assignments->loadedAssignments().first());
        page = assignments;
    }
    const auto shown = [this](const QString &label) {
        return m_navigator.isDialogOpen() ? buttonLabelled(m_navigator.currentWidget(), label)
                                          : nullptr;
    };
    const auto press = [&](const QString &label) {
        EXPECT_TRUE(processUntil([&] { return shown(label) != nullptr; }, 20000))
            << label.toStdString();
        if (QAbstractButton *button = shown(label)) {
            button->click();
        }
    };
    press(u"Delete"_s);
    // The clash question stands between the loading of the whole item and the removal.
    ASSERT_TRUE(processUntil([&] { return shown(u"Keep both"_s) != nullptr; }, 20000));
    if (c.serverStops) {
        m_private->stop();
    }
    if (c.saveFails) {
        made->setFailWritesForTesting(1);
    }
    press(u"Keep both"_s);
    const QString copy = name + u" (2)"_s;
    ASSERT_TRUE(processUntil([&] { return !m_snacks.messages().isEmpty(); }, 30000));
    const QString told = m_snacks.lastMessage();
    EXPECT_FALSE(told.contains(u"removed from upload"_s)) << told.toStdString();
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.%1 where id = $1"_s.arg(table), {id}),
              u"1"_s)
        << "the row stays";
    if (c.saveFails) {
        EXPECT_TRUE(told.contains(u"could not be saved to My"_s)) << told.toStdString();
        EXPECT_FALSE(made->containsKey(copy));
    } else {
        EXPECT_TRUE(told.startsWith(u"Failed to delete from server. "_s)) << told.toStdString();
        EXPECT_TRUE(told.contains(u"a copy is in My"_s)) << told.toStdString();
        EXPECT_TRUE(made->containsKey(copy)) << "the saved copy stays";
    }
    EXPECT_TRUE(made->containsKey(name)) << "my own copy is untouched";
    EXPECT_TRUE(Navigator::isOpen(page));
}

INSTANTIATE_TEST_SUITE_P(Table, SeamsRemove,
                         ::testing::Values(RemoveCase{"ExamSaveFails", true, true, false},
                                           RemoveCase{"ExamServerStops", true, false, true},
                                           RemoveCase{"AssignmentSaveFails", false, true, false},
                                           RemoveCase{"AssignmentServerStops", false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A submission from the downloaded assignments that the stopped server never got: the card says
// so, and keeps saying so, until a submission gets through.
TEST_F(PagesBackend, AnAssignmentNotSentSaysSoOnItsCard)
{
    const AccessCredentials codes = publishAssignment(madeAssignment());
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QString studentId = becomeUser(u"student"_s);
    auto client = makeClient(server.url(), m_env.anonKey);
    const QString email =
        m_pg->scalar(u"select email from auth.users where id = $1"_s, {studentId});
    ASSERT_TRUE(QCoro::waitFor(client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(client.get());
    const auto fetched =
        QCoro::waitFor(fetchAssignmentByAccessKey(codes.accessKey, codes.accessPassword));
    ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
    AnsweredAssignment sheet = RetrieveAss::convert(*fetched.data);
    sheet.assignmentId = *fetched.data->id;
    ASSERT_TRUE(QCoro::waitFor(store<AnsweredAssignment>(UserStore::DAssignments)
                                   ->put(sheet.assignmentId, StoreValue::fromRecord(sheet))));
    auto *list = push(new DownloadedAssignments);
    const auto notSentOnCard = [list] {
        return notSentShown(list);
    };
    const auto submitAndConfirm = [&] {
        QCoro::Task<> submitting = list->submit(sheet, false);
        QAbstractButton *yes = nullptr;
        ASSERT_TRUE(processUntil([this, &yes] {
            yes = m_navigator.isDialogOpen()
                      ? buttonLabelled(m_navigator.currentWidget(), u"Yes, Submit"_s)
                      : nullptr;
            return yes != nullptr;
        }));
        yes->click();
        QCoro::waitFor(std::move(submitting));
        QCoreApplication::processEvents();
    };
    server.stop();
    submitAndConfirm();
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.assignment_submissions "
                           "where assignment_id = $1"_s,
                           {sheet.assignmentId}),
              u"0"_s);
    EXPECT_TRUE(processUntil(notSentOnCard));
    list->rebuild();
    EXPECT_TRUE(processUntil(notSentOnCard)) << "it stays";

    // Through the shared server it gets there; the line goes.
    setAppBackendClient(m_client.get());
    submitAndConfirm();
    EXPECT_EQ(m_snacks.lastMessage(), u"Submitted Successfully"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(notSentOnCard());
}

// The rows of uploaded assignments and practices carry the marks their questions offer, not
// the 0 that a new assignment starts with.
TEST_F(PagesBackend, UploadedAssignmentsAndPracticesCarryTheirRealTotal)
{
    Assignment essay = madeAssignment();
    essay.name = u"Essay twenty"_s;
    AssignmentQuestion first = Samples::assignmentQuestion();
    first.marksAvailable = 12.5;
    AssignmentQuestion second = first;
    second.marksAvailable = 7.5;
    essay.essayQuestions = QList<AssignmentQuestion>{first, second};
    essay.totalPossibleScore = 0;
    const AccessCredentials essayCodes = publishAssignment(essay);

    Assignment practice = Samples::practice();
    practice.name = u"Three questions"_s;
    practice.objectiveQuestions = QList<ObjAssignmentQuestion>(3, Samples::objAssignmentQuestion());
    practice.totalPossibleScore = 0;
    const AccessCredentials practiceCodes = publish(practice, uploadPractice);

    EXPECT_EQ(m_pg->scalar(u"select total_possible_score from public.assignments "
                           "where access_key = $1"_s,
                           {essayCodes.accessKey}),
              u"20"_s);
    EXPECT_EQ(m_pg->scalar(u"select total_possible_score from public.practice_assignments "
                           "where access_key = $1"_s,
                           {practiceCodes.accessKey}),
              u"3"_s);
}

} // namespace
