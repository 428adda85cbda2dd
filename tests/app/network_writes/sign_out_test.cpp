// Logging out with an exam attempt that the network kept from the server: the student is told
// what is not sent yet and may send it first; logged out anyway, it waits on this computer for
// the student's next sign-in here.

#include "pages_through_proxy.h"

#include "large_screens/home/profile.h"
#include "services/attempt_keeper.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace Qt::Literals::StringLiterals;

struct LogoutCase
{
    const char *name;
    // The dialog's button pressed: "confirm" (Send First) or "cancel" (Log Out Anyway).
    QString button;
    // Rows of the attempt on the server afterwards.
    QString rows;
    // Whether the attempt waits on this computer at the next sign-in.
    bool keptHere;
};

class LogoutWithUnsent : public PagesThroughProxy, public testing::WithParamInterface<LogoutCase>
{
protected:
    // Signs the student in through the proxy, with the stores open as sign-in opens them.
    void signInStudent()
    {
        m_client = makeClient(m_proxy->url(), m_env.anonKey);
        ASSERT_TRUE(QCoro::waitFor(m_client->signInWithPassword(m_email, kPagesPassword)));
        setAppBackendClient(m_client.get());
        ASSERT_TRUE(signIn(m_studentId, QVariantMap{{u"user_name"_s, u"Ada Obi"_s},
                                                    {u"role"_s, u"student"_s},
                                                    {u"student_id"_s, u"S-9"_s}})
                        .ok());
    }

    QString m_email;
    QString m_studentId;
};

TEST_P(LogoutWithUnsent, SaysWhatIsNotSentAndSendsItFirstWhenAsked)
{
    const LogoutCase &c = GetParam();
    const AccessCredentials codes = publishExam();
    const QString examId =
        m_pg->scalar(u"select id from public.exams where access_key = $1"_s, {codes.accessKey});
    m_pg->exec(u"update public.exams set start_date = now() - interval '1 minute' where id = $1"_s,
               {examId});
    m_email = uniqueEmail(u"student"_s);
    m_studentId = createConfirmedAccount(*m_pg, m_email, kPagesPassword, {{"role", "student"}});
    createProfileRow(*m_pg, m_studentId, m_email, u"Ada Obi"_s, u"S-9"_s);
    signInStudent();

    // The send of the finished attempt meets a server that answers 503 every time: it waits
    // in Pending Submissions.
    TakenExam attempt = Samples::takenExam();
    attempt.examName = u"Chemistry final"_s;
    attempt.examId = examId;
    attempt.daytaken = DateTime::now().toLocal();
    attempt.submittedAt = DateTime::now().toLocal();
    m_proxy->faultNext("POST", "/rest/v1/submissions", ProxyFault::ServiceUnavailable, 3);
    const auto sent = QCoro::waitFor(submitTakenExam(attempt));
    ASSERT_FALSE(sent.success) << sent.message.toStdString();
    ASSERT_EQ(AttemptKeeper::instance().pending().size(), 1);

    auto *profile = push(new Profile(m_client.get()));
    ASSERT_TRUE(processUntil([&] { return !profile->isLoading(); }, 20000));
    profile->logoutButton()->click();
    ASSERT_TRUE(processUntil(
        [this] { return m_navigator.currentWidget()->objectName() == u"confirmDialog"_s; }));
    QWidget *dialog = m_navigator.currentWidget();
    QStringList said;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        said << label->text();
    }
    EXPECT_TRUE(said.join(u'\n').contains(u"• Chemistry final (exam, not sent)"_s))
        << said.join(u'\n').toStdString();
    EXPECT_EQ(dialog->findChild<QAbstractButton *>(u"confirm"_s)->text(), u"Send First"_s);
    EXPECT_EQ(dialog->findChild<QAbstractButton *>(u"cancel"_s)->text(), u"Log Out Anyway"_s);
    dialog->findChild<QAbstractButton *>(c.button)->click();

    ASSERT_TRUE(processUntil([this] { return m_navigator.depth() == 1; }, 60000))
        << "logged out and back at the root";
    EXPECT_FALSE(m_client->currentSession().has_value());
    EXPECT_EQ(
        m_pg->scalar(u"select count(*) from public.submissions where exam_id = $1"_s, {examId}),
        c.rows);

    // The next sign-in on this computer.
    startRun();
    signInStudent();
    EXPECT_EQ(AttemptKeeper::instance().pending().size(), c.keptHere ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Choices, LogoutWithUnsent,
                         testing::Values(LogoutCase{"SendFirst", u"confirm"_s, u"1"_s, false},
                                         LogoutCase{"LogOutAnyway", u"cancel"_s, u"0"_s, true}),
                         [](const testing::TestParamInfo<LogoutCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
