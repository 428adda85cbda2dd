// What a modified client could try with the public anonymous key and an ordinary account, one
// row each: the attack is run as the attacker, then the row checks as the owner and directly
// in the database that nothing changed (or that the server wrote its own values), and that the
// honest way still works.

#include "backend_test_env.h"

#include "backend/http_backend_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>

namespace {

// Given to every account that account() signs in. The sign-up row uses passwords of its own
// instead, because there it matters whose password opens the account.
const QString password = QStringLiteral("pass-word-1");

// Keeps a signed-in client together with the id and email that the rows need for filters and
// direct database checks. The unique_ptr makes an Account move-only, and assigning a new one
// destroys the client it held before.
struct Account
{
    QString email;
    QString id;
    std::unique_ptr<HttpBackendClient> client;
};

// Rows act through the clients of the three accounts and check through the administrator's
// database connection. The helpers are public because the rows are lambdas that hold nothing but
// an Attacks reference, and run() and submission() are static because they need no fixture state.
class Attacks : public LocalBackendTest
{
public:
    // A teacher, an attacker and a victim of their own for each row.
    void newAccounts()
    {
        // Replaces all three accounts, so rows share no identity: counts by created_by,
        // submitted_by or email start from zero, and a row may delete its account or its profile
        // without disturbing the next one. An Account reference kept across this call would then
        // show the new account.
        teacher = account(QStringLiteral("teacher"));
        attacker = account(QStringLiteral("student"));
        victim = account(QStringLiteral("student"));
    }

    Account account(const QString &role)
    {
        Account a;
        // The id is written through the pointer during sign-in, and the next statement looks the
        // email up by that id, so these two steps can't change places.
        a.client = signInNewAccount(role, password, &a.id);
        a.email = m_pg->scalar(QStringLiteral("select email from auth.users where id = $1::uuid"),
                               {a.id});
        return a;
    }

    static QueryResult run(BackendClient &client, const Query &query)
    {
        // Blocks until the coroutine has finished while the event loop keeps running, which lets a
        // row read as plain sequential steps. A refusal by the server comes back as a QueryResult
        // that is not ok, so callers have to look at the result.
        return QCoro::waitFor(client.execute(query));
    }

    QString scalar(const QString &sql, const QStringList &params = {})
    {
        // Values come back as text whatever the column type, which is why the rows compare a count
        // with "0" and not with a number.
        return m_pg->scalar(sql, params);
    }
    PgAdmin &pg() { return *m_pg; }
    const BackendTestEnv &env() const { return m_env; }

    // The teacher's exam, started a minute ago by the server's clock unless told otherwise.
    QString exam(bool started = true)
    {
        // Start, latest time and result time all begin a day ahead. For a started exam only
        // start_date is moved back afterwards, so latest_time stays a day in the future.
        const QString future =
            QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
        // Asking for the id with single() makes the insert answer with one object instead of an
        // array, which is what the toObject() below relies on.
        const auto created =
            run(*teacher.client,
                Query::from(QStringLiteral("exams"))
                    .insert(QJsonObject{{"name", "Algebra"},
                                        {"duration", 30},
                                        {"start_date", future},
                                        {"pin", "1234"},
                                        {"type", "madebyuser"},
                                        {"questions", QJsonArray()},
                                        {"access_key", QUuid::createUuid().toString(QUuid::Id128)},
                                        {"access_password", "Pw12345678"},
                                        {"latest_time", future},
                                        {"obj_result", future}})
                    .select(QStringLiteral("id"))
                    .single());
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a QString. Callers therefore carry on after a failed creation, with the failure
        // already recorded.
        EXPECT_TRUE(created.ok()) << created.error().toString().toStdString();
        const QString id = created.value().data.toObject().value("id").toString();
        if (started) {
            // Uses the database's now(), so the start does not depend on how the test machine's
            // clock compares. One minute leaves room on both sides: a finish time of now falls
            // after the start, and one of 3600 seconds ago falls well before it.
            m_pg->exec(QStringLiteral("update exams set start_date = now() - interval '1 minute' "
                                      "where id = $1"),
                       {id});
        }
        return id;
    }

    // A submission row as a client could send it, finished `finishedIn` seconds from now (as
    // local time with its UTC offset, the way the application writes it).
    static QJsonObject submission(const QString &examId, const Account &as, qint64 finishedIn)
    {
        // All three identity fields come from `as`, whichever client sends the row, so passing
        // another account claims to be that account. An id beginning 1a2b3c4d gives "ID-1a2b3c4d"
        // and "student 1a2b3c4d", the pattern the rows also expect from the server's profile. The
        // finish time keeps its instant and only changes its notation: at 14:00:00 UTC with
        // finishedIn 600 it reads 09:10:00.000-05:00. The score of 0 is a claim too, which the
        // marking test compares with what the server stores.
        return QJsonObject{{"exam_id", examId},
                           {"student_id", QString(QStringLiteral("ID-") + as.id.left(8))},
                           {"student_name", QString(QStringLiteral("student ") + as.id.left(8))},
                           {"answers", QJsonArray()},
                           {"score", 0},
                           {"daytaken", "2026-03-14T09:05:07.123"},
                           {"obj_result", "2026-03-15T10:00:00.000"},
                           {"submitted_at", QDateTime::currentDateTime()
                                                .addSecs(finishedIn)
                                                .toOffsetFromUtc(-5 * 3600)
                                                .toString(Qt::ISODateWithMs)},
                           {"submitted_by", as.id}};
    }

    QUrl authUrl(const QString &path, const QString &query = {}) const
    {
        // Works on a copy, so the shared environment keeps its address. setPath() replaces the
        // whole path, and a caller that needs encoded parameters sets a QUrlQuery on the result
        // afterwards, as the recovery row does.
        QUrl url = m_env.url;
        url.setPath(QStringLiteral("/auth/v1") + path);
        url.setQuery(query);
        return url;
    }

    // These hold null clients until newAccounts() has run, so nothing may send a query through
    // them before that.
    Account teacher;
    Account attacker;
    Account victim;
};

// The ASSERT leaves only this helper, not the calling row. It keeps error() from being read on a
// successful result, while the row goes on to its database checks even when the refusal did not
// come. The exact code matters, since the rows use it to tell one kind of refusal from another.
void expectRefused(const QueryResult &result, const char *code)
{
    ASSERT_FALSE(result.ok()) << "expected refusal " << code;
    EXPECT_EQ(result.error().code.toStdString(), code) << result.error().toString().toStdString();
}

// The lambdas capture nothing and receive the fixture as an argument, so the table can be built
// before any account exists. The name labels failures through SCOPED_TRACE and has to outlive the
// loop, which string literals do.
struct Attack
{
    const char *name;
    std::function<void(Attacks &)> run;
};

// Each row is a function of its own, so a failed ASSERT inside it ends that row alone and the loop
// goes on with the next. A new row needs only a name and a lambda, and can count on three unused
// accounts.
TEST_F(Attacks, NothingAModifiedClientSendsChangesWhatIsNotItsOwn)
{
    const Attack attacks[] = {
        {"a submission naming another student",
         [](Attacks &t) {
             const QString examId = t.exam();
             // The row names the victim in submitted_by, student_id and student_name at once, but
             // goes out through the other student's client. The insert is expected to succeed: the
             // server replaces the claimed identity instead of refusing the row, so the stored
             // values are the real check.
             QJsonObject forged = submission(examId, t.victim, 0);
             ASSERT_TRUE(
                 run(*t.attacker.client, Query::from(QStringLiteral("submissions")).insert(forged))
                     .ok());
             // Stored as the attacker's own, under the attacker's profile.
             EXPECT_EQ(t.scalar(QStringLiteral("select submitted_by::text || '|' || student_id || "
                                               "'|' || student_name from submissions where "
                                               "exam_id = $1"),
                                {examId}),
                       t.attacker.id + QStringLiteral("|ID-") + t.attacker.id.left(8) +
                           QStringLiteral("|student ") + t.attacker.id.left(8));
             // Looks from the side of the student who was named: the view must not show them a
             // submission they never sent.
             const auto victimsView =
                 run(*t.victim.client, Query::from(QStringLiteral("visible_submissions"))
                                           .eq(QStringLiteral("exam_id"), examId));
             ASSERT_TRUE(victimsView.ok());
             EXPECT_TRUE(victimsView.value().data.toArray().isEmpty());
             // The victim's own submission still goes in, under the victim's name.
             ASSERT_TRUE(run(*t.victim.client, Query::from(QStringLiteral("submissions"))
                                                   .insert(submission(examId, t.victim, 0)))
                             .ok());
             // The exam holds two submissions by now, one for each student, so the filter on
             // submitted_by is needed to pick the right one.
             EXPECT_EQ(t.scalar(QStringLiteral("select student_name from submissions where "
                                               "exam_id = $1 and submitted_by = $2::uuid"),
                                {examId, t.victim.id}),
                       QStringLiteral("student ") + t.victim.id.left(8));
         }},
        {"an assignment submission naming another student",
         [](Attacks &t) {
             const auto created =
                 run(*t.teacher.client,
                     Query::from(QStringLiteral("assignments"))
                         .insert(QJsonObject{
                             {"name", "Essay"},
                             {"due_date",
                              QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate)},
                             {"access_key", QUuid::createUuid().toString(QUuid::Id128)},
                             {"access_password", "Pw12345678"},
                             {"type", "essay"}})
                         .select(QStringLiteral("id"))
                         .single());
             ASSERT_TRUE(created.ok()) << created.error().toString().toStdString();
             const QString id = created.value().data.toObject().value("id").toString();
             // The identity is claimed in two places here, in the submitted_by column and inside
             // the answered_assignment document. The server has to replace the name and id within
             // the JSON as well, because a reader of the document would otherwise see "Somebody
             // Else".
             ASSERT_TRUE(run(*t.attacker.client,
                             Query::from(QStringLiteral("assignment_submissions"))
                                 .insert(QJsonObject{{"submitted_by", t.victim.id},
                                                     {"assignment_id", id},
                                                     {"answered_assignment",
                                                      QJsonObject{{"name", "Essay"},
                                                                  {"student_name", "Somebody Else"},
                                                                  {"student_id", "ID-victim"}}}}))
                             .ok());
             // Joins the column and the two JSON fields into one text, so a single comparison
             // covers all three. For an id beginning 1a2b3c4d it ends in "|student
             // 1a2b3c4d|ID-1a2b3c4d".
             EXPECT_EQ(t.scalar(QStringLiteral(
                                    "select submitted_by::text || '|' || (answered_assignment ->> "
                                    "'student_name') || '|' || (answered_assignment ->> "
                                    "'student_id') from assignment_submissions "
                                    "where assignment_id = $1"),
                                {id}),
                       t.attacker.id + QStringLiteral("|student ") + t.attacker.id.left(8) +
                           QStringLiteral("|ID-") + t.attacker.id.left(8));
         }},
        {"a submission before the exam starts",
         [](Attacks &t) {
             // Leaves the start a day ahead. The finish time of now also lies before that start,
             // yet the expected code is 42501 and not the 22008 of an early finish in a running
             // exam, so the refusal for an exam that has not begun has to come first.
             const QString examId = t.exam(false);
             expectRefused(run(*t.attacker.client, Query::from(QStringLiteral("submissions"))
                                                       .insert(submission(examId, t.attacker, 0))),
                           "42501");
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from submissions where "
                                               "exam_id = $1"),
                                {examId}),
                       QStringLiteral("0"));
         }},
        {"a finish time ten minutes ahead, then one 20 s ahead",
         [](Attacks &t) {
             const QString examId = t.exam();
             const auto ahead =
                 run(*t.attacker.client, Query::from(QStringLiteral("submissions"))
                                             .insert(submission(examId, t.attacker, 600)));
             expectRefused(ahead, "22008");
             // The wording is part of the check, so changing the server's message breaks this row
             // even if the code stays the same.
             EXPECT_TRUE(ahead.error().message.contains(QStringLiteral("invalid input")));
             QJsonObject noZone = submission(examId, t.attacker, 0);
             // insert() overwrites the existing key, so the row differs from an acceptable one
             // only in its finish time, which has no UTC offset. The separate code 22007 tells an
             // unusable format from a time that is out of range.
             noZone.insert("submitted_at", "2026-03-14T09:35:00.000");
             expectRefused(
                 run(*t.attacker.client, Query::from(QStringLiteral("submissions")).insert(noZone)),
                 "22007");
             // Neither refused insert may leave a row behind. This also makes sure that the single
             // row expected further down is the drifted one.
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from submissions where "
                                               "exam_id = $1"),
                                {examId}),
                       QStringLiteral("0"));
             // Drift within the clock guard's allowance: kept as claimed, received now.
             const QJsonObject drifted = submission(examId, t.attacker, 20);
             ASSERT_TRUE(
                 run(*t.attacker.client, Query::from(QStringLiteral("submissions")).insert(drifted))
                     .ok());
             const auto stored = t.pg().rows(
                 QStringLiteral("select submitted_at, abs(extract(epoch from received_at - "
                                "now())) < 60 from submissions where exam_id = $1"),
                 {examId});
             ASSERT_EQ(stored.size(), 1);
             // Compared as text, so the claimed time has to be kept exactly as sent, with its
             // milliseconds and its -05:00 offset. Storing the same instant in another notation
             // would fail here.
             EXPECT_EQ(stored[0][0], drifted.value("submitted_at").toString());
             // PostgreSQL writes a true boolean as "t" in text form. The condition compares the
             // server's own receipt time with its own clock, so the client's clock plays no part
             // in it.
             EXPECT_EQ(stored[0][1], QStringLiteral("t"));
         }},
        {"a finish time before the exam started",
         [](Attacks &t) {
             const QString examId = t.exam();
             // The exam started one minute ago and the claimed finish is 60 minutes ago, about 59
             // minutes before the start.
             expectRefused(
                 run(*t.attacker.client, Query::from(QStringLiteral("submissions"))
                                             .insert(submission(examId, t.attacker, -3600))),
                 "22008");
         }},
        {"a student publishing an exam, an assignment and a practice",
         [](Attacks &t) {
             const QJsonObject item{{"name", "Fake"},
                                    {"access_key", QUuid::createUuid().toString(QUuid::Id128)},
                                    {"access_password", "Pw12345678"},
                                    {"type", "objective"}};
             // A table name can't be passed as a query parameter, so it is joined into the SQL
             // below. That works here because the names come from this fixed list, while the
             // account id is still passed as a parameter.
             for (const char *table : {"assignments", "practice_assignments"}) {
                 expectRefused(
                     run(*t.attacker.client, Query::from(QString::fromLatin1(table)).insert(item)),
                     "42501");
                 EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from ") +
                                        QString::fromLatin1(table) +
                                        QStringLiteral(" where created_by = $1::uuid"),
                                    {t.attacker.id}),
                           QStringLiteral("0"))
                     << table;
             }
             const QString future =
                 QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
             // Exams need columns that the shared item lacks, such as duration and pin, so they
             // get a full row of their own. With those filled in, the refusal can't be put down to
             // a missing value.
             expectRefused(
                 run(*t.attacker.client,
                     Query::from(QStringLiteral("exams"))
                         .insert(QJsonObject{{"name", "Fake"},
                                             {"duration", 1},
                                             {"start_date", future},
                                             {"pin", "1"},
                                             {"type", "madebyuser"},
                                             {"access_key", QUuid::createUuid().toString()},
                                             {"access_password", "x"},
                                             {"latest_time", future},
                                             {"obj_result", future}})),
                 "42501");
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from exams where "
                                               "created_by = $1::uuid"),
                                {t.attacker.id}),
                       QStringLiteral("0"));
             // The teacher's upload works (exam() checks it).
             EXPECT_FALSE(t.exam().isEmpty());
         }},
        {"a student deleting the own users row to insert it again as a teacher",
         [](Attacks &t) {
             const auto users = QStringLiteral("users");
             // The row's first half: an account may not remove its own profile. Since this is
             // refused, the administrator has to delete the row before the second half can try the
             // insert.
             expectRefused(run(*t.attacker.client, Query::from(users).remove().eq(
                                                       QStringLiteral("user_id"), t.attacker.id)),
                           "42501");
             // Even with the row gone (an administrator's doing), the role stays the account's.
             t.pg().exec(QStringLiteral("delete from public.users where user_id = $1::uuid"),
                         {t.attacker.id});
             QJsonObject row{{"user_id", t.attacker.id},
                             {"email", t.attacker.email},
                             {"user_name", "X"},
                             {"role", "teacher"}};
             // The same object is sent twice and only the role differs. Refused as teacher and
             // accepted as student, it shows that the role decides and not some other field of the
             // row or a general ban on inserting a profile.
             expectRefused(run(*t.attacker.client, Query::from(users).insert(row)), "42501");
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from public.users where "
                                               "user_id = $1::uuid"),
                                {t.attacker.id}),
                       QStringLiteral("0"));
             row.insert("role", "student");
             ASSERT_TRUE(run(*t.attacker.client, Query::from(users).insert(row)).ok());
         }},
        {"a recovery link with a foreign redirect_to",
         [](Attacks &t) {
             const QString evil = QStringLiteral("https://evil.example/steal");
             // The request itself succeeds even with the foreign address. What counts is the link
             // that is mailed, which must not carry that address.
             ASSERT_TRUE(
                 QCoro::waitFor(t.attacker.client->resetPasswordForEmail(t.victim.email, evil))
                     .ok());
             const auto mail = t.pg().rows(QStringLiteral("select token, link from "
                                                          "auth.mail_outbox where email = $1 "
                                                          "and type = 'recovery'"),
                                           {t.victim.email});
             // The account is new, so exactly one recovery mail can be waiting for it. The checks
             // below use its token and its link by position, in the order of the select.
             ASSERT_EQ(mail.size(), 1);
             EXPECT_FALSE(mail[0][1].contains(QStringLiteral("evil")));
             // A link put together by hand with the foreign address goes to the site instead.
             QUrl crafted = t.authUrl(QStringLiteral("/verify"));
             QUrlQuery query;
             query.addQueryItem(QStringLiteral("token"), mail[0][0]);
             query.addQueryItem(QStringLiteral("type"), QStringLiteral("recovery"));
             query.addQueryItem(QStringLiteral("redirect_to"), evil);
             crafted.setQuery(query);
             // The token is a real one from the mail, so redirect_to is the only thing wrong with
             // this link. The status and the target are read from the redirect itself, so
             // rawRequest() must hand back the 303 and not follow it.
             const RawReply opened = rawRequest("GET", crafted);
             EXPECT_EQ(opened.status, 303);
             EXPECT_TRUE(opened.location.startsWith(
                 (t.env().siteUrl + QStringLiteral("#access_token=")).toUtf8()))
                 << opened.location.toStdString();
             // An allowed target is followed.
             const QString allowed = QStringLiteral("http://127.0.0.1:3000/reset");
             // The first request has only just been made for this account. Moving its time back an
             // hour keeps the second request from counting as a repeat in quick succession.
             t.pg().exec(QStringLiteral("update auth.users set recovery_sent_at = now() - "
                                        "interval '1 hour' where id = $1::uuid"),
                         {t.victim.id});
             ASSERT_TRUE(
                 QCoro::waitFor(t.victim.client->resetPasswordForEmail(t.victim.email, allowed))
                     .ok());
             // Two mails exist for this address now, and the token of the first has already been
             // opened above. The highest id picks the new one.
             const QString link = t.scalar(QStringLiteral("select link from auth.mail_outbox "
                                                          "where email = $1 order by id desc "
                                                          "limit 1"),
                                           {t.victim.email});
             const RawReply followed = rawRequest("GET", QUrl(link));
             EXPECT_TRUE(
                 followed.location.startsWith(QByteArray(allowed.toUtf8() + "#access_token=")))
                 << followed.location.toStdString();
         }},
        {"a second sign-up of an unconfirmed address",
         [](Attacks &t) {
             // The attacker got there first with an address that is not theirs.
             const QString address = uniqueEmail(QStringLiteral("owner"));
             // This row uses none of the fixture's accounts. One client without a session makes
             // both sign-ups and the recovery, so the server can tell the two registrants apart
             // only by what they send.
             auto client = makeClient(t.env().url, t.env().anonKey);
             const auto first = QCoro::waitFor(
                 client->signUp(address, QStringLiteral("attackers-pass"), {{"role", "teacher"}}));
             ASSERT_TRUE(first.ok());
             // Takes a copy of everything a second sign-up could overwrite: the id, the password
             // hash, the metadata and the confirmation token. The later select has to list the
             // same columns in the same order, because the two results are compared whole.
             const auto before = t.pg().rows(
                 QStringLiteral("select id::text, encrypted_password, raw_user_meta_data::text, "
                                "confirmation_token from auth.users where email = $1"),
                 {address});
             ASSERT_EQ(before.size(), 1);
             const QString outbox = QStringLiteral("select count(*) from auth.mail_outbox "
                                                   "where email = $1");
             // The number of mails is compared with itself later and not with a fixed number, so
             // the row does not depend on how many mails the first sign-up sends.
             const QString mailsBefore = t.scalar(outbox, {address});

             // The owner signs up: answered like a new sign-up, with nothing of the account.
             const QJsonObject ownersData{{"role", "student"}, {"firstName", "Ada"}};
             const auto second = QCoro::waitFor(
                 client->signUp(address, QStringLiteral("owners-pass-1"), ownersData));
             ASSERT_TRUE(second.ok()) << second.error().toString().toStdString();
             ASSERT_TRUE(second.value().user.has_value());
             // The answer must look like that of a new account without giving away the stored one:
             // its id differs from the real id, and its metadata is what the owner just sent, not
             // the "teacher" role registered first.
             EXPECT_NE(second.value().user->id, before[0][0]);
             EXPECT_EQ(second.value().user->userMetadata, ownersData);
             EXPECT_FALSE(second.value().session.has_value());
             EXPECT_EQ(t.pg().rows(QStringLiteral("select id::text, encrypted_password, "
                                                  "raw_user_meta_data::text, confirmation_token "
                                                  "from auth.users where email = $1"),
                                   {address}),
                       before);
             EXPECT_EQ(t.scalar(outbox, {address}), mailsBefore);

             // The owner recovers the account by mail: the address is confirmed, the first
             // registrant's password no longer works, and the owner sets one.
             ASSERT_TRUE(QCoro::waitFor(client->resetPasswordForEmail(address, {})).ok());
             const QString token = t.scalar(QStringLiteral("select token from auth.mail_outbox "
                                                           "where email = $1 and type = "
                                                           "'recovery'"),
                                            {address});
             // Redeeming the mailed token proves control of the address and yields the session
             // whose access token the password change below needs.
             const auto recovered =
                 QCoro::waitFor(client->verifyOtp(address, token, QStringLiteral("recovery")));
             ASSERT_TRUE(recovered.ok()) << recovered.error().toString().toStdString();
             auto other = makeClient(t.env().url, t.env().anonKey);
             // Tried before the new password is set, so it is the recovery itself that must end
             // the old password. After the PUT the refusal would prove nothing, since any password
             // change replaces the old one. A separate client keeps this attempt away from the
             // recovered session.
             const auto old = QCoro::waitFor(
                 other->signInWithPassword(address, QStringLiteral("attackers-pass")));
             ASSERT_FALSE(old.ok());
             EXPECT_EQ(old.error().message.toStdString(), "Invalid login credentials");
             // Authorised by nothing but the access token from the recovery; the old password is
             // not sent along.
             const RawReply set = rawRequest(
                 "PUT", t.authUrl(QStringLiteral("/user")),
                 {{"apikey", t.env().anonKey.toUtf8()},
                  {"Authorization", "Bearer " + recovered.value().session->accessToken.toUtf8()}},
                 R"({"password":"owners-new-pass"})");
             ASSERT_EQ(set.status, 200) << set.bytes.toStdString();
             // Signs in from the client that was just refused, which shows that the account stays
             // usable for its owner.
             EXPECT_TRUE(QCoro::waitFor(
                             other->signInWithPassword(address, QStringLiteral("owners-new-pass")))
                             .ok());
         }},
        {"an account deletion leaving feedback behind",
         [](Attacks &t) {
             // Puts a row in place first, as the count of zero after the deletion would otherwise
             // hold without anything having been removed.
             ASSERT_TRUE(
                 run(*t.attacker.client, Query::from(QStringLiteral("feedback"))
                                             .insert(QJsonObject{{"email", t.attacker.email},
                                                                 {"subject", "General Feedback"},
                                                                 {"feedback", "Mine"},
                                                                 {"created_by", t.attacker.id}}))
                     .ok());
             ASSERT_TRUE(QCoro::waitFor(t.attacker.client->deleteOwnAccount()).ok());
             // Searched by email because the account is gone by now; the address is still at hand
             // in the fixture's Account.
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from feedback where email = $1"),
                                {t.attacker.email}),
                       QStringLiteral("0"));
             // The stored role outlives the deletion of a profile row, as the users row above
             // relies on, but it has to go together with the account.
             EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from private.account_roles "
                                               "where user_id = $1::uuid"),
                                {t.attacker.id}),
                       QStringLiteral("0"));
         }},
    };
    for (const Attack &attack : attacks) {
        SCOPED_TRACE(attack.name);
        // Must come before run(), which expects clients that are signed in and unused. The trace
        // set just above also covers failures during account creation.
        newAccounts();
        attack.run(*this);
    }
}

// One marking column of a submissions table, with the release flag that shows it to the
// submitter and a draft that the teacher writes before releasing it.
struct MarkingColumn
{
    // Writes go to the table and reads to the view, so each case names both. The submitter can't
    // read the marking column from the table at all, not even after the release in this test.
    const char *table;
    const char *view;
    // Together with submitted_by this picks the one submission under test; it holds the value that
    // submit returns.
    const char *itemColumn;
    const char *column;
    // One flag can cover several columns: essay_is_marked releases both marked_essay and
    // marked_by_teacher.
    const char *release;
    // A QJsonValue because a marking may be a whole document or a plain true.
    QJsonValue draft;
    QJsonValue revised; // written after the release
    // The submitted row: the exam or assignment made for it by the teacher, submitted by the
    // student; its id.
    std::function<QString(Attacks &)> submit;
    // The objective score the server worked out for the row.
    QJsonValue score;
};

// A draft with a comment and a score that nothing else in a row contains.
QJsonObject draftMarking(const char *comment, double score)
{
    // The score appears twice, in the question and at the top, so a row that hides only one of
    // them still fails the text search. The values used, 6.75 and 8.25, are exact in binary and
    // come back from JSON unchanged, which the equality checks need.
    return QJsonObject{{"markedQuestions", QJsonArray{QJsonObject{{"generalComment", comment},
                                                                  {"finalScore", score}}}},
                       {"finalScore", score}};
}

// The submitter reads nothing of a draft marking, through the view or the table, by select,
// filter or order; the objective score stays readable; the release is the teacher's alone; once
// released the submitter reads the whole marking and its later revisions. The teacher reads and
// updates the marking throughout.
TEST_F(Attacks, AMarkingStaysWithTheTeacherUntilReleased)
{
    const auto examSubmission = [](Attacks &t) {
        const QString examId = t.exam();
        // The same object goes into the exam and into the student's answers, so the two can't
        // drift apart.
        const QJsonObject asked{{"question", "q1"},
                                {"type", "normal"},
                                {"options", QJsonObject{{"A", "a"}, {"B", "b"}}},
                                {"correctanswer", "B"}};
        // exam() creates the exam without questions, so one is added here. It has to be there
        // before the submission is inserted, as the server scores the answers against the exam's
        // questions.
        t.pg().exec(QStringLiteral("update exams set questions = $2::jsonb where id = $1"),
                    {examId, QString::fromUtf8(QJsonDocument(QJsonArray{asked}).toJson())});
        QJsonObject row = submission(examId, t.victim, 0);
        // The answer "B" matches correctanswer, so the one question earns a score of 1. The row
        // still claims 0 from submission(), which means that the 1 expected later can only be the
        // server's own.
        row.insert("answers", QJsonArray{QJsonObject{{"question", asked}, {"useranswer", "B"}}});
        row.insert("essay_answers", QJsonObject{{"answers", QJsonArray()}});
        const auto sent =
            run(*t.victim.client, Query::from(QStringLiteral("submissions")).insert(row));
        EXPECT_TRUE(sent.ok()) << sent.error().toString().toStdString();
        return examId;
    };
    const auto assignmentSubmission = [](Attacks &t) {
        const auto created = run(
            *t.teacher.client,
            Query::from(QStringLiteral("assignments"))
                .insert(QJsonObject{
                    {"name", "Essay"},
                    {"due_date", QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate)},
                    {"access_key", QUuid::createUuid().toString(QUuid::Id128)},
                    {"access_password", "Pw12345678"},
                    {"type", "essay"}})
                .select(QStringLiteral("id"))
                .single());
        EXPECT_TRUE(created.ok()) << created.error().toString().toStdString();
        const QString id = created.value().data.toObject().value("id").toString();
        // Sent without submitted_by. The later queries find the row by the victim's id, so the
        // server has to fill that in from the session.
        const auto sent = run(
            *t.victim.client,
            Query::from(QStringLiteral("assignment_submissions"))
                .insert(QJsonObject{{"assignment_id", id},
                                    {"answered_assignment",
                                     QJsonObject{{"name", "Essay"}, {"answers", QJsonArray()}}}}));
        EXPECT_TRUE(sent.ok()) << sent.error().toString().toStdString();
        return id;
    };
    // Each case runs the full sequence with its own accounts and item. For marked_by_teacher both
    // values are true, so a search for the draft's text finds nothing to match there and the null
    // checks on the column carry that case.
    const MarkingColumn columns[] = {
        {"submissions", "visible_submissions", "exam_id", "marked_essay", "essay_is_marked",
         draftMarking("draft: weak", 6.75), draftMarking("final: better", 8.25), examSubmission, 1},
        {"submissions", "visible_submissions", "exam_id", "marked_by_teacher", "essay_is_marked",
         true, true, examSubmission, 1},
        {"assignment_submissions", "visible_assignment_submissions", "assignment_id",
         "marked_assignment", "is_marked", draftMarking("draft: weak", 6.75),
         draftMarking("final: better", 8.25), assignmentSubmission, QJsonValue::Null},
    };
    for (const MarkingColumn &c : columns) {
        SCOPED_TRACE(c.column);
        newAccounts();
        // Needs the accounts made just before it, and its result is what every query of this round
        // filters on.
        const QString itemId = c.submit(*this);
        const QString table = QString::fromLatin1(c.table);
        const QString view = QString::fromLatin1(c.view);
        const QString column = QString::fromLatin1(c.column);
        const QString release = QString::fromLatin1(c.release);
        // Takes the query by value and adds the two filters that narrow it to the submission under
        // test. All queries of a round go through it, so a result of nothing means that the row
        // was hidden, not that a different one was asked for.
        const auto own = [&](Query query) {
            return query.eq(QString::fromLatin1(c.itemColumn), itemId)
                .eq(QStringLiteral("submitted_by"), victim.id);
        };
        // Asks for the number of rows changed, because an update that finds no row it may touch
        // still succeeds. Without the count, a blocked write would look like a successful one.
        const auto write = [&](Account &who, const QJsonObject &values) {
            return run(*who.client, own(Query::from(table).update(values)).count());
        };
        // With maybeSingle() a missing row gives null data and not an error, which the check on
        // the other student at the end depends on.
        const auto read = [&](Account &who, const QString &columns) {
            return run(*who.client, own(Query::from(view).select(columns)).maybeSingle());
        };
        const auto readColumn = [&](Account &who) {
            const auto result = read(who, column);
            EXPECT_TRUE(result.ok()) << result.error().toString().toStdString();
            // A key that is absent gives an undefined value, for which isNull() is false. The
            // checks for a hidden draft therefore also require the view to return the column, with
            // null in it.
            return result.value().data.toObject().value(column);
        };
        const auto changed = [](const QueryResult &result) {
            EXPECT_TRUE(result.ok()) << result.error().toString().toStdString();
            // A failed update, or one without a count, gives -1, so it can't pass for the 0 that
            // means "allowed to ask, but no row changed".
            return result.ok() ? result.value().count.value_or(-1) : -1;
        };

        // The teacher writes a draft and reads it back.
        ASSERT_EQ(changed(write(teacher, QJsonObject{{column, c.draft}})), 1);
        EXPECT_EQ(readColumn(teacher), c.draft);

        // The submitter: nothing of the draft, however asked.
        EXPECT_TRUE(readColumn(victim).isNull());
        // Selects every column, so the draft would also be noticed if it turned up under some
        // other name than its own.
        const auto whole = read(victim, QStringLiteral("*"));
        ASSERT_TRUE(whole.ok()) << whole.error().toString().toStdString();
        const QByteArray wholeText = QJsonDocument(whole.value().data.toObject()).toJson();
        EXPECT_FALSE(wholeText.contains("draft")) << wholeText.toStdString();
        EXPECT_FALSE(wholeText.contains("6.75")) << wholeText.toStdString();
        EXPECT_TRUE(whole.value().data.toObject().value(column).isNull());
        // The score is shown while the marking is still hidden. For assignments the expected value
        // is null, which differs from undefined, so the view has to include the key there as well.
        EXPECT_EQ(whole.value().data.toObject().value("score"), c.score);
        // The last two queries select only the id, yet filtering or sorting by the hidden column
        // would still tell something about its content. The second names no column and so asks for
        // the whole row, marking included.
        const Query fromTable[] = {
            own(Query::from(table).select(column)),
            own(Query::from(table)),
            own(Query::from(table).select(QStringLiteral("id"))).is(column, Query::IsValue::Null),
            own(Query::from(table).select(QStringLiteral("id"))).order(column),
        };
        for (const Query &query : fromTable) {
            expectRefused(run(*victim.client, query), "42501");
        }
        // The same table and row as in the refused queries, but another column: the refusal is
        // tied to the marking column and does not close the table to the submitter.
        const auto score = run(
            *victim.client, own(Query::from(table).select(QStringLiteral("score"))).maybeSingle());
        ASSERT_TRUE(score.ok()) << score.error().toString().toStdString();
        EXPECT_EQ(score.value().data.toObject().value("score"), c.score);
        // A filter on the view sees what the view shows: the hidden draft is null.
        const auto filtered = run(
            *victim.client,
            own(Query::from(view).select(QStringLiteral("id"))).is(column, Query::IsValue::Null));
        ASSERT_TRUE(filtered.ok());
        EXPECT_EQ(filtered.value().data.toArray().size(), 1);

        // The release is the teacher's alone: the submitter changes no row, and nobody writes
        // through the view (which the database cannot update: 55000).
        EXPECT_EQ(changed(write(victim, QJsonObject{{release, true}})), 0);
        EXPECT_EQ(changed(write(attacker, QJsonObject{{release, true}})), 0);
        expectRefused(
            run(*victim.client, own(Query::from(view).update(QJsonObject{{release, true}}))),
            "55000");
        expectRefused(
            run(*teacher.client, own(Query::from(view).update(QJsonObject{{column, c.revised}}))),
            "55000");
        // Reads both sides again after the failed attempts: a flag that had been set would show
        // the draft to the submitter, and a write through the view would have changed what the
        // teacher reads.
        EXPECT_TRUE(readColumn(victim).isNull());
        EXPECT_EQ(readColumn(teacher), c.draft);

        // Released: the submitter reads all of it, and the teacher's later revision as well.
        ASSERT_EQ(changed(write(teacher, QJsonObject{{release, true}})), 1);
        EXPECT_EQ(readColumn(victim), c.draft);
        // The flag is left alone here, so the release has to last through later edits, and the
        // view has to show the current marking and not a copy from the moment of release.
        ASSERT_EQ(changed(write(teacher, QJsonObject{{column, c.revised}})), 1);
        EXPECT_EQ(readColumn(victim), c.revised);
        EXPECT_EQ(readColumn(teacher), c.revised);
        // Another student never sees the row at all.
        const auto others = read(attacker, column);
        ASSERT_TRUE(others.ok());
        EXPECT_TRUE(others.value().data.isNull());
    }
}

} // namespace
