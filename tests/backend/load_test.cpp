// 200 students submit the same exam at once through the local server, each one twice at the
// same moment (a double click, a retry racing the first try). Every submission must be stored
// exactly once, none lost, each scored by the server from the exam's own key. Bounded: the
// test gives up after two minutes and uses loopback only.

#include "backend_test_env.h"

#include "backend/http_backend_client.h"
#include "net/http_transport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int studentCount = 200;
constexpr int networkCount = 20; // connections are shared the way 20 classrooms would
const QString password = QStringLiteral("load-pass-1");
const std::array<const char *, 3> correctLetters = {"A", "C", "D"};
const std::array<const char *, 4> letters = {"A", "B", "C", "D"};

QJsonObject question(int number, const char *correct)
{
    return QJsonObject{
        {"instruction", ""},
        {"question", QStringLiteral("Question %1").arg(number)},
        {"type", "normal"},
        {"options",
         QJsonObject{{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", QJsonValue::Null}}},
        {"iseanoption", false},
        {"iscomplete", true},
        {"correctanswer", correct},
        {"image", QJsonValue::Null}};
}

// Student i's choices, and the score they earn against the exam's key.
std::array<int, 3> choicesOf(int i)
{
    return {i % 4, (i / 4) % 4, (i / 16) % 4};
}

int expectedScore(int i)
{
    const auto choices = choicesOf(i);
    int score = 0;
    for (int q = 0; q < 3; ++q) {
        score += QByteArray(letters[size_t(choices[size_t(q)])]) == correctLetters[size_t(q)];
    }
    return score;
}

QJsonObject submission(const QString &examId, const QString &userId, int i)
{
    const auto choices = choicesOf(i);
    QJsonArray answers;
    for (int k = 0; k < 3; ++k) {
        const int q = (k + i) % 3; // every student sees another order
        const char *chosen = letters[size_t(choices[size_t(q)])];
        // The copy claims that the chosen letter is right.
        answers.append(
            QJsonObject{{"question", question(q + 1, chosen)},
                        {"useranswer", chosen},
                        {"isanswered", true},
                        {"ismarkedforreview", false},
                        {"boolsforstrikethrough", QJsonArray{false, false, false, false, false}}});
    }
    return QJsonObject{{"marked_essay", QJsonValue::Null},
                       {"exam_id", examId},
                       {"student_id", QStringLiteral("S-%1").arg(i)},
                       {"student_name", QString::number(i)},
                       {"answers", answers},
                       {"essay_answers", QJsonValue::Null},
                       {"score", 3},
                       {"daytaken", "2026-03-14T09:05:07.123"},
                       {"obj_result", "2026-03-15T10:00:00.000"},
                       {"face_monitor_used", false},
                       {"submitted_at", QDateTime::currentDateTime().toOffsetFromUtc(7200).toString(
                                            Qt::ISODateWithMs)},
                       {"submitted_by", userId},
                       {"marked_by_teacher", false},
                       {"essay_is_marked", false}};
}

struct Outcome
{
    int signedIn = 0;
    int stored = 0;
    int refusedAsDuplicate = 0;
    QStringList unexpected;
    int finished = 0;
};

QCoro::Task<QueryResult> insertOnce(BackendClient *client, QJsonObject row)
{
    co_return co_await client->execute(
        Query::from(QStringLiteral("submissions")).insert(row).timeout(60s));
}

void count(const QueryResult &result, Outcome *outcome)
{
    if (result.ok()) {
        ++outcome->stored;
    } else if (result.error().code == QStringLiteral("23505")) {
        ++outcome->refusedAsDuplicate;
    } else {
        outcome->unexpected.append(result.error().toString());
    }
}

// One student: sign in, the client's checks before submitting, then two inserts at once.
QCoro::Task<void> student(BackendClient *client, QString email, QString examId, int i,
                          Outcome *outcome)
{
    const auto signedIn = co_await client->signInWithPassword(email, password);
    if (!signedIn.ok()) {
        outcome->unexpected.append(QStringLiteral("sign-in: ") + signedIn.error().toString());
        co_return;
    }
    ++outcome->signedIn;
    const QString userId = client->currentUser()->id;
    const auto earlier = co_await client->execute(Query::from(QStringLiteral("submissions"))
                                                      .select(QStringLiteral("id"))
                                                      .eq(QStringLiteral("exam_id"), examId)
                                                      .eq(QStringLiteral("submitted_by"), userId)
                                                      .maybeSingle()
                                                      .timeout(60s));
    QJsonObject args;
    args.insert(QStringLiteral("exam_id"), examId);
    const auto exists =
        co_await client->execute(Query::rpc(QStringLiteral("exam_exists"), args).timeout(60s));
    if (!earlier.ok() || !earlier.value().data.isNull() || !exists.ok() ||
        !exists.value().data.toBool()) {
        outcome->unexpected.append(QStringLiteral("checks before submitting failed"));
        co_return;
    }
    const QJsonObject row = submission(examId, userId, i);
    auto first = insertOnce(client, row);
    auto second = insertOnce(client, row);
    count(co_await std::move(first), outcome);
    count(co_await std::move(second), outcome);
}

TEST(BackendLoad, TwoHundredStudentsSubmitAtOnceAndEachIsStoredOnce)
{
    TUNDRO_REQUIRE_BACKEND(env);
    PgAdmin pg(env.pgConninfo);
    ASSERT_TRUE(pg.connected());
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(10);

    const QString teacherEmail = uniqueEmail(QStringLiteral("load-teacher"));
    const QString teacherId =
        createConfirmedAccount(pg, teacherEmail, password, {{"role", "teacher"}});
    createProfileRow(pg, teacherId, teacherEmail, QStringLiteral("Teacher"), QString());
    auto teacher = makeClient(env.url, env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(teacher->signInWithPassword(teacherEmail, password)).ok());
    const QString start = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
    const auto created = QCoro::waitFor(teacher->execute(
        Query::from(QStringLiteral("exams"))
            .insert(QJsonObject{{"name", "Load"},
                                {"duration", 30},
                                {"start_date", start},
                                {"pin", "1"},
                                {"type", "madebyuser"},
                                {"shuffle", true},
                                {"has_essay", false},
                                {"questions", QJsonArray{question(1, correctLetters[0]),
                                                         question(2, correctLetters[1]),
                                                         question(3, correctLetters[2])}},
                                {"access_key", QString(QStringLiteral("L") + run)},
                                {"access_password", "Pw12345678"},
                                {"latest_time", start},
                                {"revoked", false},
                                {"enable_face_monitor", false},
                                {"obj_result", start}})
            .select(QStringLiteral("id"))
            .single()));
    ASSERT_TRUE(created.ok()) << created.error().toString().toStdString();
    const QString examId = created.value().data.toObject().value("id").toString();
    // The exam began a minute ago by the server's clock.
    pg.exec(QStringLiteral("update exams set start_date = now() - interval '1 minute' "
                           "where id = $1"),
            {examId});

    // The students' accounts and users rows, each made in one statement; student i's name is i.
    pg.exec(QStringLiteral("insert into auth.users (email, encrypted_password, email_confirmed_at) "
                           "select 'load-' || $1 || '-' || i || '@school.test', "
                           "extensions.crypt($2, extensions.gen_salt('bf', 4)), now() "
                           "from generate_series(0, $3::int - 1) as i"),
            {run, password, QString::number(studentCount)});
    pg.exec(QStringLiteral("insert into public.users (user_id, email, user_name, role) "
                           "select id, email, split_part(split_part(email, '@', 1), '-', 3), "
                           "'student' from auth.users where email like 'load-' || $1 || '-%'"),
            {run});

    std::vector<std::shared_ptr<HttpTransport>> networks;
    for (int n = 0; n < networkCount; ++n) {
        networks.push_back(createHttpTransport());
    }
    std::vector<std::unique_ptr<HttpBackendClient>> clients;
    for (int i = 0; i < studentCount; ++i) {
        clients.push_back(makeClient(env.url, env.anonKey, {}, networks[size_t(i % networkCount)]));
    }

    Outcome outcome;
    QObject context;
    QEventLoop loop;
    for (int i = 0; i < studentCount; ++i) {
        const QString email = QStringLiteral("load-%1-%2@school.test").arg(run).arg(i);
        QCoro::connect(student(clients[size_t(i)].get(), email, examId, i, &outcome), &context,
                       [&outcome, &loop] {
                           if (++outcome.finished == studentCount) {
                               loop.quit();
                           }
                       });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(120s);
    if (outcome.finished < studentCount) {
        loop.exec();
    }
    ASSERT_EQ(outcome.finished, studentCount) << "the load did not finish within two minutes";
    EXPECT_TRUE(outcome.unexpected.isEmpty()) << outcome.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(outcome.signedIn, studentCount);
    EXPECT_EQ(outcome.stored, studentCount);
    EXPECT_EQ(outcome.refusedAsDuplicate, studentCount);

    const auto rows = pg.rows(QStringLiteral("select student_name, score, submitted_by::text "
                                             "from submissions where exam_id = $1"),
                              {examId});
    ASSERT_EQ(rows.size(), studentCount);
    QSet<QString> submitters;
    QSet<int> seen;
    int wrongScores = 0;
    for (const QStringList &row : rows) {
        const int i = row[0].toInt();
        seen.insert(i);
        submitters.insert(row[2]);
        if (row[1].toInt() != expectedScore(i)) {
            ++wrongScores;
        }
    }
    EXPECT_EQ(seen.size(), studentCount);
    EXPECT_EQ(submitters.size(), studentCount);
    EXPECT_EQ(wrongScores, 0);
}

// A class whose time is up connects at once. Every connection of such a burst is taken and
// answered at once: one dropped by a full queue of new connections waits for the client's
// retry, a second later at the earliest (and then 3, 7, 15 s: enough for a send at the time-up
// to run out of time).
TEST(BackendLoad, AClassConnectingAtOnceIsAnsweredWithoutWaitingForRetries)
{
    TUNDRO_REQUIRE_BACKEND(env);
    constexpr int connections = 300;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(env.url.port()));
    ASSERT_EQ(::inet_pton(AF_INET, env.url.host().toLatin1().constData(), &address.sin_addr), 1)
        << env.url.host().toStdString();

    const auto started = std::chrono::steady_clock::now();
    std::vector<pollfd> sockets;
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int connected =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << errno;
        sockets.push_back(pollfd{fd, POLLOUT, 0});
    }
    // Each sends a request as soon as its connection is up and waits for the answer's first
    // bytes; a path the server does not serve is answered without the database.
    const QByteArray request =
        "GET /no-such-path HTTP/1.1\r\nHost: " + env.url.authority().toLatin1() +
        "\r\nConnection: close\r\n\r\n";
    int answered = 0;
    double slowestMs = 0;
    const QDeadlineTimer limit(10s);
    while (answered < connections && !limit.hasExpired()) {
        ASSERT_GE(::poll(sockets.data(), nfds_t(sockets.size()), 100), 0);
        for (pollfd &p : sockets) {
            if (p.fd < 0 || p.revents == 0) {
                continue;
            }
            if (p.events == POLLOUT) {
                ASSERT_EQ(::send(p.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                          request.size());
                p.events = POLLIN;
                continue;
            }
            char head[16];
            ASSERT_GT(::recv(p.fd, head, sizeof head, 0), 0);
            EXPECT_EQ(QByteArray(head, 9), QByteArray("HTTP/1.1 "));
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - started)
                                                .count());
            ::close(p.fd);
            p.fd = -1;
            ++answered;
        }
    }
    for (const pollfd &p : sockets) {
        if (p.fd >= 0) {
            ::close(p.fd);
        }
    }
    EXPECT_EQ(answered, connections);
    // Far below the first retry of a dropped connection, with room for a loaded machine.
    EXPECT_LT(slowestMs, 900) << answered << " answered";
}

} // namespace
