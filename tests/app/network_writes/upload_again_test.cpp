// An upload whose end this computer never learnt: the program killed between the server's
// insert and its answer, then started again; and an upload whose answer was lost, pressed
// again. Either way the exam is online once, this computer comes to know it, and the teacher is
// never warned of a second exam that the upload does not publish.

#include "pages_through_proxy.h"

#include "db_services/db_services.h"
#include "lists/mytests.h"
#include "lists/upload_exam_page.h"

#include <QProcess>

#include <chrono>
#include <csignal>

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class UploadAgain : public PagesThroughProxy
{
protected:
    // Whether the server has answered a POST of a new exam (the row is stored), whatever became
    // of its answer.
    bool examStored() const
    {
        const QList<ProxyEvent> events = m_proxy->events();
        return std::any_of(events.cbegin(), events.cend(), [](const ProxyEvent &e) {
            return e.method == "POST" && e.path == "/rest/v1/exams" && e.serverStatus == 201;
        });
    }

    QString examRows(const QString &teacherId)
    {
        return m_pg->scalar(u"select count(*) from public.exams where created_by = $1::uuid"_s,
                            {teacherId});
    }
};

TEST_F(UploadAgain, AProgramKilledBeforeTheAnswerFindsTheExamOnlineAndNeverPublishesItTwice)
{
    const QString email = uniqueEmail(u"teacher"_s);
    const QString teacherId =
        createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", "teacher"}});
    createProfileRow(*m_pg, teacherId, email, u"Ada Obi"_s, u"T-1"_s);
    const AccessCredentials codes = AccessCredentials::draw().value();

    // The first run: the upload reaches the server, whose answer is held back until the
    // program is killed.
    m_proxy->faultNext("POST", "/rest/v1/exams", ProxyFault::Stall);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(TUNDRO_UPLOAD_CHILD_PROGRAM),
                {m_proxy->url().toString(), m_env.anonKey, email, kPagesPassword, teacherId, m_dir,
                 u"Physics"_s, codes.accessKey, codes.accessPassword});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(processUntil([&] { return examStored(); }, 60000))
        << m_proxy->describe().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(examRows(teacherId), u"1"_s);

    // The next run over the same folder: the exam is kept with the codes that went out, and
    // nothing says yet whether they got there.
    startRun();
    m_client = makeClient(m_env.url, m_env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(m_client.get());
    ASSERT_TRUE(signIn(teacherId, QVariantMap{{u"user_name"_s, u"Ada Obi"_s},
                                              {u"role"_s, u"teacher"_s},
                                              {u"student_id"_s, u"T-1"_s}})
                    .ok());
    const std::optional<Exam> kept = DbExamService().get(u"Physics"_s);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->accessKey, codes.accessKey);
    EXPECT_TRUE(uploadUnderWay(*kept));

    // My Exams asks the server and shows the exam as uploaded.
    auto *list = push(new Mytests);
    ASSERT_TRUE(processUntil([] {
        const std::optional<Exam> exam = DbExamService().get(u"Physics"_s);
        return exam && exam->id.has_value();
    }));
    const Exam online = DbExamService().get(u"Physics"_s).value();
    EXPECT_EQ(online.id, m_pg->scalar(u"select id from public.exams where access_key = $1"_s,
                                      {codes.accessKey}));
    EXPECT_TRUE(Mytests::subtitle(online).endsWith(u" | Uploaded"_s))
        << Mytests::subtitle(online).toStdString();
    ASSERT_EQ(list->filteredExams().size(), 1);
    EXPECT_TRUE(list->filteredExams().first().id.has_value()) << "the list shows what it holds";
    EXPECT_EQ(examRows(teacherId), u"1"_s) << "nothing was published again";
}

TEST_F(UploadAgain, UploadPressedAgainAfterALostAnswerKeepsItsCodesAndWarnsOfNoSecondExam)
{
    const QString email = uniqueEmail(u"teacher"_s);
    const QString teacherId =
        createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", "teacher"}});
    createProfileRow(*m_pg, teacherId, email, u"Ada Obi"_s, u"T-1"_s);
    m_client = makeClient(m_proxy->url(), m_env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
    setAppBackendClient(m_client.get());
    ASSERT_TRUE(signIn(teacherId, QVariantMap{{u"user_name"_s, u"Ada Obi"_s},
                                              {u"role"_s, u"teacher"_s},
                                              {u"student_id"_s, u"T-1"_s}})
                    .ok());
    const Exam made = madeExam();

    // The first press: the row goes in, its answer is dropped and the server cannot be asked
    // after it (it answers 503 meanwhile).
    auto *page = push(new UploadExamPage(made));
    const AccessCredentials codes = page->form()->credentials().value();
    page->form()->uploadButton()->click();
    ASSERT_TRUE(processUntil(
        [this] { return m_navigator.currentWidget()->objectName() == u"confirmDialog"_s; }, 20000));
    m_proxy->faultNext("POST", "/rest/v1/exams", ProxyFault::DropAnswer);
    m_proxy->faultNext("GET", "/rest/v1/exams", ProxyFault::ServiceUnavailable);
    m_navigator.currentWidget()->findChild<QAbstractButton *>(u"confirm"_s)->click();
    ASSERT_TRUE(processUntil([&] { return !m_snacks.messages().isEmpty(); }, 60000));
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"❌ "_s)) << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(examRows(teacherId), u"1"_s);
    // Kept with the codes that went out.
    EXPECT_TRUE(uploadUnderWay(DbExamService().get(made.name).value()));

    // The second press: the confirmation says nothing of a second exam, and the upload is done
    // under the same codes.
    QPointer<UploadExamPage> watched(page);
    page->form()->uploadButton()->click();
    ASSERT_TRUE(processUntil(
        [this] { return m_navigator.currentWidget()->objectName() == u"confirmDialog"_s; }, 20000));
    QWidget *dialog = m_navigator.currentWidget();
    QStringList said;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        said << label->text();
    }
    EXPECT_FALSE(said.join(u'\n').contains(u"second exam"_s)) << said.join(u'\n').toStdString();
    dialog->findChild<QAbstractButton *>(u"confirm"_s)->click();
    ASSERT_TRUE(processUntil([&] { return m_snacks.messages().size() == 2; }, 60000));
    EXPECT_EQ(m_snacks.lastMessage(), u"✅ Exam uploaded successfully"_s);
    EXPECT_EQ(examRows(teacherId), u"1"_s);
    EXPECT_EQ(m_pg->scalar(u"select access_key from public.exams where created_by = $1::uuid"_s,
                           {teacherId}),
              codes.accessKey);
    // Published: it left My Exams for the recycle bin, as any upload does.
    ASSERT_TRUE(processUntil([&] { return !DbExamService().get(made.name).has_value(); }));
    EXPECT_TRUE(RecycleExamService().get(made.name).has_value());
}

} // namespace
