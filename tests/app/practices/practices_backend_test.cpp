/*
 * Runs the practice pages against a live backend: a teacher publishes through the upload page, and
 * a student fetches the practice by its codes into the local store. Each test signs in with
 * becomeUser, drives the pages, and compares the snack bars with the rows read by SQL or with the
 * local entries. Requests finish asynchronously, so the tests process events until a page reports
 * the state they need, or a time limit runs out. A dead server is played by a private one that is
 * stopped after signing in.
 */
#include "../upload_retrieval/pages_backend_fixture.h"

#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "lists/list_toolkit.h"
#include "practices/downloaded_practices.h"
#include "practices/retrieve_practice.h"
#include "practices/upload_practice_page.h"
#include "practices/uploaded_practices_page.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An objective assignment of the teacher, ready to be published as a practice.
Assignment objectiveAssignment(const QString &name)
{
    // Starts from the shared sample, so the questions and the type come from there. The total of 1
    // is what the upload test later reads back from the database.
    Assignment assignment = Samples::practice();
    assignment.name = name;
    assignment.totalPossibleScore = 1;
    assignment.isFinished = true;
    // A due date of the source never reaches the practice.
    assignment.dueDate = DateTime::now().addSecs(86400);
    return assignment;
}

} // namespace

// Adds two steps to the backend fixture: publishing a practice through the real page, so that the
// list and retrieval tests start from a genuine row, and answering the dialog on top.
class PracticesBackend : public PagesBackend
{
protected:
    // Publishes name through the upload page, which stays with the codes; gives them.
    AccessCredentials uploadThroughPage(const QString &name)
    {
        auto *page = push(new UploadPracticePage(objectiveAssignment(name)));
        // Read before the upload, because the page is removed below and the caller needs the codes
        // to find the practice again.
        const AccessCredentials codes = page->form()->credentials().value();
        uploadAndConfirm(page->form());
        // EXPECT is used since GoogleTest's ASSERT macros cannot leave a function that returns a
        // value. After a timeout the codes are still returned, and the caller fails later.
        EXPECT_TRUE(processUntil([&] { return page->form()->isUploaded(); }, 20000))
            << m_snacks.lastMessage().toStdString();
        // The page does not close itself after an upload, so it is taken off here; otherwise it
        // would stay beneath the next one.
        m_navigator.removeRoute(page);
        QCoreApplication::processEvents();
        return codes;
    }

    // Presses the confirming button of the dialog on top, or its cancel button.
    void answerTop(bool confirm)
    {
        // Whatever is on top is taken for the dialog, so the click that opens it has to come
        // first.
        QWidget *dialog = m_navigator.currentWidget();
        auto *button = dialog->findChild<QAbstractButton *>(confirm ? u"confirm"_s : u"cancel"_s);
        ASSERT_NE(button, nullptr) << dialog->objectName().toStdString();
        button->click();
    }
};

TEST_F(PracticesBackend, UploadSendsAnObjectivePracticeWithTheScreensCodes)
{
    // The id is kept to count only the rows of this teacher, which leaves practices of other
    // accounts out of the check.
    const QString teacher = becomeUser(u"teacher"_s);
    // "Cancel" sends nothing and keeps the page idle.
    auto *page = push(new UploadPracticePage(objectiveAssignment(u"Algebra"_s)));
    const AccessCredentials codes = page->form()->credentials().value();
    page->form()->uploadButton()->click();
    answerTop(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->form()->isUploading());
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.practice_assignments "
                           "where created_by = $1"_s,
                           {teacher}),
              u"0"_s);

    // The upload goes on from the page that was just cancelled, so the codes read above must still
    // be the ones that are sent.
    uploadAndConfirm(page->form());
    ASSERT_TRUE(processUntil([&] { return page->form()->isUploaded(); }, 20000))
        << m_snacks.lastMessage().toStdString();
    // The list holds one message in all, so the cancelled attempt was silent as well.
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"✅ Assignment uploaded as practice successfully"_s});
    // The page stays with the codes of the practice, and uploads nothing more.
    EXPECT_EQ(m_navigator.currentWidget(), page);
    EXPECT_FALSE(page->form()->uploadButton()->isEnabled());
    EXPECT_TRUE(page->form()->noteText().startsWith(u"The practice is online"_s));
    // Values are cast to text to be compared as strings. The due date is asked for as "is null",
    // which PostgreSQL gives as "t" for true: the source had a date one day ahead, and the row
    // must have none.
    const QList<QStringList> rows = m_pg->rows(
        u"select access_key, access_password, type, due_date is null, total_possible_score::text, "
        "created_by::text from public.practice_assignments where created_by = $1"_s,
        {teacher});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{codes.accessKey, codes.accessPassword, u"objective"_s, u"t"_s,
                                    u"1"_s, teacher}));
}

TEST_F(PracticesBackend, AFailedUploadKeepsThePageAndItsCodes)
{
    becomeUser(u"teacher"_s);
    auto *page = push(new UploadPracticePage(objectiveAssignment(u"Algebra"_s)));
    const AccessCredentials codes = page->form()->credentials().value();
    // A server that stopped answering.
    PrivateServer server(m_env);
    // From here the app gets a client of its own private server, which this test can stop without
    // touching the shared one.
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    m_client = makeClient(server.url(), m_env.anonKey);
    const QString email = uniqueEmail(u"teacher"_s);
    createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", "teacher"}});
    // Signing in needs the server alive, so it comes before the stop. The upload then has a valid
    // session and fails on the connection, not for want of a user.
    ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(m_client.get());
    server.stop();
    // A refused connection ends the upload within the turn that starts it.
    page->form()->uploadButton()->click();
    answerTop(true);
    // Waiting for the message rather than for isUploading to become true matters here: the busy
    // state may already be over when the events are processed.
    ASSERT_TRUE(processUntil([&] { return !m_snacks.messages().isEmpty(); }, 20000));
    EXPECT_FALSE(page->form()->isUploading());
    ASSERT_EQ(m_snacks.messages().size(), 1);
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"❌ "_s)) << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(m_navigator.currentWidget(), page);
    // The codes must not change on failure, so that a user who already passed them on can upload
    // again with the same ones.
    EXPECT_EQ(page->form()->credentials(), codes);
    EXPECT_TRUE(page->form()->uploadButton()->isEnabled());
}

TEST_F(PracticesBackend, TheUploadedListShowsTheTeachersPracticesAndRemovesThem)
{
    becomeUser(u"teacher"_s);
    const AccessCredentials codes = uploadThroughPage(u"Algebra"_s);
    // Drops the messages of the upload, so that the check at the end sees only the one about the
    // removal.
    m_snacks.clear();
    auto *page = push(new UploadedPracticesPage);
    ASSERT_TRUE(processUntil([&] { return !page->isLoading(); }, 20000));
    ASSERT_EQ(page->practices().size(), 1);
    ListTile *tile = page->scaffold()->tile(0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->title(), u"Algebra"_s);
    EXPECT_EQ(tile->subtitle(), u"Objective • Practice"_s);
    // The name alone could belong to another practice; the access key ties the row to the upload
    // made above.
    EXPECT_EQ(page->practices().at(0).accessKey, codes.accessKey);

    ASSERT_TRUE(tile->triggerMenu(u"Remove from Upload"_s));
    QCoreApplication::processEvents();
    answerTop(true);
    // Both conditions are needed: an empty list during a reload would not yet be the final answer
    // of the server.
    ASSERT_TRUE(
        processUntil([&] { return page->practices().isEmpty() && !page->isLoading(); }, 20000));
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Practice removed from upload"_s});
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"No practices uploaded yet"_s);
    // The database is asked too, because the list could drop the row without the practice being
    // removed there.
    EXPECT_EQ(m_pg->scalar(u"select count(*) from public.practice_assignments "
                           "where access_key = $1"_s,
                           {codes.accessKey}),
              u"0"_s);
}

// Follows one student from a refused password to a successful download and then to a second try
// with the same codes, which is turned down because the practice is already stored.
TEST_F(PracticesBackend, AStudentRetrievesAPracticeOnce)
{
    becomeUser(u"teacher"_s);
    const AccessCredentials codes = uploadThroughPage(u"Algebra"_s);
    becomeUser(u"student"_s);
    m_snacks.clear();
    auto *list = push(new DownloadedPractices);
    ASSERT_TRUE(list->scaffold()->isShowingEmpty());

    // A wrong password: the fetch's own text, and the form keeps what was typed.
    auto retrieval = list->openRetrieval();
    // Lets the retrieval page come to the top, where the next line picks it up. The cast fails if
    // a different page is there.
    QCoreApplication::processEvents();
    auto *page = qobject_cast<RetrievePractice *>(m_navigator.currentWidget());
    ASSERT_NE(page, nullptr);
    retrieve(page, page->form(), codes.accessKey, u"wrongPass1"_s);
    ASSERT_EQ(m_snacks.messages().size(), 1);
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"❌ "_s));
    EXPECT_EQ(page->form()->passwordField()->text(), u"wrongPass1"_s);

    // Blanks around the key are not sent; the list shows the practice once the page closed.
    m_snacks.clear();
    // The page may be deleted when it closes, and a QPointer then turns null instead of dangling.
    // The check below accepts both outcomes, deleted or merely closed.
    QPointer<RetrievePractice> watched(page);
    // The key is sent with two blanks before it and one after it, as can happen when pasting, and
    // must still match.
    retrieve(page, page->form(), u"  "_s + codes.accessKey + u" "_s, codes.accessPassword);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Practice downloaded"_s});
    EXPECT_FALSE(watched && Navigator::isOpen(watched));
    // The list was open all along and nothing reloads it here, so it has to pick up the new
    // practice by itself.
    ASSERT_TRUE(processUntil([&] { return list->filteredPractices().size() == 1; }, 5000));
    const Assignment kept = list->filteredPractices().at(0);
    EXPECT_EQ(kept.name, u"Algebra"_s);
    EXPECT_TRUE(DbPracticeAssignmentService().confirm(kept.id.value_or(QString())));

    m_snacks.clear();
    // This page is pushed directly and not through the list. The codes are right, so the refusal
    // comes from the copy already held, and the store keeps one entry.
    auto *again = push(new RetrievePractice);
    retrieve(again, again->form(), codes.accessKey, codes.accessPassword);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"❌ You already have this assignment"_s});
    EXPECT_EQ(DbPracticeAssignmentService().entries().size(), 1);
}

// Two failures in a row on one form: first the fetch works but the local write does not, then the
// server is gone. Neither may close the page.
TEST_F(PracticesBackend, AFailedStoreWriteOrAStoppedServerKeepsTheFormFilled)
{
    becomeUser(u"teacher"_s);
    const AccessCredentials codes = uploadThroughPage(u"Algebra"_s);
    becomeUser(u"student"_s);
    m_snacks.clear();
    // Only the next write to the local store fails. Since the codes are right, this is the step
    // the retrieval stumbles over.
    DbPracticeAssignmentService().store()->setFailWritesForTesting(1);
    auto *page = push(new RetrievePractice);
    retrieve(page, page->form(), codes.accessKey, codes.accessPassword);
    ASSERT_EQ(m_snacks.messages().size(), 1);
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"❌ "_s));
    EXPECT_NE(m_snacks.lastMessage(), u"✅ Practice downloaded"_s);
    EXPECT_EQ(m_navigator.currentWidget(), page);
    // No part of the practice may stay behind, or a retry would be refused as a practice the
    // student already has.
    EXPECT_TRUE(DbPracticeAssignmentService().entries().isEmpty());

    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    m_client = makeClient(server.url(), m_env.anonKey);
    const QString email = uniqueEmail(u"student"_s);
    createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", "student"}});
    // As in the upload test, the student signs in while the private server still runs, and only
    // then is it stopped.
    ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(m_client.get());
    server.stop();
    m_snacks.clear();
    retrieve(page, page->form(), codes.accessKey, codes.accessPassword);
    ASSERT_EQ(m_snacks.messages().size(), 1);
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"❌ "_s));
    // The key is still in its field and the button is enabled again, so the student can retry
    // without typing the key anew.
    EXPECT_EQ(page->form()->keyField()->text(), codes.accessKey);
    EXPECT_TRUE(page->form()->button()->isEnabled());
}
