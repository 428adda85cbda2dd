#include "feedback_test_support.h"

#include "constants/user_stats.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "backend/backend_error.h"
#include "backend/http_backend_client.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QColor red(0xF4, 0x43, 0x36);
const QColor green(0x4C, 0xAF, 0x50);

class FeedbackPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedStats = currentUserStats();
        UserStats stats;
        stats.email = QStringLiteral("  ada@school.test ");
        setCurrentUserStats(stats);
    }
    void TearDown() override { setCurrentUserStats(m_savedStats); }

    // A fake backend with a signed-in user; returns the user's id.
    QString signIn()
    {
        const QString id = m_backend.addAccount(QStringLiteral("ada@school.test"), u"pw-123"_s);
        EXPECT_TRUE(
            QCoro::waitFor(m_backend.signInWithPassword(u"ada@school.test"_s, u"pw-123"_s)).ok());
        return id;
    }

    std::unique_ptr<FeedbackPage> showPage(BackendClient *client,
                                           std::chrono::milliseconds timeout = 16s)
    {
        auto page = std::make_unique<FeedbackPage>(client, timeout);
        page->resize(1000, 750);
        page->show();
        return page;
    }

    int insertsSent() const
    {
        int count = 0;
        for (const Query &query : m_backend.executed()) {
            count += query.table() == u"feedback" && query.method() == Query::Method::Insert;
        }
        return count;
    }

    FakeBackendClient m_backend;
    SnackBarRecorder m_snacks;
    UserStats m_savedStats;
};

TEST_F(FeedbackPageTest, IncompleteFormIsNotSent)
{
    struct Row
    {
        const char *name;
        QString type;
        QString text;
        QString message;
        QString fieldError;
    };
    const QString noType = QStringLiteral("Please select a feedback type");
    const QString noText = QStringLiteral("Please enter your feedback");
    const Row rows[] = {
        {"nothing chosen, nothing typed", {}, {}, noType, {}},
        {"nothing chosen, text typed", {}, u"Great app"_s, noType, {}},
        {"type chosen, nothing typed", u"Complaints"_s, {}, noText, noText},
        {"type chosen, blanks only", u"Billing Problems"_s, u"     "_s, noText, noText},
    };
    signIn();
    for (const Row &row : rows) {
        m_snacks.clear();
        const auto page = showPage(&m_backend);
        fillFeedback(*page, row.type, row.text);
        pressSend(*page);
        ASSERT_EQ(m_snacks.bars().size(), 1u) << row.name;
        EXPECT_EQ(m_snacks.bars()[0].message, row.message) << row.name;
        EXPECT_EQ(m_snacks.bars()[0].background, red) << row.name;
        EXPECT_EQ(page->fieldError(), row.fieldError) << row.name;
        EXPECT_FALSE(page->isSending()) << row.name;
        EXPECT_TRUE(page->sendButton()->isEnabled()) << row.name;
    }
    EXPECT_EQ(insertsSent(), 0);

    // Blanks and line breaks count as empty too; the error stays until the next valid send.
    const auto page = showPage(&m_backend);
    fillFeedback(*page, u"Complaints"_s, {});
    page->feedbackField()->setPlainText(u" \n\t \n"_s);
    pressSend(*page);
    EXPECT_EQ(page->fieldError(), noText);
    EXPECT_EQ(insertsSent(), 0);
    QTest::keyClicks(page->feedbackField(), u"x"_s);
    EXPECT_EQ(page->fieldError(), noText);
    pressSend(*page);
    EXPECT_TRUE(page->fieldError().isEmpty());
    EXPECT_EQ(insertsSent(), 1);
}

TEST_F(FeedbackPageTest, SendsOneTrimmedRowAndEmptiesTheForm)
{
    const QString userId = signIn();
    setAppBackendClient(&m_backend);
    auto page = std::make_unique<FeedbackPage>(); // the application's client and time-out
    setAppBackendClient(nullptr);
    page->show();
    EXPECT_EQ(page->sendButton()->text(), QStringLiteral("Send Feedback"));
    EXPECT_FALSE(page->subject().has_value());

    fillFeedback(*page, u"General Feedback"_s, u"   Printing works well now.  "_s);
    EXPECT_EQ(page->subject(), QStringLiteral("General Feedback"));
    pressSend(*page);

    ASSERT_EQ(m_backend.executed().size(), 1);
    const Query &query = m_backend.executed().first();
    EXPECT_EQ(query.table(), QStringLiteral("feedback"));
    EXPECT_EQ(query.method(), Query::Method::Insert);
    EXPECT_EQ(query.timeoutLimit(), std::optional<std::chrono::milliseconds>(16s));
    const QJsonObject expected{{u"email"_s, u"ada@school.test"_s},
                               {u"subject"_s, u"General Feedback"_s},
                               {u"feedback"_s, u"Printing works well now."_s},
                               {u"created_by"_s, userId}};
    QJsonObject payload = query.payload().toObject();
    // The Send's identity, by which the server knows it should it arrive twice.
    const QString writeId = payload.take(u"write_id"_s).toString();
    EXPECT_FALSE(QUuid::fromString(writeId).isNull()) << writeId.toStdString();
    EXPECT_EQ(payload, expected);

    ASSERT_EQ(m_snacks.messages(), QStringList{u"Feedback sent successfully!"_s});
    EXPECT_EQ(m_snacks.bars()[0].background, green);
    EXPECT_TRUE(page->feedbackText().isEmpty());
    EXPECT_FALSE(page->subject().has_value());
    for (const QString &type : FeedbackPage::feedbackTypes()) {
        EXPECT_FALSE(page->typeButton(type)->isChecked()) << type.toStdString();
    }
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(page->sendButton()->isEnabled());

    // Emptied means emptied: a second press asks for a type again instead of sending.
    pressSend(*page);
    EXPECT_EQ(m_snacks.messages().last(), QStringLiteral("Please select a feedback type"));
    EXPECT_EQ(insertsSent(), 1);
}

TEST_F(FeedbackPageTest, WithoutSignedInUserCreatorIsNull)
{
    const auto page = showPage(&m_backend);
    fillFeedback(*page, u"Complaints"_s, u"Too slow"_s);
    pressSend(*page);
    ASSERT_EQ(insertsSent(), 1);
    EXPECT_TRUE(m_backend.executed().first().payload()[u"created_by"_s].isNull());
}

TEST_F(FeedbackPageTest, FailureIsReportedAndKeepsTheForm)
{
    struct Row
    {
        const char *name;
        BackendError error;
        QString message;
    };
    // In the user's words: what the server or the transport said stays in the log.
    const Row rows[] = {
        {"refused by the backend",
         BackendError::query(
             403, u"42501"_s,
             u"new row violates row-level security policy for table \"feedback\""_s),
         u"Error: You do not have permission to perform this action."_s},
        {"session gone", BackendError::auth(401, u"bad_jwt"_s, u"JWT expired"_s),
         u"Error: The feedback could not be sent."_s},
        {"network", BackendError::socket(u"Connection refused"_s),
         u"Network error. Please check your connection."_s},
        {"time-out", BackendError::timeout(u"No answer within 16000 ms"_s),
         u"Request timed out. Try again."_s},
        {"other", BackendError::type(u"The backend answered with invalid JSON"_s),
         u"Error: Unexpected server response. Please try again later."_s},
    };
    signIn();
    for (const Row &row : rows) {
        EXPECT_EQ(feedbackErrorText(row.error), row.message) << row.name;

        m_snacks.clear();
        m_backend.setFailure(row.error);
        const auto page = showPage(&m_backend);
        fillFeedback(*page, u"Billing Problems"_s, u"Charged twice"_s);
        pressSend(*page);
        // A connection that failed is tried again (twice) before the page says so.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 10000)) << row.name;
        EXPECT_EQ(m_snacks.messages(), QStringList{row.message}) << row.name;
        ASSERT_FALSE(m_snacks.bars().empty());
        EXPECT_EQ(m_snacks.bars()[0].background, red) << row.name;
        EXPECT_EQ(page->subject(), QStringLiteral("Billing Problems")) << row.name;
        EXPECT_TRUE(page->typeButton(u"Billing Problems"_s)->isChecked()) << row.name;
        EXPECT_EQ(page->feedbackText(), QStringLiteral("Charged twice")) << row.name;
        EXPECT_TRUE(page->sendButton()->isEnabled()) << row.name;
    }
}

// The same feedback pressed again after a failure goes under the same identity, so that the
// server knows it as that Send should the first have arrived; other words are another feedback.
TEST_F(FeedbackPageTest, ASendAgainKeepsItsIdentityAndOtherWordsGetAnother)
{
    signIn();
    m_backend.setFailure(BackendError::query(500, u"XX000"_s, u"internal"_s));
    const auto page = showPage(&m_backend);
    fillFeedback(*page, u"Complaints"_s, u"Too slow"_s);
    const auto sendAndWait = [&] {
        pressSend(*page);
        return QTest::qWaitFor([&] { return !page->isSending(); }, 10000);
    };
    ASSERT_TRUE(sendAndWait());
    ASSERT_TRUE(sendAndWait());
    QTest::keyClicks(page->feedbackField(), u" at noon"_s);
    ASSERT_TRUE(sendAndWait());
    QStringList ids;
    for (const Query &query : m_backend.executed()) {
        ids << query.payload()[u"write_id"_s].toString();
    }
    ASSERT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids[0].isEmpty());
    EXPECT_EQ(ids[1], ids[0]) << "the same feedback";
    EXPECT_NE(ids[2], ids[0]) << "other words";
}

// A server that takes connections and reads requests but never answers.
class SilentServer
{
public:
    SilentServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { m_received += socket->readAll(); });
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }
    int requests() const { return int(m_received.count("POST /rest/v1/feedback")); }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

std::unique_ptr<HttpBackendClient> clientFor(const QUrl &url)
{
    BackendClientOptions options;
    options.url = url;
    options.anonKey = QStringLiteral("anon-key");
    options.autoRefresh = false;
    return std::make_unique<HttpBackendClient>(std::move(options));
}

TEST_F(FeedbackPageTest, SilentBackendTimesOutAndOnlyOneRequestIsSent)
{
    SilentServer server;
    const auto client = clientFor(server.url());
    const auto page = showPage(client.get(), 400ms);
    fillFeedback(*page, u"Complaints"_s, u"Nobody answers"_s);
    pressSend(*page);
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->sendButton()->text(), QStringLiteral("Sending..."));
    pressSend(*page); // disabled: no second request
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() >= 1; }, 2000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 5000));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Request timed out. Try again."_s});
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->sendButton()->text(), QStringLiteral("Send Feedback"));
    EXPECT_EQ(page->feedbackText(), QStringLiteral("Nobody answers"));
    EXPECT_EQ(page->subject(), QStringLiteral("Complaints"));
}

TEST_F(FeedbackPageTest, UnreachableBackendIsANetworkError)
{
    QUrl closed;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    }
    const auto client = clientFor(closed);
    const auto page = showPage(client.get(), 5s);
    fillFeedback(*page, u"Complaints"_s, u"Offline"_s);
    pressSend(*page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 5000));
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Network error. Please check your connection."_s});
    EXPECT_EQ(page->feedbackText(), QStringLiteral("Offline"));
}

TEST_F(FeedbackPageTest, ClosedPageShowsNothingWhenTheSendEnds)
{
    SilentServer server;
    const auto client = clientFor(server.url());
    auto page = showPage(client.get(), 300ms);
    fillFeedback(*page, u"Complaints"_s, u"Closing now"_s);
    pressSend(*page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() >= 1; }, 2000));
    page.reset();
    QTest::qWait(800); // past the time-out
    EXPECT_TRUE(m_snacks.bars().empty());
}

} // namespace
