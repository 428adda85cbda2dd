// One student of the class simulation, in a process of its own: its own backend client (through
// the fault proxy), its own store folder with its encrypted stores, and the application's code
// below the widgets, step by step as the screens run it. The class room sends one command per
// line on stdin and reads one JSON answer per line on stdout; the logs go to stderr.
//
//   class_student --url URL --anon-key KEY --email E --password P --user-id ID --dir DIR
//                 --seed N --student I --access-key K --access-password P --time-limit-ms MS
//
// Commands: retrieve, start, answer, timeup, retry, report, quit.

#include "class_plan.h"

#include "class_services/record_adapters.h"
#include "class_services/suspicion.h"
#include "constants/store_names.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "db_services/user_profile.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "local_store/local_store.h"
#include "providers/essay_exam_provider.h"
#include "providers/finish_guard.h"
#include "services/attempt_keeper.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"
#include "utils/objective_score.h"
#include "utils/time_extensions.h"

#include "backend/http_backend_client.h"
#include "core/service_registry.h"
#include "core/timed_latch.h"
#include "credentials/credential_store_fake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs one exam attempt as a chain of line commands: main parses the flags, setUp installs the
// client and the stores, and run awaits one command's JSON answer before it takes the next line.
// The steps depend on each other through Student's fields: retrieve sets the exam id, start needs
// it and fills the exam and the attempt, answer builds on both and opens the essay session, and
// timeUp needs that session. The in-progress store, not memory, carries the finished answers from
// answer to timeUp. load and replay form a separate pair that shares the decoded requests and one
// open socket.
struct Arguments
{
    QUrl url;
    QString anonKey;
    QString email;
    QString password;
    QString userId;
    QString dir;
    quint64 seed = 0;
    int student = 0;
    QString accessKey;
    QString accessPassword;
    // Text that is not a number becomes 0 through toInt, and setUp then sets no limit of its own.
    int timeLimitMs = 3000;
};

// Reads name and value pairs from index 1, past the program name. An unknown name rejects the
// whole command line, and a repeated name keeps its last value. A name left without a value is not
// looked at: with four entries, program, --url, U and --dir, the loop handles index 1 and stops at
// 3, and the empty dir is then refused below.
std::optional<Arguments> parse(const QStringList &args)
{
    Arguments a;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == u"--url") {
            a.url = QUrl(value);
        } else if (name == u"--anon-key") {
            a.anonKey = value;
        } else if (name == u"--email") {
            a.email = value;
        } else if (name == u"--password") {
            a.password = value;
        } else if (name == u"--user-id") {
            a.userId = value;
        } else if (name == u"--dir") {
            a.dir = value;
        } else if (name == u"--seed") {
            a.seed = value.toULongLong();
        } else if (name == u"--student") {
            a.student = value.toInt();
        } else if (name == u"--access-key") {
            a.accessKey = value;
        } else if (name == u"--access-password") {
            a.accessPassword = value;
        } else if (name == u"--time-limit-ms") {
            a.timeLimitMs = value.toInt();
        } else {
            return std::nullopt;
        }
    }
    // These three are required. The other fields keep their defaults when their flags are absent,
    // such as seed 0 and student 0.
    if (!a.url.isValid() || a.dir.isEmpty() || a.userId.isEmpty()) {
        return std::nullopt;
    }
    return a;
}

// Lines from stdin, as they come.
class LineReader final : public QObject
{
    Q_OBJECT

public:
    // The notifier reports input through the event loop, so waiting for a command does not block
    // the sockets and timers that run on the same thread.
    LineReader()
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &LineReader::readSome);
    }

    // Gives the oldest whole line without its newline. An empty result means either nothing yet or
    // end of input, so the caller has to ask ended() to tell them apart.
    std::optional<QByteArray> take()
    {
        if (m_lines.isEmpty()) {
            return std::nullopt;
        }
        return m_lines.takeFirst();
    }
    // Can be true while whole lines are still queued, so take() must be drained first.
    bool ended() const { return m_ended; }

Q_SIGNALS:
    // Emitted after each read, the one that finds the end of input included. A read may complete
    // no line or several, so a receiver has to check take() and ended() again.
    void changed();

private:
    void readSome()
    {
        char buffer[4096];
        // One read per activation. If more than 4096 bytes wait, the descriptor stays readable and
        // the notifier fires again. Zero (end of input) and -1 (an error) are both taken as the
        // end.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_ended = true;
            // A descriptor at its end stays readable, so an enabled notifier would keep firing and
            // spin the event loop.
            m_notifier.setEnabled(false);
        } else {
            m_pending.append(buffer, n);
            qsizetype end = 0;
            // A chunk can hold several lines or part of one: "a\nb\nc" queues "a" and "b" and
            // leaves "c" in m_pending until its newline comes. A tail without a newline never
            // becomes a command.
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines.append(m_pending.left(end));
                m_pending.remove(0, end + 1);
            }
        }
        Q_EMIT changed();
    }

    QSocketNotifier m_notifier;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
    bool m_ended = false;
};

QJsonArray toJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// One entry per question, in question order, with questions that are not of type "normal"
// included, so the positions match those of the attempt's answers.
QStringList lettersOf(const TakenExam &attempt)
{
    QStringList out;
    for (const Answer &a : attempt.answers) {
        out.append(a.useranswer);
    }
    return out;
}

// An attempt without an essay part gives an empty list, the same as an essay part without answers.
QStringList essaysOf(const TakenExam &attempt)
{
    QStringList out;
    if (attempt.essayAnswers) {
        for (const AnsweredEssayquestion &a : attempt.essayAnswers->answers) {
            out.append(a.answer);
        }
    }
    return out;
}

// Flattens a record into the fields the class room compares. A missing submission time is written
// as 0 in submittedAtMs, so "submitted" is the field that tells whether there was one.
QJsonObject describe(const TakenExam &attempt)
{
    return QJsonObject{
        {QStringLiteral("letters"), toJson(lettersOf(attempt))},
        {QStringLiteral("essays"), toJson(essaysOf(attempt))},
        {QStringLiteral("score"), attempt.score},
        {QStringLiteral("submitted"), attempt.submittedAt.has_value()},
        {QStringLiteral("submittedAtMs"),
         attempt.submittedAt ? attempt.submittedAt->msecsSinceEpoch() : qint64(0)},
        {QStringLiteral("essayReport"), attempt.essaySuspicion.has_value()},
        {QStringLiteral("lastError"), attempt.lastError},
        {QStringLiteral("studentId"), attempt.studentId},
    };
}

// Maps each record's key to its description. A store that is not open gives a "closed" entry,
// which keeps it apart from an open store without records, an empty object.
QJsonObject storeContents(UserStore which)
{
    QJsonObject out;
    Store *store = lookupUserStore<TakenExam>(which);
    if (store == nullptr) {
        out.insert(QStringLiteral("closed"), true);
        return out;
    }
    for (const QString &key : store->textKeys()) {
        // A record that cannot be read back still appears under its key as a plain string, so it
        // shows up in the report instead of looking absent.
        const std::optional<TakenExam> record = KeyedStoreService<TakenExam>(store).get(key);
        out.insert(key, record ? QJsonValue(describe(*record))
                               : QJsonValue(QStringLiteral("unreadable")));
    }
    return out;
}

class Student final : public QObject
{
public:
    explicit Student(Arguments args)
        : m_args(std::move(args))
    {}

    // Has to succeed before run, since the commands work through the client and the stores
    // installed here. On false, *error holds the reason; on true it is left alone.
    bool setUp(QString *error)
    {
        auto credentials = std::make_shared<FakeCredentialStore>();
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), credentials);
        BackendClientOptions options;
        options.url = m_args.url;
        options.anonKey = m_args.anonKey;
        // Zero keeps the application's own limits.
        if (m_args.timeLimitMs > 0) {
            options.authTimeout = std::chrono::milliseconds(m_args.timeLimitMs);
            options.requestTimeout = std::chrono::milliseconds(m_args.timeLimitMs);
        }
        m_client = std::make_shared<HttpBackendClient>(std::move(options));
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName), m_client);
        // This passes a bare pointer, while m_client and the registry share the ownership.
        // m_client keeps the client alive for as long as the Student lives.
        setAppBackendClient(m_client.get());
        if (m_args.timeLimitMs > 0) {
            // The submission has a limit of its own, so the client's two timeouts above do not
            // stand in for it.
            setSubmissionRequestTimeout(std::chrono::milliseconds(m_args.timeLimitMs));
        }

        // The folder can be set once per process, which is one reason each student needs its own
        // process.
        if (!setHiddenstorepath(m_args.dir)) {
            *error = QStringLiteral("the store folder was set already");
            return false;
        }
        m_local = std::make_unique<LocalStore>(m_args.dir);
        // Again a bare pointer: m_local owns the store and must outlive its use by the commands.
        setAppLocalStore(m_local.get());
        // The adapters go in before the first command, because the commands read and write typed
        // records such as Exam and TakenExam.
        if (const StoreResult registered = registerRecordAdapters(m_local->registry());
            !registered) {
            *error = registered.error;
            return false;
        }
        return true;
    }

    // Its result becomes the process's exit code: 0 after "quit", 1 when stdin ends without one.
    QCoro::Task<int> run()
    {
        LineReader reader;
        for (;;) {
            // Queued lines are taken before ended() is asked, so commands that arrived just before
            // stdin closed are still carried out.
            std::optional<QByteArray> line = reader.take();
            if (!line) {
                if (reader.ended()) {
                    co_return 1;
                }
                // No signal is lost between the two checks above and this wait: the reader fills
                // its queue from the event loop, which does not run in between.
                co_await qCoro(&reader, &LineReader::changed);
                continue;
            }
            // Kept in a field because load reads further values from it. A line that is not a JSON
            // object gives an empty one, so its command is empty and ends in refuse.
            m_command = QJsonDocument::fromJson(*line).object();
            const QString command = m_command.value(QStringLiteral("cmd")).toString();
            if (command == u"quit") {
                // The answer goes out before the return, so the class room gets its line even
                // though the process is about to end.
                reply({{QStringLiteral("ok"), true}});
                co_return 0;
            }
            QJsonObject answer;
            // An exception from a step, such as the one noteFailure throws, becomes a failed
            // answer. The process goes on, and the one-answer-per-command rule holds.
            try {
                auto handled = handle(command);
                answer = co_await std::move(handled);
            } catch (const std::exception &e) {
                answer = QJsonObject{{QStringLiteral("ok"), false},
                                     {QStringLiteral("error"), QString::fromUtf8(e.what())}};
            }
            // Names the command in the answer, on failures too, so the reader can tell which step
            // it belongs to.
            answer.insert(QStringLiteral("cmd"), command);
            reply(answer);
        }
    }

private:
    static void reply(const QJsonObject &answer)
    {
        const QByteArray bytes = ClassPlan::line(answer);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        // Output to a pipe is buffered in full by default. Without the flush the class room would
        // wait for an answer that sits in this process.
        std::fflush(stdout);
    }

    // Not a coroutine itself: it passes on the chosen step's task, which run awaits inside its try
    // block.
    QCoro::Task<QJsonObject> handle(QString command)
    {
        if (command == u"retrieve") {
            return retrieve();
        }
        if (command == u"start") {
            return start();
        }
        if (command == u"answer") {
            return answer();
        }
        if (command == u"timeup") {
            return timeUp();
        }
        if (command == u"retry") {
            return retry();
        }
        if (command == u"report") {
            return report();
        }
        if (command == u"load") {
            return load();
        }
        if (command == u"replay") {
            return replay();
        }
        return refuse(command);
    }

    // A coroutine only so that handle can return the same type for an unknown name. The command is
    // taken by value, so the coroutine holds its own copy.
    static QCoro::Task<QJsonObject> refuse(QString command)
    {
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QString(u"unknown command "_s + command)}};
    }

    // What a student does again after a failure: waits a moment and presses once more.
    QCoro::Task<> pause()
    {
        QTimer timer;
        timer.setSingleShot(true);
        // Spreads the second presses so that the class does not retry in step: student 0 waits 100
        // ms, student 6 waits 280 ms, and student 7 is back at 100 ms.
        timer.start(100 + int(m_args.student % 7) * 30);
        co_await timer;
    }

    // Records a failure, and throws once there are too many. The exception leaves the retrying
    // step's endless loop and reaches run as a failed answer.
    void noteFailure(const QString &step, const QString &message)
    {
        m_failures.append(step + QStringLiteral(": ") + message);
        // The check follows the append, so 60 failures are tolerated and the 61st throws.
        if (m_failures.size() > maxFailures) {
            throw std::runtime_error("gave up after " + std::to_string(maxFailures) +
                                     " failures, the last: " + message.toStdString());
        }
    }

    // One budget for sign-in, profile and retrieval together, not 60 for each of them.
    static constexpr qsizetype maxFailures = 60;

    // Sign-in, the profile and the stores, and the retrieval by key and password, each tried
    // again until it works, as a student would.
    QCoro::Task<QJsonObject> retrieve()
    {
        // Counts attempts over the three loops together, so a run without a failure reports 3, and
        // one with two failed sign-ins and one failed retrieval reports 6.
        int tries = 0;
        for (;;) {
            ++tries;
            const AuthResult signedIn =
                co_await m_client->signInWithPassword(m_args.email, m_args.password);
            if (signedIn.ok()) {
                break;
            }
            noteFailure(QStringLiteral("sign-in"), signedIn.error().toString());
            co_await pause();
        }
        std::optional<QVariantMap> row;
        for (;;) {
            ++tries;
            row = co_await getUserStats(m_args.userId);
            if (row) {
                break;
            }
            noteFailure(QStringLiteral("profile"), QStringLiteral("no row"));
            co_await pause();
        }
        // Runs after the profile row has come and before the exam is stored. A failure here ends
        // the command at once instead of being tried again.
        const OpenBoxesResult opened = co_await setProfile(row, m_args.userId);
        if (!opened.ok()) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), opened.error}};
        }
        std::optional<Exam> exam;
        for (;;) {
            ++tries;
            const OperationResult<Exam> fetched =
                co_await fetchExamByAccessKey(m_args.accessKey, m_args.accessPassword);
            // A success that carries no exam counts as a failure and is tried again.
            if (fetched.success && fetched.data) {
                exam = fetched.data;
                break;
            }
            noteFailure(QStringLiteral("retrieval"), fetched.message);
            co_await pause();
        }
        // The retrieval page: the password again, then the exam stored on this device.
        if (exam->accessPassword != m_args.accessPassword) {
            // A mismatch is final: asking for the same exam again would not change the password
            // given on the command line.
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("Invalid password")}};
        }
        // This id is the key under which start, answer and timeUp find their records.
        m_examId = exam->id.value_or(QString());
        DbDownloadedExamsService downloaded;
        const StoreResult written = co_await downloaded.add(m_examId, *exam);
        co_return QJsonObject{{QStringLiteral("ok"), bool(written)},
                              {QStringLiteral("error"), written.error},
                              {QStringLiteral("tries"), tries},
                              {QStringLiteral("examId"), m_examId},
                              {QStringLiteral("failures"), toJson(takeFailures())}};
    }

    // The swap empties the list as it hands it over, so the failure budget starts afresh after a
    // successful retrieval.
    QStringList takeFailures()
    {
        QStringList out;
        out.swap(m_failures);
        return out;
    }

    // The start from the downloaded list (time window, exam password) and the runner's opening:
    // the attempt is written to the in-progress store, then the downloaded copy goes.
    QCoro::Task<QJsonObject> start()
    {
        DbDownloadedExamsService downloaded;
        // Read back from the store instead of kept from retrieve, so the start depends on what was
        // really written.
        const std::optional<Exam> exam = downloaded.get(m_examId);
        if (!exam) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("no downloaded exam")}};
        }
        if (!ExamTimeExtensions::isAvailableAt(*exam, localNow())) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("not available now")}};
        }
        // The spaces around the typed text are dropped before the comparison; the exam's own pin
        // is compared as it stands.
        if (QStringLiteral(" class-pin ").trimmed() != exam->pin) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("Incorrect password")}};
        }
        m_exam = *exam;
        // Kept for answer, which passes it to the suspicion report as the start of the session.
        m_sessionStart = localNow();
        TakenExam attempt = convertAttempt(m_exam, currentUserStats().studentId,
                                           currentUserStats().userName, localNow());
        const StoreResult written = co_await DbPendingCompletion::add(m_examId, attempt);
        // A failed write returns before the deletion below, so the downloaded copy is still there
        // and the start can be repeated.
        if (!written) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), written.error}};
        }
        const StoreResult removed = co_await downloaded.deleteKey(m_examId);
        // The attempt worked on from here is the one read back from the store, so a record that
        // does not survive storing fails now and not at the time-up.
        std::optional<TakenExam> stored = DbPendingCompletion::get(m_examId);
        if (!stored) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("not stored")}};
        }
        m_attempt = std::move(*stored);
        co_return QJsonObject{{QStringLiteral("ok"), bool(removed)},
                              {QStringLiteral("error"), removed.error}};
    }

    // Every objective answer saved as the runner saves it (the whole attempt into the
    // in-progress store), the objective finish handing over to the essay part, and every essay
    // answer saved as the answer page saves it.
    QCoro::Task<QJsonObject> answer()
    {
        // Indexed by question position below, so the exam's questions and the attempt's answers
        // must line up one to one.
        const QStringList letters = ClassPlan::letters(m_exam, m_args.seed, m_args.student);
        std::optional<QCoro::Task<StoreResult>> last;
        for (qsizetype i = 0; i < m_attempt.answers.size(); ++i) {
            // Other question types are left as they were stored, but they still take up a
            // position, so letters.at(i) stays matched to its question.
            if (m_attempt.answers.at(i).question.type != QLatin1String("normal")) {
                continue;
            }
            Answer &a = m_attempt.answers[i];
            a.useranswer = letters.at(i);
            // The letter "F" stands for no answer: "B" gives isanswered true, "F" gives false.
            a.isanswered = letters.at(i) != QLatin1String("F");
            // Starts a save without waiting for it, as quick answering does. A QCoro task runs
            // from its call, and replacing the held task does not cancel it. The last save carries
            // the answers set before it, so that is the one awaited and checked below.
            last.emplace(DbPendingCompletion::add(m_examId, m_attempt));
        }
        // Empty when the attempt has no "normal" question, and then there is nothing to wait for.
        if (last) {
            const StoreResult saved = co_await std::move(*last);
            if (!saved) {
                co_return QJsonObject{{QStringLiteral("ok"), false},
                                      {QStringLiteral("error"), saved.error}};
            }
        }

        // The objective part ends (its time is up) and hands over to the essay part.
        FinishGuard objective(QStringLiteral("objective"));
        // The guard is new and local to this step, so its result is not looked at. timeUp uses the
        // session's guard instead, whose result decides whether it goes on.
        objective.pass(QStringLiteral("time-up"));
        m_attempt.objSuspicion = SuspicionReport::analyze({}, {}, m_sessionStart, localNow);
        m_attempt.objFaceSuspicion.reset();
        // Marks the end of the objective part. timeUp replaces it with the time of the final
        // submission.
        m_attempt.submittedAt = localNow();
        // Worked out on this device after the last letter is set.
        m_attempt.score = objectiveScore(m_attempt.answers);
        // Must be finished before the essay loop, which starts from the stored record and not from
        // m_attempt.
        const StoreResult handed = co_await DbPendingCompletion::add(m_examId, m_attempt);
        if (!handed) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), handed.error}};
        }

        // Stays in a field after this command because timeUp finishes this same session.
        m_session = std::make_unique<EssayExamProvider>();
        m_session->beginAttempt(m_examId);
        m_session->start(std::chrono::minutes(m_exam.essay ? m_exam.essay->duration : 0));
        for (int q = 0; q < ClassPlan::essayQuestions; ++q) {
            // Each round reads the whole record, changes one answer and writes it back, which
            // keeps the objective part and the earlier essay answers. m_attempt does not receive
            // the essay answers, so after this loop the store holds the fuller record.
            std::optional<TakenExam> latest = DbPendingCompletion::get(m_examId);
            // The plan sets the number of essay questions, so an attempt with fewer of them fails
            // here instead of being indexed past its end.
            if (!latest || !latest->essayAnswers || q >= latest->essayAnswers->answers.size()) {
                co_return QJsonObject{
                    {QStringLiteral("ok"), false},
                    {QStringLiteral("error"), QStringLiteral("no essay answers in progress")}};
            }
            AnsweredEssayquestion &entry = latest->essayAnswers->answers[q];
            entry.answer = ClassPlan::essayAnswer(m_args.seed, m_args.student, q);
            entry.isanswered = true;
            const StoreResult saved = co_await DbPendingCompletion::add(m_examId, *latest);
            if (!saved) {
                co_return QJsonObject{{QStringLiteral("ok"), false},
                                      {QStringLiteral("error"), saved.error}};
            }
        }
        co_return QJsonObject{{QStringLiteral("ok"), true}};
    }

    // The essay part's time is up: its forced finish sends the attempt with both parts.
    // The CPU time of this process so far (every thread), in milliseconds.
    static double cpuMs()
    {
        rusage used{};
        getrusage(RUSAGE_SELF, &used);
        const auto ms = [](const timeval &t) {
            // Joins the seconds and microseconds: 1 s and 250000 µs give 1250.0 ms.
            return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
        };
        // User and system time together, so work done in the kernel, such as socket calls, counts
        // as well.
        return ms(used.ru_utime) + ms(used.ru_stime);
    }

    // Finishes the essay session, builds the final attempt from the store and sends it through the
    // attempt keeper. Needs answer to have run first.
    QCoro::Task<QJsonObject> timeUp()
    {
        // When the time-up reached this process (the machine's monotonic clock, which the room
        // reads as well) and the CPU this process spends on it until the send's answer.
        QElapsedTimer reached;
        reached.start();
        const qint64 reachedAt = reached.msecsSinceReference();
        const double cpuBefore = cpuMs();
        // The session is tested first, so a time-up before answer gives an error instead of
        // following a null pointer. A refusal by the guard gives the same error.
        if (!m_session || !m_session->finishGuard()->pass(QStringLiteral("time-up"))) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("no essay part")}};
        }
        m_session->setExit();
        TakenExam attempt;
        // The stored record holds both parts, while m_attempt lacks the essay answers and so is no
        // substitute. With no stored record, an attempt carrying little more than the exam id is
        // still sent.
        if (std::optional<TakenExam> stored = DbPendingCompletion::get(m_examId)) {
            attempt = std::move(*stored);
        } else {
            attempt.examId = m_examId;
        }
        attempt.essaySuspicion = m_session->generateBlurReport();
        attempt.essayFaceSuspicion.reset();
        attempt.submittedAt = localNow();
        // A second clock, for the send alone; the CPU figure also covers the steps before it.
        QElapsedTimer clock;
        clock.start();
        // Sent and filed by the attempt keeper, as the essay part sends it.
        auto sending = AttemptKeeper::instance().send(attempt, submitTakenExam, localNow);
        const OperationResult<> result = co_await std::move(sending);
        const qint64 sendMs = clock.elapsed();
        // "ok" says that the step ran, not that the attempt arrived. A failed send is reported
        // through "sent" and "message".
        co_return QJsonObject{{QStringLiteral("ok"), true},
                              {QStringLiteral("sent"), result.success},
                              {QStringLiteral("ms"), sendMs},
                              {QStringLiteral("reachedAt"), reachedAt},
                              {QStringLiteral("cpuMs"), cpuMs() - cpuBefore},
                              {QStringLiteral("message"), result.message}};
    }

    // "Retry All" of the Pending Submissions page.
    QCoro::Task<QJsonObject> retry()
    {
        QJsonArray outcomes;
        PendingRetry::Hooks hooks;
        // Captures a local by reference, which holds because this coroutine stays suspended, with
        // its locals alive, until retryAll is done.
        hooks.end = [&outcomes](const QString &id, const PendingRetry::Result &sent) {
            outcomes.append(
                QJsonObject{{QStringLiteral("id"), id},
                            {QStringLiteral("sent"), sent.outcome == PendingRetry::Outcome::Sent},
                            {QStringLiteral("message"), sent.message}});
        };
        auto all = AttemptKeeper::instance().retryAll(submitTakenExam, localNow, std::move(hooks));
        co_await std::move(all);
        // "ok" is true even if sends failed again; the reader has to look at "sent" in each
        // outcome.
        co_return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("outcomes"), outcomes}};
    }

    // A floor of the time-up: the requests this student's send made, kept to be sent again as
    // they were ("load": "requests" in base64, the "port" of the proxy, and a connection to it
    // opened and kept, as the application keeps its own), then sent one after another on that
    // connection, each once the answer before it has come ("replay"), with nothing else done.
    // The answer gives each reply's status line.
    QCoro::Task<QJsonObject> load()
    {
        // A new load replaces the requests of an earlier one instead of adding to them.
        m_replay.clear();
        for (const QJsonValue &request : m_command.value(QStringLiteral("requests")).toArray()) {
            m_replay.append(QByteArray::fromBase64(request.toString().toLatin1()));
        }
        m_replaySocket = std::make_unique<QTcpSocket>();
        m_replaySocket->connectToHost(QHostAddress::LocalHost,
                                      quint16(m_command.value(QStringLiteral("port")).toInt()));
        // Limits the wait for the connection to 30 s, so a port that does not answer cannot hold
        // up the command loop for good.
        TimedLatch connected(30s);
        QObject::connect(m_replaySocket.get(), &QTcpSocket::connected, &connected,
                         &TimedLatch::open);
        const bool opened = co_await connected.wait();
        // Needs an open connection and at least one request. The error text is the socket's own in
        // either case, so it means something only when the connection failed.
        co_return QJsonObject{{QStringLiteral("ok"), opened && !m_replay.isEmpty()},
                              {QStringLiteral("error"), m_replaySocket->errorString()}};
    }

    QCoro::Task<QJsonObject> replay()
    {
        // Moves the socket out of the field, so one load serves one replay and a second replay
        // answers "nothing loaded". The local owner also closes the connection on the early
        // returns.
        const std::unique_ptr<QTcpSocket> socket = std::move(m_replaySocket);
        if (!socket) {
            co_return QJsonObject{{QStringLiteral("ok"), false},
                                  {QStringLiteral("error"), QStringLiteral("nothing loaded")}};
        }
        QJsonArray statuses;
        // Lives across the requests, so bytes that came after one whole answer are kept for the
        // next.
        QByteArray received;
        for (const QByteArray &request : std::as_const(m_replay)) {
            socket->write(request);
            for (;;) {
                // Looks at the bytes already received before waiting for more. Once an answer is
                // whole, its status line is noted, its length is cut from the front and the next
                // request goes out.
                if (const std::optional<qsizetype> answer =
                        ClassPlan::wholeAnswerLength(received)) {
                    // The text up to the first carriage return, for example "HTTP/1.1 200 OK".
                    statuses.append(QString::fromLatin1(received.left(received.indexOf('\r'))));
                    received.remove(0, *answer);
                    break;
                }
                if (socket->state() == QAbstractSocket::UnconnectedState) {
                    co_return QJsonObject{{QStringLiteral("ok"), false},
                                          {QStringLiteral("error"), socket->errorString()}};
                }
                // Waits only when nothing is buffered: readyRead is not repeated for data already
                // announced, so a wait with bytes at hand could stall.
                if (socket->bytesAvailable() == 0) {
                    // A new latch for each wait, so the 30 s limit a single silence and not the
                    // whole answer.
                    TimedLatch arrived(30s);
                    QObject::connect(socket.get(), &QTcpSocket::readyRead, &arrived,
                                     &TimedLatch::open);
                    // A closed connection ends the wait as well. The next turn of the loop then
                    // sees the unconnected state and reports the error without sitting out the 30
                    // s.
                    QObject::connect(socket.get(), &QTcpSocket::disconnected, &arrived,
                                     &TimedLatch::open);
                    if (!co_await arrived.wait()) {
                        co_return QJsonObject{
                            {QStringLiteral("ok"), false},
                            {QStringLiteral("error"), QStringLiteral("no answer within 30 s")}};
                    }
                }
                received += socket->readAll();
            }
        }
        socket->disconnectFromHost();
        co_return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("statuses"), statuses}};
    }

    // Lists what this device holds without changing it. Downloaded exams are given by key alone,
    // and a closed downloads store gives an empty list there, where the other three stores would
    // say "closed".
    QCoro::Task<QJsonObject> report()
    {
        QJsonArray downloaded;
        if (Store *store = lookupUserStore<Exam>(UserStore::DownloadedExams)) {
            for (const QString &key : store->textKeys()) {
                downloaded.append(key);
            }
        }
        co_return QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("downloaded"), downloaded},
            {QStringLiteral("inProgress"), storeContents(UserStore::PendingFullSubmissions)},
            {QStringLiteral("pending"), storeContents(UserStore::PendingObjSubmissions)},
            {QStringLiteral("taken"), storeContents(UserStore::TakenExams)},
        };
    }

    Arguments m_args;
    QJsonObject m_command; // the command being handled
    // Filled by load and left in place by replay, whose status list follows the same order.
    QList<QByteArray> m_replay;
    std::unique_ptr<QTcpSocket> m_replaySocket;
    std::shared_ptr<HttpBackendClient> m_client;
    std::unique_ptr<LocalStore> m_local;
    QString m_examId;
    // Set by start; it serves answer after the downloaded copy has been deleted from the store.
    Exam m_exam;
    // Up to date for the objective part only; the essay answers are written straight to the
    // in-progress store.
    TakenExam m_attempt;
    DateTime m_sessionStart;
    std::unique_ptr<EssayExamProvider> m_session;
    QStringList m_failures;
};

} // namespace

// Bad arguments and a failed setup exit with 2, which keeps them apart from run's 0 and 1. The
// reason goes to stderr, since stdout carries nothing but answers.
int main(int argc, char **argv)
{
    // Must exist before the Student and the reader, because sockets, timers and the stdin notifier
    // need its event handling.
    QCoreApplication app(argc, argv);
    const std::optional<Arguments> args = parse(app.arguments());
    if (!args) {
        std::fprintf(stderr, "class_student: bad arguments\n");
        return 2;
    }
    Student student(*args);
    QString error;
    if (!student.setUp(&error)) {
        std::fprintf(stderr, "class_student: %s\n", qPrintable(error));
        return 2;
    }
    // Drives the event loop until run returns, which is why there is no call to app.exec().
    return QCoro::waitFor(student.run());
}

#include "class_student.moc"
