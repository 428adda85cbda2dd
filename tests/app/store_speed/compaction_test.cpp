// Compaction beside the writes: a put made while the file is rewritten is acknowledged without
// waiting for the rewrite, lands behind the copied frames, and nothing is lost on the way.

#include "local_store/local_store.h"
#include "local_store/store_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/uio.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class CompactionBesideWritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        reopen();
    }

    Store *reopen()
    {
        m_local.reset();
        m_local = std::make_unique<LocalStore>(m_dir.path());
        StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(QStringLiteral("notes")));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        m_store = opened.store;
        return m_store;
    }

    // Ten entries, then 61 replacements: once they are written, a compaction starts.
    void fillUpToACompaction()
    {
        for (int i = 0; i < 10; ++i) {
            m_store->put(QStringLiteral("k%1").arg(i), StoreValue::fromInt(i));
        }
        ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
        std::optional<QCoro::Task<StoreResult>> last;
        for (int i = 0; i < 61; ++i) {
            last.emplace(
                m_store->put(QStringLiteral("k%1").arg(i % 10), StoreValue::fromInt(100 + i)));
        }
        ASSERT_TRUE(QCoro::waitFor(std::move(*last)).ok());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
    Store *m_store = nullptr;
};

TEST_F(CompactionBesideWritesTest, APutDuringTheCopyIsAcknowledgedWithoutWaitingForIt)
{
    m_store->setSlowCompactionForTesting(600ms);
    fillUpToACompaction();
    // The batch above ends and the copy starts; these writes go on beside it.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QCoro::waitFor(m_store->put(QStringLiteral("k3"), StoreValue::fromInt(-3))).ok());
    ASSERT_TRUE(QCoro::waitFor(m_store->put(QStringLiteral("new"), StoreValue::fromInt(7))).ok());
    ASSERT_TRUE(QCoro::waitFor(m_store->deleteKey(QStringLiteral("k5"))).ok());
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_GT(m_store->deletedEntryCount(), 60); // the compaction has not ended

    // A flush waits for the whole compaction; what was written meanwhile follows the copy.
    ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
    EXPECT_EQ(m_store->deletedEntryCount(), 2); // k3 replaced and k5 deleted during the copy
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("notes.hivec"))));
    const QList<StoreKey> keys = m_store->keys();
    reopen();
    EXPECT_EQ(m_store->keys(), keys);
    EXPECT_EQ(m_store->get(QStringLiteral("k3")), StoreValue::fromInt(-3));
    EXPECT_EQ(m_store->get(QStringLiteral("new")), StoreValue::fromInt(7));
    EXPECT_FALSE(m_store->containsKey(QStringLiteral("k5")));
    EXPECT_EQ(m_store->get(QStringLiteral("k9")), StoreValue::fromInt(159));
    EXPECT_EQ(m_store->deletedEntryCount(), 2);
}

TEST_F(CompactionBesideWritesTest, WritesAfterTheSwitchLandWhereTheStoreSaysTheyAre)
{
    // Two rounds: the offsets kept after the first compaction must be right for the second to
    // copy the right bytes.
    m_store->setSlowCompactionForTesting(100ms);
    for (int round = 0; round < 2; ++round) {
        fillUpToACompaction();
        m_store->put(QStringLiteral("during %1").arg(round), StoreValue::fromInt(round));
        ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
        m_store->put(QStringLiteral("after %1").arg(round), StoreValue::fromInt(round));
    }
    ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
    reopen();
    EXPECT_EQ(m_store->size(), 14);
    EXPECT_EQ(m_store->get(QStringLiteral("during 1")), StoreValue::fromInt(1));
    EXPECT_EQ(m_store->get(QStringLiteral("after 0")), StoreValue::fromInt(0));
    EXPECT_EQ(m_store->get(QStringLiteral("k0")), StoreValue::fromInt(160));
}

TEST_F(CompactionBesideWritesTest, AKeyDeletedDuringTheCopyMakesRoomForANewOneInBothRounds)
{
    // A key that goes during the copy frees its place in the store's index of frames, and a
    // key made next takes it: after the switch, and through a second compaction, each keeps
    // its own frame.
    m_store->setSlowCompactionForTesting(100ms);
    for (int round = 0; round < 2; ++round) {
        fillUpToACompaction();
        // Put back by each round's fill.
        const StoreKey gone = QStringLiteral("k5");
        m_store->deleteKey(gone);
        m_store->put(QStringLiteral("new %1").arg(round), StoreValue::fromInt(1000 + round));
        ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
        EXPECT_FALSE(m_store->containsKey(gone));
    }
    reopen();
    EXPECT_EQ(m_store->size(), 11); // k0..k9 less k5, and the two new keys
    EXPECT_EQ(m_store->get(QStringLiteral("new 0")), StoreValue::fromInt(1000));
    EXPECT_EQ(m_store->get(QStringLiteral("new 1")), StoreValue::fromInt(1001));
    EXPECT_FALSE(m_store->containsKey(QStringLiteral("k5")));
    EXPECT_EQ(m_store->get(QStringLiteral("k0")), StoreValue::fromInt(160));
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9}) {
        EXPECT_EQ(m_store->get(QStringLiteral("k%1").arg(i)), StoreValue::fromInt(150 + i)) << i;
    }
}

TEST_F(CompactionBesideWritesTest, AClearDuringTheCopyWaitsForItAndEmptiesTheStore)
{
    m_store->setSlowCompactionForTesting(200ms);
    fillUpToACompaction();
    auto cleared = m_store->clear();
    m_store->put(QStringLiteral("after"), StoreValue::fromInt(1));
    ASSERT_TRUE(QCoro::waitFor(cleared).ok());
    ASSERT_TRUE(QCoro::waitFor(m_store->flush()).ok());
    reopen();
    EXPECT_EQ(m_store->keys(), QList<StoreKey>{QStringLiteral("after")});
}

TEST_F(CompactionBesideWritesTest, ClosingDuringTheCopyFinishesTheCompaction)
{
    m_store->setSlowCompactionForTesting(100ms);
    fillUpToACompaction();
    ASSERT_TRUE(
        QCoro::waitFor(m_store->put(QStringLiteral("during"), StoreValue::fromInt(1))).ok());
    reopen(); // closes the store first
    EXPECT_EQ(m_store->size(), 11);
    EXPECT_EQ(m_store->deletedEntryCount(), 0);
    EXPECT_EQ(m_store->get(QStringLiteral("during")), StoreValue::fromInt(1));
}

// A gathering write with more pieces than one call takes, empty pieces among them.
TEST(GatheringWrite, WritesEveryPieceInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gathered"));
    const int fd = StoreFile::openFile(path, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    const long pieceCount = ::sysconf(_SC_IOV_MAX) * 2 + 3;
    std::vector<QByteArray> pieces;
    QByteArray expected("head");
    for (long i = 0; i < pieceCount; ++i) {
        pieces.push_back(i % 7 == 0 ? QByteArray() : QByteArray::number(qint64(i)) + ',');
        expected += pieces.back();
    }
    std::vector<QByteArrayView> views(pieces.begin(), pieces.end());
    ASSERT_TRUE(StoreFile::writeAllAt(fd, "head", 4, 0));
    ASSERT_TRUE(StoreFile::writeAllAt(fd, views, 4));
    ::close(fd);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

} // namespace
