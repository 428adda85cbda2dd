/*
 * Drives LocalStore and Store against real files in a temporary directory, from opening and
 * writing to damage, compaction, locking and failed writes. The usual path is to open a store,
 * await its writes, drop the LocalStore and open the same file with a new one, so that what is
 * checked came from disk and not from memory. Between closing and reopening, many tests change the
 * file by hand. Dropping the LocalStore first matters, because an open store holds a lock and its
 * Store pointers don't outlast it. The lock and durability tests use extra processes, since those
 * rules concern more than one process or one that ends abruptly.
 */
#include "local_store/local_store.h"
#include "local_store/store_codec.h"
#include "test_records.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that can't be opened reads as empty, so a size of 0 in the tests means either an empty
// file or none. Tests that need to know which ask QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Replaces the whole content, and the file is closed when the function returns. The directory has
// to exist already. A failed assertion leaves only this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The 32 bytes are all alike, so different letters give different keys that stay the same from run
// to run.
QByteArray key32(char fill)
{
    return QByteArray(32, fill);
}

// The time and the tags are filled too, so the optional field and the list field have content when
// a record goes through a file.
Sample sample(const QString &name, qint64 count = 1)
{
    return Sample{name, count, DateTime::fromMSecsSinceEpoch(5000, true), {name}};
}

// Gives each test a directory of its own and a LocalStore on a folder inside it. The helpers wait
// for the store's coroutines by running the event loop until they finish.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_local = makeLocal();
    }

    // The record types are registered before any store is opened, because opening decodes the file
    // and needs them for records stored there.
    std::unique_ptr<LocalStore> makeLocal()
    {
        auto local = std::make_unique<LocalStore>(m_dir.path() + QStringLiteral("/.secure_data"));
        registerTestRecords(local->registry());
        return local;
    }

    // An empty name gives the directory itself, with its closing slash. Some tests use that to
    // list or create it.
    QString path(const QString &file) const
    {
        return m_dir.path() + QStringLiteral("/.secure_data/") + file;
    }

    // Uses EXPECT because gtest's fatal assertions can't be used in a function that returns a
    // value. The test continues after a failed opening, so callers that can't go on without a
    // store check the pointer.
    Store *openSamples(const QString &name, std::optional<StoreCipher> cipher = {})
    {
        StoreOpenResult opened = QCoro::waitFor(m_local->open<Sample>(name, std::move(cipher)));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return opened.store;
    }

    Store *openUntyped(const QString &name)
    {
        StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(name));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return opened.store;
    }

    // Closes everything and opens the store again from its file.
    Store *reopenUntyped(const QString &name)
    {
        // The old LocalStore has to go before the new one opens the file, since its lock would
        // still be held. Store pointers obtained earlier must not be used after this line.
        m_local.reset();
        m_local = makeLocal();
        return openUntyped(name);
    }

    QTemporaryDir m_dir;
    // Declared after the directory and so destroyed before it: the stores are closed by the time
    // their files are removed.
    std::unique_ptr<LocalStore> m_local;
};

TEST_F(StoreTest, WritesAreVisibleAtOnceAndReachTheFileLater)
{
    Store *store = openUntyped(QStringLiteral("notes"));
    ASSERT_TRUE(store);
    // The value is in memory when put returns, while the task finishes only when the write is
    // done. The event loop hasn't run in between, so the file must still be empty.
    auto write = store->put(QStringLiteral("k"), StoreValue::fromText(QStringLiteral("v")));
    EXPECT_EQ(store->get(QStringLiteral("k")), StoreValue::fromText(QStringLiteral("v")));
    EXPECT_EQ(readFile(path(QStringLiteral("notes.hive"))).size(), 0); // not written yet
    EXPECT_TRUE(QCoro::waitFor(write).ok());
    EXPECT_GT(readFile(path(QStringLiteral("notes.hive"))).size(), 0);

    Store *again = reopenUntyped(QStringLiteral("notes"));
    EXPECT_EQ(again->get(QStringLiteral("k")), StoreValue::fromText(QStringLiteral("v")));
}

TEST_F(StoreTest, EveryKindOfValueSurvivesAReopen)
{
    Store *store = openUntyped(QStringLiteral("kinds"));
    // The time has whole milliseconds only, 123 of them. A finer part wouldn't survive, since the
    // format keeps none.
    const DateTime utc = DateTime::fromUSecsSinceEpoch(1'700'000'000'123'000, true);
    const std::vector<std::pair<StoreKey, StoreValue>> entries{
        {quint32(7), StoreValue::fromInt(-3)},
        {QStringLiteral("double"), StoreValue::fromDouble(0.25)},
        {QStringLiteral("utc"), StoreValue::fromDateTime(utc)},
        {QStringLiteral("local"), StoreValue::fromDateTime(utc.toLocal())},
        {QStringLiteral("record"), StoreValue::fromRecord(sample(QStringLiteral("r")))},
        {QStringLiteral("attempts"),
         StoreValue::fromList({StoreValue::fromMap(
             {{StoreValue::fromText(QStringLiteral("score")), StoreValue::fromInt(3)}})})},
    };
    EXPECT_TRUE(QCoro::waitFor(store->putAll(entries)).ok());
    store = reopenUntyped(QStringLiteral("kinds"));
    for (const auto &[key, value] : entries) {
        EXPECT_EQ(store->get(key), value) << key.toString().toStdString();
    }
    // The local and the UTC entry name the same instant, so the flag is checked separately to show
    // that each came back in its own form.
    EXPECT_FALSE(store->get(QStringLiteral("local")).dateTime()->isUtc());
    EXPECT_TRUE(store->get(QStringLiteral("utc")).dateTime()->isUtc());
}

TEST_F(StoreTest, KeysIterateIntegersFirstThenTextsByCodeUnits)
{
    // Keys go in out of order on purpose. By code units 'A' is 0x41, 'B' 0x42 and 'a' 0x61, so
    // capitals precede small letters, which a locale-aware sort wouldn't give. The integer key 9
    // comes before all texts.
    Store *store = openUntyped(QStringLiteral("order"));
    store->put(QStringLiteral("B"), StoreValue::fromInt(1));
    store->put(QStringLiteral("a"), StoreValue::fromInt(2));
    store->put(QStringLiteral("A"), StoreValue::fromInt(3));
    store->put(quint32(9), StoreValue::fromInt(4));
    const QList<StoreKey> expected{quint32(9), QStringLiteral("A"), QStringLiteral("B"),
                                   QStringLiteral("a")};
    EXPECT_EQ(store->keys(), expected);
    EXPECT_EQ(store->textKeys(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("a")}));
    EXPECT_EQ(store->values().first(), StoreValue::fromInt(4));
    // Values follow the order of the keys and not that of the writes: 9, A, B, a gives 4, 3, 1, 2.
    EXPECT_EQ(store->valuesAs<qint64>(), (QList<qint64>{4, 3, 1, 2}));
    // The tasks returned by the puts above were dropped, and flush is what waits for those writes.
    EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
    EXPECT_EQ(reopenUntyped(QStringLiteral("order"))->keys(), expected);
}

TEST_F(StoreTest, ListenersAreToldOnALaterTurnOfTheEventLoop)
{
    Store *store = openUntyped(QStringLiteral("listen"));
    // The spy records key and deleted flag of each signal. Three are expected: a written, b
    // written, a deleted. Deleting the missing key must add none.
    QSignalSpy spy(store, &Store::entryChanged);
    store->putAll({{QStringLiteral("a"), StoreValue::fromInt(1)},
                   {QStringLiteral("b"), StoreValue::fromInt(2)}});
    store->deleteKey(QStringLiteral("a"));
    store->deleteKey(QStringLiteral("missing"));
    EXPECT_EQ(spy.count(), 0); // not from inside the call
    // Runs the event loop once, which delivers the pending notifications in the order of the
    // calls.
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).value<StoreKey>(), StoreKey(QStringLiteral("a")));
    EXPECT_FALSE(spy.at(0).at(1).toBool());
    EXPECT_EQ(spy.at(2).at(0).value<StoreKey>(), StoreKey(QStringLiteral("a")));
    EXPECT_TRUE(spy.at(2).at(1).toBool());
}

TEST_F(StoreTest, AListenerThatWritesItsOwnKeyLandsBehindTheWriteThatToldIt)
{
    // The order at stake: the listener writes "k" again in reply to the write of "k". If its frame
    // landed before the one that caused it, memory would show "stamped" while the file ended with
    // "typed".
    Store *store = openUntyped(QStringLiteral("echo"));
    // A listener that stamps every change of "k" with a value of its own, once.
    bool stamped = false;
    // Ties the connection to this test. It is destroyed before the flag the lambda refers to, so
    // the lambda can't run on a dead variable.
    QObject context;
    QObject::connect(store, &Store::entryChanged, &context, [&](const StoreKey &key, bool deleted) {
        if (key == StoreKey(QStringLiteral("k")) && !deleted && !stamped) {
            // Set before the put, whose own notification comes back to this listener. Without the
            // flag each stamp would cause the next.
            stamped = true;
            store->put(QStringLiteral("k"), StoreValue::fromText(QStringLiteral("stamped")));
        }
    });
    auto write = store->put(QStringLiteral("k"), StoreValue::fromText(QStringLiteral("typed")));
    EXPECT_TRUE(QCoro::waitFor(write).ok());
    // The notification may arrive after the write is done, so the test lets the event loop run
    // until the listener has acted, for five seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&stamped] { return stamped; }, 5000));
    EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
    EXPECT_EQ(store->get(QStringLiteral("k")), StoreValue::fromText(QStringLiteral("stamped")));

    // The file ends with what memory shows.
    EXPECT_EQ(reopenUntyped(QStringLiteral("echo"))->get(QStringLiteral("k")),
              StoreValue::fromText(QStringLiteral("stamped")));
}

TEST_F(StoreTest, DeletingAnAbsentKeyLeavesTheFileUnchanged)
{
    Store *store = openUntyped(QStringLiteral("absent"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("k"), StoreValue::fromInt(1))).ok());
    const QByteArray before = readFile(path(QStringLiteral("absent.hive")));
    EXPECT_TRUE(QCoro::waitFor(store->deleteKey(QStringLiteral("nope"))).ok());
    EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
    EXPECT_EQ(readFile(path(QStringLiteral("absent.hive"))), before);

    // Deleting a key that exists appends a deletion frame, so the file grows although the store
    // becomes empty.
    EXPECT_TRUE(QCoro::waitFor(store->deleteKey(QStringLiteral("k"))).ok());
    EXPECT_GT(readFile(path(QStringLiteral("absent.hive"))).size(), before.size());
    EXPECT_TRUE(reopenUntyped(QStringLiteral("absent"))->isEmpty());
}

TEST_F(StoreTest, ATornTailLosesOnlyTheCutFrame)
{
    Store *store = openUntyped(QStringLiteral("torn"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("a"), StoreValue::fromInt(1))).ok());
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("b"), StoreValue::fromInt(2))).ok());
    // Two frames of 20 bytes each: length 4, key 3, integer 9, checksum 4. The third frame is 20
    // bytes as well, so the file goes from 60 to 55 when cut and to 40 when opened.
    const qint64 goodSize = readFile(path(QStringLiteral("torn.hive"))).size();
    EXPECT_TRUE(QCoro::waitFor(
                    store->put(QStringLiteral("c"), StoreValue::fromText(QStringLiteral("long"))))
                    .ok());
    m_local.reset();

    // Cut the last frame in the middle, as a crash during the append would.
    QByteArray bytes = readFile(path(QStringLiteral("torn.hive")));
    bytes.chop(5);
    writeFile(path(QStringLiteral("torn.hive")), bytes);

    m_local = makeLocal();
    store = openUntyped(QStringLiteral("torn"));
    EXPECT_EQ(store->keys(), (QList<StoreKey>{QStringLiteral("a"), QStringLiteral("b")}));
    // Opening shortens the file to the last good frame. If the 15 stray bytes stayed, the next
    // frame would be appended behind them and the scan couldn't reach it.
    EXPECT_EQ(readFile(path(QStringLiteral("torn.hive"))).size(), goodSize);
    EXPECT_FALSE(store->setAside().has_value());

    // New frames follow the good ones.
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("d"), StoreValue::fromInt(4))).ok());
    EXPECT_EQ(reopenUntyped(QStringLiteral("torn"))->size(), 3);
}

// Ten frames "k0".."k9" (each about 40 bytes) and where each one starts.
struct TenFrames
{
    QByteArray bytes;
    QList<qint64> starts;
    // A frame ends where the next one starts. The last has no successor, so the file's size is its
    // end.
    qint64 end(int frame) const
    {
        return frame + 1 < starts.size() ? starts[frame + 1] : bytes.size();
    }
};

// One way to harm the file of ten frames, and what opening must make of it. A torn tail is cut
// without a copy, while a loss that may include good frames calls for one.
struct DamageCase
{
    const char *name;
    std::function<QByteArray(const TenFrames &)> damage;
    int keptFrames;   // entries k0.. that open
    bool copyKept;    // a copy of the whole file is kept and reported
    qint64 fileCutTo; // -1: the end of the kept frames
    // Compared only when a copy is expected, so cases without one leave the default.
    StoreSetAside::Kind kind = StoreSetAside::Kind::Damaged;
};

class StoreDamageTest : public StoreTest, public ::testing::WithParamInterface<DamageCase>
{
protected:
    // Each write is awaited, so the file size before a put is exactly where its frame will begin.
    // A frame takes 41 bytes here: length 4, key 4, text 1 + 4 + 24, checksum 4. The starts are
    // thus 0, 41, 82 and so on.
    TenFrames writeTenFrames(const QString &name)
    {
        Store *store = openUntyped(name);
        TenFrames frames;
        for (int i = 0; i < 10; ++i) {
            frames.starts.append(readFile(path(name + QStringLiteral(".hive"))).size());
            EXPECT_TRUE(
                QCoro::waitFor(store->put(QStringLiteral("k%1").arg(i),
                                          StoreValue::fromText(QString(24, QChar(u'a' + i)))))
                    .ok());
        }
        // Closes the store before the bytes are taken, so the test can replace the file and open
        // it anew.
        m_local.reset();
        frames.bytes = readFile(path(name + QStringLiteral(".hive")));
        return frames;
    }
};

TEST_P(StoreDamageTest, OpensWithTheFramesBeforeTheDamageAndKeepsACopyWhenMoreThanATornTailIsCut)
{
    const DamageCase &c = GetParam();
    const TenFrames frames = writeTenFrames(QStringLiteral("damaged"));
    const QByteArray damaged = c.damage(frames);
    writeFile(path(QStringLiteral("damaged.hive")), damaged);

    m_local = makeLocal();
    // The spy has to be in place before the opening, because that is when the signal is raised.
    QSignalSpy reported(m_local.get(), &LocalStore::fileSetAside);
    StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(QStringLiteral("damaged")));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    QList<StoreKey> expected;
    for (int i = 0; i < c.keptFrames; ++i) {
        expected.append(QStringLiteral("k%1").arg(i));
    }
    EXPECT_EQ(opened.store->keys(), expected);
    // The file must end right behind the last kept frame, or be empty when none is kept. With two
    // frames kept that is 2 x 41 = 82 bytes.
    const qint64 cut =
        c.fileCutTo >= 0 ? c.fileCutTo : (c.keptFrames > 0 ? frames.end(c.keptFrames - 1) : 0);
    EXPECT_EQ(readFile(path(QStringLiteral("damaged.hive"))).size(), cut);
    EXPECT_EQ(opened.setAside.has_value(), c.copyKept);
    EXPECT_EQ(reported.count(), c.copyKept ? 1 : 0);
    if (opened.setAside) {
        EXPECT_EQ(opened.setAside->kind, c.kind);
        // The copy holds the damaged bytes too, and the good frames behind them that were cut from
        // the store's own file.
        EXPECT_EQ(readFile(opened.setAside->path), damaged); // the whole file, as it was
        EXPECT_TRUE(
            opened.setAside->path.startsWith(path(QStringLiteral("damaged.hive.unreadable-"))));
    }

    // Writing goes on behind the kept frames, and the next opening is clean.
    EXPECT_TRUE(QCoro::waitFor(opened.store->put(QStringLiteral("new"), StoreValue::fromInt(1))));
    // A second opening must find nothing wrong and one entry more than was kept, which shows that
    // the cut left a sound end to append to.
    Store *again = reopenUntyped(QStringLiteral("damaged"));
    EXPECT_FALSE(again->setAside().has_value());
    EXPECT_EQ(again->size(), c.keptFrames + 1);
}

QByteArray flipped(QByteArray bytes, qint64 at)
{
    // Changes a single bit, so applying it twice would restore the byte.
    bytes[at] = char(bytes[at] ^ 0x40);
    return bytes;
}

// Offset 12 of a frame lies behind length and key, in the value. Offset 3 is the top byte of the
// little-endian length, and flipping it turns 41 into more than a billion. A length of 3 can't
// even cover its own four bytes. In these three cases seven good frames stand behind the harm, so
// a copy is kept. When only the tenth frame is bad, whether cut, failing its checksum or zeroed,
// it counts as a torn tail.
INSTANTIATE_TEST_SUITE_P(
    Damage, StoreDamageTest,
    ::testing::Values(
        DamageCase{"ByteFlippedInTheValueOfFrame3Of10",
                   [](const TenFrames &f) { return flipped(f.bytes, f.starts[2] + 12); }, 2, true,
                   -1},
        DamageCase{"LengthOfFrame3Of10RunsPastTheEnd",
                   [](const TenFrames &f) { return flipped(f.bytes, f.starts[2] + 3); }, 2, true,
                   -1},
        DamageCase{"LengthOfFrame3Of10TooShort",
                   [](const TenFrames &f) {
                       QByteArray b = f.bytes;
                       qToLittleEndian(quint32(3), b.data() + f.starts[2]);
                       return b;
                   },
                   2, true, -1},
        DamageCase{"LastFrameCutOff", [](const TenFrames &f) { return f.bytes.chopped(5); }, 9,
                   false, -1},
        DamageCase{"LastFrameCompleteButFailsItsChecksum",
                   [](const TenFrames &f) { return flipped(f.bytes, f.starts[9] + 12); }, 9, false,
                   -1},
        DamageCase{"ZerosWhereTheLastFrameShouldBe",
                   [](const TenFrames &f) {
                       QByteArray b = f.bytes;
                       b.replace(f.starts[9], b.size() - f.starts[9],
                                 QByteArray(b.size() - f.starts[9], '\0'));
                       return b;
                   },
                   9, false, -1},
        DamageCase{"FirstFrameFailsItsChecksumWithGoodFramesBehind",
                   [](const TenFrames &f) { return flipped(f.bytes, 12); }, 0, true, 0,
                   StoreSetAside::Kind::Unreadable}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(StoreTest, ATornFirstFrameIsATornTail)
{
    // A process killed during the first write of a new store: 8,192 bytes of a 20,000-byte frame.
    Store *store = openUntyped(QStringLiteral("first"));
    // The text length is chosen to give a round frame: 4 for the length, 9 for the key "attempt",
    // 5 + 19,978 for the text and 4 for the checksum make 20,000.
    ASSERT_TRUE(QCoro::waitFor(store->put(QStringLiteral("attempt"),
                                          StoreValue::fromText(QString(19'978, QLatin1Char('x')))))
                    .ok());
    m_local.reset();
    const QByteArray whole = readFile(path(QStringLiteral("first.hive")));
    ASSERT_EQ(whole.size(), 20'000);
    writeFile(path(QStringLiteral("first.hive")), whole.left(8192));

    m_local = makeLocal();
    QSignalSpy reported(m_local.get(), &LocalStore::fileSetAside);
    StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(QStringLiteral("first")));
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.store->isEmpty());
    EXPECT_FALSE(opened.setAside.has_value());
    EXPECT_EQ(reported.count(), 0);
    EXPECT_EQ(readFile(path(QStringLiteral("first.hive"))).size(), 0);
    // Looks for any set-aside copy in the directory, in case one was made without being reported.
    EXPECT_EQ(QDir(path(QString())).entryList({QStringLiteral("*unreadable*")}, QDir::Files).size(),
              0);
}

TEST_F(StoreTest, AFileOfAnotherFormatIsSetAsideIntact)
{
    // Files that are no store at all: their first four bytes, read as a frame's length, run
    // past the end of the file as a torn first frame's would.
    const QList<std::pair<const char *, QByteArray>> files{
        {"json", QByteArray(R"({"exam": "Biology", "answers": [1, 2, 3], "done": false})")},
        {"sqlite", QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x07')},
        {"png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(120, '\x01')},
    };
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString store = QStringLiteral("foreign_%1").arg(QLatin1String(name));
        // Creates the data directory for the first file, since writing the file wouldn't. On later
        // passes it already exists and nothing happens.
        QDir().mkpath(path(QString()));
        writeFile(path(store + QStringLiteral(".hive")), bytes);

        // Made anew in each pass, because reopening at the end of the loop replaces the LocalStore
        // it listens to.
        QSignalSpy reported(m_local.get(), &LocalStore::fileSetAside);
        StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(store));
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        EXPECT_TRUE(opened.store->isEmpty());
        ASSERT_TRUE(opened.setAside.has_value());
        EXPECT_EQ(opened.setAside->kind, StoreSetAside::Kind::Unreadable);
        EXPECT_EQ(readFile(opened.setAside->path), bytes);
        EXPECT_EQ(reported.count(), 1);

        // The store works on in a fresh file.
        EXPECT_TRUE(QCoro::waitFor(opened.store->put(QStringLiteral("k"), StoreValue::fromInt(1))));
        EXPECT_EQ(reopenUntyped(store)->size(), 1);
    }
}

// Replacing a key leaves its old frame in the file, and those dead frames are counted. At 60
// nothing happens yet, and the 61st sets off a rewrite that keeps one frame per key.
TEST_F(StoreTest, CompactionAfterThe61stReplacementKeepsExactlyTheLiveFrames)
{
    Store *store = openUntyped(QStringLiteral("compact"));
    for (int i = 0; i < 10; ++i) {
        store->put(QStringLiteral("k%1").arg(i), StoreValue::fromInt(i));
    }
    // Ten keys replaced six times each. The last round writes 150 to 159, so k9 ends as 159.
    for (int i = 0; i < 60; ++i) {
        store->put(QStringLiteral("k%1").arg(i % 10), StoreValue::fromInt(100 + i));
    }
    EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
    EXPECT_EQ(store->deletedEntryCount(), 60); // not yet above 60
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("k0"), StoreValue::fromInt(1000))).ok());
    EXPECT_TRUE(QCoro::waitFor(store->flush()).ok()); // the compaction runs behind the write
    EXPECT_EQ(store->deletedEntryCount(), 0);

    // Ten frames of the same size: 4 + key (1 + 1 + 2) + value (9) + 4 bytes each.
    const QByteArray bytes = readFile(path(QStringLiteral("compact.hive")));
    // An exact size shows that no dead frame was copied and no live one was lost.
    EXPECT_EQ(bytes.size(), 10 * 21);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("compact.hivec"))));
    int frames = 0;
    // Reads the file without the store, so the count comes from the bytes alone.
    StoreCodec::scanFrames(bytes, m_local->registry(), nullptr, [&](auto &&) { ++frames; });
    EXPECT_EQ(frames, 10);

    // Writes after the compaction append behind the copied frames.
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("k1"), StoreValue::fromInt(7))).ok());
    store = reopenUntyped(QStringLiteral("compact"));
    EXPECT_EQ(store->size(), 10);
    EXPECT_EQ(store->get(QStringLiteral("k0")), StoreValue::fromInt(1000));
    EXPECT_EQ(store->get(QStringLiteral("k1")), StoreValue::fromInt(7));
    EXPECT_EQ(store->get(QStringLiteral("k9")), StoreValue::fromInt(159));
}

// Clearing empties the file first and flushes second, so a failed flush leaves the data gone
// although the call reports an error. Memory and counters have to follow the file, not the result.
TEST_F(StoreTest, AClearWhoseFlushFailsLeavesTheFileEmptyAndLaterCompactionsSound)
{
    Store *store = openUntyped(QStringLiteral("wiped"));
    for (int i = 0; i < 10; ++i) {
        store->put(QStringLiteral("old%1").arg(i), StoreValue::fromInt(i));
    }
    // Leaves 50 dead frames, below the limit, so no compaction gets in before the clear.
    for (int i = 0; i < 50; ++i) {
        store->put(QStringLiteral("old0"), StoreValue::fromInt(100 + i));
    }
    ASSERT_TRUE(QCoro::waitFor(store->flush()).ok());
    ASSERT_EQ(store->deletedEntryCount(), 50);

    // The file is emptied but its flush fails: the store stays empty with the file.
    store->setFailFlushesForTesting(1);
    EXPECT_FALSE(QCoro::waitFor(store->clear()).ok());
    EXPECT_TRUE(store->isEmpty());
    EXPECT_EQ(readFile(path(QStringLiteral("wiped.hive"))).size(), 0);
    // The dead frames went with the file. Keeping the 50 would count frames that no longer exist.
    EXPECT_EQ(store->deletedEntryCount(), 0);

    // New frames start at the beginning of the file; enough replacements to compact it. The
    // compaction copies only what the file now holds.
    for (int i = 0; i < 70; ++i) {
        store->put(QStringLiteral("new"), StoreValue::fromInt(i));
    }
    ASSERT_TRUE(QCoro::waitFor(store->flush()).ok());
    ASSERT_TRUE(QCoro::waitFor(store->flush()).ok()); // the compaction runs behind the writes
    EXPECT_EQ(store->deletedEntryCount(), 0);
    store = reopenUntyped(QStringLiteral("wiped"));
    EXPECT_FALSE(store->setAside().has_value());
    // None of the old keys may return, which they would if the compaction still used places in the
    // file from before the clear.
    EXPECT_EQ(store->keys(), QList<StoreKey>{QStringLiteral("new")});
    EXPECT_EQ(store->get(QStringLiteral("new")), StoreValue::fromInt(69));
}

// With the data file absent, the copy is the only one that holds the entries, so it takes the data
// file's name.
TEST_F(StoreTest, CompactionCopyWithoutADataFileBecomesTheDataFile)
{
    Store *store = openUntyped(QStringLiteral("copy"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("a"), StoreValue::fromInt(1))).ok());
    m_local.reset();
    ASSERT_TRUE(
        QFile::rename(path(QStringLiteral("copy.hive")), path(QStringLiteral("copy.hivec"))));

    m_local = makeLocal();
    store = openUntyped(QStringLiteral("copy"));
    EXPECT_EQ(store->get(QStringLiteral("a")), StoreValue::fromInt(1));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("copy.hive"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("copy.hivec"))));
}

// With both files present the data file counts and the copy is dropped without being read as data.
// The copy here isn't even a valid store, and the entry still opens.
TEST_F(StoreTest, CompactionCopyBesideADataFileIsDeleted)
{
    Store *store = openUntyped(QStringLiteral("both"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("a"), StoreValue::fromInt(1))).ok());
    m_local.reset();
    writeFile(path(QStringLiteral("both.hivec")), QByteArray("half a copy"));

    m_local = makeLocal();
    store = openUntyped(QStringLiteral("both"));
    EXPECT_EQ(store->get(QStringLiteral("a")), StoreValue::fromInt(1));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("both.hivec"))));
}

// Under the wrong key no frame can be read, which looks the same as a ruined file. The original
// bytes must be kept whole, because the right key can still open them.
TEST_F(StoreTest, AStoreWrittenUnderAnotherKeyIsSetAsideIntact)
{
    Store *store = openSamples(QStringLiteral("secret"), StoreCipher::fromKey(key32('a')));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("x"),
                                          StoreValue::fromRecord(sample(QStringLiteral("x")))))
                    .ok());
    m_local.reset();
    const QByteArray original = readFile(path(QStringLiteral("secret.hive")));
    ASSERT_FALSE(original.isEmpty());

    m_local = makeLocal();
    QSignalSpy spy(m_local.get(), &LocalStore::fileSetAside);
    StoreOpenResult opened = QCoro::waitFor(
        m_local->open<Sample>(QStringLiteral("secret"), StoreCipher::fromKey(key32('b'))));
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.store->isEmpty());
    ASSERT_TRUE(opened.setAside.has_value());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(readFile(opened.setAside->path), original);
    EXPECT_TRUE(opened.setAside->path.startsWith(path(QStringLiteral("secret.hive."))));
    // The store goes on with an empty file of its own, so nothing written under the new key mixes
    // with the old frames.
    EXPECT_EQ(readFile(path(QStringLiteral("secret.hive"))).size(), 0);

    // With the right key the set-aside file still reads.
    m_local.reset();
    // QFile::rename doesn't replace an existing file, so the empty new one is removed first.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("secret.hive"))));
    ASSERT_TRUE(QFile::rename(opened.setAside->path, path(QStringLiteral("secret.hive"))));
    m_local = makeLocal();
    store = openSamples(QStringLiteral("secret"), StoreCipher::fromKey(key32('a')));
    EXPECT_EQ(store->getAs<Sample>(QStringLiteral("x")), sample(QStringLiteral("x")));
}

TEST_F(StoreTest, AnUndecodableEntryHidesNothingElse)
{
    // A valid frame whose value names a record type nobody registered (tag 200), between good
    // frames of this store.
    QByteArray frame = hex("00000000 010178 c8 00");
    // The frame is put together by hand: 9 bytes of length, key "x" and value, and 4 for the
    // checksum, so the length field says 13.
    qToLittleEndian(quint32(frame.size() + 4), frame.data());
    frame += QByteArray(4, '\0');
    // The checksum covers all bytes before it, so it can only be worked out once the length is in
    // place. With it the frame is intact, and only its value can't be decoded.
    qToLittleEndian(storeCrc32(frame.first(frame.size() - 4)), frame.data() + frame.size() - 4);
    Store *store = openUntyped(QStringLiteral("odd"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("before"), StoreValue::fromInt(1))).ok());
    m_local.reset();
    const QByteArray head = readFile(path(QStringLiteral("odd.hive")));
    m_local = makeLocal();
    store = openUntyped(QStringLiteral("odd"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("after"), StoreValue::fromInt(2))).ok());
    m_local.reset();
    // The second write was appended, so what follows the earlier content is exactly its frame.
    // That lets the odd frame be put between the two.
    const QByteArray tail = readFile(path(QStringLiteral("odd.hive"))).mid(head.size());
    const QByteArray original = head + frame + tail;
    writeFile(path(QStringLiteral("odd.hive")), original);

    m_local = makeLocal();
    QSignalSpy reported(m_local.get(), &LocalStore::fileSetAside);
    StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(QStringLiteral("odd")));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.store->keys(),
              (QList<StoreKey>{QStringLiteral("after"), QStringLiteral("before")}));
    ASSERT_TRUE(opened.setAside.has_value());
    EXPECT_EQ(opened.setAside->kind, StoreSetAside::Kind::UndecodableEntries);
    EXPECT_TRUE(opened.setAside->reason.contains(QStringLiteral("unknown typeId")));
    // The entry can't be shown by the store, so the untouched copy is where it is preserved for a
    // program that knows the type.
    EXPECT_EQ(readFile(opened.setAside->path), original); // the entry survives in the copy
    EXPECT_EQ(reported.count(), 1);

    // The store works on, and opens clean from now on.
    EXPECT_TRUE(QCoro::waitFor(opened.store->put(QStringLiteral("new"), StoreValue::fromInt(3))));
    Store *again = reopenUntyped(QStringLiteral("odd"));
    EXPECT_FALSE(again->setAside().has_value());
    EXPECT_EQ(again->size(), 3);
}

// A forked child plays the second opener, with a LocalStore of its own on the same directory.
TEST_F(StoreTest, ASecondOpenerIsRefusedByTheLock)
{
    Store *store = openUntyped(QStringLiteral("busy"));
    ASSERT_TRUE(store);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("busy.lock"))));

    // Another process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LocalStore other(m_dir.path() + QStringLiteral("/.secure_data"));
        StoreOpenResult opened = QCoro::waitFor(other.openUntyped(QStringLiteral("busy")));
        // Exit codes carry the outcome: 0 for the expected refusal, 1 if the store opened, 2 for
        // some other error. _exit skips destructors, so the child doesn't close the parent's
        // store, which it has a copy of in its memory.
        _exit(opened.ok() ? 1 : (opened.error.contains(QStringLiteral("another process")) ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Once closed, the lock file is gone and the store opens elsewhere.
    m_local->close(QStringLiteral("busy"));
    // Closing one store by name is enough to release it, while the LocalStore itself lives on.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("busy.lock"))));
    LocalStore other(m_dir.path() + QStringLiteral("/.secure_data"));
    EXPECT_TRUE(QCoro::waitFor(other.openUntyped(QStringLiteral("busy"))).ok());
}

// How many processes of each sort take part in one race.
struct LockRaceCase
{
    const char *name;
    int openers;  // processes that open the store, hold it a moment and close it, over and over
    int deleters; // processes that delete the store from disk over and over
};

class StoreLockRaceTest : public StoreTest, public ::testing::WithParamInterface<LockRaceCase>
{};

// Each opener raises a shared counter while it holds the store. A counter that wasn't zero before
// means two held it at once.
TEST_P(StoreLockRaceTest, NoTwoProcessesEverHoldTheStoreTogether)
{
    // Two windows of one account (or an application and its restart) opening and closing the
    // same store: whoever lets go of the store removes its lock file, and a lock taken on a file
    // that lost its name meanwhile must not count. A window that deletes the store (open there
    // or not) holds its lock until the files are gone: whoever opens it holds a data file that
    // stays under the store's name, not one about to be removed with what is written to it.
    const LockRaceCase &c = GetParam();
    constexpr int rounds = 10000;
    struct Shared
    {
        std::atomic<int> holders;
        std::atomic<int> together;
        std::atomic<int> opened;
        std::atomic<int> removedUnderHolder;
    };
    // An anonymous shared mapping stays common to parent and children after fork, while ordinary
    // memory would be copied and the counts of the children lost.
    void *memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto *shared = new (memory) Shared{{0}, {0}, {0}, {0}};
    const QString directory = m_dir.path() + QStringLiteral("/.secure_data");
    const QString name = QStringLiteral("answers");
    const QByteArray dataFile = QFile::encodeName(path(name + QStringLiteral(".hive")));

    std::vector<pid_t> children;
    for (int i = 0; i < c.openers + c.deleters; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            children.push_back(child);
            // The parent goes on forking. A child runs its rounds below and leaves through _exit,
            // so it never forks children of its own or returns into gtest.
            continue;
        }
        // Refused openings are part of the race and happen often, so their warnings are turned off
        // in the child.
        QLoggingCategory::setFilterRules(QStringLiteral("tundro.store.warning=false"));
        for (int round = 0; round < rounds; ++round) {
            LocalStore local(directory);
            if (i >= c.openers) {
                // Even rounds open the store and then delete it while it is open here, odd rounds
                // delete it without opening. If the opening is refused, the round is skipped.
                if (round % 2 == 0 && !QCoro::waitFor(local.openUntyped(name)).ok()) {
                    continue;
                }
                const StoreResult deleted = local.deleteFromDisk(name);
                // Being refused by the lock is a normal outcome of the race. Another error ends
                // the child with 2, which the parent reports.
                if (!deleted && !deleted.error.contains(QStringLiteral("another process"))) {
                    _exit(2);
                }
                continue;
            }
            const StoreOpenResult opened = QCoro::waitFor(local.openUntyped(name));
            if (opened.ok()) {
                shared->opened.fetch_add(1);
                // fetch_add returns the value from before. The counter goes up after the opening
                // and down before the closing, so an overlap it shows is a real one and not a
                // matter of late counting.
                if (shared->holders.fetch_add(1) != 0) {
                    shared->together.fetch_add(1);
                }
                // Holds the store a little longer to give the other processes a chance to run into
                // it.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                struct stat info;
                // Asks for the data file by name while the store is held. If it is missing, a
                // deleter removed it under the holder, whose writes would go to a file without a
                // name.
                if (::stat(dataFile.constData(), &info) != 0) {
                    shared->removedUnderHolder.fetch_add(1);
                }
                shared->holders.fetch_sub(1);
            } else if (!opened.error.contains(QStringLiteral("another process"))) {
                _exit(2);
            }
        } // the store closes here
        _exit(0);
    }
    for (const pid_t child : children) {
        int status = 0;
        // The counters are read only after all children have ended, so they no longer change. A
        // child killed by a signal fails the WIFEXITED check.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // Without at least one successful opening the two zeros below would prove nothing.
    EXPECT_GT(shared->opened.load(), 0);
    EXPECT_EQ(shared->together.load(), 0);
    EXPECT_EQ(shared->removedUnderHolder.load(), 0);
    EXPECT_FALSE(QFile::exists(path(name + QStringLiteral(".lock"))));
    munmap(memory, sizeof(Shared));
}

INSTANTIATE_TEST_SUITE_P(LockRace, StoreLockRaceTest,
                         ::testing::Values(LockRaceCase{"FourOpeners", 4, 0},
                                           LockRaceCase{"ThreeOpenersAndADeleter", 3, 1}),
                         [](const ::testing::TestParamInfo<LockRaceCase> &info) {
                             return std::string(info.param.name);
                         });

// A put shows in memory before it reaches the disk, so a failure has to take it back. The key that
// existed returns to its old value and the new one disappears.
TEST_F(StoreTest, AFailedWriteIsUndoneAndReported)
{
    Store *store = openUntyped(QStringLiteral("full"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("a"), StoreValue::fromInt(1))).ok());
    const QByteArray before = readFile(path(QStringLiteral("full.hive")));
    QSignalSpy failed(store, &Store::writeFailed);
    QSignalSpy reported(m_local.get(), &LocalStore::writeFailed);
    QSignalSpy changed(store, &Store::entryChanged);

    // Makes the next write fail, once. putAll is a single write, so both entries fail together and
    // writeFailed is raised once, on the store and on the LocalStore.
    store->setFailWritesForTesting(1);
    auto write = store->putAll({{QStringLiteral("a"), StoreValue::fromInt(2)},
                                {QStringLiteral("b"), StoreValue::fromInt(3)}});
    EXPECT_EQ(store->get(QStringLiteral("a")), StoreValue::fromInt(2));
    const StoreResult result = QCoro::waitFor(write);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(reported.count(), 1);
    EXPECT_EQ(store->get(QStringLiteral("a")), StoreValue::fromInt(1));
    EXPECT_FALSE(store->containsKey(QStringLiteral("b")));
    // The restorations are announced as well, so a listener that showed the new values learns that
    // they are gone.
    EXPECT_EQ(changed.count(), 4); // two changes, two restorations
    EXPECT_EQ(readFile(path(QStringLiteral("full.hive"))), before);

    // The store keeps working after the failure.
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("c"), StoreValue::fromInt(4))).ok());
    store = reopenUntyped(QStringLiteral("full"));
    EXPECT_EQ(store->keys(), (QList<StoreKey>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(store->get(QStringLiteral("a")), StoreValue::fromInt(1));
}

TEST_F(StoreTest, UndoOfAFailedWriteKeepsALaterWriteOfTheSameKey)
{
    Store *store = openUntyped(QStringLiteral("chain"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("k"), StoreValue::fromInt(0))).ok());
    store->setFailWritesForTesting(1);
    // Both puts are made before the event loop runs, so memory already holds 2 when the write of 1
    // fails. Undoing that write to 0 would lose the later value.
    auto first = store->put(QStringLiteral("k"), StoreValue::fromInt(1));  // fails
    auto second = store->put(QStringLiteral("k"), StoreValue::fromInt(2)); // succeeds
    EXPECT_FALSE(QCoro::waitFor(first).ok());
    EXPECT_TRUE(QCoro::waitFor(second).ok());
    EXPECT_EQ(store->get(QStringLiteral("k")), StoreValue::fromInt(2));
    EXPECT_EQ(reopenUntyped(QStringLiteral("chain"))->get(QStringLiteral("k")),
              StoreValue::fromInt(2));

    // When the later write fails too, the key returns to what the file holds.
    store = openUntyped(QStringLiteral("chain"));
    // Now both fail. What the second write replaced in memory was 3, which never reached the file,
    // so going back just one step would leave a wrong value. The key must return to 2.
    store->setFailWritesForTesting(2);
    auto a = store->put(QStringLiteral("k"), StoreValue::fromInt(3));
    auto b = store->put(QStringLiteral("k"), StoreValue::fromInt(4));
    EXPECT_FALSE(QCoro::waitFor(a).ok());
    EXPECT_FALSE(QCoro::waitFor(b).ok());
    EXPECT_EQ(store->get(QStringLiteral("k")), StoreValue::fromInt(2));
}

// The key is one byte too long, and the integer doesn't fit a store opened for Sample. Both are
// refused with a writeFailed signal, and neither memory nor file changes.
TEST_F(StoreTest, RefusedValuesChangeNothing)
{
    Store *store = openSamples(QStringLiteral("typed"));
    QSignalSpy failed(store, &Store::writeFailed);
    const QString longKey(256, QLatin1Char('k'));
    EXPECT_FALSE(
        QCoro::waitFor(store->put(longKey, StoreValue::fromRecord(sample(QStringLiteral("s"))))));
    EXPECT_FALSE(QCoro::waitFor(store->put(QStringLiteral("k"), StoreValue::fromInt(1))));
    EXPECT_TRUE(store->isEmpty());
    EXPECT_EQ(failed.count(), 2);
    EXPECT_EQ(readFile(path(QStringLiteral("typed.hive"))).size(), 0);
    // 255 bytes are the longest key allowed, so the same record passes here.
    const QString fullKey(255, QLatin1Char('k'));
    EXPECT_TRUE(
        QCoro::waitFor(store->put(fullKey, StoreValue::fromRecord(sample(QStringLiteral("s"))))));
}

TEST_F(StoreTest, OpenLookupAndTypes)
{
    Store *store = openSamples(QStringLiteral("Exams_U1"));
    ASSERT_TRUE(store);
    // Names are turned to lower case, so both spellings mean the same store and the same files.
    EXPECT_EQ(store->name(), QStringLiteral("exams_u1"));
    EXPECT_TRUE(m_local->isOpen(QStringLiteral("exams_u1")));
    EXPECT_EQ(m_local->lookup<Sample>(QStringLiteral("exams_u1")), store);
    // A lookup with the wrong type gives null, as for a store that isn't open. The caller can't
    // tell the two apart by the result.
    EXPECT_EQ(m_local->lookupUntyped(QStringLiteral("exams_u1")), nullptr);
    EXPECT_EQ(m_local->lookup<Sample>(QStringLiteral("other")), nullptr);
    // Opening again returns the same store; for another type it is an error.
    EXPECT_EQ(openSamples(QStringLiteral("exams_u1")), store);
    EXPECT_FALSE(QCoro::waitFor(m_local->openUntyped(QStringLiteral("exams_u1"))).ok());
    // Names never leave the directory.
    EXPECT_FALSE(QCoro::waitFor(m_local->openUntyped(QStringLiteral("../escape"))).ok());
}

TEST_F(StoreTest, ClearAndDeleteFromDisk)
{
    Store *store = openUntyped(QStringLiteral("gone"));
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("a"), StoreValue::fromInt(1))).ok());
    // Clearing leaves an empty data file in place and the store usable, unlike deleteFromDisk,
    // which also closes it.
    EXPECT_TRUE(QCoro::waitFor(store->clear()).ok());
    EXPECT_TRUE(store->isEmpty());
    EXPECT_EQ(readFile(path(QStringLiteral("gone.hive"))).size(), 0);
    EXPECT_TRUE(QCoro::waitFor(store->put(QStringLiteral("b"), StoreValue::fromInt(2))).ok());
    EXPECT_EQ(reopenUntyped(QStringLiteral("gone"))->keys(), QList<StoreKey>{QStringLiteral("b")});

    EXPECT_TRUE(m_local->deleteFromDisk(QStringLiteral("gone")).ok());
    EXPECT_FALSE(m_local->isOpen(QStringLiteral("gone")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("gone.hive"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("gone.lock"))));

    // Not open: data, copy and lock files go.
    writeFile(path(QStringLiteral("closed.hive")), QByteArray());
    writeFile(path(QStringLiteral("closed.hivec")), QByteArray());
    writeFile(path(QStringLiteral("closed.lock")), QByteArray());
    EXPECT_TRUE(m_local->deleteFromDisk(QStringLiteral("closed")).ok());
    // The directory must hold no file at all, which covers the leftovers of both stores.
    EXPECT_TRUE(QDir(path(QString())).entryList(QDir::Files).isEmpty());
}

TEST_F(StoreTest, EncryptedStoresRoundTripAndHideTheirValues)
{
    const auto cipher = StoreCipher::fromKey(m_local->generateSecureKey());
    ASSERT_TRUE(cipher);
    // The store gets a copy of the cipher, so the same one can open the file again further down.
    Store *store = openSamples(QStringLiteral("pending"), cipher);
    const Sample s = sample(QStringLiteral("a very recognisable answer"));
    EXPECT_TRUE(
        QCoro::waitFor(store->put(QStringLiteral("exam1"), StoreValue::fromRecord(s))).ok());
    // The text is plain ASCII, so without encryption its UTF-8 bytes would stand in the file just
    // as they are written here.
    EXPECT_FALSE(readFile(path(QStringLiteral("pending.hive"))).contains("recognisable"));
    EXPECT_TRUE(readFile(path(QStringLiteral("pending.hive"))).contains("exam1")); // keys are plain

    m_local.reset();
    m_local = makeLocal();
    store = openSamples(QStringLiteral("pending"), cipher);
    EXPECT_EQ(store->getAs<Sample>(QStringLiteral("exam1")), s);
}

TEST_F(StoreTest, WritesQueuedTogetherShareOneFlushToDisk)
{
    Store *store = openUntyped(QStringLiteral("burst"));
    const qint64 before = store->diskFlushCount();
    std::vector<QCoro::Task<StoreResult>> writes;
    for (int i = 0; i < 100; ++i) {
        // The event loop doesn't run during this loop, so the hundred writes are all waiting when
        // the first one is handled. The tasks are kept so that each result can be checked.
        writes.push_back(store->put(QStringLiteral("answer %1").arg(i), StoreValue::fromInt(i)));
    }
    for (auto &write : writes) {
        EXPECT_TRUE(QCoro::waitFor(write).ok());
    }
    // One flush more than before covers all hundred. Flushing once per write would add 100.
    EXPECT_EQ(store->diskFlushCount(), before + 1);
    EXPECT_EQ(reopenUntyped(QStringLiteral("burst"))->size(), 100);
}

TEST_F(StoreTest, ASlowDiskNeverHoldsUpTheEventLoop)
{
    Store *store = openUntyped(QStringLiteral("slow"));
    // Delays the disk work by 400 ms. On the thread of the event loop that would stop the ticker
    // for the whole time.
    store->setSlowDiskForTesting(std::chrono::milliseconds(400));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    auto write = store->put(QStringLiteral("answer"), StoreValue::fromInt(1));
    EXPECT_EQ(store->get(QStringLiteral("answer")), StoreValue::fromInt(1)); // visible at once
    // Waiting runs the event loop, so the ticker fires if nothing blocks it. About 40 ticks fit
    // into 400 ms, and asking for only 10 leaves room for a busy machine.
    EXPECT_TRUE(QCoro::waitFor(write).ok());
    EXPECT_GE(clock.elapsed(), 400); // acknowledged only once flushed
    EXPECT_GE(ticks, 10);            // the event loop ran meanwhile
}

// Where the child of the test below writes: set by the parent, inherited by the child.
constexpr char uncleanDirVariable[] = "TUNDRO_TEST_UNCLEAN_END_DIR";

TEST(StoreDurability, AnAcknowledgedWriteIsInTheFileWithoutACleanClose)
{
    // In this style the child starts the program again and runs this test from its beginning,
    // instead of continuing from a fork. Local variables therefore don't reach it, and the
    // directory has to travel in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> ownDir;
    QString directory = qEnvironmentVariable(uncleanDirVariable);
    // Only the parent finds the variable unset and creates the directory. The child takes the path
    // it is given and doesn't own it, so the directory stays for the parent to read.
    if (directory.isEmpty()) {
        ownDir.emplace();
        ASSERT_TRUE(ownDir->isValid());
        directory = ownDir->path();
        qputenv(uncleanDirVariable, QFile::encodeName(directory));
    }
    const QString answer(2000, QLatin1Char('a'));
    // The child acknowledges a write and ends at once: no close, no destructor, no exit
    // handler runs.
    EXPECT_EXIT(
        {
            auto *local = new LocalStore(directory);
            Store *store = QCoro::waitFor(local->openUntyped(QStringLiteral("autosave"))).store;
            const bool saved =
                store &&
                QCoro::waitFor(store->put(QStringLiteral("q1"), StoreValue::fromText(answer))).ok();
            ::_exit(saved ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Cleared so that a repeated run in the same process makes a directory of its own and doesn't
    // look for this one, which is removed at the end of the test.
    qunsetenv(uncleanDirVariable);

    // The child never closed its store, so nothing released the lock in an orderly way. The
    // opening must succeed all the same, and find the frame complete.
    LocalStore local(directory);
    StoreOpenResult opened = QCoro::waitFor(local.openUntyped(QStringLiteral("autosave")));
    ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    EXPECT_EQ(opened.store->get(QStringLiteral("q1")), StoreValue::fromText(answer));
    EXPECT_FALSE(opened.setAside.has_value());
}

// Two keys of 32 random bytes are as good as never equal, so equal ones would mean that the
// generator returns something fixed.
TEST(LocalStoreKey, SecureKeysAre32FreshBytes)
{
    const QByteArray a = LocalStore::generateSecureKey();
    const QByteArray b = LocalStore::generateSecureKey();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
}

} // namespace
