// Attempts in the in-progress store: the exam content is written once, each autosave writes the
// answers and the attempt's state, and every reader gets the whole attempt, also after a reopen
// and from files written whole by earlier versions.

#include "in_progress_written_whole.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "local_store/local_store.h"
#include "local_store/store_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString doc(const QString &text)
{
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
}

QByteArray picture(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char((i * 31 + seed * 7) & 0xFF);
    }
    return bytes;
}

constexpr qsizetype pictureSize = 40 * 1024;

// An attempt of six questions, three with a picture, and an essay part of two questions.
TakenExam makeAttempt(bool withEssay = true)
{
    TakenExam attempt;
    attempt.examName = QStringLiteral("Physics 1");
    attempt.examId = QStringLiteral("exam-1");
    attempt.studentId = QStringLiteral("S-17");
    attempt.studentName = QStringLiteral("Ada Obi");
    attempt.daytaken = DateTime::fromMSecsSinceEpoch(1'780'000'000'000, false);
    attempt.objResult = DateTime::fromMSecsSinceEpoch(1'780'100'000'000, false);
    for (int i = 0; i < 6; ++i) {
        Answer answer;
        answer.question.question = doc(QStringLiteral("Question %1").arg(i));
        answer.question.options =
            Options{doc(QStringLiteral("a%1").arg(i)), doc(QStringLiteral("b")),
                    doc(QStringLiteral("c")), doc(QStringLiteral("d")), std::nullopt};
        answer.question.correctanswer = QStringLiteral("B");
        answer.question.iscomplete = true;
        if (i % 2 == 0) {
            answer.question.image = picture(i, pictureSize);
        }
        attempt.answers.append(answer);
    }
    if (withEssay) {
        AnsweredEssayService essay;
        essay.name = QStringLiteral("Physics 1 Essay");
        essay.duration = 45;
        essay.daytaken = attempt.daytaken;
        essay.score = 0;
        for (int i = 0; i < 2; ++i) {
            AnsweredEssayquestion answer;
            answer.essayquestion.question = doc(QStringLiteral("Explain %1").arg(i));
            answer.essayquestion.score = 10;
            answer.essayquestion.iscomplete = true;
            answer.essayquestion.image = picture(10 + i, pictureSize);
            essay.answers.append(answer);
        }
        attempt.essayAnswers = essay;
    }
    return attempt;
}

QByteArray key32()
{
    return QByteArray(32, 'k');
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

class KeptPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        reopen();
    }

    // Closes everything and opens the in-progress store again from its file.
    Store *reopen()
    {
        m_local.reset();
        m_local = std::make_unique<LocalStore>(m_dir.path());
        EXPECT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        StoreOpenResult opened = QCoro::waitFor(
            m_local->open<TakenExam>(QStringLiteral("pending"), StoreCipher::fromKey(key32())));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        m_setAside = opened.setAside;
        m_store = opened.store;
        return m_store;
    }

    QString file() const { return m_dir.filePath(QStringLiteral("pending.hive")); }

    StoreResult save(const TakenExam &attempt)
    {
        return QCoro::waitFor(m_store->put(*attempt.examId, StoreValue::fromRecord(attempt)));
    }

    std::optional<TakenExam> stored(const QString &id = QStringLiteral("exam-1")) const
    {
        return m_store->getAs<TakenExam>(id);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
    Store *m_store = nullptr;
    std::optional<StoreSetAside> m_setAside;
};

TEST_F(KeptPartsTest, AnAutosaveWritesTheAnswersAndNotTheContent)
{
    TakenExam attempt = makeAttempt();
    ASSERT_TRUE(save(attempt).ok());
    const qint64 first = fileSize(file());
    EXPECT_GT(first, 5 * pictureSize); // the content, pictures included, once

    // Ten autosaves, as the runner makes them: the attempt read back, one answer changed.
    for (int i = 0; i < 10; ++i) {
        attempt = *stored();
        attempt.answers[i % 6].useranswer = QStringLiteral("C");
        attempt.answers[i % 6].isanswered = true;
        attempt.essayAnswers->answers[i % 2].answer = doc(QStringLiteral("draft %1").arg(i));
        const qint64 before = fileSize(file());
        ASSERT_TRUE(save(attempt).ok());
        EXPECT_LT(fileSize(file()) - before, 4 * 1024) << "autosave " << i;
    }
    EXPECT_EQ(*stored(), attempt); // readers see the whole attempt at once

    reopen();
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), attempt); // and after a reopen, as recovery reads it
    EXPECT_FALSE(m_setAside);
}

TEST_F(KeptPartsTest, ChangedContentIsWrittenAgainAndTheEarlierCopyGoesStale)
{
    TakenExam attempt = makeAttempt();
    ASSERT_TRUE(save(attempt).ok());
    const qint64 staleBefore = m_store->deletedEntryCount();
    attempt.answers[1].question.question = doc(QStringLiteral("Question 1, corrected"));
    ASSERT_TRUE(save(attempt).ok());
    // The head and the earlier content are both stale now.
    EXPECT_EQ(m_store->deletedEntryCount(), staleBefore + 2);
    reopen();
    EXPECT_EQ(*stored(), attempt);

    // An equal picture in another buffer is the same content: nothing but the answers again.
    attempt = *stored();
    attempt.answers[0].question.image = picture(0, pictureSize);
    const qint64 before = fileSize(file());
    ASSERT_TRUE(save(attempt).ok());
    EXPECT_LT(fileSize(file()) - before, 4 * 1024);
}

TEST_F(KeptPartsTest, AttemptsWithoutAnEssayPartAndSeveralAttemptsKeepTheirOwnContent)
{
    TakenExam first = makeAttempt(false);
    TakenExam second = makeAttempt(true);
    second.examId = QStringLiteral("exam-2");
    second.answers.removeLast();
    ASSERT_TRUE(save(first).ok());
    ASSERT_TRUE(save(second).ok());
    first.answers[0].useranswer = QStringLiteral("A");
    ASSERT_TRUE(save(first).ok());
    reopen();
    EXPECT_EQ(*stored(QStringLiteral("exam-1")), first);
    EXPECT_EQ(*stored(QStringLiteral("exam-2")), second);
    EXPECT_EQ(m_store->keys(),
              (QList<StoreKey>{QStringLiteral("exam-1"), QStringLiteral("exam-2")}));
}

TEST_F(KeptPartsTest, AnAttemptWrittenWholeByAnEarlierVersionOpensAndGoesOnFromThere)
{
    // The file as earlier versions wrote it: every autosave one frame holding the whole attempt
    // in the attempt's own stored form.
    TakenExam attempt = makeAttempt();
    {
        TypeRegistry registry;
        ASSERT_TRUE(registerRecordAdapters(registry).ok());
        const auto cipher = StoreCipher::fromKey(key32());
        QByteArray bytes;
        for (const QString &letter : {QStringLiteral("A"), QStringLiteral("D")}) {
            attempt.answers[2].useranswer = letter;
            const StoreValue value = StoreValue::fromRecord(attempt);
            const auto frame = StoreCodec::buildFrame(StoreKey(QStringLiteral("exam-1")), &value,
                                                      registry, &*cipher);
            ASSERT_TRUE(frame);
            bytes += *frame;
        }
        m_local.reset();
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    reopen();
    EXPECT_FALSE(m_setAside);
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), attempt);
    EXPECT_EQ(m_store->deletedEntryCount(), 1);

    // The first autosave keeps the content once; those after it write the answers alone.
    attempt.answers[3].useranswer = QStringLiteral("B");
    ASSERT_TRUE(save(attempt).ok());
    const qint64 before = fileSize(file());
    attempt.answers[4].useranswer = QStringLiteral("E");
    ASSERT_TRUE(save(attempt).ok());
    EXPECT_LT(fileSize(file()) - before, 4 * 1024);
    reopen();
    EXPECT_EQ(*stored(), attempt);
}

TEST_F(KeptPartsTest, AFileWrittenByTheEarlierStoreOpensWithItsAttempt)
{
    m_local.reset();
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(inProgressWrittenWhole());
    out.close();
    reopen();
    EXPECT_FALSE(m_setAside);
    EXPECT_EQ(m_store->keys(), QList<StoreKey>{QStringLiteral("exam-1")});
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), fixtureAttempt());

    // Autosaves go on from it; recovery after them reads the latest.
    TakenExam attempt = *stored();
    attempt.answers[1].useranswer = QStringLiteral("D");
    ASSERT_TRUE(save(attempt).ok());
    attempt.essayAnswers->answers[0].answer = QStringLiteral("[{\"insert\":\"Because of x\\n\"}]");
    ASSERT_TRUE(save(attempt).ok());
    reopen();
    EXPECT_EQ(*stored(), attempt);
}

TEST_F(KeptPartsTest, AHeadNeverLandsWithoutItsContent)
{
    // The first write (content and answers) fails on the disk; the autosave queued behind it
    // counted on that content, and carries it itself.
    TakenExam attempt = makeAttempt();
    m_store->setFailWritesForTesting(1);
    auto first = m_store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt));
    attempt.answers[0].useranswer = QStringLiteral("D");
    auto second = m_store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt));
    EXPECT_FALSE(QCoro::waitFor(first).ok());
    EXPECT_TRUE(QCoro::waitFor(second).ok());
    EXPECT_EQ(*stored(), attempt);
    reopen();
    EXPECT_FALSE(m_setAside);
    EXPECT_EQ(*stored(), attempt);

    // Once the content is on disk, a failed autosave leaves the one before it.
    const TakenExam saved = attempt;
    attempt.answers[1].useranswer = QStringLiteral("A");
    m_store->setFailWritesForTesting(1);
    EXPECT_FALSE(save(attempt).ok());
    EXPECT_EQ(*stored(), saved);
    attempt.answers[2].useranswer = QStringLiteral("B");
    ASSERT_TRUE(save(attempt).ok());
    reopen();
    EXPECT_EQ(*stored(), attempt);
}

TEST_F(KeptPartsTest, CompactionKeepsTheContentAndDeletionLetsItGo)
{
    TakenExam attempt = makeAttempt();
    ASSERT_TRUE(save(attempt).ok());
    const qint64 content = fileSize(file());
    std::optional<QCoro::Task<StoreResult>> last;
    for (int i = 0; i < 70; ++i) {
        attempt.answers[i % 6].useranswer = i % 2 ? QStringLiteral("A") : QStringLiteral("B");
        last.emplace(m_store->put(QStringLiteral("exam-1"), StoreValue::fromRecord(attempt)));
    }
    ASSERT_TRUE(QCoro::waitFor(std::move(*last)).ok());
    ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok()); // the compaction started behind them
    EXPECT_LT(m_store->deletedEntryCount(), 61);        // compacted on the way
    EXPECT_LT(fileSize(file()), content + 61 * 4 * 1024);
    reopen();
    EXPECT_EQ(*stored(), attempt);

    // Deleted: the head and its content are both stale.
    ASSERT_TRUE(QCoro::waitFor(m_store->deleteKey(QStringLiteral("exam-1"))).ok());
    EXPECT_GE(m_store->deletedEntryCount(), 2);
    ASSERT_TRUE(QCoro::waitFor(m_store->put(QStringLiteral("note"),
                                            StoreValue::fromRecord(makeAttempt(false))))
                    .ok());
    reopen();
    EXPECT_FALSE(stored());
    EXPECT_EQ(m_store->size(), 1);
}

TEST_F(KeptPartsTest, AnAttemptWhoseContentIsMissingIsSetAsideNotLost)
{
    TakenExam attempt = makeAttempt();
    ASSERT_TRUE(save(attempt).ok());
    TakenExam other = makeAttempt(false);
    other.examId = QStringLiteral("exam-2");
    ASSERT_TRUE(save(other).ok());
    m_local.reset();

    // Cut the first content frame (the file's first frame) out of the file.
    QFile in(file());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();
    const quint32 firstLength = qFromLittleEndian<quint32>(bytes.constData());
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes.mid(firstLength));
    out.close();

    reopen();
    ASSERT_TRUE(m_setAside);
    EXPECT_EQ(m_setAside->kind, StoreSetAside::Kind::UndecodableEntries);
    EXPECT_FALSE(stored(QStringLiteral("exam-1")));
    EXPECT_EQ(*stored(QStringLiteral("exam-2")), other);
    QFile copy(m_setAside->path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes.mid(firstLength));
}

} // namespace
