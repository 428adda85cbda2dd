// A student's assignment on this computer through its keeper, against the local server: a send
// that does not get through, one whose page closes, one that ends after another student signed
// in, one whose filing the store refuses and one whose answer was lost. What is kept where, and
// what the downloaded list says, agree with what the server holds.

#include "../supabase_service/stalling_proxy.h"
#include "../upload_retrieval/pages_backend_fixture.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "lists/list_scaffold.h"
#include "services/assignment_keeper.h"
#include "supabase_service/assignment_operations.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kNetwork = u"Network error. Please check your internet connection."_s;
// A send of a copy whose earlier send the server holds (its filing here failed) is done.
const QString kSubmitted = u"Submission successful"_s;
const QString kFirstAnswer = u"[{\"insert\":\"Light becomes sugar.\\n\"}]"_s;
const QString kLaterAnswer = u"[{\"insert\":\"Light and water become sugar.\\n\"}]"_s;

class AssignmentKeeperTest : public PagesBackend
{
protected:
    void TearDown() override
    {
        setSubmissionRequestTimeout(defaultSubmissionRequestTimeout);
        setAppBackendClient(nullptr);
        m_student.reset();
        PagesBackend::TearDown();
    }

    // A new teacher publishes an essay assignment and a new student retrieves it (through the
    // shared server), then works through url (the shared server when it is empty). The
    // assignment's id.
    QString studentWithAssignment(const QUrl &url = {})
    {
        const AccessCredentials codes = publishAssignment(madeAssignment());
        m_studentId = becomeUser(u"student"_s);
        const auto fetched =
            QCoro::waitFor(fetchAssignmentByAccessKey(codes.accessKey, codes.accessPassword));
        EXPECT_TRUE(fetched.success) << fetched.message.toStdString();
        if (!fetched.data) {
            return {};
        }
        const QString id = fetched.data->id.value_or(QString());
        QCoro::Task<StoreResult> keeping =
            AssignmentKeeper().keepRetrieved(id, RetrieveAss::convert(*fetched.data));
        EXPECT_TRUE(QCoro::waitFor(std::move(keeping)).ok());
        if (!url.isEmpty()) {
            m_student = signedInAt(url, m_studentId);
        }
        return id;
    }

    std::unique_ptr<HttpBackendClient> signedInAt(const QUrl &url, const QString &userId)
    {
        auto client = makeClient(url, m_env.anonKey);
        const QString email =
            m_pg->scalar(u"select email from auth.users where id = $1"_s, {userId});
        EXPECT_TRUE(QCoro::waitFor(client->signInWithPassword(email, kPagesPassword)));
        setAppBackendClient(client.get());
        return client;
    }

    QString submissionCount(const QString &id)
    {
        return m_pg->scalar(
            u"select count(*) from public.assignment_submissions where assignment_id = $1"_s, {id});
    }

    // "Submit" on the list's card of id, confirmed; the submission as the list runs it.
    QCoro::Task<> startSubmit(DownloadedAssignments *list, const QString &id)
    {
        AnsweredAssignment card;
        card.assignmentId = id;
        QCoro::Task<> submitting = list->submit(card, false);
        QAbstractButton *yes = nullptr;
        EXPECT_TRUE(processUntil([this, &yes] {
            yes = m_navigator.isDialogOpen()
                      ? buttonLabelled(m_navigator.currentWidget(), u"Yes, Submit"_s)
                      : nullptr;
            return yes != nullptr;
        }));
        if (yes) {
            yes->click();
        }
        return submitting;
    }
    void submitFromList(DownloadedAssignments *list, const QString &id)
    {
        QCoro::Task<> submitting = startSubmit(list, id);
        QCoro::waitFor(std::move(submitting));
        QCoreApplication::processEvents();
    }

    DownloadedAssignments *openList() { return push(new DownloadedAssignments); }
    void closeTop()
    {
        m_navigator.pop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The stores of one account, open or not.
    Store *storeOf(const QString &userId, UserStore which)
    {
        return m_local->lookup<AnsweredAssignment>(userStoreName(which, userId));
    }

    QString m_studentId;
    std::unique_ptr<HttpBackendClient> m_student;
};

// A send that did not get through says so on its card on every visit of the list and after a
// restart of the application, answering on keeps it so, and a send that gets through files the
// assignment and ends it.
TEST_F(AssignmentKeeperTest, NotSentIsKeptAcrossPagesAndRestartsUntilASendGetsThrough)
{
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const QString id = studentWithAssignment(server.url());
    ASSERT_FALSE(id.isEmpty());
    server.stop();

    DownloadedAssignments *list = openList();
    submitFromList(list, id);
    EXPECT_EQ(m_snacks.lastMessage(), kNetwork);
    EXPECT_EQ(submissionCount(id), u"0"_s);
    EXPECT_TRUE(processUntil([list] { return notSentShown(list); }));

    // Left and opened again.
    closeTop();
    list = openList();
    EXPECT_TRUE(processUntil([list] { return notSentShown(list); })) << "after leaving the list";

    // An answer saved since keeps the mark: it is still not on the server.
    closeTop();
    QCoro::Task<StoreResult> answering = AssignmentKeeper().keepEssayAnswer(id, 0, kFirstAnswer);
    ASSERT_TRUE(QCoro::waitFor(std::move(answering)).ok());

    // The application starts again over the same folder.
    startRun();
    ASSERT_TRUE(signIn(m_studentId).ok());
    list = openList();
    EXPECT_TRUE(processUntil([list] { return notSentShown(list); })) << "after a restart";

    // Through the shared server it gets there: filed as sent, and the line goes with the card.
    setAppBackendClient(m_client.get());
    submitFromList(list, id);
    EXPECT_EQ(m_snacks.lastMessage(), u"Submitted Successfully"_s);
    EXPECT_EQ(submissionCount(id), u"1"_s);
    EXPECT_FALSE(notSentShown(list));
    EXPECT_TRUE(list->scaffold()->isShowingEmpty());
    const AssignmentKeeper keeper;
    EXPECT_FALSE(keeper.answeringCopy(id).has_value());
    const std::optional<AnsweredAssignment> filed = keeper.sentCopy(id);
    ASSERT_TRUE(filed.has_value());
    EXPECT_FALSE(AssignmentKeeper::isNotSent(*filed));
    EXPECT_EQ(filed->essayAnswers.value().at(0).answer, kFirstAnswer);
}

// The list that started a send is closed before its answer comes: what became of the send is
// kept all the same.
struct ClosedPageCase
{
    const char *name;
    bool reachesServer;
};

class AssignmentKeeperClosedPage : public AssignmentKeeperTest,
                                   public ::testing::WithParamInterface<ClosedPageCase>
{};

TEST_P(AssignmentKeeperClosedPage, ASendWhosePageClosedIsKeptAllTheSame)
{
    const ClosedPageCase &c = GetParam();
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    StallingProxy proxy(server.url());
    ASSERT_TRUE(proxy.isListening());
    const QString id = studentWithAssignment(proxy.url());
    ASSERT_FALSE(id.isEmpty());
    setSubmissionRequestTimeout(5s);
    // The insert waits; or the first request waits and the server is gone when it may go.
    proxy.holdRequestsContaining(c.reachesServer ? "POST /rest/v1/assignment_submissions"
                                                 : "GET /rest/v1/assignment_submissions");

    QPointer<DownloadedAssignments> list = openList();
    QCoro::Task<> submitting = startSubmit(list, id);
    ASSERT_TRUE(QTest::qWaitFor([&proxy] { return proxy.heldCount() == 1; }, 10000));
    closeTop();
    ASSERT_TRUE(processUntil([&list] { return list.isNull(); }));
    if (!c.reachesServer) {
        server.stop();
    }
    proxy.release();
    QCoro::waitFor(std::move(submitting));

    const AssignmentKeeper keeper;
    EXPECT_EQ(submissionCount(id), c.reachesServer ? u"1"_s : u"0"_s);
    EXPECT_EQ(keeper.sentCopy(id).has_value(), c.reachesServer);
    const std::optional<AnsweredAssignment> answering = keeper.answeringCopy(id);
    ASSERT_EQ(answering.has_value(), !c.reachesServer);
    if (answering) {
        EXPECT_TRUE(AssignmentKeeper::isNotSent(*answering));
        list = openList();
        EXPECT_TRUE(processUntil([&list] { return notSentShown(list); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AssignmentKeeperClosedPage,
                         testing::Values(ClosedPageCase{"Sent", true},
                                         ClosedPageCase{"NotSent", false}),
                         [](const testing::TestParamInfo<ClosedPageCase> &info) {
                             return std::string(info.param.name);
                         });

// Another student signs in on this computer while a send of the first one's assignment is on
// its way: what becomes of it is kept in the first student's stores, and the second's stay
// untouched.
class AssignmentKeeperAccountSwitch : public AssignmentKeeperTest,
                                      public ::testing::WithParamInterface<ClosedPageCase>
{};

TEST_P(AssignmentKeeperAccountSwitch, TheStoresOfTheStartingAccountKeepIt)
{
    const ClosedPageCase &c = GetParam();
    StallingProxy proxy(m_env.url);
    ASSERT_TRUE(proxy.isListening());
    const QString id = studentWithAssignment(proxy.url());
    ASSERT_FALSE(id.isEmpty());
    const QString firstId = m_studentId;
    const QString secondEmail = uniqueEmail(u"second"_s);
    const QString secondId =
        createConfirmedAccount(*m_pg, secondEmail, kPagesPassword, {{"role", "student"}});
    createProfileRow(*m_pg, secondId, secondEmail, u"Second Student"_s, u"S-2"_s);

    // The insert, or the first request, is answered only once the second student is in.
    proxy.holdRequestsContaining(c.reachesServer ? "POST /rest/v1/assignment_submissions"
                                                 : "GET /rest/v1/assignment_submissions");
    QCoro::Task<OperationResult<>> sending = AssignmentKeeper().submit(id, false);
    ASSERT_TRUE(QTest::qWaitFor([&proxy] { return proxy.heldCount() == 1; }, 10000));
    ASSERT_TRUE(QCoro::waitFor(m_student->signOut()).ok());
    ASSERT_TRUE(QCoro::waitFor(m_student->signInWithPassword(secondEmail, kPagesPassword)).ok());
    ASSERT_TRUE(signIn(secondId).ok());
    proxy.release();
    const OperationResult<> result = QCoro::waitFor(std::move(sending));

    EXPECT_EQ(result.success, c.reachesServer) << result.message.toStdString();
    EXPECT_EQ(submissionCount(id), c.reachesServer ? u"1"_s : u"0"_s);
    for (const UserStore which : {UserStore::DAssignments, UserStore::TakenAssignments}) {
        ASSERT_TRUE(storeOf(secondId, which));
        EXPECT_TRUE(storeOf(secondId, which)->isEmpty()) << storeBaseName(which).toStdString();
    }
    Store *firstAnswering = storeOf(firstId, UserStore::DAssignments);
    Store *firstSent = storeOf(firstId, UserStore::TakenAssignments);
    ASSERT_TRUE(firstAnswering && firstSent);
    EXPECT_EQ(firstSent->containsKey(id), c.reachesServer);
    const auto answering = firstAnswering->getAs<AnsweredAssignment>(id);
    ASSERT_EQ(answering.has_value(), !c.reachesServer);
    if (answering) {
        EXPECT_TRUE(AssignmentKeeper::isNotSent(*answering));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AssignmentKeeperAccountSwitch,
                         testing::Values(ClosedPageCase{"Sent", true},
                                         ClosedPageCase{"NotSent", false}),
                         [](const testing::TestParamInfo<ClosedPageCase> &info) {
                             return std::string(info.param.name);
                         });

// The taken-assignments store refuses the sent copy: the copy being answered stays (and is no
// longer one "not sent", as the server has it). Sent again after more answering, the server
// holds the first send: that is the copy filed, once the store takes it.
TEST_F(AssignmentKeeperTest, ARefusedFilingKeepsTheAnsweringCopyAndTheServersCopyIsFiled)
{
    const QString id = studentWithAssignment();
    ASSERT_FALSE(id.isEmpty());
    AssignmentKeeper keeper;
    QCoro::Task<StoreResult> answering = keeper.keepEssayAnswer(id, 0, kFirstAnswer);
    ASSERT_TRUE(QCoro::waitFor(std::move(answering)).ok());
    Store *taken = store<AnsweredAssignment>(UserStore::TakenAssignments);

    taken->setFailWritesForTesting(1);
    const OperationResult<> sent = QCoro::waitFor(AssignmentKeeper().submit(id, false));
    EXPECT_TRUE(sent.success) << sent.message.toStdString();
    EXPECT_EQ(submissionCount(id), u"1"_s);
    EXPECT_FALSE(keeper.sentCopy(id).has_value());
    ASSERT_TRUE(keeper.answeringCopy(id).has_value());
    EXPECT_FALSE(AssignmentKeeper::isNotSent(*keeper.answeringCopy(id)));

    // Answered on; sent again, it is known as the first send (done, still one row), and the
    // store refuses once more.
    answering = keeper.keepEssayAnswer(id, 0, kLaterAnswer);
    ASSERT_TRUE(QCoro::waitFor(std::move(answering)).ok());
    taken->setFailWritesForTesting(1);
    const OperationResult<> again = QCoro::waitFor(AssignmentKeeper().submit(id, false));
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.message, kSubmitted);
    EXPECT_EQ(submissionCount(id), u"1"_s);
    EXPECT_FALSE(keeper.sentCopy(id).has_value());
    ASSERT_TRUE(keeper.answeringCopy(id).has_value());
    EXPECT_FALSE(AssignmentKeeper::isNotSent(*keeper.answeringCopy(id)));

    // Once the store takes it, what the server holds is filed and the copy here goes.
    const OperationResult<> third = QCoro::waitFor(AssignmentKeeper().submit(id, false));
    EXPECT_EQ(third.message, kSubmitted);
    EXPECT_EQ(submissionCount(id), u"1"_s);
    EXPECT_FALSE(keeper.answeringCopy(id).has_value());
    const std::optional<AnsweredAssignment> filed = keeper.sentCopy(id);
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->essayAnswers.value().at(0).answer, kFirstAnswer);
    EXPECT_TRUE(filed->submittedAt.has_value());
    // Read again from disk.
    startRun();
    ASSERT_TRUE(signIn(m_studentId).ok());
    const std::optional<AnsweredAssignment> reread = AssignmentKeeper().sentCopy(id);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->essayAnswers, filed->essayAnswers);
    EXPECT_FALSE(AssignmentKeeper().answeringCopy(id).has_value());
}

} // namespace
