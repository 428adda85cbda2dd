/*
 * Plays a whole class against a real backend: it creates accounts and an exam, starts one process
 * per student behind a fault-injecting proxy, and checks what the students' stores, the database
 * and the teacher's exports hold against answers derived from a seed. Commands go to a student as
 * one JSON line on stdin, its answers are collected from stdout while the event loop turns, and a
 * step finds its answer by the number of answers held before it wrote. setUp has to succeed first,
 * then retrieving, answering and the time-up follow in that order. The replays send again the
 * requests recorded during the time-up, after deleting the exam's submissions. Steps report
 * failures as lists of problem texts, where an empty list means success.
 */
#include "class_room.h"

#include "class_plan.h"

#include "class_services/record_adapters.h"
#include "db_services/app_local_store.h"
#include "lists/results_export.h"
#include "lists/view_submissions_page.h"
#include "local_store/local_store.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include "backend/http_backend_client.h"
#include "core/service_registry.h"
#include "docx/package.h"
#include "files/file_dialogs_fake.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QUuid>
#include <QXmlStreamReader>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The slice is an upper limit and not a sleep: processEvents returns as soon as nothing is
// pending. Loops built on this therefore poll without pause while the students are silent.
void spin(std::chrono::milliseconds slice = 10ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, int(slice.count()));
}

// The condition is tested again after each turn of the event loop and before the deadline is
// looked at, so something that becomes true in the last turn still counts as success. It can be
// called very often, so it should be cheap.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        spin();
    }
    return true;
}

// Keeps the order of the array. An entry without "useranswer" gives an empty string and still
// takes its place, so later letters stay at the index of their question. Text that is not a JSON
// array gives an empty list.
QStringList lettersOfServerAnswers(const QString &json)
{
    QStringList out;
    for (const QJsonValue &a : QJsonDocument::fromJson(json.toUtf8()).array()) {
        out.append(a.toObject().value(QStringLiteral("useranswer")).toString());
    }
    return out;
}

// Unlike the letters, the essay column is an object with the entries under "answers". Text that
// does not parse to such an object gives an empty list, which then differs from the essays
// expected.
QStringList essaysOfServerRow(const QString &json)
{
    QStringList out;
    const QJsonObject essay = QJsonDocument::fromJson(json.toUtf8()).object();
    for (const QJsonValue &a : essay.value(QStringLiteral("answers")).toArray()) {
        out.append(a.toObject().value(QStringLiteral("answer")).toString());
    }
    return out;
}

// A missing field or one of another type gives an empty list, so comparing it with a student's
// expected letters fails as it should instead of needing a check of its own.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        out.append(v.toString());
    }
    return out;
}

// Gives hexadecimal digits in upper case, such as "3FA90C1" for length 7. The source has 32
// digits, so a greater length brings no more than those.
QString randomText(int length)
{
    return QUuid::createUuid().toString(QUuid::Id128).left(length).toUpper();
}

// The rows of the one sheet of a workbook written by the results export.
QList<QStringList> workbookRows(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return {};
    }
    QList<QStringList> rows;
    // A failure while opening or reading the package becomes text in error, and the rows gathered
    // before it are still returned. A caller has to look at error and not only at whether there
    // are rows.
    try {
        docx::Package package(file.readAll());
        // Cells of type "s" hold an index into this list. Counting "t" elements gives the right
        // index as long as a shared string consists of one "t", without being split into formatted
        // runs.
        QStringList shared;
        QXmlStreamReader strings(
            package.file(QStringLiteral("xl/sharedStrings.xml"), 1 << 24).value_or(QByteArray()));
        // atEnd() also becomes true after an XML error, so an absent part, read here as empty
        // bytes, ends the loop with no strings instead of looping for ever.
        while (!strings.atEnd()) {
            if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t") {
                shared << strings.readElementText();
            }
        }
        QXmlStreamReader sheet(package.file(QStringLiteral("xl/worksheets/sheet1.xml"), 1 << 24)
                                   .value_or(QByteArray()));
        QString cellRef;
        QString cellType;
        while (!sheet.atEnd()) {
            sheet.readNext();
            if (!sheet.isStartElement()) {
                continue;
            }
            if (sheet.name() == u"row") {
                // Six empty cells are laid out beforehand, because a sheet may leave out empty
                // cells. A row that has only A and C then still has its C value at index 2.
                rows.append(QStringList(6));
            } else if (sheet.name() == u"c") {
                // The reference and type are attributes of the "c" element, while the value comes
                // later in its child "v". They are kept here until that child is reached.
                cellRef = sheet.attributes().value(QStringLiteral("r")).toString();
                cellType = sheet.attributes().value(QStringLiteral("t")).toString();
            } else if (sheet.name() == u"v" && !rows.isEmpty()) {
                const QString value = sheet.readElementText();
                // The column comes from the letter of the reference: "C7" gives 'C' - 'A' = 2.
                // Only the first letter is used, so the sheet must stay within single-letter
                // columns, and what lies beyond F is dropped.
                const int column = cellRef.at(0).unicode() - 'A';
                if (column >= 0 && column < 6) {
                    // For a shared string the number in the cell is a position: type "s" with
                    // value 4 means the fifth entry of shared. Other types carry their value
                    // directly, as numbers do.
                    rows.last()[column] = cellType == u"s" ? shared.value(value.toInt()) : value;
                }
            }
        }
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
    return rows;
}

// Runs the external pdftotext, which must be on the path, with "-" as its output so that the text
// comes back through stdout. The call blocks for up to 30 seconds. Error is written only on
// failure, which includes a program that cannot be started.
QString pdfText(const QString &path, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QStringLiteral("pdftotext failed: ") +
                 QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// PQconnectdb blocks until the connection stands or has failed, and returns an object in both
// cases. A failure therefore shows only through connected(), which setUp asks before anything
// else.
ClassDatabase::ClassDatabase(const QString &conninfo)
    : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
{}

// A connection that failed still owns memory, so it has to be finished as well.
ClassDatabase::~ClassDatabase()
{
    PQfinish(m_conn);
}

// Reads the state libpq has noted locally. It sends nothing to the server, so a connection lost
// since the last query may still look open.
bool ClassDatabase::connected() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

// Runs one statement with $1, $2 and so on taken from params. An empty list comes back both for a
// failure and for a statement without rows, so only error tells them apart. It is written on
// failure and otherwise left alone, which lets a caller pass the same string to several calls and
// look at it once.
QList<QStringList> ClassDatabase::rows(const QString &sql, const QStringList &params,
                                       QString *error)
{
    // Owns the UTF-8 bytes that the pointers refer to, so it has to live until PQexecParams has
    // returned. An empty string still gives a valid pointer, so a parameter is sent as empty text
    // and not as SQL null.
    QList<QByteArray> values;
    std::vector<const char *> pointers;
    for (const QString &p : params) {
        values.append(p.toUtf8());
    }
    for (const QByteArray &v : values) {
        pointers.push_back(v.constData());
    }
    // No parameter types are given, so the server infers them from the statement. This is why the
    // queries cast where the type matters, as in $1::uuid. The last 0 asks for results as text,
    // which the loop below relies on.
    PGresult *result = PQexecParams(m_conn, sql.toUtf8().constData(), int(pointers.size()), nullptr,
                                    pointers.data(), nullptr, nullptr, 0);
    QList<QStringList> out;
    const ExecStatusType status = PQresultStatus(result);
    // A select ends with PGRES_TUPLES_OK, while an insert, update or delete without "returning"
    // ends with PGRES_COMMAND_OK. Both are successes, and the second gives no rows.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        if (error) {
            *error = QString::fromUtf8(PQresultErrorMessage(result));
        }
        // The result belongs to the caller of libpq, so each way out of this method has to clear
        // it, and only after the error text or the values have been copied.
        PQclear(result);
        return out;
    }
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result); ++c) {
            // PQgetvalue gives empty text for SQL null, so the two cannot be told apart here. A
            // query that needs the difference has to express it itself, as serverRows does with
            // "is not null".
            row.append(QString::fromUtf8(PQgetvalue(result, r, c)));
        }
        out.append(row);
    }
    PQclear(result);
    return out;
}

// Gives the first column of the first row. No row, a null and a failed statement all give an empty
// string, so a caller that must know about a failure has to pass error.
QString ClassDatabase::scalar(const QString &sql, const QStringList &params, QString *error)
{
    const QList<QStringList> found = rows(sql, params, error);
    return found.isEmpty() ? QString() : found.constFirst().value(0);
}

// Members are initialised in the order of their declaration, so m_settings has to stay declared
// before m_db, which takes its connection string from it.
ClassRoom::ClassRoom(ClassSettings settings)
    : m_settings(std::move(settings))
    , m_db(m_settings.pgConninfo)
{}

// Students that are still running, for example after a step that failed, are killed and waited for
// before the proxy they talk to is stopped. The app-wide client and store are then reset, because
// they point at objects this class owns and is about to destroy.
ClassRoom::~ClassRoom()
{
    for (const std::unique_ptr<Student> &s : m_students) {
        if (s->process && s->process->state() != QProcess::NotRunning) {
            s->process->kill();
            s->process->waitForFinished(5000);
        }
    }
    if (m_proxy) {
        m_proxy->stop();
    }
    setAppBackendClient(nullptr);
    setAppLocalStore(nullptr);
}

// Tells which student sent a request, from the user id inside the bearer token or, if that leads
// to no student, from the "email" in the JSON body. An unknown sender, such as the teacher, gives
// an empty tag. The two maps are filled before the proxy starts and do not change afterwards, so
// they are read without a lock.
QString ClassRoom::tagOf(const QByteArray &request) const
{
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    // Header names are found in any case by searching a lower-case copy. Lowering keeps the
    // length, so a position found in head is also right in request.
    const QByteArray head = request.left(headEnd).toLower();
    const qsizetype bearer = head.indexOf("\r\nauthorization: bearer ");
    if (bearer >= 0) {
        // 24 is the length of the text searched for: 2 for the line break, 14 for
        // "authorization:", 1 for the space, 6 for "bearer" and 1 for the space after it.
        const qsizetype from = bearer + 24;
        const qsizetype end = head.indexOf("\r\n", from);
        // The original case: the token is case-sensitive.
        const QByteArray token = request.mid(from, (end < 0 ? headEnd : end) - from).trimmed();
        // The token is three parts joined by dots, and the middle one is the payload with the user
        // id in "sub". Its signature is not checked, as the result only labels traffic. A token
        // without dots gives an empty payload and so no match.
        const QByteArray payload =
            QByteArray::fromBase64(token.split('.').value(1),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString sub =
            QJsonDocument::fromJson(payload).object().value(QStringLiteral("sub")).toString();
        if (const auto found = m_tagByUser.constFind(sub); found != m_tagByUser.cend()) {
            return *found;
        }
    }
    // Reached when the token names no known student, which is the case for a request made before
    // signing in. Such a sign-in carries the email in its body.
    const QString email = QJsonDocument::fromJson(request.mid(headEnd + 4))
                              .object()
                              .value(QStringLiteral("email"))
                              .toString();
    return m_tagByEmail.value(email);
}

// The order matters: the accounts must exist before the teacher signs in, the exam before the
// expected answers are worked out from it, and the listening proxy before the student programs,
// which get its URL as an argument. A failure returns at once, except for programs that do not
// start, which are gathered for the whole class.
QStringList ClassRoom::setUp()
{
    QStringList problems;
    if (!m_db.connected()) {
        return {QStringLiteral("the test database cannot be reached")};
    }
    // Part of each email address, so that runs on the same database do not collide with accounts
    // left by earlier ones. Lower case matters, as the address is stored through lower() and
    // looked up in m_tagByEmail as written here.
    const QString run = randomText(8).toLower();
    const QString password = QStringLiteral("class-pass-") + run;
    QString error;
    const auto account = [&](const QString &email, const QString &role, const QString &name,
                             const QString &studentId) {
        // The cost of 4 is the lowest that bcrypt accepts, which keeps hashing short when a whole
        // class is created.
        const QString id = m_db.scalar(
            QStringLiteral("insert into auth.users (email, encrypted_password, email_confirmed_at, "
                           "raw_user_meta_data) values (lower($1), extensions.crypt($2, "
                           "extensions.gen_salt('bf', 4)), now(), $3::jsonb) returning id::text"),
            {email, password, QStringLiteral("{\"role\":\"%1\"}").arg(role)}, &error);
        // The role is selected from private.account_roles and not taken from the argument. A row
        // for the new user must be there already: without one the select is empty, and the insert
        // stores nothing without raising an error.
        m_db.rows(QStringLiteral("insert into public.users (user_id, email, exams_uploaded, "
                                 "user_name, role, student_id) select $1::uuid, $2, 0, $3, "
                                 "r.role, $4 from private.account_roles r where r.user_id = "
                                 "$1::uuid"),
                  {id, email, name, studentId}, &error);
        return id;
    };

    m_teacherEmail = QStringLiteral("class-%1-teacher@example.org").arg(run);
    m_teacherId = account(m_teacherEmail, QStringLiteral("teacher"), QStringLiteral("Ms Teacher"),
                          QStringLiteral("T-1"));
    for (int i = 0; i < m_settings.students; ++i) {
        auto s = std::make_unique<Student>();
        s->index = i;
        s->tag = QStringLiteral("s%1").arg(i, 3, 10, QChar(u'0'));
        s->email = QStringLiteral("class-%1-%2@example.org").arg(run, s->tag);
        // The padding to three digits matters beyond looks: teacherExports counts the name in the
        // PDF's text, and "Student 1" would also be found inside "Student 10", while "Student 001"
        // is not part of "Student 010". This holds up to 1000 students.
        s->name = QStringLiteral("Student %1").arg(i, 3, 10, QChar(u'0'));
        s->studentId = QStringLiteral("S%1").arg(i, 3, 10, QChar(u'0'));
        s->userId = account(s->email, QStringLiteral("student"), s->name, s->studentId);
        if (s->userId.isEmpty()) {
            return {QStringLiteral("cannot create the accounts: ") + error};
        }
        m_tagByUser.insert(s->userId, s->tag);
        m_tagByEmail.insert(s->email, s->tag);
        m_students.push_back(std::move(s));
    }
    if (m_teacherId.isEmpty()) {
        return {QStringLiteral("cannot create the teacher: ") + error};
    }

    // The teacher uploads the exam from their own computer (not through the class's network).
    const QString teacherDir = QDir(m_settings.workDir).filePath(QStringLiteral("teacher"));
    QDir().mkpath(teacherDir);
    m_teacherStore = std::make_unique<LocalStore>(teacherDir);
    if (!registerRecordAdapters(m_teacherStore->registry())) {
        return {QStringLiteral("cannot register the record adapters")};
    }
    setAppLocalStore(m_teacherStore.get());
    BackendClientOptions options;
    options.url = m_settings.backendUrl;
    options.anonKey = m_settings.anonKey;
    m_teacherClient = std::make_unique<HttpBackendClient>(std::move(options));
    const AuthResult signedIn =
        QCoro::waitFor(m_teacherClient->signInWithPassword(m_teacherEmail, password));
    if (!signedIn.ok()) {
        return {QStringLiteral("the teacher cannot sign in: ") + signedIn.error().toString()};
    }
    // Neither uploadExam nor the submissions page opened later is handed a client, so the app-wide
    // one has to be the signed-in teacher's before they run.
    setAppBackendClient(m_teacherClient.get());

    Exam exam = ClassPlan::exam(m_settings.seed);
    m_accessKey = QStringLiteral("CLASS") + randomText(7);
    m_accessPassword = QStringLiteral("pw-") + randomText(6);
    exam.accessKey = m_accessKey;
    exam.accessPassword = m_accessPassword;
    const DateTime now = DateTime::now().toLocal();
    // The start is cut down to a whole second before the window is added. At 12:00:00.750 with a
    // window of 60 seconds it is 12:01:00.000, so the window can be up to a second shorter than
    // set.
    const DateTime start =
        DateTime::fromMSecsSinceEpoch((now.msecsSinceEpoch() / 1000) * 1000, false)
            .addSecs(m_settings.retrievalWindow.count());
    exam.createdAt = now;
    exam.startDate = start;
    exam.latestTime = start.addSecs(3 * 3600);
    exam.objResult = start;
    const OperationResult<> uploaded = QCoro::waitFor(uploadExam(exam));
    if (!uploaded.success) {
        return {QStringLiteral("the teacher's upload failed: ") + uploaded.message};
    }
    m_examId = m_db.scalar(QStringLiteral("select id from public.exams where access_key = $1"),
                           {m_accessKey}, &error);
    // Two starts are kept from here on. The local one is what the retrieved copies hold and stays
    // fixed, while retrieveAndStart may move the server's later.
    m_localStart = start.toQDateTime();
    m_serverStart = m_localStart;
    for (const std::unique_ptr<Student> &s : m_students) {
        // What each student is expected to give is worked out here, before any program runs. The
        // programs get the same seed and their index as arguments, so the later checks compare
        // against values that never passed through the network.
        s->letters = ClassPlan::letters(exam, m_settings.seed, s->index);
        for (int q = 0; q < ClassPlan::essayQuestions; ++q) {
            s->essays.append(ClassPlan::essayAnswer(m_settings.seed, s->index, q));
        }
        s->keyScore = ClassPlan::keyScore(exam, s->letters);
    }

    FaultPlan plan;
    plan.seed = m_settings.seed;
    plan.faultShare = m_settings.faultShare;
    m_proxy = std::make_unique<FaultProxy>(
        m_settings.backendUrl, plan, [this](const QByteArray &request) {
            QString tag = tagOf(request);
            // Without recordInserts both records stay empty, and the replays then report missing
            // requests instead of giving a time. The flag for the time-up is read under the same
            // lock that timeUp holds while changing it.
            if (m_settings.recordInserts) {
                // Only the time-up's own: the floors' replays cross the proxy too.
                const QMutexLocker lock(&m_insertsMutex);
                if (m_timeUpRunning && request.startsWith("POST /rest/v1/submissions")) {
                    m_inserts.append(request);
                }
                // Requests are kept per student in the order they arrive, which submissionChains
                // needs to find the steps of a submission. One that cannot be traced to a student
                // is left out.
                if (m_timeUpRunning && !tag.isEmpty()) {
                    m_timeUpRequests[tag].append(request);
                }
            }
            return tag;
        });
    if (!m_proxy->start()) {
        return {QStringLiteral("the fault proxy cannot listen")};
    }

    for (const std::unique_ptr<Student> &s : m_students) {
        s->dir = QDir(m_settings.workDir).filePath(s->tag);
        QDir().mkpath(s->dir);
        s->logPath = QDir(m_settings.workDir).filePath(s->tag + QStringLiteral(".log"));
        s->process = std::make_unique<QProcess>();
        // Stdout carries only the JSON answers, so the program's messages go to a file of their
        // own, which logTail quotes when something fails.
        s->process->setStandardErrorFile(s->logPath);
        // The student is held through a unique_ptr, so its address stays the same when m_students
        // grows. The connection has the process as its context and ends with it, and the process
        // belongs to this same student.
        Student *raw = s.get();
        QObject::connect(
            s->process.get(), &QProcess::readyReadStandardOutput, s->process.get(), [raw] {
                // Output arrives in arbitrary pieces. After `{"ok":tr` nothing is taken, and once
                // `ue}` and a line break follow, the whole line is parsed and removed while any
                // rest waits for more. A line that is no JSON object is added as an empty one and
                // still counts as an answer.
                raw->output += raw->process->readAllStandardOutput();
                qsizetype end = 0;
                while ((end = raw->output.indexOf('\n')) >= 0) {
                    raw->answers.append(QJsonDocument::fromJson(raw->output.left(end)).object());
                    raw->output.remove(0, end + 1);
                }
            });
        s->process->start(m_settings.studentProgram,
                          {QStringLiteral("--url"),
                           m_proxy->url().toString(),
                           QStringLiteral("--anon-key"),
                           m_settings.anonKey,
                           QStringLiteral("--email"),
                           s->email,
                           QStringLiteral("--password"),
                           password,
                           QStringLiteral("--user-id"),
                           s->userId,
                           QStringLiteral("--dir"),
                           s->dir,
                           QStringLiteral("--seed"),
                           QString::number(m_settings.seed),
                           QStringLiteral("--student"),
                           QString::number(s->index),
                           QStringLiteral("--access-key"),
                           m_accessKey,
                           QStringLiteral("--access-password"),
                           m_accessPassword,
                           QStringLiteral("--time-limit-ms"),
                           QString::number(m_settings.timeLimit.count())});
    }
    // Waiting happens in a second loop, after start() has been called for the whole class, so the
    // programs come up side by side and not one after the other.
    for (const std::unique_ptr<Student> &s : m_students) {
        if (!s->process->waitForStarted(30000)) {
            problems.append(s->tag + QStringLiteral(": the student's program did not start: ") +
                            s->process->errorString());
        }
    }
    return problems;
}

// Limited to the last 30 lines, the ones nearest to the failure being reported. It also works
// before the proxy exists and then lists nothing.
QString ClassRoom::networkOf(const Student &student) const
{
    QStringList lines =
        m_proxy ? m_proxy->describe(student.tag).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    if (lines.size() > 30) {
        lines = lines.mid(lines.size() - 30);
    }
    return QStringLiteral("\n  what the network did to ") + student.tag +
           QStringLiteral(":\n    ") + lines.join(QStringLiteral("\n    "));
}

// Gives the last 20 lines of what the program wrote to stderr, or nothing when the log cannot be
// opened, so it can be appended to a problem text without a check.
QString ClassRoom::logTail(const Student &student) const
{
    QFile file(student.logPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > 20) {
        lines = lines.mid(lines.size() - 20);
    }
    return QStringLiteral("\n  its log ends:\n    ") + lines.join(QStringLiteral("\n    "));
}

QList<QJsonObject> ClassRoom::sendAll(const QJsonObject &command, std::chrono::milliseconds limit,
                                      QStringList *problems)
{
    return sendEach([&command](qsizetype) { return command; }, limit, problems);
}

// Sends one command to each student and waits until each has answered or ended, or the limit has
// passed. The list returned has one entry per student in class order, with an empty object and a
// problem for a student who gave no answer, so callers can index it by student. A command must
// bring exactly one line of output: a second line would be taken as the answer to the next
// command.
QList<QJsonObject>
ClassRoom::sendEach(const std::function<QJsonObject(qsizetype student)> &commandOf,
                    std::chrono::milliseconds limit, QStringList *problems)
{
    QList<qsizetype> before; // each student's answers so far
    QString name;
    for (qsizetype i = 0; i < classSize(); ++i) {
        const QJsonObject command = commandOf(i);
        name = command.value(QStringLiteral("cmd")).toString();
        // The count is noted before the command is written. A student with 4 answers so far gives
        // its new one at index 4, which is where it is read below.
        before.append(m_students[size_t(i)]->answers.size());
        m_students[size_t(i)]->process->write(ClassPlan::line(command));
    }
    const auto answered = [&] {
        for (qsizetype i = 0; i < classSize(); ++i) {
            const Student &s = *m_students[size_t(i)];
            // A program that has ended can no longer answer, so it does not hold up the rest of
            // the class until the limit.
            if (s.answers.size() == before.at(i) && s.process->state() == QProcess::Running) {
                return false;
            }
        }
        return true;
    };
    // The outcome is not needed here, because the loop below looks at each student separately and
    // names those without an answer.
    spinUntil(answered, limit);
    QList<QJsonObject> out;
    for (qsizetype i = 0; i < classSize(); ++i) {
        Student &s = *m_students[size_t(i)];
        if (s.answers.size() > before.at(i)) {
            out.append(s.answers.at(before.at(i)));
            continue;
        }
        out.append(QJsonObject{});
        if (s.process->state() != QProcess::Running) {
            problems->append(s.tag + QStringLiteral(": the student's program ended during \"") +
                             name + QStringLiteral("\" (exit code %1)").arg(s.process->exitCode()) +
                             logTail(s) + networkOf(s));
        } else {
            problems->append(s.tag + QStringLiteral(": no answer to \"") + name +
                             QStringLiteral("\" within %1 s").arg(limit.count() / 1000) +
                             logTail(s) + networkOf(s));
        }
    }
    return out;
}

QList<QJsonObject> ClassRoom::reportAll(QStringList *problems)
{
    const QList<QJsonObject> reports =
        sendAll(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("report")}}, 60s, problems);
    for (qsizetype i = 0; i < classSize(); ++i) {
        // A student who did not answer gets an empty report, so the checks that follow cannot
        // mistake its earlier report for the current state.
        m_students[size_t(i)]->lastReport = reports.at(i);
    }
    return reports;
}

// Takes the class from retrieving the exam to an attempt in progress. It does the waiting itself
// instead of using sendAll, since the start on the server may have to be moved while answers are
// still coming in. It stops before the start when a retrieval has failed.
QStringList ClassRoom::retrieveAndStart()
{
    QStringList problems;
    const QDeadlineTimer limit(3min);
    QList<qsizetype> before; // each student's answers so far
    const QByteArray retrieve =
        ClassPlan::line({{QStringLiteral("cmd"), QStringLiteral("retrieve")}});
    for (const std::unique_ptr<Student> &s : m_students) {
        before.append(s->answers.size());
        s->process->write(retrieve);
    }
    // The exam may only be retrieved before it starts: while students are still at it close to
    // the start, the teacher moves the start later on the server (the copies already retrieved
    // keep the earlier start, which is where the class starts them).
    for (;;) {
        const auto waiting = [&] {
            int n = 0;
            for (qsizetype i = 0; i < classSize(); ++i) {
                const Student &s = *m_students[size_t(i)];
                if (s.answers.size() == before.at(i) && s.process->state() == QProcess::Running) {
                    ++n;
                }
            }
            return n;
        };
        // Short waits of 200 ms give the loop regular chances to look at the time left before the
        // start.
        spinUntil([&] { return waiting() == 0; }, 200ms);
        if (waiting() == 0 || limit.hasExpired()) {
            break;
        }
        // With the start at 12:01:00 and a student still waiting at 12:00:57.2, 2800 ms are left,
        // so the start becomes 12:01:10. The same happens again each time less than 3 seconds
        // remain, until the last answer or the limit of three minutes.
        if (QDateTime::currentDateTime().msecsTo(m_serverStart) < 3000) {
            m_serverStart = m_serverStart.addSecs(10);
            QString error;
            m_db.rows(QStringLiteral("update public.exams set start_date = $2::timestamptz "
                                     "where id = $1"),
                      {m_examId, m_serverStart.toUTC().toString(Qt::ISODateWithMs)}, &error);
            if (!error.isEmpty()) {
                problems.append(QStringLiteral("cannot move the start: ") + error);
            }
        }
    }
    for (qsizetype i = 0; i < classSize(); ++i) {
        Student &s = *m_students[size_t(i)];
        if (s.answers.size() == before.at(i)) {
            problems.append(s.tag + QStringLiteral(": no answer to \"retrieve\"") + logTail(s) +
                            networkOf(s));
            continue;
        }
        const QJsonObject answer = s.answers.at(before.at(i));
        // The id is compared as well, so an answer that reports success for another exam counts as
        // a failure.
        if (!answer.value(QStringLiteral("ok")).toBool() ||
            answer.value(QStringLiteral("examId")).toString() != m_examId) {
            problems.append(
                s.tag + QStringLiteral(": the retrieval failed: ") +
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)) +
                networkOf(s));
        }
    }
    if (!problems.isEmpty()) {
        return problems;
    }

    // Every retrieved copy is on its student's computer before anyone starts.
    reportAll(&problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        if (!s->lastReport.value(QStringLiteral("downloaded")).toArray().contains(m_examId)) {
            problems.append(s->tag + QStringLiteral(": the retrieved exam is not stored"));
        }
    }

    // The exam starts (on the server, and in every retrieved copy).
    const QDateTime startsAt = std::max(m_serverStart, m_localStart).addMSecs(300);
    // The limit is the time left plus a second of slack. The maximum with 0 covers a start that
    // has already passed, where the condition is true on the first test.
    spinUntil([&] { return QDateTime::currentDateTime() >= startsAt; },
              std::chrono::milliseconds(
                  std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(startsAt)) + 1000));
    const QList<QJsonObject> started =
        sendAll(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("start")}}, 60s, &problems);
    for (qsizetype i = 0; i < classSize(); ++i) {
        const QJsonObject &answer = started.at(i);
        // An empty answer means that sendAll has already reported this student, so only an answer
        // that says the start failed adds a problem here. The checks after the answering do the
        // same.
        if (!answer.isEmpty() && !answer.value(QStringLiteral("ok")).toBool()) {
            problems.append(m_students[size_t(i)]->tag + QStringLiteral(": the start failed: ") +
                            answer.value(QStringLiteral("error")).toString());
        }
    }
    // Nothing lost: the attempt is in progress, the downloaded copy has gone.
    reportAll(&problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        const QJsonObject inProgress = s->lastReport.value(QStringLiteral("inProgress")).toObject();
        if (!inProgress.contains(m_examId)) {
            problems.append(s->tag + QStringLiteral(": no attempt in progress after the start"));
        }
        if (!s->lastReport.value(QStringLiteral("downloaded")).toArray().isEmpty()) {
            problems.append(s->tag + QStringLiteral(": the downloaded copy is still there"));
        }
    }
    return problems;
}

// Has each student fill in the exam, then reads the stores back and does not rely on the command's
// "ok" alone. Letters, essays and score must equal what setUp worked out from the seed.
QStringList ClassRoom::answer()
{
    QStringList problems;
    const QList<QJsonObject> answered =
        sendAll(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("answer")}}, 120s, &problems);
    for (qsizetype i = 0; i < classSize(); ++i) {
        const QJsonObject &a = answered.at(i);
        if (!a.isEmpty() && !a.value(QStringLiteral("ok")).toBool()) {
            problems.append(m_students[size_t(i)]->tag + QStringLiteral(": answering failed: ") +
                            a.value(QStringLiteral("error")).toString());
        }
    }
    // Every answer is in the in-progress store.
    reportAll(&problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        const QJsonObject record =
            s->lastReport.value(QStringLiteral("inProgress")).toObject().value(m_examId).toObject();
        if (strings(record.value(QStringLiteral("letters"))) != s->letters ||
            strings(record.value(QStringLiteral("essays"))) != s->essays ||
            record.value(QStringLiteral("score")).toInteger() != s->keyScore) {
            problems.append(s->tag + QStringLiteral(": the in-progress store does not hold every "
                                                    "answer given"));
        }
    }
    return problems;
}

// Waits for the students' answers and meanwhile polls the database for the moment the last row
// arrives, since a student answers only some time after its row is stored. The result is in
// milliseconds on the caller's clock, or 0 if the rows never numbered the whole class. The exam
// must have no submissions beforehand, or the count is not a measure of this run.
qint64 ClassRoom::untilAllOnServer(const QElapsedTimer &clock, const QList<qsizetype> &before)
{
    qint64 allOnServerMs = 0;
    // scalar() returns text, so the class size is turned into text once and compared as such.
    const QString expected = QString::number(classSize());
    const auto allAnswered = [&] {
        for (qsizetype i = 0; i < classSize(); ++i) {
            const Student &s = *m_students[size_t(i)];
            if (s.answers.size() == before.at(i) && s.process->state() == QProcess::Running) {
                return false;
            }
        }
        return true;
    };
    const auto allOnServer = [&] {
        return m_db.scalar(
                   QStringLiteral("select count(*) from public.submissions where exam_id = $1"),
                   {m_examId}) == expected;
    };
    const QDeadlineTimer limit(180s);
    while (!allAnswered() && !limit.hasExpired()) {
        // The time is noted once. After that the count is no longer queried, and the loop goes on
        // only for the answers still to come.
        if (allOnServerMs == 0 && allOnServer()) {
            allOnServerMs = clock.elapsed();
        }
        spin(5ms);
    }
    // The last row may have arrived after the last poll but before the last answer ended the loop,
    // so the count is taken once more.
    if (allOnServerMs == 0 && allOnServer()) {
        allOnServerMs = clock.elapsed();
    }
    return allOnServerMs;
}

// Lets the time run out for the whole class at once, then sorts the results into sent, kept for
// later and failed. An attempt that could not be sent is no problem in itself, since the network
// may be faulty; losing any of its answers is.
QStringList ClassRoom::timeUp()
{
    QStringList problems;
    QElapsedTimer clock;
    clock.start();
    QList<qsizetype> before; // each student's answers so far
    {
        // Recording is switched on before the first command is written, so a student's first
        // request cannot slip past, and it is switched off once the waiting is over.
        const QMutexLocker lock(&m_insertsMutex);
        m_timeUpRunning = true;
        m_timeUpRequests.clear();
    }
    const QByteArray line = ClassPlan::line({{QStringLiteral("cmd"), QStringLiteral("timeup")}});
    for (const std::unique_ptr<Student> &s : m_students) {
        before.append(s->answers.size());
        s->process->write(line);
    }
    // How long until every attempt is on the server (only when every send succeeds).
    timeUpToAllOnServerMs = untilAllOnServer(clock, before);
    {
        const QMutexLocker lock(&m_insertsMutex);
        m_timeUpRunning = false;
    }
    submissionMs.clear();
    timeUpReachedMs.clear();
    timeUpCpuMs.clear();
    failedAtTimeUp = 0;
    failedAtTimeUpMessages.clear();
    for (qsizetype i = 0; i < classSize(); ++i) {
        Student &s = *m_students[size_t(i)];
        if (s.answers.size() == before.at(i)) {
            problems.append(s.tag + QStringLiteral(": no answer to \"timeup\"") + logTail(s) +
                            networkOf(s));
            continue;
        }
        const QJsonObject a = s.answers.at(before.at(i));
        if (a.contains(QStringLiteral("reachedAt"))) {
            // Both values count from the reference of the machine's monotonic clock, so they can
            // be subtracted across processes. With a clock started at 5000000 and reachedAt at
            // 5000040, the student came to the time-up 40 ms after the command.
            timeUpReachedMs.append(a.value(QStringLiteral("reachedAt")).toInteger() -
                                   clock.msecsSinceReference());
            timeUpCpuMs.append(a.value(QStringLiteral("cpuMs")).toDouble());
        }
        if (!a.value(QStringLiteral("ok")).toBool()) {
            problems.append(s.tag + QStringLiteral(": the time-up failed: ") +
                            a.value(QStringLiteral("error")).toString() + networkOf(s));
        } else if (a.value(QStringLiteral("sent")).toBool()) {
            submissionMs.append(a.value(QStringLiteral("ms")).toInteger());
        } else {
            // The program worked but its attempt did not get through. It is counted with its
            // message and left for retryPending.
            ++failedAtTimeUp;
            failedAtTimeUpMessages.append(s.tag + QStringLiteral(": ") +
                                          a.value(QStringLiteral("message")).toString());
        }
    }
    // Nothing lost: a sent attempt is with the taken exams, any other one waits in a pending
    // store, with every answer.
    reportAll(&problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        const QJsonObject &report = s->lastReport;
        // One store with the complete attempt is enough, whichever it is. A store that has the
        // exam but lacks a letter or an essay does not count.
        bool kept = false;
        for (const QString &store :
             {QStringLiteral("taken"), QStringLiteral("pending"), QStringLiteral("inProgress")}) {
            const QJsonObject record = report.value(store).toObject().value(m_examId).toObject();
            if (!record.isEmpty() &&
                strings(record.value(QStringLiteral("letters"))) == s->letters &&
                strings(record.value(QStringLiteral("essays"))) == s->essays) {
                kept = true;
            }
        }
        if (!kept) {
            problems.append(s->tag +
                            QStringLiteral(": after the time-up no store holds the whole "
                                           "attempt") +
                            networkOf(*s));
        }
    }
    return problems;
}

// The figures are taken after the faults have been switched off and before any retry, so the
// exchanges of the retries do not dilute the share of faulted ones.
void ClassRoom::heal()
{
    m_proxy->setFaultShare(0.0);
    const QList<ProxyEvent> events = m_proxy->events();
    exchangesBeforeHealing = int(events.size());
    faultedBeforeHealing =
        int(std::count_if(events.cbegin(), events.cend(),
                          [](const ProxyEvent &e) { return e.fault != ProxyFault::None; }));
}

// Repeats "retry" for the whole class until no attempt waits any more, at most maxRounds times,
// and leaves the number of rounds used in rounds. drainMs is set only when the stores were
// emptied, so after a failure it does not hold a time of this call.
QStringList ClassRoom::retryPending(int maxRounds, int *rounds)
{
    QStringList problems;
    QElapsedTimer clock;
    clock.start();
    *rounds = 0;
    for (int round = 1; round <= maxRounds; ++round) {
        QStringList roundProblems;
        // The answers to "retry" are not looked at: whether a round helped is judged by the stores
        // in the report that follows.
        sendAll(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("retry")}}, 180s,
                &roundProblems);
        problems += roundProblems;
        *rounds = round;
        reportAll(&problems);
        // A student whose report is missing looks empty here and does not keep the loop going, but
        // reportAll has already put it among the problems, so the call as a whole still fails.
        bool drained = true;
        for (const std::unique_ptr<Student> &s : m_students) {
            if (!s->lastReport.value(QStringLiteral("pending")).toObject().isEmpty() ||
                !s->lastReport.value(QStringLiteral("inProgress")).toObject().isEmpty()) {
                drained = false;
            }
        }
        if (drained) {
            drainMs = clock.elapsed();
            return problems;
        }
    }
    for (const std::unique_ptr<Student> &s : m_students) {
        const QJsonObject pending = s->lastReport.value(QStringLiteral("pending")).toObject();
        const QJsonObject inProgress = s->lastReport.value(QStringLiteral("inProgress")).toObject();
        if (!pending.isEmpty() || !inProgress.isEmpty()) {
            problems.append(
                s->tag +
                QStringLiteral(": still pending after %1 rounds of Retry All: ").arg(maxRounds) +
                QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact)) +
                QStringLiteral(" in progress: ") +
                QString::fromUtf8(QJsonDocument(inProgress).toJson(QJsonDocument::Compact)) +
                networkOf(*s));
        }
    }
    return problems;
}

// finalChecks reads the columns by position: 0 user, 1 score, 2 answers, 3 essay answers, 4
// student id, 5 time of submission, 6 whether there is an essay report. A change to the select
// list has to be carried over there.
QList<QStringList> ClassRoom::serverRows(QStringList *problems)
{
    QString error;
    const QList<QStringList> rows =
        m_db.rows(QStringLiteral("select submitted_by::text, score::text, answers::text, "
                                 "coalesce(essay_answers::text, ''), student_id, submitted_at, "
                                 "(essay_suspicion is not null)::text from public.submissions "
                                 "where exam_id = $1"),
                  {m_examId}, &error);
    if (!error.isEmpty()) {
        problems->append(QStringLiteral("cannot read the submissions: ") + error);
    }
    return rows;
}

// Compares three things for each student: the row on the server, the taken record on the student's
// computer and the values worked out in setUp. It expects drained stores, because an attempt still
// pending has no row and no taken record.
QStringList ClassRoom::finalChecks()
{
    QStringList problems;
    const QList<QStringList> rows = serverRows(&problems);
    QHash<QString, QList<QStringList>> byUser;
    for (const QStringList &row : rows) {
        byUser[row.at(0)].append(row);
    }
    if (rows.size() != classSize()) {
        problems.append(QStringLiteral("%1 submissions on the server for %2 students")
                            .arg(rows.size())
                            .arg(classSize()));
    }
    reportAll(&problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        const QList<QStringList> own = byUser.value(s->userId);
        // The total alone would not do: a student stored twice and another not at all still add up
        // to the class size. Counting per student finds both.
        if (own.size() != 1) {
            problems.append(s->tag +
                            QStringLiteral(": %1 submissions on the server").arg(own.size()) +
                            networkOf(*s));
            continue;
        }
        const QStringList &row = own.constFirst();
        const QJsonObject taken =
            s->lastReport.value(QStringLiteral("taken")).toObject().value(m_examId).toObject();
        if (taken.isEmpty()) {
            problems.append(s->tag + QStringLiteral(": no taken record") + networkOf(*s));
            continue;
        }
        const QStringList serverLetters = lettersOfServerAnswers(row.at(2));
        const QStringList serverEssays = essaysOfServerRow(row.at(3));
        // Two comparisons point to different causes. This one finds a server and a student's store
        // that disagree, while the next finds answers that changed before they reached either of
        // them.
        if (serverLetters != strings(taken.value(QStringLiteral("letters"))) ||
            serverEssays != strings(taken.value(QStringLiteral("essays")))) {
            problems.append(s->tag +
                            QStringLiteral(": the server's answers differ from the "
                                           "student's store") +
                            networkOf(*s));
        }
        if (serverLetters != s->letters || serverEssays != s->essays) {
            problems.append(s->tag +
                            QStringLiteral(": the server's answers are not the answers "
                                           "given") +
                            networkOf(*s));
        }
        if (row.at(1).toLongLong() != s->keyScore) {
            problems.append(s->tag + QStringLiteral(": the server scored %1, the key gives %2")
                                         .arg(row.at(1))
                                         .arg(s->keyScore));
        }
        if (taken.value(QStringLiteral("score")).toInteger() != row.at(1).toLongLong()) {
            problems.append(s->tag +
                            QStringLiteral(": the taken record's score is %1, the "
                                           "server's %2")
                                .arg(taken.value(QStringLiteral("score")).toInteger())
                                .arg(row.at(1)) +
                            networkOf(*s));
        }
        // The record is the attempt as sent: its finish time and its essay report.
        const std::optional<DateTime> serverFinish = DateTime::parse(row.at(5));
        // The times are compared as milliseconds since the epoch, because the same moment can be
        // written with different offsets or numbers of decimals. Text that cannot be parsed counts
        // as a mismatch.
        if (!serverFinish || taken.value(QStringLiteral("submittedAtMs")).toInteger() !=
                                 serverFinish->msecsSinceEpoch()) {
            problems.append(s->tag +
                            QStringLiteral(": the taken record's finish time is not the "
                                           "server's (") +
                            row.at(5) + u')' + networkOf(*s));
        }
        // PostgreSQL turns a boolean cast to text into "true" or "false", which is what is
        // compared here.
        if (row.at(6) != u"true" || !taken.value(QStringLiteral("essayReport")).toBool()) {
            problems.append(s->tag + QStringLiteral(": the essay report is missing (server: ") +
                            row.at(6) + QStringLiteral(", taken record: ") +
                            (taken.value(QStringLiteral("essayReport")).toBool()
                                 ? QStringLiteral("true")
                                 : QStringLiteral("false")) +
                            u')' + networkOf(*s));
        }
        if (row.at(4) != s->studentId) {
            problems.append(s->tag + QStringLiteral(": the row names student id ") + row.at(4));
        }
    }
    return problems;
}

// Opens the teacher's submissions page, exports it as a spreadsheet and a PDF and reads both files
// back. It runs in this process with the teacher's client that setUp installed, and its connection
// does not go through the proxy.
QStringList ClassRoom::teacherExports()
{
    QStringList problems;
    // The fake takes the place of the file dialogs under their service name, so the exports do not
    // stop to wait for a person. It has to be registered before an export asks for a path and is
    // removed after the second one.
    auto dialogs = std::make_shared<FakeFileDialogs>();
    ServiceRegistry::instance().set<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName),
                                                 dialogs);
    Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setRoot(new QWidget);
    navigator.show();
    auto *page = new ViewSubmissionsPage(m_examId, QStringLiteral("Class test"));
    navigator.push(page);
    if (!spinUntil([page] { return !page->isLoading(); }, 60s)) {
        problems.append(QStringLiteral("the submissions page did not load"));
    }
    if (page->rows().size() != classSize()) {
        problems.append(QStringLiteral("the submissions page lists %1 rows for %2 students")
                            .arg(page->rows().size())
                            .arg(classSize()));
    }
    const QString xlsx = QDir(m_settings.workDir).filePath(QStringLiteral("scores.xlsx"));
    const QString pdf = QDir(m_settings.workDir).filePath(QStringLiteral("scores.pdf"));
    // A path is queued just before each export, so that the choice is there when the page asks for
    // it and the two files do not get mixed up.
    dialogs->queueChoice(xlsx);
    QCoro::waitFor(page->exportExcel());
    dialogs->queueChoice(pdf);
    QCoro::waitFor(page->exportPdf());
    ServiceRegistry::instance().remove(QString::fromLatin1(FileDialogs::serviceName));

    QString error;
    const QList<QStringList> sheet = workbookRows(xlsx, &error);
    if (!error.isEmpty()) {
        problems.append(QStringLiteral("the spreadsheet cannot be read: ") + error);
    }
    // The first row holds the headings, so 30 students make 31 rows. The loop below starts at 1
    // for the same reason.
    if (sheet.size() != classSize() + 1) {
        problems.append(QStringLiteral("the spreadsheet has %1 rows for %2 students")
                            .arg(sheet.size())
                            .arg(classSize()));
    }
    QHash<QString, int> rowsPerId;
    QHash<QString, QString> scoreOf;
    for (qsizetype r = 1; r < sheet.size(); ++r) {
        // Column 0 is the student id and column 2 the score. Counting the rows per id finds a
        // student listed twice, which the map of scores alone would hide by overwriting.
        ++rowsPerId[sheet.at(r).at(0)];
        scoreOf.insert(sheet.at(r).at(0), sheet.at(r).at(2));
    }
    const QString text = pdfText(pdf, &error);
    if (!error.isEmpty()) {
        problems.append(QStringLiteral("the PDF cannot be read: ") + error);
    }
    for (const std::unique_ptr<Student> &s : m_students) {
        if (rowsPerId.value(s->studentId) != 1) {
            problems.append(
                s->tag +
                QStringLiteral(": %1 spreadsheet rows").arg(rowsPerId.value(s->studentId)));
        } else if (scoreOf.value(s->studentId) != QString::number(s->keyScore)) {
            problems.append(s->tag + QStringLiteral(": the spreadsheet's score is ") +
                            scoreOf.value(s->studentId));
        }
        // Exactly one occurrence is wanted: 0 means a student missing from the PDF, and 2 a
        // repeated row.
        if (text.count(s->name) != 1) {
            problems.append(
                s->tag +
                QStringLiteral(": the PDF names the student %1 times").arg(text.count(s->name)));
        }
    }
    return problems;
}

QStringList ClassRoom::everyFaultSeen() const
{
    QStringList problems;
    // setUp changes only the seed and the share of its plan, so the kinds of a fresh FaultPlan are
    // the ones the proxy was given.
    for (ProxyFault kind : FaultPlan().kinds) {
        if (m_proxy->count(kind) == 0) {
            problems.append(QStringLiteral("the network never did: ") + proxyFaultName(kind));
        }
    }
    return problems;
}

// Each program is expected to answer "quit" before it ends, since sendAll reports one that leaves
// without a word. It then has up to 30 seconds to end normally with code 0.
QStringList ClassRoom::quit()
{
    QStringList problems;
    sendAll(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("quit")}}, 30s, &problems);
    for (const std::unique_ptr<Student> &s : m_students) {
        // waitForFinished also returns false for a process that has already ended, so the state is
        // asked first. Otherwise a program that was quick to quit would be reported as hanging.
        if (s->process->state() != QProcess::NotRunning && !s->process->waitForFinished(30000)) {
            problems.append(s->tag + QStringLiteral(": the student's program did not end"));
            continue;
        }
        if (s->process->exitStatus() != QProcess::NormalExit || s->process->exitCode() != 0) {
            problems.append(s->tag +
                            QStringLiteral(": the student's program ended with a crash "
                                           "or code %1")
                                .arg(s->process->exitCode()) +
                            logTail(*s));
        }
    }
    return problems;
}

namespace {

// The three requests of one submission, in the order the application sends them.
bool isSubmissionRequest(const QByteArray &request, int step)
{
    // Only the beginning of the request line is compared, so a query string after the path makes
    // no difference. Callers ask for steps 0 to 2, and the default case is step 2.
    switch (step) {
    case 0:
        return request.startsWith("GET /rest/v1/submissions");
    case 1:
        return request.startsWith("POST /rest/v1/rpc/exam_exists");
    default:
        return request.startsWith("POST /rest/v1/submissions");
    }
}

} // namespace

// Sends only the inserts, each as a chain of its own on its own connection, directly to the
// backend. The number recorded must equal the class size, so a time-up in which a student had to
// insert twice cannot be replayed this way.
std::optional<qint64> ClassRoom::replayInsertsStraight(QStringList *problems)
{
    QList<QList<QByteArray>> chains;
    {
        const QMutexLocker lock(&m_insertsMutex);
        for (const QByteArray &insert : m_inserts) {
            chains.append({insert});
        }
    }
    // port() gives -1 for a URL without an explicit port, so the backend's URL has to name one.
    // The replay connects to it on this machine.
    return replayChains(chains, quint16(m_settings.backendUrl.port()), {"HTTP/1.1 201"}, problems);
}

std::optional<QList<QList<QByteArray>>> ClassRoom::submissionChains(QStringList *problems) const
{
    QList<QList<QByteArray>> chains;
    {
        const QMutexLocker lock(&m_insertsMutex);
        for (const std::unique_ptr<Student> &s : m_students) {
            QList<QByteArray> chain;
            for (const QByteArray &request : m_timeUpRequests.value(s->tag)) {
                // Takes the next request that fits the step awaited and passes over the others.
                // From a GET of submissions, some other GET, exam_exists and the insert, it keeps
                // the first, third and fourth. A student without all three steps ends the whole
                // call, since a replay with fewer students could not be compared with the time-up.
                if (chain.size() < 3 && isSubmissionRequest(request, int(chain.size()))) {
                    chain.append(request);
                }
            }
            if (chain.size() != 3) {
                problems->append(s->tag + QStringLiteral(": %1 of the three requests of its "
                                                         "submission were recorded")
                                              .arg(chain.size()));
                return std::nullopt;
            }
            chains.append(chain);
        }
    }
    return chains;
}

// Sends the full chains from this process, through the proxy or straight to the backend. Only the
// port differs, so the two times can be set against each other.
std::optional<qint64> ClassRoom::replaySubmissions(bool throughProxy, QStringList *problems)
{
    const std::optional<QList<QList<QByteArray>>> chains = submissionChains(problems);
    if (!chains) {
        return std::nullopt;
    }
    const quint16 port =
        quint16(throughProxy ? m_proxy->url().port() : m_settings.backendUrl.port());
    return replayChains(*chains, port, submissionStatuses, problems);
}

// Replays the same chains from the students' own processes, which adds the load of many programs
// to the measurement. It deletes the rows, hands out the requests, and only then starts the clock
// and gives the signal.
std::optional<qint64> ClassRoom::replayFromStudents(QStringList *problems)
{
    const std::optional<QList<QList<QByteArray>>> chains = submissionChains(problems);
    // The order of the two tests matters: the rows are deleted only once a complete chain is known
    // for each student.
    if (!chains || !removeSubmissions(problems)) {
        return std::nullopt;
    }
    // Each student's requests are with its process before the clock starts.
    const qsizetype problemsBefore = problems->size();
    const QList<QJsonObject> loaded = sendEach(
        [&chains, this](qsizetype student) {
            QJsonArray requests;
            for (const QByteArray &request : chains->at(student)) {
                // The requests are raw bytes, and base64 carries them unchanged inside a command
                // that has to be one line of JSON.
                requests.append(QString::fromLatin1(request.toBase64()));
            }
            return QJsonObject{{QStringLiteral("cmd"), QStringLiteral("load")},
                               {QStringLiteral("requests"), requests},
                               {QStringLiteral("port"), m_proxy->url().port()}};
        },
        60s, problems);
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (!loaded.at(i).value(QStringLiteral("ok")).toBool()) {
            problems->append(m_students[size_t(i)]->tag +
                             QStringLiteral(": the requests to send again were not taken"));
        }
    }
    // The caller's list may already hold problems from earlier steps, so only its growth tells
    // whether this one failed.
    if (problems->size() > problemsBefore) {
        return std::nullopt;
    }
    // From the command to every row on the server, as the time-up is measured.
    QElapsedTimer clock;
    clock.start();
    QList<qsizetype> before;
    const QByteArray line = ClassPlan::line({{QStringLiteral("cmd"), QStringLiteral("replay")}});
    for (const std::unique_ptr<Student> &s : m_students) {
        before.append(s->answers.size());
        s->process->write(line);
    }
    const qint64 allOnServerMs = untilAllOnServer(clock, before);
    for (qsizetype i = 0; i < classSize(); ++i) {
        const Student &s = *m_students[size_t(i)];
        // value() gives an empty object for a student without a new answer, which then fails the
        // test of "ok" and is reported like a wrong one.
        const QJsonObject answer = s.answers.value(before.at(i));
        const QJsonArray statuses = answer.value(QStringLiteral("statuses")).toArray();
        // The number of statuses must match before they are compared one by one, so a chain that
        // broke off early is not accepted. Each status needs only to begin with the expected text.
        bool expected = answer.value(QStringLiteral("ok")).toBool() &&
                        statuses.size() == submissionStatuses.size();
        for (qsizetype at = 0; expected && at < statuses.size(); ++at) {
            expected = statuses.at(at).toString().toLatin1().startsWith(submissionStatuses.at(at));
        }
        if (!expected) {
            problems->append(
                s.tag + QStringLiteral(": the requests sent again were answered: ") +
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)).left(300));
        }
    }
    // A time of 0 means the rows were never complete. It gets a message of its own only if no
    // student has been reported, so a failure always leaves at least one problem.
    if (problems->size() > problemsBefore || allOnServerMs == 0) {
        if (problems->size() == problemsBefore) {
            problems->append(QStringLiteral("the requests sent again did not store every row"));
        }
        return std::nullopt;
    }
    return allOnServerMs;
}

// A replay inserts the same submissions again and is judged by the number of rows, so the exam has
// to start from none. With the old rows in place, untilAllOnServer would see the full count at
// once. Rows of other exams are left alone.
bool ClassRoom::removeSubmissions(QStringList *problems)
{
    QString error;
    m_db.rows(QStringLiteral("delete from public.submissions where exam_id = $1"), {m_examId},
              &error);
    if (!error.isEmpty()) {
        problems->append(QStringLiteral("cannot remove the rows: ") + error);
        return false;
    }
    return true;
}

// Walks the record as submissionChains does, but lists what that one passes over. A second try of
// a step already done appears here too.
QStringList ClassRoom::otherRequestsAtTimeUp() const
{
    QStringList others;
    const QMutexLocker lock(&m_insertsMutex);
    for (auto it = m_timeUpRequests.cbegin(); it != m_timeUpRequests.cend(); ++it) {
        int step = 0;
        for (const QByteArray &request : it.value()) {
            if (step < 3 && isSubmissionRequest(request, step)) {
                ++step;
            } else {
                // The search starts at 6 to get past the space after GET or POST, which stands at
                // 3 or 4, and so finds the one after the path. "GET /rest/v1/exams HTTP/1.1" is
                // listed as "GET /rest/v1/exams".
                others.append(it.key() + QStringLiteral(": ") +
                              QString::fromUtf8(request.left(request.indexOf(' ', 6))));
            }
        }
    }
    return others;
}

// Opens one connection per chain, all of them at once in this thread, and sends a chain's next
// request only when the answer to the one before is complete. The expected texts are matched by
// position in the chain. The result is the time until the last answer, given only if the answers
// were as expected and the rows number the class.
std::optional<qint64> ClassRoom::replayChains(const QList<QList<QByteArray>> &chains, quint16 port,
                                              const QList<QByteArray> &expected,
                                              QStringList *problems)
{
    if (chains.size() != classSize()) {
        problems->append(QStringLiteral("%1 submissions were recorded for %2 students")
                             .arg(chains.size())
                             .arg(classSize()));
        return std::nullopt;
    }
    if (!removeSubmissions(problems)) {
        return std::nullopt;
    }
    struct Replay
    {
        std::unique_ptr<QTcpSocket> socket;
        QList<QByteArray> requests;
        qsizetype next = 0; // the request whose answer is awaited
        QByteArray received;
        QString problem;
        bool done = false;
    };
    // Created at its full size and not resized later, because the handlers below keep references
    // to its elements.
    std::vector<Replay> replays(size_t(chains.size()));
    QElapsedTimer clock;
    // The clock starts before the connections are opened, so connecting is part of the time
    // measured.
    clock.start();
    for (qsizetype i = 0; i < chains.size(); ++i) {
        Replay &r = replays[size_t(i)];
        r.requests = chains.at(i);
        r.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = r.socket.get();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&r, &expected, socket] {
            // An answer may come in several pieces, which are gathered until the head and the
            // whole body are there. Sending earlier would put two requests on the connection at
            // once and blur which answer belongs to which.
            r.received += socket->readAll();
            const std::optional<qsizetype> answer = ClassPlan::wholeAnswerLength(r.received);
            if (!answer) {
                return;
            }
            // Only the first unexpected answer of a chain is kept, as later ones often just follow
            // from it. The chain still runs to its end, so the wait below is not held up until its
            // limit.
            if (!r.received.startsWith(expected.value(r.next)) && r.problem.isEmpty()) {
                r.problem = QString::fromUtf8(r.received.left(300));
            }
            r.received.remove(0, *answer);
            if (++r.next < r.requests.size()) {
                socket->write(r.requests.at(r.next));
                return;
            }
            r.done = true;
            // As a client done with its connection: the server's thread is free at once
            // instead of waiting for a next request on it.
            socket->disconnectFromHost();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
        // The socket buffers what is written before the connection stands and sends it afterwards,
        // so there is no need to wait for each connection in turn.
        socket->write(r.requests.first());
    }
    // A connection that is refused or dropped does not set done, so it shows up here as a replay
    // not fully answered once the 120 seconds are over.
    const bool answered = spinUntil(
        [&] {
            return std::all_of(replays.cbegin(), replays.cend(),
                               [](const Replay &r) { return r.done; });
        },
        120s);
    // Read before the checks that follow, so that the count in the database does not add to the
    // result.
    const qint64 elapsed = clock.elapsed();
    if (!answered) {
        problems->append(QStringLiteral("the replayed requests were not all answered"));
        return std::nullopt;
    }
    for (const Replay &r : replays) {
        if (!r.problem.isEmpty()) {
            problems->append(QStringLiteral("a replayed request was answered: ") + r.problem);
            return std::nullopt;
        }
    }
    // A good status is not taken as proof of a stored row. The rows are counted, which also finds
    // inserts that were answered but not kept.
    const QString count = m_db.scalar(
        QStringLiteral("select count(*) from public.submissions where exam_id = $1"), {m_examId});
    if (count != QString::number(classSize())) {
        problems->append(QStringLiteral("the replayed inserts stored %1 rows").arg(count));
        return std::nullopt;
    }
    return elapsed;
}
