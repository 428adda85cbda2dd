#include "../class_services/record_samples.h"
#include "../db_services/store_fixture.h"
#include "backend_test_env.h"
#include "pages_backend_fixture.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/assignment_lists/upload_assignment_page.h"
#include "controls/auth_fields.h"
#include "controls/credentials_upload_form.h"
#include "controls/retrieval_form.h"
#include "db_services/db_services.h"
#include "large_screens/time_error_page.h"
#include "lists/downloadedtests.h"
#include "lists/retrieve_exam_page.h"
#include "lists/upload_exam_page.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoExam = u"❌ Unexpected error: No exam found for the provided credentials."_s;

QCoro::Task<DateTime> trustedTime(DateTime time)
{
    co_return time;
}

TEST_F(PagesBackend, ExamUploadPublishesBinsTheExamAndClosesThePage)
{
    const QString teacherId = becomeUser(u"teacher"_s);
    const Exam made = madeExam();
    auto *page = push(new UploadExamPage(made));
    const AccessCredentials credentials = page->form()->credentials().value();
    QPointer<UploadExamPage> watched(page);
    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil([&] { return !watched || !Navigator::isOpen(watched); }, 20000));

    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Exam uploaded successfully"_s});
    EXPECT_EQ(m_navigator.depth(), 1);
    const QList<QStringList> rows =
        m_pg->rows(u"select id::text, access_password, created_by::text from public.exams "
                   "where access_key = $1"_s,
                   {credentials.accessKey});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], credentials.accessPassword);
    EXPECT_EQ(rows[0][2], teacherId);

    EXPECT_FALSE(store<Exam>(UserStore::Exams)->containsKey(made.name));
    const auto binned = RecycleExamService().get(made.name);
    ASSERT_TRUE(binned.has_value());
    EXPECT_EQ(binned->exam.id, rows[0][0]);
    EXPECT_EQ(binned->exam.accessKey, credentials.accessKey);
    EXPECT_EQ(binned->exam.accessPassword, credentials.accessPassword);
}

TEST_F(PagesBackend, AnExamUploadUnderATakenKeyKeepsTheRecordAndTheCredentials)
{
    becomeUser(u"teacher"_s);
    const Exam made = madeExam();
    auto *page = push(new UploadExamPage(made));
    const AccessCredentials credentials = page->form()->credentials().value();
    // Another exam already holds the key this page drew.
    Exam other = madeExam(u"Chemistry"_s);
    other.accessKey = credentials.accessKey;
    other.accessPassword = u"zzzzzzzzzz"_s;
    ASSERT_TRUE(QCoro::waitFor(uploadExam(other)).success);

    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil([&] { return !page->form()->isUploading(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"❌ An exam with this key already exists."_s);
    EXPECT_EQ(m_navigator.currentWidget(), page);
    EXPECT_EQ(page->form()->credentials(), credentials);
    EXPECT_TRUE(page->form()->uploadButton()->isEnabled());
    const auto kept = store<Exam>(UserStore::Exams)->getAs<Exam>(made.name);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->id.has_value());
    EXPECT_FALSE(RecycleExamService().get(made.name).has_value());
}

// An earlier press of Upload reached the server, whose answer was lost on the way back (a
// dropped connection): the row is in under this page's codes. Pressing Upload again finds it
// and is the upload done, not a failure that leaves the exam in My Exams to be published twice.
TEST_F(PagesBackend, AnExamUploadWhoseEarlierAnswerWasLostIsDone)
{
    const QString teacherId = becomeUser(u"teacher"_s);
    const Exam made = madeExam();
    auto *page = push(new UploadExamPage(made));
    const AccessCredentials credentials = page->form()->credentials().value();
    const QString id = m_pg->scalar(
        u"insert into public.exams (name, duration, start_date, pin, type, created_by, "
        "access_key, access_password, latest_time, obj_result) values ($1, 60, "
        "now() + interval '1 day', '4321', 'madebyuser', $2::uuid, $3, $4, "
        "now() + interval '25 hours', now() + interval '2 days') returning id"_s,
        {made.name, teacherId, credentials.accessKey, credentials.accessPassword});
    QPointer<UploadExamPage> watched(page);
    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil(
        [&] { return !watched || !Navigator::isOpen(watched) || !m_snacks.messages().isEmpty(); },
        20000));

    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Exam uploaded successfully"_s});
    ASSERT_TRUE(processUntil([&] { return !watched || !Navigator::isOpen(watched); }, 20000));
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.exams where created_by = $1::uuid"_s,
                           {teacherId}),
              u"1"_s);
    const auto binned = RecycleExamService().get(made.name);
    ASSERT_TRUE(binned.has_value());
    EXPECT_EQ(binned->exam.id, id);
    EXPECT_FALSE(store<Exam>(UserStore::Exams)->containsKey(made.name));
}

TEST_F(PagesBackend, AnExamUploadWhosePageClosedShowsNothing)
{
    becomeUser(u"teacher"_s);
    const Exam made = madeExam();
    auto *page = push(new UploadExamPage(made));
    const QString key = page->form()->credentials()->accessKey;
    uploadAndConfirm(page->form());
    m_navigator.removeRoute(page);
    Store *exams = store<Exam>(UserStore::Exams);
    ASSERT_TRUE(processUntil(
        [&] { return exams->getAs<Exam>(made.name).value_or(Exam{}).id.has_value(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.exams where access_key = $1"_s, {key}),
              u"1"_s);
    EXPECT_FALSE(RecycleExamService().get(made.name).has_value()) << "nothing deleted";
}

TEST_F(PagesBackend, AssignmentUploadReturnsToTheBottomScreen)
{
    becomeUser(u"teacher"_s);
    const Assignment made = madeAssignment();
    ASSERT_TRUE(QCoro::waitFor(
        store<Assignment>(UserStore::Assignments)->put(made.name, StoreValue::fromRecord(made))));
    QWidget *bottom = m_navigator.currentWidget();
    m_navigator.push(new QWidget); // the made-assignments list
    auto *page = push(new UploadAssignmentPage(made));
    const AccessCredentials credentials = page->form()->credentials().value();
    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil([&] { return m_navigator.depth() == 1; }, 20000))
        << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(m_navigator.currentWidget(), bottom);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Assignment uploaded successfully"_s});
    EXPECT_EQ(m_pg->scalar(u"select access_password from public.assignments "
                           "where access_key = $1"_s,
                           {credentials.accessKey}),
              credentials.accessPassword);
    EXPECT_FALSE(store<Assignment>(UserStore::Assignments)->containsKey(made.name));
    const auto binned = RecycleAssignmentService().get(made.name);
    ASSERT_TRUE(binned.has_value());
    EXPECT_EQ(binned->assignment.name, made.name);
}

// As for exams: the row that an earlier press put in, whose answer was lost (the upload gives
// up waiting after 16 seconds), makes the next press the upload done.
TEST_F(PagesBackend, AnAssignmentUploadWhoseEarlierAnswerWasLostIsDone)
{
    const QString teacherId = becomeUser(u"teacher"_s);
    const Assignment made = madeAssignment();
    ASSERT_TRUE(QCoro::waitFor(
        store<Assignment>(UserStore::Assignments)->put(made.name, StoreValue::fromRecord(made))));
    QWidget *bottom = m_navigator.currentWidget();
    auto *page = push(new UploadAssignmentPage(made));
    const AccessCredentials credentials = page->form()->credentials().value();
    m_pg->exec(u"insert into public.assignments (name, access_key, access_password, created_by, "
               "type, due_date) values ($1, $2, $3, $4::uuid, 'essay', now() + interval '1 day')"_s,
               {made.name, credentials.accessKey, credentials.accessPassword, teacherId});
    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil(
        [&] { return m_navigator.depth() == 1 || !m_snacks.messages().isEmpty(); }, 20000));

    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Assignment uploaded successfully"_s});
    ASSERT_TRUE(processUntil([&] { return m_navigator.depth() == 1; }, 20000));
    EXPECT_EQ(m_navigator.currentWidget(), bottom);
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.assignments where created_by = $1::uuid"_s,
                           {teacherId}),
              u"1"_s);
    EXPECT_FALSE(store<Assignment>(UserStore::Assignments)->containsKey(made.name));
    EXPECT_TRUE(RecycleAssignmentService().get(made.name).has_value());
}

TEST_F(PagesBackend, ExamRetrievalRefusals)
{
    const AccessCredentials published = publishExam();
    becomeUser(u"student"_s);
    auto *page = push(new RetrieveExamPage);
    Store *downloaded = store<Exam>(UserStore::DownloadedExams);
    struct Row
    {
        const char *label;
        QString key;
        QString password;
    };
    const Row rows[] = {
        {"wrong password", published.accessKey, u"wrongPass1"_s},
        {"characters that mean something in a query", u"& = + # , ' %"_s, published.accessPassword},
        {"a key of blanks only", u"   "_s, published.accessPassword},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        m_snacks.clear();
        retrieve(page, page->form(), row.key, row.password);
        EXPECT_EQ(m_snacks.messages(), QStringList{kNoExam});
        EXPECT_EQ(m_navigator.currentWidget(), page);
        EXPECT_EQ(page->form()->keyField()->text(), row.key) << "the texts stay";
        EXPECT_TRUE(downloaded->isEmpty());
    }
}

TEST_F(PagesBackend, ExamRetrievalStoresTheExamEncryptedAndOpensTheList)
{
    const AccessCredentials published = publishExam();
    becomeUser(u"student"_s);
    auto *page = push(new RetrieveExamPage);
    QPointer<RetrieveExamPage> watched(page);
    retrieve(page, page->form(), u"  "_s + published.accessKey + u" "_s, published.accessPassword);
    EXPECT_FALSE(watched && Navigator::isOpen(watched));
    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Exam downloaded successfully"_s});
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::downloadedTests);
    EXPECT_EQ(m_navigator.depth(), 2);

    Store *downloaded = store<Exam>(UserStore::DownloadedExams);
    EXPECT_TRUE(downloaded->isEncrypted());
    const QString id = m_pg->scalar(u"select id::text from public.exams where access_key = $1"_s,
                                    {published.accessKey});
    const auto kept = downloaded->getAs<Exam>(id);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->id, id);
    EXPECT_EQ(kept->type, u"downloaded"_s);

    // Once more: already held, and the store stays as it was.
    m_snacks.clear();
    auto *again = push(new RetrieveExamPage);
    retrieve(again, again->form(), published.accessKey, published.accessPassword);
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"❌ Unexpected error: You already have this exam"_s});
    EXPECT_EQ(downloaded->size(), 1);
    EXPECT_EQ(downloaded->getAs<Exam>(id), kept);
}

TEST_F(PagesBackend, AFailedStoreWriteIsToldAndNothingIsAnnounced)
{
    const AccessCredentials exam = publishExam();
    const AccessCredentials assignment = publishAssignment(madeAssignment());
    becomeUser(u"student"_s);
    store<Exam>(UserStore::DownloadedExams)->setFailWritesForTesting(1);
    store<AnsweredAssignment>(UserStore::DAssignments)->setFailWritesForTesting(1);

    auto *examPage = push(new RetrieveExamPage);
    retrieve(examPage, examPage->form(), exam.accessKey, exam.accessPassword);
    auto *assignmentPage = push(new RetrieveAss);
    retrieve(assignmentPage, assignmentPage->form(), assignment.accessKey,
             assignment.accessPassword);

    EXPECT_EQ(m_snacks.messages(),
              (QStringList{u"❌ Could not save the exam on this device."_s,
                           u"❌ Could not save the assignment on this device."_s}));
    EXPECT_EQ(m_navigator.routeWidgets().mid(1), (QList<QWidget *>{examPage, assignmentPage}));
    EXPECT_EQ(examPage->form()->passwordField()->text(), exam.accessPassword);
    EXPECT_TRUE(store<Exam>(UserStore::DownloadedExams)->isEmpty());
    EXPECT_TRUE(store<AnsweredAssignment>(UserStore::DAssignments)->isEmpty());
}

TEST_F(PagesBackend, AStoppedServerIsANetworkIssue)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    becomeUser(u"student"_s);
    m_client = makeClient(server.url(), m_env.anonKey);
    const QString email = uniqueEmail(u"student"_s);
    createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", "student"}});
    ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(m_client.get());
    server.stop();

    auto *exam = push(new RetrieveExamPage);
    retrieve(exam, exam->form(), u"KEY12345"_s, u"abcdefghij"_s);
    auto *assignment = push(new RetrieveAss);
    retrieve(assignment, assignment->form(), u"KEY12345"_s, u"abcdefghij"_s);
    const QString network = u"❌ Network issue. Please check your internet connection"_s;
    EXPECT_EQ(m_snacks.messages(), (QStringList{network, network}));
    EXPECT_TRUE(exam->form()->button()->isEnabled()) << "the student can press again";
}

TEST_F(PagesBackend, AssignmentRetrievalKeepsAnEmptyAnswerSheet)
{
    Assignment objective = Samples::practice();
    objective.name = u"Quiz"_s;
    objective.dueDate = DateTime::now().addSecs(86400);
    const AccessCredentials essay = publishAssignment(madeAssignment());
    const AccessCredentials quiz = publishAssignment(objective);
    becomeUser(u"student"_s, u"Bola Ade"_s);

    Store *downloaded = store<AnsweredAssignment>(UserStore::DAssignments);
    struct Row
    {
        AccessCredentials credentials;
        QString type;
    };
    for (const Row &row : {Row{essay, u"essay"_s}, Row{quiz, u"objective"_s}}) {
        SCOPED_TRACE(row.type.toStdString());
        m_snacks.clear();
        auto *page = push(new RetrieveAss);
        QPointer<RetrieveAss> watched(page);
        retrieve(page, page->form(), u" "_s + row.credentials.accessKey,
                 row.credentials.accessPassword);
        EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ assignment downloaded successfully"_s});
        EXPECT_FALSE(watched && Navigator::isOpen(watched));

        const QString id =
            m_pg->scalar(u"select id::text from public.assignments where access_key = $1"_s,
                         {row.credentials.accessKey});
        const auto sheet = downloaded->getAs<AnsweredAssignment>(id);
        ASSERT_TRUE(sheet.has_value());
        EXPECT_EQ(sheet->assignmentId, id);
        EXPECT_EQ(sheet->type, row.type);
        EXPECT_EQ(sheet->studentId, u"S-9"_s);
        EXPECT_EQ(sheet->studentName, u"Bola Ade"_s);
        EXPECT_FALSE(sheet->submittedAt.has_value());
        if (row.type == u"essay") {
            ASSERT_TRUE(sheet->essayAnswers.has_value());
            EXPECT_FALSE(sheet->objectiveAnswers.has_value());
            EXPECT_EQ(sheet->essayAnswers->size(), 1);
            for (const AnsweredAssignmentQuestion &answer : *sheet->essayAnswers) {
                EXPECT_TRUE(answer.answer.isEmpty());
                EXPECT_FALSE(answer.isanswered);
                EXPECT_TRUE(answer.image.isEmpty());
            }
        } else {
            ASSERT_TRUE(sheet->objectiveAnswers.has_value());
            EXPECT_FALSE(sheet->essayAnswers.has_value());
            for (const ObjAnsweredAssignmentQuestion &answer : *sheet->objectiveAnswers) {
                EXPECT_TRUE(answer.userAnswer.isEmpty());
                EXPECT_FALSE(answer.isanswered);
            }
        }
    }

    // Held already: the fetch refuses, the store stays.
    m_snacks.clear();
    auto *again = push(new RetrieveAss);
    retrieve(again, again->form(), essay.accessKey, essay.accessPassword);
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"❌ Unexpected error: You already have this assignment"_s});
    EXPECT_EQ(downloaded->size(), 2);
}

TEST_F(PagesBackend, AWrongClockOpensTheTimeErrorPageAndTheListLandsBeneathIt)
{
    const AccessCredentials published = publishExam();
    becomeUser(u"student"_s);
    TimeIntegrityGuard::setFetchForTesting(
        [] { return trustedTime(DateTime::nowUtc().addSecs(45)); });
    ASSERT_NO_THROW(QCoro::waitFor(TimeIntegrityGuard::init()));

    auto *page = push(new RetrieveExamPage);
    page->form()->keyField()->lineEdit()->setText(published.accessKey);
    page->form()->passwordField()->lineEdit()->setText(published.accessPassword);
    page->form()->button()->click();
    ASSERT_NE(qobject_cast<TimeErrorPage *>(m_navigator.currentWidget()), nullptr);
    QPointer<RetrieveExamPage> watched(page);
    ASSERT_TRUE(processUntil(
        [&] { return m_navigator.depth() == 3 && !(watched && Navigator::isOpen(watched)); },
        20000));
    QCoreApplication::processEvents();
    const QList<QWidget *> routes = m_navigator.routeWidgets();
    ASSERT_EQ(routes.size(), 3);
    EXPECT_NE(qobject_cast<Downloadedtests *>(routes.at(1)), nullptr);
    EXPECT_NE(qobject_cast<TimeErrorPage *>(routes.at(2)), nullptr);
    EXPECT_EQ(m_snacks.lastMessage(), u"✅ Exam downloaded successfully"_s);
    EXPECT_EQ(store<Exam>(UserStore::DownloadedExams)->size(), 1);
}

} // namespace
