// A student types an essay answer without pressing Save and the program is killed (SIGKILL) at
// a random moment. What the next start recovers is what was typed, up to at most the last few
// seconds: everything typed before a pause longer than the editor's quiet period, and while the
// typing goes on, everything but its longest wait. For an exam through the recovery that runs
// at sign-in, which files the attempt for sending and says that typed text was recovered; for
// an assignment through its editor opened again, which shows the text as not saved and says so.

#include "typing_plan.h"

#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "db_services/db_services.h"
#include "providers/answer_draft.h"
#include "services/assignment_keeper.h"
#include "services/attempt_keeper.h"
#include "services/incomplete_exam_manager.h"

#include "richtext/controller.h"
#include "richtext/delta.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What a busy machine may add to the editor's own waits before the text is on disk.
constexpr std::chrono::milliseconds kSlack{1000};
constexpr int kChildrenPerKind = 3;

static_assert(DraftSchedule::quietPeriod + kSlack < typing::kPause,
              "a pause of the typist must outlast the quiet period");

struct Report
{
    qint64 atMs = 0;
    int typed = 0;
};

struct Typist
{
    bool exam = true;
    quint32 seed = 0;
    qint64 killAfterMs = 0; // after "ready"
    QString folder;
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    qint64 readyAtMs = -1;
    qint64 killedAtMs = -1;
    QList<Report> reports;

    QString name() const
    {
        return QStringLiteral("%1 typist, seed %2, killed %3 ms after it began")
            .arg(exam ? u"exam" : u"assignment")
            .arg(seed)
            .arg(killAfterMs);
    }

    void read(qint64 nowMs)
    {
        pending += process->readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line == "ready") {
                readyAtMs = nowMs;
            } else if (line.startsWith("typed ")) {
                reports.append({nowMs, line.mid(6).toInt()});
            }
        }
    }

    // How much of the text must have been kept when the kill came: all that was typed before
    // the typing stood still for the quiet period (and the slack), and all that was typed the
    // longest wait (and the slack) before the kill.
    int mustBeKept() const
    {
        int kept = 0;
        for (qsizetype i = 0; i < reports.size() && reports.at(i).atMs < killedAtMs; ++i) {
            const qint64 stillUntil =
                i + 1 < reports.size() ? std::min(reports.at(i + 1).atMs, killedAtMs) : killedAtMs;
            const qint64 still = stillUntil - reports.at(i).atMs;
            const bool quietEnough = still >= (DraftSchedule::quietPeriod + kSlack).count();
            const bool longAgo =
                killedAtMs - reports.at(i).atMs >= (DraftSchedule::longestWait + kSlack).count();
            if (quietEnough || longAgo) {
                kept = std::max(kept, reports.at(i).typed);
            }
        }
        return kept;
    }
};

QString plainOf(const QString &stored)
{
    const std::optional<richtext::Delta> document = richtext::Delta::fromJson(stored);
    QString text = document ? document->plainText() : QString();
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text;
}

class CrashWhileTyping : public ::testing::Test
{
protected:
    void TearDown() override { StoreNotices::instance().clear(); }

    // The student's folder as the typist finds it: the exam begun, or the assignment retrieved.
    void prepare(const Typist &typist)
    {
        typing::StudentStores stores(typist.folder, m_key);
        ASSERT_TRUE(stores.ok());
        if (typist.exam) {
            ASSERT_TRUE(
                QCoro::waitFor(AttemptKeeper::instance().start(typing::examAttempt(), true)).ok());
        } else {
            ASSERT_TRUE(QCoro::waitFor(AssignmentKeeper().keepRetrieved(typing::kAssignmentId,
                                                                        typing::assignmentSheet()))
                            .ok());
        }
    }

    // Starts every typist and kills each when its moment comes.
    void runAndKill(std::vector<Typist> &typists)
    {
        for (Typist &typist : typists) {
            typist.process = std::make_unique<QProcess>();
            typist.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            typist.process->start(
                QStringLiteral(TUNDRO_ESSAY_TYPIST),
                {typist.exam ? QStringLiteral("exam") : QStringLiteral("assignment"), typist.folder,
                 QString::fromLatin1(m_key.toHex()), QString::number(typist.seed)});
        }
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool running = false;
            for (Typist &typist : typists) {
                typist.read(clock.elapsed());
                if (typist.killedAtMs >= 0) {
                    continue;
                }
                ASSERT_NE(typist.process->state(), QProcess::NotRunning)
                    << typist.name().toStdString() << " ended by itself";
                ASSERT_TRUE(typist.readyAtMs >= 0 || clock.elapsed() < 30'000)
                    << typist.name().toStdString() << " never opened its editor";
                running = true;
                if (typist.readyAtMs >= 0 &&
                    clock.elapsed() - typist.readyAtMs >= typist.killAfterMs) {
                    typist.process->kill(); // SIGKILL
                    typist.killedAtMs = clock.elapsed();
                }
            }
            if (!running) {
                break;
            }
            QTest::qWait(5);
        }
        for (Typist &typist : typists) {
            ASSERT_TRUE(typist.process->state() == QProcess::NotRunning ||
                        typist.process->waitForFinished(10'000));
            EXPECT_EQ(typist.process->exitStatus(), QProcess::CrashExit);
            typist.read(clock.elapsed()); // the keys it told of before it died
        }
    }

    // The exam's attempt after the next sign-in's recovery: filed for sending, with the text
    // typed as its answer and a notice that says so.
    QString recoveredExamText(const Typist &typist)
    {
        typing::StudentStores stores(typist.folder, m_key);
        EXPECT_TRUE(stores.ok());
        StoreNotices::instance().clear();
        QCoro::waitFor(IncompleteExamManager::autoSubmitAllIncompleteExams());
        EXPECT_FALSE(AttemptKeeper::instance().attempt(typing::kExamId));
        const QList<AttemptKeeper::Pending> waiting = AttemptKeeper::instance().pending();
        if (waiting.size() != 1) {
            ADD_FAILURE() << "the recovered attempt waits to be sent: " << waiting.size();
            return {};
        }
        const AnsweredEssayquestion &answer = waiting.first().record.essayAnswers->answers.at(0);
        const QString text = plainOf(answer.answer);
        EXPECT_EQ(answer.isanswered, !text.isEmpty());
        EXPECT_FALSE(answer.draft);
        EXPECT_TRUE(DbTakenexamService().confirm(typing::kExamId));
        const QList<StoreNotice> notices = StoreNotices::instance().takeFor(typing::kStudent);
        EXPECT_EQ(notices.size(), 1);
        if (!notices.isEmpty()) {
            EXPECT_EQ(notices.first().kind, StoreNotice::Kind::Recovered);
            EXPECT_EQ(notices.first().unsavedText, !text.isEmpty());
        }
        return text;
    }

    // The assignment's editor opened again: the text typed, not saved, with the note; the
    // answer as saved unchanged.
    QString recoveredAssignmentText(const Typist &typist)
    {
        typing::StudentStores stores(typist.folder, m_key);
        EXPECT_TRUE(stores.ok());
        const std::optional<AnsweredAssignment> kept =
            AssignmentKeeper().answeringCopy(typing::kAssignmentId);
        if (!kept) {
            ADD_FAILURE() << "the assignment is no longer on this computer";
            return {};
        }
        EXPECT_EQ(kept->essayAnswers->at(0).answer, QString());
        EXPECT_FALSE(kept->essayAnswers->at(0).isanswered);
        TakeNormalAssLargePage page(0, typing::kAssignmentId);
        QString text = page.controller()->plainText();
        text.chop(1); // the document's last line break
        EXPECT_EQ(page.isSaved(), text.isEmpty());
        EXPECT_EQ(page.saveButton()->text(),
                  text.isEmpty() ? QStringLiteral("Saved") : QStringLiteral("Save*"));
        EXPECT_EQ(!page.recoveredNote()->isHidden(), !text.isEmpty());
        return text;
    }

    QTemporaryDir m_dir;
    QByteArray m_key = LocalStore::generateSecureKey();
};

TEST_F(CrashWhileTyping, TheRecoveredAnswerIsWhatWasTypedUpToTheLastSeconds)
{
    ASSERT_TRUE(m_dir.isValid());
    const quint32 seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // One typist of each kind is killed late, past the longest wait; the others at any moment.
    std::uniform_int_distribution<qint64> anyMoment(500, 9000);
    std::uniform_int_distribution<qint64> lateMoment(7000, 9000);
    std::vector<Typist> typists;
    for (int i = 0; i < 2 * kChildrenPerKind; ++i) {
        Typist typist;
        typist.exam = i < kChildrenPerKind;
        typist.seed = quint32(random());
        typist.killAfterMs = i % kChildrenPerKind == 0 ? lateMoment(random) : anyMoment(random);
        typist.folder = m_dir.filePath(QStringLiteral("student-%1/Documents/.secure_data").arg(i));
        prepare(typist);
        typists.push_back(std::move(typist));
    }
    runAndKill(typists);

    for (const Typist &typist : typists) {
        SCOPED_TRACE(typist.name().toStdString());
        const QString planned = typing::plan(typist.seed).text;
        const QString recovered =
            typist.exam ? recoveredExamText(typist) : recoveredAssignmentText(typist);
        EXPECT_TRUE(planned.startsWith(recovered)) << recovered.toStdString();
        const int kept = typist.mustBeKept();
        const int typed = typist.reports.isEmpty() ? 0 : typist.reports.last().typed;
        std::printf("%s: %d characters typed, %d had to be kept, %d recovered\n",
                    qPrintable(typist.name()), typed, kept, int(recovered.size()));
        EXPECT_GE(recovered.size(), kept) << "typed before: " << planned.left(kept).toStdString();
        if (typist.killAfterMs >= 7000) {
            EXPECT_GT(kept, 0) << "typed for seconds, yet nothing had to be kept";
        }
    }
}

} // namespace
