// The access rules of schema.sql, from both sides, through the client and the local server
// (so row-level security runs for real): a teacher and two students, each signed in.

#include "backend_test_env.h"

#include "backend/http_backend_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

const QString password = QStringLiteral("pass-word-1");

QJsonObject options(const char *a, const char *b, const char *c, const char *d)
{
    return QJsonObject{{"A", a}, {"B", b}, {"C", c}, {"D", d}, {"E", QJsonValue::Null}};
}

QJsonObject question(const char *text, const char *correct)
{
    return QJsonObject{{"instruction", ""},        {"question", text},
                       {"type", "normal"},         {"options", options("a", "b", "c", "d")},
                       {"iseanoption", false},     {"iscomplete", true},
                       {"correctanswer", correct}, {"image", QJsonValue::Null}};
}

QJsonArray examQuestions()
{
    return QJsonArray{question("q1", "A"),
                      QJsonObject{{"question", "Section"}, {"type", "section"}},
                      question("q2", "C"), question("q3", "D")};
}

QString isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

QString randomKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(10);
}

QJsonObject examRow(const QString &key, const QString &secret)
{
    return QJsonObject{{"name", "Algebra"},
                       {"duration", 30},
                       {"start_date", isoIn(86400)},
                       {"pin", "1234"},
                       {"type", "madebyuser"},
                       {"shuffle", true},
                       {"has_essay", false},
                       {"essay", QJsonValue::Null},
                       {"questions", examQuestions()},
                       {"access_key", key},
                       {"access_password", secret},
                       {"latest_time", isoIn(90000)},
                       {"revoked", false},
                       {"enable_face_monitor", false},
                       {"obj_result", isoIn(100000)}};
}

// An answer as the exam runner writes it, with the question as the student's copy has it.
QJsonObject answer(QJsonObject asked, const char *chosen)
{
    return QJsonObject{{"question", asked},
                       {"useranswer", chosen},
                       {"isanswered", true},
                       {"ismarkedforreview", false},
                       {"boolsforstrikethrough", QJsonArray{false, false, false, false, false}}};
}

struct Account
{
    QString email;
    QString id;
    std::unique_ptr<HttpBackendClient> client;
};

class AccessRules : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto found = BackendTestEnv::fromEnvironment();
        if (!found) {
            if (BackendTestEnv::required()) {
                FAIL() << BackendTestEnv::missingMessage().toStdString();
            }
            GTEST_SKIP() << BackendTestEnv::missingMessage().toStdString();
        }
        m_env = *found;
        m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        teacher = signIn(QStringLiteral("teacher"));
        student = signIn(QStringLiteral("student"));
        other = signIn(QStringLiteral("other"));
        anonymous = makeClient(m_env.url, m_env.anonKey);
    }

    Account signIn(const QString &role)
    {
        Account account;
        account.email = uniqueEmail(role);
        account.id = createConfirmedAccount(*m_pg, account.email, password, {{"role", role}});
        createProfileRow(*m_pg, account.id, account.email, role, QStringLiteral("S-") + role);
        account.client = makeClient(m_env.url, m_env.anonKey);
        const auto result =
            QCoro::waitFor(account.client->signInWithPassword(account.email, password));
        EXPECT_TRUE(result.ok()) << result.error().toString().toStdString();
        return account;
    }

    static QueryResult run(BackendClient &client, const Query &query)
    {
        return QCoro::waitFor(client.execute(query));
    }

    // The teacher's new exam; returns its id.
    QString createExam(const QString &key, const QString &secret)
    {
        const auto created = run(*teacher.client, Query::from(QStringLiteral("exams"))
                                                      .insert(examRow(key, secret))
                                                      .select(QStringLiteral("id"))
                                                      .single());
        EXPECT_TRUE(created.ok()) << created.error().toString().toStdString();
        return created.ok() ? created.value().data.toObject().value("id").toString() : QString();
    }

    // Lets the exam begin: a minute ago by the server's clock.
    void startExam(const QString &examId)
    {
        m_pg->exec(QStringLiteral("update exams set start_date = now() - interval '1 minute' "
                                  "where id = $1"),
                   {examId});
    }

    QJsonObject submissionRow(const QString &examId, const QString &submitter)
    {
        // The student's copy claims other correct letters and a perfect score.
        QJsonObject q1 = question("q1", "B");
        QJsonObject q2 = question("q2", "C");
        QJsonObject q3 = question("q3", "A");
        return QJsonObject{
            {"marked_essay", QJsonObject{{"finalScore", 100}}},
            {"exam_id", examId},
            {"student_id", "S-1"},
            {"student_name", "Ada"},
            {"answers", QJsonArray{answer(q3, "A"), answer(q1, "B"), answer(q2, "C")}},
            {"essay_answers", QJsonValue::Null},
            {"score", 3},
            {"daytaken", "2026-03-14T09:05:07.123456"},
            {"obj_result", "2026-03-15T10:00:00.000"},
            {"obj_suspicion", QJsonValue::Null},
            {"essay_suspicion", QJsonValue::Null},
            {"face_monitor_used", false},
            {"submitted_at",
             QDateTime::currentDateTime().toOffsetFromUtc(3600).toString(Qt::ISODateWithMs)},
            {"obj_face_suspicion", QJsonValue::Null},
            {"essay_face_suspicion", QJsonValue::Null},
            {"submitted_by", submitter},
            {"marked_by_teacher", true},
            {"essay_is_marked", true}};
    }

    QString scalar(const QString &sql, const QStringList &params = {})
    {
        return m_pg->scalar(sql, params);
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
    Account teacher;
    Account student;
    Account other;
    std::unique_ptr<HttpBackendClient> anonymous;
};

void expectRefused(const QueryResult &result, const char *code, const char *what)
{
    ASSERT_FALSE(result.ok()) << what << ": expected refusal " << code;
    EXPECT_TRUE(result.error().isQuery()) << what;
    EXPECT_EQ(result.error().code.toStdString(), code)
        << what << ": " << result.error().toString().toStdString();
}

qint64 affected(const QueryResult &result)
{
    return result.ok() ? result.value().affectedRows.value_or(-1) : -1;
}

TEST_F(AccessRules, ProfileRowsBelongToTheirOwnerAndRolesCannotBeClaimed)
{
    const auto users = QStringLiteral("users");
    const auto row = [](const QString &id, const char *role) {
        return QJsonObject{{"user_id", id},       {"email", "x@school.test"},
                           {"exams_uploaded", 0}, {"user_name", "X"},
                           {"role", role},        {"student_id", "S"}};
    };
    // A new account inserts its own row with the role it was created with, and no other.
    const QString email = uniqueEmail(QStringLiteral("fresh"));
    const QString freshId = createConfirmedAccount(*m_pg, email, password, {{"role", "teacher"}});
    auto fresh = makeClient(m_env.url, m_env.anonKey);
    ASSERT_TRUE(QCoro::waitFor(fresh->signInWithPassword(email, password)).ok());
    for (const char *role : {"student", "admin", "overseer"}) {
        expectRefused(run(*fresh, Query::from(users).insert(row(freshId, role))), "42501", role);
    }
    expectRefused(run(*fresh, Query::from(users).insert(row(teacher.id, "teacher"))), "42501",
                  "a row for someone else");
    ASSERT_TRUE(run(*fresh, Query::from(users).insert(row(freshId, "teacher"))).ok());

    expectRefused(run(*student.client, Query::from(users)
                                           .update(QJsonObject{{"role", "admin"}})
                                           .eq(QStringLiteral("user_id"), student.id)),
                  "42501", "changing the own role");
    expectRefused(
        run(*student.client, Query::from(users).remove().eq(QStringLiteral("user_id"), student.id)),
        "42501", "deleting the own row");

    const auto visible = run(*student.client, Query::from(users));
    ASSERT_TRUE(visible.ok());
    ASSERT_EQ(visible.value().data.toArray().size(), 1);
    EXPECT_EQ(visible.value().data.toArray().first().toObject().value("user_id").toString(),
              student.id);
    const auto byId = run(*student.client,
                          Query::from(users).eq(QStringLiteral("user_id"), other.id).maybeSingle());
    ASSERT_TRUE(byId.ok());
    EXPECT_TRUE(byId.value().data.isNull());
    expectRefused(run(*anonymous, Query::from(users)), "42501", "anonymous read");
}

TEST_F(AccessRules, ExamsAreReadAndChangedByTheirCreatorOnly)
{
    const auto exams = QStringLiteral("exams");
    const QString key = randomKey();
    const QString examId = createExam(key, QStringLiteral("Pw12345678"));
    ASSERT_FALSE(examId.isEmpty());

    QJsonObject forged = examRow(randomKey(), QStringLiteral("x"));
    forged.insert("created_by", student.id);
    expectRefused(run(*teacher.client, Query::from(exams).insert(forged)), "42501",
                  "an exam in someone else's name");
    const auto duplicate =
        run(*teacher.client, Query::from(exams).insert(examRow(key, QStringLiteral("other"))));
    expectRefused(duplicate, "23505", "a second exam with the key");
    EXPECT_TRUE(duplicate.error().message.contains(QStringLiteral("exams")));

    for (const Query &read :
         {Query::from(exams), Query::from(exams).eq(QStringLiteral("id"), examId),
          Query::from(exams).eq(QStringLiteral("access_key"), key)}) {
        const auto result = run(*student.client, read);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result.value().data.toArray().isEmpty()) << "a student listed an exam";
    }
    EXPECT_EQ(affected(run(*student.client, Query::from(exams)
                                                .update(QJsonObject{{"revoked", true}})
                                                .eq(QStringLiteral("id"), examId))),
              0);
    EXPECT_EQ(affected(run(*student.client,
                           Query::from(exams).remove().eq(QStringLiteral("id"), examId))),
              0);
    EXPECT_EQ(scalar(QStringLiteral("select revoked from exams where id = $1"), {examId}),
              QStringLiteral("f"));

    const auto own = run(*teacher.client, Query::from(exams)
                                              .select(QStringLiteral("id, name, start_date"))
                                              .eq(QStringLiteral("created_by"), teacher.id)
                                              .order(QStringLiteral("start_date"),
                                                     Query::Descending, Query::NullsLast));
    ASSERT_TRUE(own.ok());
    ASSERT_EQ(own.value().data.toArray().size(), 1);
    EXPECT_EQ(affected(run(*teacher.client, Query::from(exams)
                                                .update(QJsonObject{{"name", "Renamed"}})
                                                .eq(QStringLiteral("id"), examId))),
              1);
}

TEST_F(AccessRules, AnExamIsRetrievedOnlyWithItsKeyAndPasswordBeforeItStarts)
{
    const QString key = randomKey();
    const QString secret = QStringLiteral("Pw12345678");
    const QString examId = createExam(key, secret);
    const QString revokedKey = randomKey();
    const QString revokedId = createExam(revokedKey, secret);
    ASSERT_TRUE(run(*teacher.client, Query::from(QStringLiteral("exams"))
                                         .update(QJsonObject{{"revoked", true}})
                                         .eq(QStringLiteral("id"), revokedId))
                    .ok());
    const QString startedKey = randomKey();
    const QString startedId = createExam(startedKey, secret);
    // Started a minute ago by the server's clock, whatever the client's clock says.
    m_pg->exec(QStringLiteral("update exams set start_date = now() - interval '1 minute' "
                              "where id = $1"),
               {startedId});

    const auto retrieve = [](BackendClient &client, const QString &k, const QString &p) {
        return QCoro::waitFor(
            client.execute(Query::rpc(QStringLiteral("get_exam_by_access_key"),
                                      QJsonObject{{"access_key", k}, {"access_password", p}})
                               .single()));
    };
    const auto found = retrieve(*student.client, key, secret);
    ASSERT_TRUE(found.ok()) << found.error().toString().toStdString();
    EXPECT_EQ(found.value().data.toObject().value("id").toString(), examId);
    EXPECT_EQ(found.value().data.toObject().value("questions").toArray().size(), 4);

    struct Case
    {
        const char *name;
        QString key;
        QString password;
    };
    for (const Case &c :
         {Case{"wrong password", key, QStringLiteral("Pw12345679")},
          Case{"wrong key", randomKey(), secret}, Case{"revoked", revokedKey, secret},
          Case{"already started", startedKey, secret}}) {
        const auto result = retrieve(*student.client, c.key, c.password);
        ASSERT_FALSE(result.ok()) << c.name;
        // Only the right key and password of a started exam are told so, without the exam.
        const bool started = c.key == startedKey && c.password == secret;
        EXPECT_TRUE(result.error().message.contains(started ? QStringLiteral("already started")
                                                            : QStringLiteral("no rows")))
            << c.name;
        EXPECT_TRUE(result.error().message.contains(QStringLiteral("exams"))) << c.name;
    }
    expectRefused(retrieve(*anonymous, key, secret), "42501", "retrieval without sign-in");

    const auto exists = [this](const QString &id) {
        const auto result = run(
            *other.client, Query::rpc(QStringLiteral("exam_exists"), QJsonObject{{"exam_id", id}}));
        EXPECT_TRUE(result.ok());
        return result.ok() && result.value().data.toBool();
    };
    EXPECT_TRUE(exists(examId));
    EXPECT_FALSE(exists(QStringLiteral("no-such-exam")));
}

TEST_F(AccessRules, SubmissionsAreStoredOnceScoredFromTheExamAndMarkedByItsCreator)
{
    const auto submissions = QStringLiteral("submissions");
    const QString examId = createExam(randomKey(), QStringLiteral("Pw12345678"));
    startExam(examId);

    const auto first =
        run(*student.client, Query::from(submissions).insert(submissionRow(examId, student.id)));
    ASSERT_TRUE(first.ok()) << first.error().toString().toStdString();
    const auto second =
        run(*student.client, Query::from(submissions).insert(submissionRow(examId, student.id)));
    expectRefused(second, "23505", "a second submission");
    EXPECT_TRUE(second.error().message.contains(QStringLiteral("submission")));

    // Stored as the server worked it out: q2 right, q3 and q1 wrong by the exam's own key.
    const auto stored = m_pg->rows(
        QStringLiteral("select score, marked_essay is null, essay_is_marked, marked_by_teacher, "
                       "daytaken, answers -> 0 -> 'question' ->> 'correctanswer' "
                       "from submissions where exam_id = $1"),
        {examId});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0],
              (QStringList{QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("f"),
                           QStringLiteral("f"), QStringLiteral("2026-03-14T09:05:07.123456"),
                           QStringLiteral("D")}));

    const auto mine = run(*student.client, Query::from(submissions)
                                               .select(QStringLiteral("daytaken, score"))
                                               .eq(QStringLiteral("exam_id"), examId)
                                               .eq(QStringLiteral("submitted_by"), student.id)
                                               .maybeSingle());
    ASSERT_TRUE(mine.ok());
    EXPECT_EQ(mine.value().data.toObject().value("daytaken").toString(),
              QStringLiteral("2026-03-14T09:05:07.123456"));
    // Whole rows come through the view; the table keeps its marking columns back.
    const auto visible = QStringLiteral("visible_submissions");
    const auto othersView =
        run(*other.client, Query::from(visible).eq(QStringLiteral("exam_id"), examId));
    ASSERT_TRUE(othersView.ok());
    EXPECT_TRUE(othersView.value().data.toArray().isEmpty());
    const auto othersTableView = run(*other.client, Query::from(submissions)
                                                        .select(QStringLiteral("id"))
                                                        .eq(QStringLiteral("exam_id"), examId));
    ASSERT_TRUE(othersTableView.ok());
    EXPECT_TRUE(othersTableView.value().data.toArray().isEmpty());
    const auto teachersView =
        run(*teacher.client, Query::from(visible).eq(QStringLiteral("exam_id"), examId));
    ASSERT_TRUE(teachersView.ok());
    EXPECT_EQ(teachersView.value().data.toArray().size(), 1);

    const QJsonObject marks{{"marked_essay", QJsonObject{{"finalScore", 7}}},
                            {"essay_is_marked", true}};
    const auto mark = [&](BackendClient &client, const QJsonObject &values) {
        return run(client, Query::from(submissions)
                               .update(values)
                               .eq(QStringLiteral("exam_id"), examId)
                               .eq(QStringLiteral("submitted_by"), student.id));
    };
    // Rows that a caller may not mark are not there for the update.
    EXPECT_EQ(affected(mark(*student.client, marks)), 0);
    EXPECT_EQ(affected(mark(*other.client, QJsonObject{{"essay_is_marked", true}})), 0);
    EXPECT_EQ(scalar(QStringLiteral("select essay_is_marked from submissions where exam_id = $1"),
                     {examId}),
              QStringLiteral("f"));
    expectRefused(mark(*teacher.client, QJsonObject{{"score", 3}}), "42501",
                  "a teacher changing the score");
    EXPECT_EQ(affected(mark(*teacher.client, marks)), 1);
    EXPECT_EQ(scalar(QStringLiteral("select essay_is_marked::text || ' ' || score from "
                                    "submissions where exam_id = $1"),
                     {examId}),
              QStringLiteral("true 1"));
    expectRefused(run(*student.client,
                      Query::from(submissions).remove().eq(QStringLiteral("exam_id"), examId)),
                  "42501", "deleting a submission");

    // The exam holds a submission: removing it would lose the student's work.
    const auto removal =
        run(*teacher.client,
            Query::from(QStringLiteral("exams")).remove().eq(QStringLiteral("id"), examId));
    expectRefused(removal, "23503", "removing an exam with submissions");
    const auto orphan = run(
        *other.client,
        Query::from(submissions).insert(submissionRow(QStringLiteral("deleted-exam"), other.id)));
    expectRefused(orphan, "23503", "a submission to a missing exam");
    EXPECT_TRUE(orphan.error().message.contains(QStringLiteral("exam")));
}

TEST_F(AccessRules, AnExamAnswerLeftUnsetNeverScoresEvenAgainstAnUnsetKey)
{
    // q1's key was never set ("F"); the student leaves q1 and q3 unanswered ("F") and gets q2
    // right. Only q2 scores, as the application's own score says.
    QJsonObject row = examRow(randomKey(), QStringLiteral("Pw12345678"));
    row.insert("start_date", isoIn(-3600));
    row.insert("questions",
               QJsonArray{question("q1", "F"), question("q2", "A"), question("q3", "B")});
    const auto created =
        run(*teacher.client,
            Query::from(QStringLiteral("exams")).insert(row).select(QStringLiteral("id")).single());
    ASSERT_TRUE(created.ok()) << created.error().toString().toStdString();
    const QString examId = created.value().data.toObject().value("id").toString();

    QJsonObject submission = submissionRow(examId, student.id);
    submission.insert("answers",
                      QJsonArray{answer(question("q1", "F"), "F"), answer(question("q2", "A"), "A"),
                                 answer(question("q3", "B"), "F")});
    const auto inserted =
        run(*student.client, Query::from(QStringLiteral("submissions")).insert(submission));
    ASSERT_TRUE(inserted.ok()) << inserted.error().toString().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select score from submissions where exam_id = $1"), {examId}),
              QStringLiteral("1"));
}

TEST_F(AccessRules, AssignmentsKeepTheirDueDateByTheServersClock)
{
    const auto assignments = QStringLiteral("assignments");
    const auto objectiveQuestion = [](const char *text, const char *correct) {
        return QJsonObject{{"instruction", ""},         {"question", text},
                           {"image", QJsonValue::Null}, {"iscomplete", true},
                           {"correctAnswer", correct},  {"options", options("a", "b", "c", "d")},
                           {"type", "normal"}};
    };
    const QString key = randomKey();
    const QString secret = QStringLiteral("Pw12345678");
    const auto created =
        run(*teacher.client,
            Query::from(assignments)
                .insert(QJsonObject{{"questions", QJsonArray{objectiveQuestion("a1", "B"),
                                                             objectiveQuestion("a2", "C")}},
                                    {"name", "Homework"},
                                    {"instruction", "Do it"},
                                    {"total_possible_score", 2},
                                    {"due_date", isoIn(3600)},
                                    {"access_key", key},
                                    {"access_password", secret},
                                    {"created_by", teacher.id},
                                    {"type", "objective"}})
                .select(QStringLiteral("id"))
                .single());
    ASSERT_TRUE(created.ok()) << created.error().toString().toStdString();
    const QString id = created.value().data.toObject().value("id").toString();

    const auto retrieve = [&](BackendClient &client) {
        return run(client, Query::rpc(QStringLiteral("get_assignment_by_access_key"),
                                      QJsonObject{{"access_key", key}, {"access_password", secret}})
                               .single());
    };
    ASSERT_TRUE(retrieve(*student.client).ok());
    const auto listed = run(*student.client, Query::from(assignments));
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed.value().data.toArray().isEmpty());

    const auto submit = [&](Account &who) {
        // Claims "on time" and a key under which every answer is right.
        const QJsonArray answers{QJsonObject{{"assignmentQuestion", objectiveQuestion("a1", "A")},
                                             {"userAnswer", "A"},
                                             {"isanswered", true},
                                             {"image", QJsonArray()}},
                                 QJsonObject{{"assignmentQuestion", objectiveQuestion("a2", "C")},
                                             {"userAnswer", "C"},
                                             {"isanswered", true},
                                             {"image", QJsonArray()}}};
        return run(*who.client, Query::from(QStringLiteral("assignment_submissions"))
                                    .insert(QJsonObject{
                                        {"submitted_by", who.id},
                                        {"assignment_id", id},
                                        {"answered_assignment", QJsonObject{{"name", "Homework"},
                                                                            {"answers", answers},
                                                                            {"type", "objective"}}},
                                        {"is_marked", true},
                                        {"marked_assignment", QJsonValue::Null},
                                        {"islate", false}}));
    };
    ASSERT_TRUE(submit(student).ok());
    expectRefused(submit(student), "23505", "a second assignment submission");

    m_pg->exec(QStringLiteral("update assignments set due_date = now() - interval '1 minute' "
                              "where id = $1"),
               {id});
    const auto late = retrieve(*other.client);
    ASSERT_FALSE(late.ok());
    EXPECT_TRUE(late.error().message.contains(QStringLiteral("no rows")));
    EXPECT_TRUE(late.error().message.contains(QStringLiteral("assignments")));
    ASSERT_TRUE(submit(other).ok());

    const auto rows = m_pg->rows(
        QStringLiteral("select submitted_by::text, islate, is_marked, score from "
                       "assignment_submissions where assignment_id = $1 order by created_at"),
        {id});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{student.id, QStringLiteral("f"), QStringLiteral("f"),
                                    QStringLiteral("1")}));
    EXPECT_EQ(rows[1], (QStringList{other.id, QStringLiteral("t"), QStringLiteral("f"),
                                    QStringLiteral("1")}));

    const auto othersView =
        run(*other.client, Query::from(QStringLiteral("visible_assignment_submissions"))
                               .eq(QStringLiteral("assignment_id"), id));
    ASSERT_TRUE(othersView.ok());
    EXPECT_EQ(othersView.value().data.toArray().size(), 1);
    const auto teachersView =
        run(*teacher.client, Query::from(QStringLiteral("visible_assignment_submissions"))
                                 .eq(QStringLiteral("assignment_id"), id)
                                 .count());
    ASSERT_TRUE(teachersView.ok());
    EXPECT_EQ(teachersView.value().count.value_or(-1), 2);
    const auto exists = run(*other.client, Query::rpc(QStringLiteral("assignment_exists"),
                                                      QJsonObject{{"assignment_id", id}}));
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(exists.value().data.toBool());
}

TEST_F(AccessRules, PracticesHaveNoTimeRuleAndFeedbackIsInsertOnly)
{
    const QString key = randomKey();
    const auto created =
        run(*teacher.client, Query::from(QStringLiteral("practice_assignments"))
                                 .insert(QJsonObject{{"questions", QJsonArray()},
                                                     {"name", "Drill"},
                                                     {"instruction", ""},
                                                     {"total_possible_score", 0},
                                                     {"due_date", QJsonValue::Null},
                                                     {"access_key", key},
                                                     {"access_password", "Pw12345678"},
                                                     {"created_by", teacher.id},
                                                     {"type", "objective"}}));
    ASSERT_TRUE(created.ok()) << created.error().toString().toStdString();
    const auto retrieve = [&](const char *secret) {
        return run(*student.client,
                   Query::rpc(QStringLiteral("get_practice_by_access_key"),
                              QJsonObject{{"access_key", key}, {"access_password", secret}})
                       .single());
    };
    const auto found = retrieve("Pw12345678");
    ASSERT_TRUE(found.ok()) << found.error().toString().toStdString();
    EXPECT_EQ(found.value().data.toObject().value("name").toString(), QStringLiteral("Drill"));
    const auto wrong = retrieve("Pw00000000");
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().message.contains(QStringLiteral("no rows")));
    EXPECT_TRUE(wrong.error().message.contains(QStringLiteral("assignments")));
    const auto own = run(*teacher.client, Query::from(QStringLiteral("practice_assignments"))
                                              .eq(QStringLiteral("created_by"), teacher.id));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value().data.toArray().size(), 1);

    const auto feedback = QStringLiteral("feedback");
    const auto row = [](const QString &by) {
        return QJsonObject{{"email", "s@school.test"},
                           {"subject", "General Feedback"},
                           {"feedback", "Works well"},
                           {"created_by", by}};
    };
    ASSERT_TRUE(run(*student.client, Query::from(feedback).insert(row(student.id))).ok());
    expectRefused(run(*student.client, Query::from(feedback).insert(row(teacher.id))), "42501",
                  "feedback in someone else's name");
    expectRefused(run(*student.client, Query::from(feedback)), "42501", "reading feedback");
    expectRefused(run(*anonymous, Query::from(feedback).insert(row(student.id))), "42501",
                  "anonymous feedback");
}

TEST_F(AccessRules, TheRestApiChecksNamesAndKeepsValuesAsValues)
{
    // A name with every character that means something in a URL or in SQL.
    const QString tricky = QStringLiteral("a&b=c,d) \"e'; drop table exams; -- é+%");
    QJsonObject row = examRow(randomKey(), QStringLiteral("p"));
    row.insert("name", tricky);
    ASSERT_TRUE(run(*teacher.client, Query::from(QStringLiteral("exams")).insert(row)).ok());
    const auto byName = run(*teacher.client, Query::from(QStringLiteral("exams"))
                                                 .select(QStringLiteral("name"))
                                                 .eq(QStringLiteral("name"), tricky)
                                                 .single());
    ASSERT_TRUE(byName.ok()) << byName.error().toString().toStdString();
    EXPECT_EQ(byName.value().data.toObject().value("name").toString(), tricky);
    const auto inList = run(
        *teacher.client, Query::from(QStringLiteral("exams"))
                             .in(QStringLiteral("name"), QJsonArray{tricky, QStringLiteral("x,y")})
                             .count());
    ASSERT_TRUE(inList.ok());
    EXPECT_EQ(inList.value().count.value_or(-1), 1);

    struct Case
    {
        const char *name;
        Query query;
        const char *code;
    };
    const Case cases[] = {
        {"unknown table", Query::from(QStringLiteral("secrets")), "PGRST205"},
        {"unknown filter column",
         Query::from(QStringLiteral("exams")).eq(QStringLiteral("id;drop"), 1), "42703"},
        {"unknown selected column",
         Query::from(QStringLiteral("exams")).select(QStringLiteral("id,pg_sleep(5)")), "42703"},
        {"value of the wrong type",
         Query::from(QStringLiteral("exams")).eq(QStringLiteral("duration"), QStringLiteral("x")),
         "22P02"},
        {"no row for single",
         Query::from(QStringLiteral("exams"))
             .eq(QStringLiteral("id"), QStringLiteral("none"))
             .single(),
         "PGRST116"},
        {"unknown procedure", Query::rpc(QStringLiteral("pg_sleep")), "PGRST202"},
    };
    for (const Case &c : cases) {
        expectRefused(run(*teacher.client, c.query), c.code, c.name);
    }
    const auto none = run(*teacher.client, Query::from(QStringLiteral("exams"))
                                               .eq(QStringLiteral("id"), QStringLiteral("none"))
                                               .maybeSingle());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().data.isNull());

    const auto now = run(*student.client, Query::rpc(QStringLiteral("get_utc_time")));
    ASSERT_TRUE(now.ok());
    const QString text = now.value().data.toString();
    EXPECT_TRUE(text.endsWith(u'Z')) << text.toStdString();
    const QDateTime serverTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    ASSERT_TRUE(serverTime.isValid());
    EXPECT_LT(std::abs(serverTime.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

} // namespace
