// Opening reads the file once and checks every frame; a value is decoded when it is first read,
// from the bytes read at open, never from the file. A value that cannot be decoded then reads as
// nothing and a copy of the file as it was read is kept. Listing a large store keeps only a
// budget of its decoded records.

#include "local_store/local_store.h"
#include "local_store/store_cipher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// A record that counts its living copies, to see how many decoded records a store keeps.
struct Counted
{
    QString text;
    static inline int living = 0;

    Counted() { ++living; }
    Counted(const Counted &other)
        : text(other.text)
    {
        ++living;
    }
    Counted(Counted &&other) noexcept
        : text(std::move(other.text))
    {
        ++living;
    }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --living; }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LazyOpenTest : public ::testing::TestWithParam<bool /* encrypted */>
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::optional<StoreCipher> cipher() const
    {
        return GetParam() ? StoreCipher::fromKey(QByteArray(32, 'z')) : std::nullopt;
    }

    StoreOpenResult open()
    {
        m_local.reset();
        m_local = std::make_unique<LocalStore>(m_dir.path());
        StoreOpenResult opened =
            QCoro::waitFor(m_local->openUntyped(QStringLiteral("notes"), cipher()));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return opened;
    }

    QString file() const { return m_dir.filePath(QStringLiteral("notes.hive")); }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
};

TEST_P(LazyOpenTest, ValuesReadAfterOpenComeFromTheBytesReadThenNotFromTheFile)
{
    Store *store = open().store;
    std::vector<std::pair<StoreKey, StoreValue>> entries;
    for (int i = 0; i < 40; ++i) {
        entries.emplace_back(
            QStringLiteral("note %1").arg(i, 2, 10, QLatin1Char('0')),
            StoreValue::fromText(QStringLiteral("text %1 ").arg(i).repeated(i + 1)));
    }
    entries.emplace_back(QStringLiteral("note 05"), StoreValue::fromInt(5)); // replaces one
    ASSERT_TRUE(QCoro::waitFor(store->putAll(entries)).ok());
    ASSERT_TRUE(QCoro::waitFor(store->deleteKey(QStringLiteral("note 07"))).ok());

    store = open().store;
    ASSERT_EQ(store->size(), 39);
    // The file is overwritten behind the store's back: nothing read from now on may notice.
    const qint64 size = readFile(file()).size();
    QFile overwrite(file());
    ASSERT_TRUE(overwrite.open(QIODevice::ReadWrite));
    overwrite.write(QByteArray(size, '\0'));
    overwrite.close();

    EXPECT_EQ(store->get(QStringLiteral("note 05")), StoreValue::fromInt(5));
    EXPECT_FALSE(store->containsKey(QStringLiteral("note 07")));
    const QList<StoreValue> values = store->values();
    ASSERT_EQ(values.size(), 39);
    EXPECT_EQ(values.first(), StoreValue::fromText(QStringLiteral("text 0 ")));
    EXPECT_EQ(values.last(), StoreValue::fromText(QStringLiteral("text 39 ").repeated(40)));
    EXPECT_EQ(store->get(QStringLiteral("note 12")),
              StoreValue::fromText(QStringLiteral("text 12 ").repeated(13)));
    EXPECT_FALSE(store->setAside());
}

TEST_P(LazyOpenTest, AnUndecodableValueReadsAsNothingAndACopyIsKept)
{
    Store *store = open().store;
    ASSERT_TRUE(QCoro::waitFor(store->put(QStringLiteral("good"), StoreValue::fromInt(1))).ok());
    m_local.reset();

    // A text whose bytes are not UTF-8 (an overlong form), in a frame that passes its check: its
    // kind is fine, so only reading it tells.
    const QByteArray value = QByteArray::fromHex("04 02000000 c080");
    QByteArray frame = QByteArray::fromHex("00000000 0103626164"); // key "bad"
    if (const auto c = cipher()) {
        frame += c->encrypt(value);
    } else {
        frame += value;
    }
    qToLittleEndian(quint32(frame.size() + 4), frame.data());
    frame += QByteArray(4, '\0');
    qToLittleEndian(storeCrc32(QByteArrayView(frame).first(frame.size() - 4),
                               cipher() ? cipher()->keyChecksum() : 0),
                    frame.data() + frame.size() - 4);
    const QByteArray original = readFile(file()) + frame;
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(original);
    out.close();

    StoreOpenResult opened = open();
    ASSERT_TRUE(opened.ok());
    EXPECT_FALSE(opened.setAside);
    QSignalSpy reported(m_local.get(), &LocalStore::fileSetAside);
    EXPECT_TRUE(opened.store->get(QStringLiteral("bad")).isNull());
    EXPECT_EQ(opened.store->get(QStringLiteral("good")), StoreValue::fromInt(1));
    ASSERT_TRUE(opened.store->setAside());
    EXPECT_EQ(opened.store->setAside()->kind, StoreSetAside::Kind::UndecodableEntries);
    EXPECT_EQ(readFile(opened.store->setAside()->path), original);
    EXPECT_TRUE(reported.wait(1000));
    EXPECT_EQ(reported.count(), 1);
    // Read again, it is told once only, and the frame stays in the file.
    EXPECT_TRUE(opened.store->get(QStringLiteral("bad")).isNull());
    EXPECT_EQ(readFile(file()), original);
}

TEST_P(LazyOpenTest, ListingALargeStoreKeepsABudgetOfItsRecordsNotEveryOne)
{
    const auto openCounted = [this] {
        m_local.reset();
        m_local = std::make_unique<LocalStore>(m_dir.path());
        EXPECT_TRUE(m_local->registry()
                        .registerRecord<Counted>(
                            7, QStringLiteral("Counted"),
                            [](RecordWriter &w, const Counted &c) { w.write(0, c.text); },
                            [](RecordReader &r) -> std::optional<Counted> {
                                Counted c;
                                c.text = r.required<QString>(0);
                                return r.ok() ? std::optional(std::move(c)) : std::nullopt;
                            })
                        .ok());
        return QCoro::waitFor(m_local->open<Counted>(QStringLiteral("records"), cipher())).store;
    };
    const auto textOf = [](int i) {
        return QStringLiteral("record %1 ").arg(i, 3, 10, QLatin1Char('0')).repeated(800);
    };
    // 400 records of about 9 KB each: a file of some 3.5 MB, past the least budget (512 KiB).
    constexpr int count = 400;
    Store *store = openCounted();
    ASSERT_TRUE(store);
    std::vector<std::pair<StoreKey, StoreValue>> entries;
    for (int i = 0; i < count; ++i) {
        Counted record;
        record.text = textOf(i);
        entries.emplace_back(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')),
                             StoreValue::fromRecord(std::move(record)));
    }
    ASSERT_TRUE(QCoro::waitFor(store->putAll(std::move(entries))).ok());

    store = openCounted();
    ASSERT_TRUE(store);
    ASSERT_EQ(Counted::living, 0); // nothing decoded at open
    for (int round = 0; round < 2; ++round) {
        const QList<Counted> listed = store->valuesAs<Counted>();
        ASSERT_EQ(listed.size(), count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(listed.at(i).text, textOf(i)) << "round " << round;
        }
    }
    // The listings are gone; the store keeps about its budget's worth (some 60 records), where
    // it kept every one.
    EXPECT_LT(Counted::living, count / 4);
    // A record let go is decoded again when read, and a put keeps its value.
    EXPECT_EQ(store->getAs<Counted>(QStringLiteral("r000"))->text, textOf(0));
    Counted changed;
    changed.text = QStringLiteral("changed");
    ASSERT_TRUE(
        QCoro::waitFor(store->put(QStringLiteral("r001"), StoreValue::fromRecord(changed))).ok());
    for (int i = 2; i < count; ++i) {
        ASSERT_EQ(
            store->getAs<Counted>(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')))->text,
            textOf(i));
    }
    EXPECT_EQ(store->getAs<Counted>(QStringLiteral("r001"))->text, QStringLiteral("changed"));
    EXPECT_FALSE(store->setAside());
    m_local.reset();
    EXPECT_EQ(Counted::living, 1); // the one put here
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, LazyOpenTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Encrypted" : "Plain"; });

} // namespace
