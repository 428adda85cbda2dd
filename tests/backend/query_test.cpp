#include "backend/backend_client_fake.h"
#include "backend/query.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct WireCase
{
    const char *name;
    Query query;
    const char *path;
    const char *encodedQuery;
    const char *method;
    const char *prefer;
};

void PrintTo(const WireCase &c, std::ostream *os)
{
    *os << c.name;
}

class QueryWire : public testing::TestWithParam<WireCase>
{};

TEST_P(QueryWire, BuildsTheRequestTheServerExpects)
{
    const WireCase &c = GetParam();
    EXPECT_EQ(c.query.path().toStdString(), c.path);
    EXPECT_EQ(c.query.encodedQuery().toStdString(), c.encodedQuery);
    EXPECT_EQ(c.query.httpMethod().toStdString(), c.method);
    EXPECT_EQ(c.query.preferHeader().toStdString(), c.prefer);
}

const QString exams = QStringLiteral("exams");

INSTANTIATE_TEST_SUITE_P(
    Requests, QueryWire,
    testing::Values(
        WireCase{"SelectAllWithoutFilters", Query::from(exams), "/rest/v1/exams", "select=%2A",
                 "GET", ""},
        WireCase{"ColumnsLoseTheirBlanks",
                 Query::from(exams).select(QStringLiteral("id, name,\n duration")),
                 "/rest/v1/exams", "select=id%2Cname%2Cduration", "GET", ""},
        WireCase{"FilterValuesArePercentEncoded",
                 Query::from(exams)
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("name"), QStringLiteral("a&b=c+d %,é")),
                 "/rest/v1/exams", "select=id&name=eq.a%26b%3Dc%2Bd%20%25%2C%C3%A9", "GET", ""},
        WireCase{"ComparisonsOrderAndLimit",
                 Query::from(exams)
                     .gt(QStringLiteral("start_date"), QStringLiteral("2030-01-01T00:00:00Z"))
                     .neq(QStringLiteral("revoked"), true)
                     .lte(QStringLiteral("duration"), 90)
                     .order(QStringLiteral("start_date"), Query::Descending, Query::NullsLast)
                     .limit(5),
                 "/rest/v1/exams",
                 "select=%2A&start_date=gt.2030-01-01T00%3A00%3A00Z&revoked=neq.true&"
                 "duration=lte.90&order=start_date.desc.nullslast&limit=5",
                 "GET", ""},
        WireCase{"InListsQuoteEveryItem",
                 Query::from(exams).in(QStringLiteral("id"),
                                       QJsonArray{QStringLiteral("a,b"), QStringLiteral("c\"d)")}),
                 "/rest/v1/exams", "select=%2A&id=in.%28%22a%2Cb%22%2C%22c%5C%22d%29%22%29", "GET",
                 ""},
        WireCase{"IsNull", Query::from(exams).is(QStringLiteral("essay"), Query::IsValue::Null),
                 "/rest/v1/exams", "select=%2A&essay=is.null", "GET", ""},
        WireCase{"InsertAsksNothingBack",
                 Query::from(QStringLiteral("submissions")).insert(QJsonObject{{"score", 3}}),
                 "/rest/v1/submissions", "", "POST", "return=minimal"},
        WireCase{"InsertAsksTheRowBack",
                 Query::from(exams).insert(QJsonObject{{"name", "x"}}).select().single(),
                 "/rest/v1/exams", "select=%2A", "POST", "return=representation"},
        WireCase{"UpdateWithFiltersAndCount",
                 Query::from(QStringLiteral("submissions"))
                     .update(QJsonObject{{"essay_is_marked", true}})
                     .eq(QStringLiteral("exam_id"), QStringLiteral("e1"))
                     .count(),
                 "/rest/v1/submissions", "exam_id=eq.e1", "PATCH", "return=minimal,count=exact"},
        WireCase{"Delete",
                 Query::from(exams).remove().eq(QStringLiteral("id"), QStringLiteral("e1")),
                 "/rest/v1/exams", "id=eq.e1", "DELETE", "return=minimal"},
        WireCase{"Procedure", Query::rpc(QStringLiteral("get_utc_time")),
                 "/rest/v1/rpc/get_utc_time", "", "POST", ""}),
    [](const testing::TestParamInfo<WireCase> &info) { return std::string(info.param.name); });

TEST(Query, ValueTextsFollowJson)
{
    EXPECT_EQ(Query::valueText(QJsonValue(true)).toStdString(), "true");
    EXPECT_EQ(Query::valueText(QJsonValue(42)).toStdString(), "42");
    EXPECT_EQ(Query::valueText(QJsonValue(2.5)).toStdString(), "2.5");
    EXPECT_EQ(Query::valueText(QJsonValue(QJsonValue::Null)).toStdString(), "null");
    EXPECT_EQ(Query::valueText(QJsonValue(QStringLiteral("F"))).toStdString(), "F");
}

TEST(Query, UpdateTextSendsItsBodyAsWritten)
{
    const QByteArray body = R"({"marked_essay":{"finalScore":10.0},"essay_is_marked":true})";
    const Query query = Query::from(QStringLiteral("submissions")).updateText(body);
    EXPECT_EQ(query.httpMethod().toStdString(), "PATCH");
    EXPECT_EQ(query.body().toStdString(), body.toStdString());
    EXPECT_EQ(
        query.payload()[QStringLiteral("marked_essay")][QStringLiteral("finalScore")].toDouble(),
        10.0);
    EXPECT_TRUE(query.payload()[QStringLiteral("essay_is_marked")].toBool());
    // A later update replaces the body with its own values.
    EXPECT_EQ(query.update(QJsonObject{{"score", 1}}).body().toStdString(), R"({"score":1})");
}

TEST(Query, SingleAsksForAnObjectAndMaybeSingleForAList)
{
    EXPECT_EQ(Query::from(exams).single().acceptHeader().toStdString(),
              "application/vnd.pgrst.object+json");
    EXPECT_EQ(Query::from(exams).maybeSingle().acceptHeader().toStdString(), "application/json");
    const Query q = Query::from(exams).eq(QStringLiteral("id"), QStringLiteral("x")).timeout(25s);
    EXPECT_EQ(q.filterValue(QStringLiteral("id")).value_or(QString()).toStdString(), "x");
    EXPECT_FALSE(q.filterValue(QStringLiteral("id"), QStringLiteral("gt")).has_value());
    EXPECT_EQ(q.timeoutLimit().value_or(0ms), 25s);
}

TEST(FakeBackendClient, SignsInOnlyConfirmedAccountsWithTheRightPassword)
{
    FakeBackendClient client;
    client.addAccount(QStringLiteral("t@school.test"), QStringLiteral("secret1"),
                      QJsonObject{{"role", "teacher"}});
    client.addAccount(QStringLiteral("new@school.test"), QStringLiteral("secret1"), {}, false);
    QList<AuthChange> changes;
    QObject context;
    QObject::connect(&client, &BackendClient::authStateChanged, &context,
                     [&changes](const AuthStateEvent &event) { changes.append(event.change); });

    const auto wrong = QCoro::waitFor(
        client.signInWithPassword(QStringLiteral("t@school.test"), QStringLiteral("nope")));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message.toStdString(), "Invalid login credentials");
    const auto unconfirmed = QCoro::waitFor(
        client.signInWithPassword(QStringLiteral("new@school.test"), QStringLiteral("secret1")));
    ASSERT_FALSE(unconfirmed.ok());
    EXPECT_EQ(unconfirmed.error().message.toStdString(), "Email not confirmed");

    const auto ok = QCoro::waitFor(
        client.signInWithPassword(QStringLiteral("T@school.test"), QStringLiteral("secret1")));
    ASSERT_TRUE(ok.ok());
    ASSERT_TRUE(client.currentUser().has_value());
    EXPECT_EQ(client.currentUser()->userMetadata.value("role").toString().toStdString(), "teacher");
    QCoro::waitFor(client.signOut());
    EXPECT_FALSE(client.currentSession().has_value());
    EXPECT_EQ(changes, (QList<AuthChange>{AuthChange::SignedIn, AuthChange::SignedOut}));
}

TEST(FakeBackendClient, RecordsQueriesAndAnswersThroughTheHandler)
{
    FakeBackendClient client;
    client.setHandler([](const Query &query) -> QueryResult {
        if (query.table() == QStringLiteral("exams")) {
            return QueryResponse{QJsonArray{QJsonObject{{"id", "e1"}}}, std::nullopt, std::nullopt};
        }
        return BackendError::query(404, QStringLiteral("PGRST205"), QStringLiteral("no table"));
    });
    const auto rows = QCoro::waitFor(client.execute(Query::from(exams)));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value().data.toArray().size(), 1);
    const auto missing = QCoro::waitFor(client.execute(Query::from(QStringLiteral("nope"))));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code.toStdString(), "PGRST205");
    EXPECT_EQ(client.executed().size(), 2);

    client.setFailure(BackendError::socket(QStringLiteral("offline")));
    const auto offline = QCoro::waitFor(client.execute(Query::from(exams)));
    ASSERT_FALSE(offline.ok());
    EXPECT_TRUE(offline.error().isSocket());
}

} // namespace
