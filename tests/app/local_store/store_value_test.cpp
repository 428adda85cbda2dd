/*
 * Checks how the local store's dynamic values, big integers and keys behave, through four gtest
 * cases that share no fixture or state. Native values go in through from() or a named factory, and
 * are then judged by their kind, by equality and by what as<T>() hands back. The last two cases
 * cover the text form of big integers and the sort order of keys.
 */
#include "local_store/store_value.h"
#include "test_records.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreValue, FromKeepsIntegersDoublesAndListKindsApart)
{
    EXPECT_EQ(StoreValue::from(qint64(3)).kind(), StoreValue::Kind::Int);
    EXPECT_EQ(StoreValue::from(3).kind(), StoreValue::Kind::Int);
    EXPECT_EQ(StoreValue::from(3.0).kind(), StoreValue::Kind::Double);
    EXPECT_EQ(StoreValue::from(true).kind(), StoreValue::Kind::Bool);
    EXPECT_EQ(StoreValue::from(QStringLiteral("x")).kind(), StoreValue::Kind::Text);
    EXPECT_EQ(StoreValue::from(QList<int>{1, 2}).kind(), StoreValue::Kind::IntList);
    EXPECT_EQ(StoreValue::from(QList<double>{1.0}).kind(), StoreValue::Kind::DoubleList);
    EXPECT_EQ(StoreValue::from(QList<bool>{true}).kind(), StoreValue::Kind::BoolList);
    EXPECT_EQ(StoreValue::from(QStringList{QStringLiteral("a")}).kind(),
              StoreValue::Kind::TextList);
    // DateTime elements get no packed list kind of their own, so the list falls back to the
    // generic List, as a list of records does below.
    EXPECT_EQ(StoreValue::from(QList<DateTime>{DateTime()}).kind(), StoreValue::Kind::List);
    EXPECT_EQ(StoreValue::from(std::optional<QString>()).kind(), StoreValue::Kind::Null);
    EXPECT_EQ(StoreValue::from(Sample{}).kind(), StoreValue::Kind::Record);
    EXPECT_EQ(StoreValue::from(QList<Sample>{Sample{}}).kind(), StoreValue::Kind::List);

    // Equality takes the kind into account: 1 differs from 1.0, and a packed integer list differs
    // from a generic list holding the same single integer.
    EXPECT_NE(StoreValue::fromInt(1), StoreValue::fromDouble(1.0));
    EXPECT_NE(StoreValue::fromIntList({1}), StoreValue::fromList({StoreValue::fromInt(1)}));
}

TEST(StoreValue, AsReadsOnlyTheMatchingKind)
{
    EXPECT_EQ(StoreValue::fromInt(7).as<qint64>(), 7);
    EXPECT_FALSE(StoreValue::fromInt(7).as<double>().has_value());
    EXPECT_FALSE(StoreValue::fromDouble(7).as<qint64>().has_value());
    EXPECT_FALSE(StoreValue::fromText(QStringLiteral("7")).as<qint64>().has_value());
    // 2^40 is beyond the range of a 32-bit int, so the read comes back empty instead of truncated.
    // The cast to qint64 must come before the shift, since shifting a plain int by 40 is
    // undefined.
    EXPECT_FALSE(StoreValue::fromInt(qint64(1) << 40).as<int>().has_value());

    // Two optionals are nested here: the outer one tells whether the kind matched, the inner one
    // whether there was a value. Null matches with an empty inner optional, while an integer fails
    // at the outer level. The ASSERT guards the dereference after it.
    const auto optional = StoreValue().as<std::optional<QString>>();
    ASSERT_TRUE(optional.has_value());
    EXPECT_FALSE(optional->has_value());
    EXPECT_FALSE(StoreValue::fromInt(1).as<std::optional<QString>>().has_value());

    const Sample s{QStringLiteral("a"), 1, std::nullopt, {}};
    const StoreValue record = StoreValue::fromRecord(s);
    EXPECT_EQ(record.as<Sample>(), s);
    EXPECT_EQ(record.recordPtr<Binned>(), nullptr);
    // The parentheses around the expected list keep the preprocessor from splitting the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(StoreValue::from(QList<Sample>{s, s}).as<QList<Sample>>(), (QList<Sample>{s, s}));
    // A list holding something else is not a list of records.
    EXPECT_FALSE(StoreValue::fromList({record, StoreValue::fromInt(1)}).as<QList<Sample>>());
    // Any list reads as a list of values.
    EXPECT_EQ(StoreValue::fromIntList({1, 2}).as<StoreList>()->size(), 2u);
}

TEST(StoreValue, BigIntegersAreCanonicalDecimalText)
{
    // Outer spaces, a plus sign and leading zeros are dropped, and minus zero becomes "0", so
    // equal numbers end up with the same text.
    EXPECT_EQ(StoreBigInt::fromText(u" +007 ")->toString(), QStringLiteral("7"));
    EXPECT_EQ(StoreBigInt::fromText(u"-0")->toString(), QStringLiteral("0"));
    EXPECT_EQ(StoreBigInt::fromText(u"-120")->toString(), QStringLiteral("-120"));
    // Exponent notation and a sign without digits are rejected with an empty optional.
    EXPECT_FALSE(StoreBigInt::fromText(u"1e3").has_value());
    EXPECT_FALSE(StoreBigInt::fromText(u"-").has_value());
}

TEST(StoreKey, IntegersFirstThenTextsByUtf16CodeUnits)
{
    // The keys start out of order. 10 precedes 2 here because comparing them as text would leave
    // "10" first, whereas numeric order puts 2 first.
    std::vector<StoreKey> keys{StoreKey(QStringLiteral("B")),
                               StoreKey(QStringLiteral("a")),
                               StoreKey(quint32(10)),
                               StoreKey(QStringLiteral("A")),
                               StoreKey(quint32(2)),
                               StoreKey(QString(QChar(0xff21))),
                               StoreKey(QString::fromUtf16(u"\U0001F600"))};
    std::sort(keys.begin(), keys.end());
    QStringList order;
    for (const StoreKey &key : keys) {
        order << key.toString();
    }
    // U+1F600 is the surrogate pair D83D DE00, so it sorts before U+FF21 although its code
    // point is larger.
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("A"),
                                  QStringLiteral("B"), QStringLiteral("a"),
                                  QString::fromUtf16(u"\U0001F600"), QString(QChar(0xff21))}));
}

} // namespace
