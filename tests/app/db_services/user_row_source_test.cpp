/*
 * Tests how getUserStats fetches the row of one user, from an injected row source or, without one,
 * through the registered backend client. A row comes back only if exactly one matches; no match,
 * duplicates, errors and a missing backend all give an empty result. The source and the client are
 * global state, so the fixture installs a fake source before each test and clears both afterwards.
 * The last test runs a real HTTP client against a silent server to measure the time limit.
 */
#include "../../clock_guard/date_server.h"

#include "db_services/user_profile.h"
#include "db_services/user_row_source.h"

#include "backend/backend_client_fake.h"
#include "backend/http_backend_client.h"
#include "core/service_registry.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QVariantMap teacherRow()
{
    return {{QStringLiteral("user_id"), QStringLiteral("u-1")},
            {QStringLiteral("role"), QStringLiteral("teacher")}};
}

class GetUserStats : public ::testing::Test
{
protected:
    void SetUp() override { setUserRowSource(m_source); }
    // Runs after failed tests too, so neither the source nor a client registered by one test can
    // reach the next.
    void TearDown() override
    {
        setUserRowSource(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(BackendClient::serviceName));
    }
    std::shared_ptr<FakeUserRowSource> m_source = std::make_shared<FakeUserRowSource>();
};

TEST_F(GetUserStats, GivesTheOneRowOrNothing)
{
    m_source->addRow(QStringLiteral("u-1"), teacherRow());
    const auto row = QCoro::waitFor(getUserStats(QStringLiteral("u-1")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("role")), QStringLiteral("teacher"));
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-2"))));
}

TEST_F(GetUserStats, ErrorsAndDuplicateRowsGiveNothing)
{
    m_source->addRow(QStringLiteral("u-1"), teacherRow());
    m_source->addRow(QStringLiteral("u-1"), teacherRow());
    // Two rows for one id are ambiguous, so neither is chosen.
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-1"))));

    m_source->setError(QStringLiteral("connection refused"));
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-1"))));

    setUserRowSource(nullptr); // and no backend client registered
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-1"))));
}

TEST_F(GetUserStats, ReadsTheUsersTableThroughTheBackendClient)
{
    // With no source set, the read falls back to the client registered below.
    setUserRowSource(nullptr);
    auto client = std::make_shared<FakeBackendClient>();
    ServiceRegistry::instance().set<BackendClient>(QString::fromLatin1(BackendClient::serviceName),
                                                   client);
    client->setHandler([](const Query &query) -> QueryResult {
        if (query.filterValue(QStringLiteral("user_id")) != QStringLiteral("u-1")) {
            // A null value stands for no matching row, as opposed to a failure.
            return QueryResponse{QJsonValue(QJsonValue::Null), {}, {}};
        }
        return QueryResponse{QJsonObject{{QStringLiteral("user_id"), QStringLiteral("u-1")},
                                         {QStringLiteral("role"), QStringLiteral("teacher")},
                                         {QStringLiteral("student_id"), QJsonValue::Null}},
                             {},
                             {}};
    });

    const auto row = QCoro::waitFor(getUserStats(QStringLiteral("u-1")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("role")), QStringLiteral("teacher"));
    // A JSON null must arrive as a null value under its column.
    EXPECT_TRUE(row->value(QStringLiteral("student_id")).isNull());
    ASSERT_EQ(client->executed().size(), 1);
    const Query &query = client->executed().first();
    EXPECT_EQ(query.table(), QStringLiteral("users"));
    EXPECT_EQ(query.method(), Query::Method::Select);
    // The query allows for zero rows, so an unknown user is an empty answer and not an error.
    EXPECT_EQ(query.cardinality(), Query::Cardinality::MaybeSingle);

    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-2"))));

    client->setFailure(BackendError::socket(QStringLiteral("Network unreachable")));
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-1"))));
}

// Start-up waits for this read: against a backend that takes the request and never answers it
// ends at the profile's own limit, not at the client's minute for ordinary queries.
TEST_F(GetUserStats, AStalledBackendEndsTheReadAtTheProfileLimit)
{
    // Accepts requests without ever answering them.
    DateServer silent({std::nullopt, 0, false});
    ASSERT_TRUE(silent.listening());
    BackendClientOptions options;
    options.url = silent.url();
    options.anonKey = QStringLiteral("anon");
    // Keeps the test meaningful: with the client's own timeout above three times the limit,
    // finishing below that bound can only be due to the profile's limit.
    ASSERT_GT(options.requestTimeout, std::chrono::milliseconds(kProfileQueryLimit) * 3);
    setUserRowSource(
        std::make_shared<BackendUserRowSource>(std::make_shared<HttpBackendClient>(options)));

    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(QCoro::waitFor(getUserStats(QStringLiteral("u-1"))));
    // A single request shows that the read was not tried again after the timeout.
    EXPECT_EQ(silent.requests(), 1);
    // The lower bound shows that the read really waited, with 500 ms of slack for timers that fire
    // early. The upper bound leaves room for a slow machine.
    EXPECT_GE(waited.elapsed(), std::chrono::milliseconds(kProfileQueryLimit).count() - 500);
    EXPECT_LT(waited.elapsed(), std::chrono::milliseconds(kProfileQueryLimit).count() * 3);
}

} // namespace
