// The application is killed (SIGKILL) while the exam window has lost the focus, in the objective
// part or in the essay part; the next sign-in recovers the attempt, the student sends it from
// Pending Submissions to the local server, and the teacher opens its report. The loss was kept
// as it went on, so the server's count and durations agree, its length up to the last keep
// before the kill reaches the teacher, and the report says that the application closed during
// the part. The part runs in a process of its own (exam_in_a_loss), the real pages over the
// student's stores in a folder.

#include "report_dialog_lines.h"

#include "../essay_drafts/typing_plan.h"
#include "../essay_taking/essay_fixture.h"
#include "../taking_flow/taking_flow_fixture.h"

#include "large_screens/taking_tests/new_attempt.h"
#include "services/attempt_keeper.h"
#include "services/incomplete_exam_manager.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;

namespace {

// How long after the loss began the application is killed.
constexpr std::chrono::milliseconds kKilledAfter{4500};
// What a busy machine may add to the keeper's pace before a keep is on disk.
constexpr std::chrono::milliseconds kSlack{1000};

struct KilledPart
{
    const char *name;
    bool essay;
};

void PrintTo(const KilledPart &part, std::ostream *os)
{
    *os << part.name;
}

class KilledDuringALoss : public TakingFlowTest, public ::testing::WithParamInterface<KilledPart>
{
protected:
    // The exam's attempt in the student's folder, as the part finds it when it opens: the
    // objective exam among the downloaded exams, or the essay-only attempt begun.
    void prepare(const QString &id, const QString &student)
    {
        typing::StudentStores stores(m_dir.path(), m_key, student);
        ASSERT_TRUE(stores.ok());
        const auto fetched = QCoro::waitFor(fetchExamByAccessKey(m_keys.value(id), password));
        ASSERT_TRUE(fetched.success && fetched.data) << fetched.message.toStdString();
        if (GetParam().essay) {
            const TakenExam attempt = convertAttempt(*fetched.data, QStringLiteral("S-17"),
                                                     QStringLiteral("Ada Obi"), localNow());
            ASSERT_TRUE(QCoro::waitFor(AttemptKeeper::instance().start(attempt, true)).ok());
        } else {
            ASSERT_TRUE(QCoro::waitFor(lookupUserStore<Exam>(UserStore::DownloadedExams)
                                           ->put(id, StoreValue::fromRecord(*fetched.data)))
                            .ok());
        }
        // The exam's window is open on the server.
        m_pg->exec(QStringLiteral("update public.exams set start_date = now() - interval '2 "
                                  "minutes' where id = $1"),
                   {id});
    }

    // Runs the part and kills it kKilledAfter into its loss.
    void runAndKill(const QString &id, const QString &student)
    {
        QProcess part;
        part.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        part.start(QStringLiteral(TUNDRO_EXAM_IN_A_LOSS),
                   {GetParam().essay ? QStringLiteral("essay") : QStringLiteral("objective"),
                    m_dir.path(), QString::fromLatin1(m_key.toHex()), student, id});
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains("lost\n")) {
            ASSERT_NE(part.state(), QProcess::NotRunning)
                << "the part ended by itself: " << said.toStdString();
            ASSERT_LT(clock.elapsed(), 30'000)
                << "the part never lost the focus: " << said.toStdString();
            part.waitForReadyRead(50);
            said += part.readAllStandardOutput();
        }
        QTest::qWait(int(kKilledAfter.count()));
        part.kill(); // SIGKILL
        ASSERT_TRUE(part.waitForFinished(10'000));
        EXPECT_EQ(part.exitStatus(), QProcess::CrashExit);
    }

    // The submission row as the server holds it.
    QVariantMap serverRow(const QString &id)
    {
        const QString json = m_pg->scalar(
            QStringLiteral("select row_to_json(s)::text from public.submissions s where exam_id = "
                           "$1"),
            {id});
        return QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap();
    }

    QTemporaryDir m_dir;
    QByteArray m_key = LocalStore::generateSecureKey();
};

TEST_P(KilledDuringALoss, TheServerAndTheTeacherReadTheLossAndTheClose)
{
    ASSERT_TRUE(m_dir.isValid());
    const Exam made = GetParam().essay ? essayOnlyExam({{QStringLiteral("Explain inertia."), 10}})
                                       : objectiveExam();
    const QString id = publish(made);
    ASSERT_FALSE(id.isEmpty());
    QString student;
    auto client = signInNewAccount(QStringLiteral("student"), password, &student);
    setAppBackendClient(client.get());
    ASSERT_NO_FATAL_FAILURE(prepare(id, student));
    ASSERT_NO_FATAL_FAILURE(runAndKill(id, student));

    // The next sign-in recovers the attempt; the student sends it from Pending Submissions.
    {
        typing::StudentStores stores(m_dir.path(), m_key, student);
        ASSERT_TRUE(stores.ok());
        QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
        ASSERT_EQ(AttemptKeeper::instance().pending().size(), 1) << "the attempt waits to be sent";
        QCoro::waitFor(AttemptKeeper::instance().retryAll(
            [](TakenExam attempt) { return submitTakenExam(std::move(attempt)); }, localNow, {}));
        EXPECT_TRUE(AttemptKeeper::instance().pending().isEmpty()) << "the send did not go";
    }

    const QVariantMap row = serverRow(id);
    ASSERT_FALSE(row.isEmpty()) << "the server holds no submission";
    const QVariantMap report = row.value(GetParam().essay ? QStringLiteral("essay_suspicion")
                                                          : QStringLiteral("obj_suspicion"))
                                   .toMap();
    EXPECT_EQ(report.value(QStringLiteral("blur_count")).toLongLong(), 1);
    const QVariantList durations = report.value(QStringLiteral("blur_durations")).toList();
    ASSERT_EQ(durations.size(), 1) << "the count and the durations disagree";
    const qint64 seconds = durations.first().toLongLong();
    // Kept at the keeper's pace up to the kill: no more than the time away, no less than the
    // last keep before it.
    EXPECT_LE(seconds, std::chrono::ceil<std::chrono::seconds>(kKilledAfter + kSlack).count());
    EXPECT_GE(seconds, std::chrono::floor<std::chrono::seconds>(
                           kKilledAfter - AttemptKeeper::runningLossPace - kSlack)
                           .count());
    EXPECT_TRUE(report.value(QStringLiteral("suspicion_reasons"))
                    .toStringList()
                    .contains(SuspicionReport::applicationClosedReason()));

    Navigator teacher;
    const QStringList lines = reportDialogLines(teacher, row, QStringLiteral("Physics 1"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Blur Count: 1"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Total Blur Time: %1s").arg(seconds)))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("• ") + SuspicionReport::applicationClosedReason()))
        << lines.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Part, KilledDuringALoss,
                         ::testing::Values(KilledPart{"InTheObjectivePart", false},
                                           KilledPart{"InTheEssayPart", true}),
                         [](const ::testing::TestParamInfo<KilledPart> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
