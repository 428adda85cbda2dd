/*
 * Pins down the byte format that StoreCodec writes and the way it reads that format back, with
 * expected bytes spelled out in hex. Values are checked first, then keys, then whole frames made
 * of a length, a key, an optional value and a checksum, and last the encrypted form of a frame.
 * Golden cases run in both directions, while damaged input must end in an error and a refused
 * write must leave the output buffer as it was. The tests share one type registry, which is filled
 * on first use and from then on only read. A failure here usually means that files already on disk
 * would read differently.
 */
#include "local_store/store_cipher.h"
#include "local_store/store_codec.h"
#include "test_records.h"

#include <QStringDecoder>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The registry is built once, by the lambda that initialises the function-local static, and lives
// until the program ends. The returned reference can therefore be handed to each codec call
// without thought for its lifetime.
const TypeRegistry &testRegistry()
{
    static TypeRegistry registry = [] {
        TypeRegistry r;
        registerTestRecords(r);
        return r;
    }();
    return registry;
}

// The bytes of this record recur inside several golden cases, so changing a field here means
// changing the hex of Record, the record of records, RawRecord and the head frame as well. The
// empty optional is written as a null value, 02 00, and is not left out.
Sample sample()
{
    return Sample{QStringLiteral("n"), 2, std::nullopt, {QStringLiteral("t")}};
}

// Texts of one to four bytes per character, records in a record and in its list.
Shelf shelf()
{
    // The text has six characters but takes 12 bytes of UTF-8: Z and o one each, the e with
    // diaeresis two, the space one, the euro sign three and the clef four. That is the count
    // 0c000000 in the expected bytes.
    return Shelf{QStringLiteral("Zo\u00eb \u20ac\U0001D11E"),
                 sample(),
                 {sample(), Sample{QString(), -1, DateTime::fromMSecsSinceEpoch(1000, true), {}}},
                 0.25};
}

// One value with its exact encoding. The name becomes the suffix of the generated test, so it has
// to be unique and made of letters, digits or underscores.
struct GoldenCase
{
    const char *name;
    StoreValue value;
    const char *bytes; // hex, spaces ignored
};

// Spaces are stripped so that the cases can group tag, count and payload for the eye. The
// temporary array lives until the call to hex has returned, which keeps the pointer from constData
// valid for long enough.
QByteArray goldenBytes(const char *text)
{
    return hex(QByteArray(text).replace(' ', "").constData());
}

// Each value starts with a tag byte, and counts are 32-bit little-endian. Integers are stored as
// 64-bit floats: 1 is 3ff0000000000000, which appears reversed as 000000000000f03f. Typed lists
// carry one tag for the whole list, whereas 0a tags each element. A record has a field count and
// then pairs of index and tagged value; the raw record under 5c has neither count nor indices. A
// big integer has a one-byte length, here 0x15 for its 21 characters.
std::vector<GoldenCase> goldenCases()
{
    // The same instant serves for the UTC and the local case, so their eight payload bytes agree
    // (1000.0 as a float) and only the trailing flag differs, 01 against 00.
    const DateTime utc = DateTime::fromMSecsSinceEpoch(1000, true);
    return {
        {"Null", StoreValue(), "00"},
        {"Integer", StoreValue::fromInt(1), "01 000000000000f03f"},
        {"NegativeInteger", StoreValue::fromInt(-2), "01 00000000000000c0"},
        {"Double", StoreValue::fromDouble(1.5), "02 000000000000f83f"},
        {"BoolTrue", StoreValue::fromBool(true), "03 01"},
        {"BoolFalse", StoreValue::fromBool(false), "03 00"},
        {"Text", StoreValue::fromText(QStringLiteral("h\u00e9")), "04 03000000 68c3a9"},
        {"EmptyText", StoreValue::fromText(QString()), "04 00000000"},
        {"Bytes", StoreValue::fromBytes(hex("0102ff")), "05 03000000 0102ff"},
        {"IntegerList", StoreValue::fromIntList({1, -2}),
         "06 02000000 000000000000f03f 00000000000000c0"},
        {"DoubleList", StoreValue::fromDoubleList({0.5}), "07 01000000 000000000000e03f"},
        {"BoolList", StoreValue::fromBoolList({true, false}), "08 02000000 0100"},
        {"TextList", StoreValue::fromTextList({QStringLiteral("a"), QString()}),
         "09 02000000 01000000 61 00000000"},
        {"ListOfAny",
         StoreValue::fromList(
             {StoreValue(), StoreValue::fromInt(1), StoreValue::fromText(QStringLiteral("x"))}),
         "0a 03000000 00 01000000000000f03f 04 01000000 78"},
        {"Map",
         StoreValue::fromMap(
             {{StoreValue::fromText(QStringLiteral("k")), StoreValue::fromBool(true)}}),
         "0b 01000000 04 01000000 6b 03 01"},
        {"DateTimeUtc", StoreValue::fromDateTime(utc), "12 0000000000408f40 01"},
        {"DateTimeLocal", StoreValue::fromDateTime(utc.toLocal()), "12 0000000000408f40 00"},
        {"BigInteger",
         StoreValue::fromBigInt(*StoreBigInt::fromText(QStringLiteral("-12345678901234567890"))),
         "11 15 2d3132333435363738393031323334353637383930"},
        {"Record", StoreValue::fromRecord(sample()),
         "25 04 00 04 01000000 6e 01 01 0000000000000040 02 00 03 09 01000000 01000000 74"},
        {"RecordOfRecordsWrittenOutOfOrder", StoreValue::fromRecord(shelf()),
         "26 04 00 04 0c000000 5a6fc3ab20e282acf09d849e"
         " 01 25 04 00 04 01000000 6e 01 01 0000000000000040 02 00 03 09 01000000 01000000 74"
         " 02 0a 02000000"
         " 25 04 00 04 01000000 6e 01 01 0000000000000040 02 00 03 09 01000000 01000000 74"
         " 25 04 00 04 00000000 01 01 000000000000f0bf 02 12 0000000000408f40 01 03 09 00000000"
         " 03 02 000000000000d03f"},
        {"RecordWithoutItsOptionalRecord", StoreValue::fromRecord(Shelf{}),
         "26 04 00 04 00000000 01 00 02 0a 00000000 03 02 0000000000000000"},
        {"RawRecord", StoreValue::fromRecord(Binned{sample(), QStringLiteral("k"), 1000}),
         "5c 25 04 00 04 01000000 6e 01 01 0000000000000040 02 00 03 09 01000000 01000000 74"
         " 04 01000000 6b 01 0000000000408f40"},
    };
}

// Runs the one test body below once for each entry of goldenCases.
class GoldenValue : public ::testing::TestWithParam<GoldenCase>
{};

// Writing and reading are checked against the same golden text independently. The reader gets the
// expected bytes and not the writer's output, so an error made alike on both sides can't cancel
// itself out.
TEST_P(GoldenValue, EncodesToTheFormatBytesAndReadsBack)
{
    const GoldenCase &c = GetParam();
    QByteArray out;
    ASSERT_TRUE(StoreCodec::writeValue(out, c.value, testRegistry()).ok());
    // Both sides are turned into spaced hex so that a mismatch prints readable bytes.
    EXPECT_EQ(out.toHex(' ').toStdString(), goldenBytes(c.bytes).toHex(' ').toStdString());

    QString error;
    const auto back = StoreCodec::readValue(goldenBytes(c.bytes), testRegistry(), &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(*back, c.value) << back->debugString().toStdString();
    // The kind is compared on its own, so the test doesn't depend on how strictly equality tells
    // kinds apart, such as integer 1 and double 1.0.
    EXPECT_EQ(back->kind(), c.value.kind());
}

// The generator lambda names each test after its case, so a failure shows the kind of value and
// not just an index.
INSTANTIATE_TEST_SUITE_P(EveryTag, GoldenValue, ::testing::ValuesIn(goldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StoreCodec, IntegersAreExactUpTo2To53Only)
{
    // 2^53 + 1 is 9007199254740993, which a 64-bit float can't hold. It lies halfway between two
    // floats and rounds to the even one, 9007199254740992, so the write succeeds and the value
    // read is one lower.
    const qint64 big = (qint64(1) << 53) + 1;
    QByteArray out;
    ASSERT_TRUE(StoreCodec::writeValue(out, StoreValue::fromInt(big), testRegistry()).ok());
    const auto back = StoreCodec::readValue(out, testRegistry());
    ASSERT_TRUE(back && back->intValue());
    EXPECT_EQ(*back->intValue(), qint64(1) << 53);
}

TEST(StoreCodec, IntegersReadByTruncationTowardZero)
{
    // -2.75 and 2.75 as f64 with the integer tag.
    const auto negative = StoreCodec::readValue(hex("0100000000000006c0"), testRegistry());
    // Rounding to nearest would give 3 and -3, and rounding down would give -3 for the negative
    // one. Only dropping the fraction gives 2 and -2.
    const auto positive = StoreCodec::readValue(hex("010000000000000640"), testRegistry());
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(*negative->intValue(), -2);
    EXPECT_EQ(*positive->intValue(), 2);
}

TEST(StoreCodec, ZonelessDateTimeTagReadsAsLocalTime)
{
    // Tag 10 has the same float of milliseconds as tag 12 but no flag byte after it, so nine bytes
    // are the complete value. The writer uses 12, as the golden cases show; 10 is covered for
    // reading only.
    const auto value = StoreCodec::readValue(hex("100000000000408f40"), testRegistry());
    ASSERT_TRUE(value && value->dateTime());
    EXPECT_FALSE(value->dateTime()->isUtc());
    EXPECT_EQ(value->dateTime()->msecsSinceEpoch(), 1000);
}

TEST(StoreCodec, DateTimesBefore1970RoundDownToTheMillisecond)
{
    // The format stores whole milliseconds, so -1.5 has to go one way or the other. Rounding down
    // gives -2.0, bytes 00000000000000c0, where truncation would give -1. The half millisecond is
    // lost, and the value reads back as -2000 microseconds.
    const auto before = DateTime::fromUSecsSinceEpoch(-1500, true); // -1.5 ms
    QByteArray out;
    ASSERT_TRUE(StoreCodec::writeValue(out, StoreValue::fromDateTime(before), testRegistry()));
    EXPECT_EQ(out.toHex().toStdString(), "12"
                                         "00000000000000c0"
                                         "01"); // -2.0
    const auto back = StoreCodec::readValue(out, testRegistry());
    ASSERT_TRUE(back && back->dateTime());
    EXPECT_EQ(back->dateTime()->usecsSinceEpoch(), -2000);
    EXPECT_TRUE(back->dateTime()->isUtc());
}

TEST(StoreCodec, NonZeroByteReadsAsTrue)
{
    // The writer produces 00 or 01, but the reader accepts 7f as true as well.
    const auto value = StoreCodec::readValue(hex("037f"), testRegistry());
    ASSERT_TRUE(value && value->boolValue());
    EXPECT_TRUE(*value->boolValue());
}

// The reader has to parse the unknown field 9 by its own tag to find where the next field begins.
// For the repeated field 1 the later value wins: 1.0 comes first, then 4.0, and count ends as 4.
TEST(StoreCodec, RecordReaderTakesFieldsInAnyOrderAndSkipsUnknownOnes)
{
    // Fields 3, 9 (unknown), 1, 0 and a repeated 1; field 2 missing reads as none.
    const QByteArray bytes = hex("25 05"
                                 "03 09 00000000"
                                 "09 03 01"
                                 "01 01 000000000000f03f"
                                 "00 04 01000000 6e"
                                 "01 01 0000000000001040");
    const auto value = StoreCodec::readValue(bytes, testRegistry());
    ASSERT_TRUE(value);
    const Sample *s = value->recordPtr<Sample>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, QStringLiteral("n"));
    EXPECT_EQ(s->count, 4);
    EXPECT_FALSE(s->when.has_value());
    EXPECT_TRUE(s->tags.isEmpty());
}

// Field 3 is normally written with the text list tag 09. Here it arrives under 0a, where each
// element has a tag of its own, and must still become the same string list.
TEST(StoreCodec, TypedListFieldsAlsoReadFromAListOfValues)
{
    // Field 3 stored as a list of any values holding texts.
    const QByteArray bytes =
        hex("25 03 00 04 01000000 6e 01 01 0000000000000000 03 0a 01000000 04 01000000 74");
    const auto value = StoreCodec::readValue(bytes, testRegistry());
    ASSERT_TRUE(value && value->recordPtr<Sample>());
    EXPECT_EQ(value->recordPtr<Sample>()->tags, QStringList{QStringLiteral("t")});
}

// Input that must not decode. There is no expected message, because the test only asks that some
// error text is given.
struct BadCase
{
    const char *name;
    const char *bytes;
};

class DamagedValue : public ::testing::TestWithParam<BadCase>
{};

// Both halves matter to callers: no value may come back, and the reason must be filled in.
TEST_P(DamagedValue, FailsWithAnErrorInsteadOfAValue)
{
    QString error;
    const auto value = StoreCodec::readValue(goldenBytes(GetParam().bytes), testRegistry(), &error);
    EXPECT_FALSE(value.has_value());
    EXPECT_FALSE(error.isEmpty());
}

// The huge counts claim far more elements than there are bytes, ffffffff being 4294967295, so a
// count has to be held against the remaining input before it is relied on. c328 lacks a
// continuation byte, and eda080 encodes the surrogate U+D800. The two float cases are a NaN and an
// infinity, and 3161 is the text "1a". In the record cases one has only field 0, and another has a
// bool where the name should be.
INSTANTIATE_TEST_SUITE_P(
    Reader, DamagedValue,
    ::testing::Values(BadCase{"Empty", ""}, BadCase{"ShortDouble", "02 0000"},
                      BadCase{"TextLongerThanTheBytes", "04 ffffffff 61"},
                      BadCase{"HugeListCount", "0a ffffffff 00"},
                      BadCase{"HugeIntListCount", "06 ffffff0f 00"},
                      BadCase{"MalformedUtf8", "04 02000000 c328"},
                      BadCase{"EncodedSurrogate", "04 03000000 eda080"},
                      BadCase{"UnknownTag", "0d"}, BadCase{"ReferenceListTag", "0c 00000000"},
                      BadCase{"UnregisteredRecord", "30 00"},
                      BadCase{"IntegerIsNaN", "01 000000000000f87f"},
                      BadCase{"DateTimeOutOfRange", "12 000000000000f07f 01"},
                      BadCase{"BigIntegerNotANumber", "11 02 3161"},
                      BadCase{"RecordMissingRequiredField", "25 01 00 04 01000000 6e"},
                      BadCase{"RecordFieldOfAnotherKind",
                              "25 04 00 03 01 01 01 0000000000000040 02 00 03 09 00000000"},
                      BadCase{"RawRecordCutShort", "5c 25 00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StoreCodec, TextIsWrittenAsQtEncodesItInUtf8)
{
    // Runs of ASCII around the four-character steps, every length of UTF-8 sequence, and
    // surrogates without their pair (which become '?').
    const QString cases[] = {
        QString(),
        QStringLiteral("abc"),
        QStringLiteral("abcd"),
        QStringLiteral("abcdefghi"),
        QStringLiteral("abc\u00e9defgh\u00e9"),
        QStringLiteral("\u07ff\u0800\u20ac\ufffe\uffff"),
        QStringLiteral("a\U0001F600bcde\U0010FFFF"),
        QString(QChar(0xd83d)),
        QString(QChar(0xd83d)) + QStringLiteral("abcd"),
        QString(QChar(0xde00)) + QStringLiteral("x"),
        QString(QChar(0xd83d)) + QChar(0xd83d) + QChar(0xde00),
        QString(1000, QChar(0x416)) + QString(1000, QLatin1Char('z')),
    };
    // Each text is written alone and then twice in a list, so both ways of emitting text are
    // compared with what QString::toUtf8 gives.
    for (const QString &text : cases) {
        QByteArray out;
        ASSERT_TRUE(StoreCodec::writeValue(out, StoreValue::fromText(text), testRegistry()));
        const QByteArray utf8 = text.toUtf8();
        char count[4];
        qToLittleEndian(quint32(utf8.size()), count);
        // The expected bytes are built by hand: tag 04, the UTF-8 length as four little-endian
        // bytes, then the text itself. The count is in bytes, not characters.
        EXPECT_EQ(
            out.toHex().toStdString(),
            QByteArray(QByteArray(1, '\x04') + QByteArray(count, 4) + utf8).toHex().toStdString());
        QByteArray list;
        ASSERT_TRUE(
            StoreCodec::writeValue(list, StoreValue::fromTextList({text, text}), testRegistry()));
        // mid(5) skips the list's tag and its count, and out.mid(1) skips the tag of the single
        // text. What remains in both is count and bytes, which the list must hold twice in a row.
        EXPECT_EQ(list.mid(5).toHex().toStdString(),
                  QByteArray(out.mid(1) + out.mid(1)).toHex().toStdString());
    }
}

TEST(StoreCodec, Utf8CheckAgreesWithQtsStrictDecoder)
{
    // Besides well-formed text the cases hold overlong forms (c0af, e080af), surrogates (eda080,
    // edbfbf), code points above U+10FFFF (f4908080), a lone continuation byte and sequences cut
    // short. The last case puts the cut after eight ASCII bytes, so a check that takes ASCII in
    // larger steps still has to look at the end.
    const std::vector<QByteArray> cases{"",
                                        "plain ascii text",
                                        hex("c3a9"),
                                        hex("e282ac"),
                                        hex("f09f9880"),
                                        hex("efbbbf61"),
                                        hex("c0af"),
                                        hex("c1bf"),
                                        hex("e080af"),
                                        hex("eda080"),
                                        hex("edbfbf"),
                                        hex("f08f8080"),
                                        hex("f4908080"),
                                        hex("f5808080"),
                                        hex("ff"),
                                        hex("80"),
                                        hex("c3"),
                                        hex("e282"),
                                        hex("f09f98"),
                                        hex("61c3a9e282acf09f9880"),
                                        hex("6161616161616161c3")};
    for (const QByteArray &bytes : cases) {
        // A new decoder for each case keeps an earlier error from carrying over. Stateless makes a
        // sequence cut off at the end count as an error, where a stateful decoder would wait for
        // more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode is lazy: the work is done by the conversion to QString. hasError means something
        // only after this line, so the two can't be swapped.
        const QString text = decoder.decode(bytes);
        EXPECT_EQ(StoreCodec::isValidUtf8(bytes), !decoder.hasError()) << bytes.toHex().data();
    }
    // A byte order mark at the start is part of the text.
    const auto value = StoreCodec::readValue(hex("04 04000000 efbbbf61"), testRegistry());
    // Qt's decoder drops a leading byte order mark by default, so comparing validity alone
    // wouldn't notice if the codec lost it too. The text must keep U+FEFF as its first character.
    ASSERT_TRUE(value && value->text());
    EXPECT_EQ(*value->text(), QString(QChar(0xfeff)) + QLatin1Char('a'));
}

// Each round adds a list holding one element, five bytes, and the null at the end closes the
// innermost one. The input is well formed, so only a limit on depth can refuse it; a reader that
// recursed 100,000 levels would risk running out of stack.
TEST(StoreCodec, DeepNestingIsRefusedNotFollowed)
{
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes += hex("0a01000000");
    }
    bytes += hex("00");
    QString error;
    EXPECT_FALSE(StoreCodec::readValue(bytes, testRegistry(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(StoreCodec, ValuesWithoutAFormAreRefused)
{
    struct Unregistered
    {
        int x = 0;
    };
    // The marker text shows that a failed write gives the buffer back unchanged, neither emptied
    // nor with part of a value behind the old content.
    QByteArray out = "keep";
    EXPECT_FALSE(
        StoreCodec::writeValue(out, StoreValue::fromRecord(Unregistered{}), testRegistry()));
    EXPECT_EQ(out, QByteArray("keep"));
    // Deep inside a record that has a form, the first failure is reported and nothing is left.
    const Shelf shelved{QStringLiteral("s"), sample(), {sample()}, 1};
    // The first element encodes without trouble, so bytes have been produced by the time the
    // second is refused. Those have to be taken back too.
    const StoreValue inList = StoreValue::fromList(
        {StoreValue::fromRecord(shelved), StoreValue::fromRecord(Unregistered{})});
    const StoreResult refused = StoreCodec::writeValue(out, inList, testRegistry());
    EXPECT_TRUE(refused.error.contains(QStringLiteral("unknown type")))
        << refused.error.toStdString();
    EXPECT_EQ(out, QByteArray("keep"));

    // Records whose adapters write more fields than a count byte holds, or an index above 255.
    struct Wide
    {
        // The two numbers steer the adapter below: how many fields it writes, and under which
        // index it writes all of them.
        int fields = 0;
        int index = 0;
    };
    TypeRegistry registry;
    ASSERT_TRUE(registry.registerRecord<Wide>(
        1, QStringLiteral("Wide"),
        [](RecordWriter &w, const Wide &wide) {
            for (int i = 0; i < wide.fields; ++i) {
                w.write(wide.index, i);
            }
        },
        [](RecordReader &) -> std::optional<Wide> { return std::nullopt; }));
    // 255 fields are the most a count byte holds, so this write must pass. It also adds to the
    // buffer, which is why the marker is set again on the next line.
    EXPECT_TRUE(StoreCodec::writeValue(out, StoreValue::fromRecord(Wide{255, 0}), registry));
    out = "keep";
    const StoreResult tooMany =
        StoreCodec::writeValue(out, StoreValue::fromRecord(Wide{256, 0}), registry);
    EXPECT_EQ(tooMany.error.toStdString(), "Wide has more than 255 fields");
    // One field is enough here, so the index 256 is the only thing wrong and the message must name
    // it.
    const StoreResult farIndex =
        StoreCodec::writeValue(out, StoreValue::fromRecord(Wide{1, 256}), registry);
    EXPECT_EQ(farIndex.error.toStdString(), "Field index 256 of Wide is outside 0..255");
    EXPECT_EQ(out, QByteArray("keep"));

    QByteArray key;
    // The limit for a text key is 255 bytes, since its length is stored in one byte.
    EXPECT_FALSE(StoreCodec::writeKey(key, StoreKey(QString(256, QLatin1Char('k')))));
    EXPECT_TRUE(StoreCodec::writeKey(key, StoreKey(QString(255, QLatin1Char('k')))));
    // 128 two-byte characters are 256 bytes of UTF-8.
    EXPECT_FALSE(StoreCodec::writeKey(key, StoreKey(QString(128, QChar(0xe9)))));
}

// An integer key is 00 and four little-endian bytes, so 0x01020304 appears as 04030201. A text key
// is 01, a length byte and the UTF-8 text. The second write appends to the first.
TEST(StoreCodec, KeysHaveTheirTwoForms)
{
    QByteArray out;
    ASSERT_TRUE(StoreCodec::writeKey(out, StoreKey(quint32(0x01020304))));
    ASSERT_TRUE(StoreCodec::writeKey(out, StoreKey(QStringLiteral("ab"))));
    EXPECT_EQ(out.toHex().toStdString(), "0004030201"
                                         "01026162");
}

// The length 0x14 is 20 and counts the whole frame, itself and the checksum included: 4 + 3 for
// the key + 9 for the integer + 4.
TEST(StoreFrame, PlainFrameMatchesTheFormat)
{
    const StoreValue one = StoreValue::fromInt(1);
    const auto frame =
        StoreCodec::buildFrame(StoreKey(QStringLiteral("a")), &one, testRegistry(), nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->toHex().toStdString(), "14000000"
                                            "010161"
                                            "01000000000000f03f"
                                            "6e1d020f");

    // A null value pointer means deletion. The frame then goes from the key straight to the
    // checksum, 11 bytes in all.
    const auto deletion =
        StoreCodec::buildFrame(StoreKey(QStringLiteral("a")), nullptr, testRegistry(), nullptr);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->size(), 4 + 3 + 4);
}

// The 9 that is passed in comes out as tag 0x29, which is 41 and so 32 higher. Two fields follow:
// the integer 3 and then the shelf, whose 136 bytes are those of its golden case. With length, key
// and checksum that makes 0xa0, or 160 bytes.
TEST(StoreFrame, HeadFrameMatchesTheFormat)
{
    // A record of the head's type: the part's key as field 0, the rest as field 1.
    const auto frame =
        StoreCodec::buildHeadFrame(StoreKey(QStringLiteral("a")), 9, 3,
                                   StoreValue::fromRecord(shelf()), testRegistry(), nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->toHex().toStdString(),
              "a0000000"
              "010161"
              "29020001000000000000084001"
              "260400040c0000005a6fc3ab20e282acf09d849e0125040004010000006e0101000000000000004002"
              "000309010000000100000074020a0200000025040004010000006e01010000000000000040020003"
              "0901000000010000007425040004000000000101000000000000f0bf02120000000000408f400103"
              "09000000000302000000000000d03f"
              "57b73696");
}

// Key 00..1f, IV 00..0f, value text "hello", key "a"; produced with the openssl command line.
const char *const encryptedFrameHex = "2b000000010161000102030405060708090a0b0c0d0e0f"
                                      "c8990a9890c296f9908e9dd1de2cc7c1a0f53086";

// The bytes 00 to 1f in order, the key with which the frame above was produced. Another key would
// make that constant useless.
QByteArray knownKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i) {
        key.append(char(i));
    }
    return key;
}

// Checks the cipher against bytes made by another program, so agreement doesn't rest on this code
// alone. The frame is 0x2b, or 43 bytes: length 4, key 3, IV 16, one encrypted block of 16 and
// checksum 4.
TEST(StoreFrame, EncryptedFrameDecryptsWithItsKey)
{
    const auto cipher = StoreCipher::fromKey(knownKey());
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->keyChecksum(), 0xbe1d6680u);

    std::vector<StoreCodec::ScannedFrame> frames;
    const auto scan = StoreCodec::scanFrames(hex(encryptedFrameHex), testRegistry(), &*cipher,
                                             [&](auto &&f) { frames.push_back(std::move(f)); });
    EXPECT_EQ(scan.end, StoreCodec::ScanResult::End::Complete);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].key, StoreKey(QStringLiteral("a")));
    ASSERT_TRUE(frames[0].value);
    EXPECT_EQ(*frames[0].value, StoreValue::fromText(QStringLiteral("hello")));

    // The same IV gives the same bytes.
    const QByteArray value =
        cipher->encryptWithIv(hex("040500000068656c6c6f"), hex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(value.toHex().toStdString(),
              "000102030405060708090a0b0c0d0e0fc8990a9890c296f9908e9dd1de2cc7c1");
}

TEST(StoreFrame, EncryptedFramesGetAFreshIvAndFailUnderAnotherKey)
{
    const auto cipher = StoreCipher::fromKey(knownKey());
    QByteArray otherKey = knownKey();
    // One changed byte, from 0 to 'x', is enough to make it another key.
    otherKey[0] = 'x';
    const auto other = StoreCipher::fromKey(otherKey);
    ASSERT_TRUE(cipher && other);

    const StoreValue text = StoreValue::fromText(QString(16, QLatin1Char('p')));
    const auto a =
        StoreCodec::buildFrame(StoreKey(QStringLiteral("k")), &text, testRegistry(), &*cipher);
    const auto b =
        StoreCodec::buildFrame(StoreKey(QStringLiteral("k")), &text, testRegistry(), &*cipher);
    ASSERT_TRUE(a && b);
    // The IV starts at offset 7, behind the 4-byte length and the 3-byte key. Key and value are
    // the same in both frames, so only a new IV for each one can make these bytes differ.
    EXPECT_NE(a->mid(7, 16), b->mid(7, 16)); // IVs differ
    // 21 bytes of tagged value pad to 32: length + key + IV + 2 blocks + checksum.
    EXPECT_EQ(a->size(), 4 + 3 + 16 + 32 + 4);

    const auto scan = StoreCodec::scanFrames(*a, testRegistry(), &*other, [](auto &&) {});
    EXPECT_EQ(scan.end, StoreCodec::ScanResult::End::Damaged);
    // The very first frame fails, so no byte of the data counts as valid.
    EXPECT_EQ(scan.validEnd, 0);
}

// Padding is added even when the input already fills its block: 16 bytes become 32 behind the IV,
// while 15 become 16. The reader can thus always take padding off.
TEST(StoreFrame, PaddingOfAFullBlockIsAWholeBlock)
{
    const auto cipher = StoreCipher::fromKey(knownKey());
    const QByteArray iv(16, '\0');
    EXPECT_EQ(cipher->encryptWithIv(QByteArray(16, 'a'), iv).size(), 16 + 32);
    EXPECT_EQ(cipher->encryptWithIv(QByteArray(15, 'a'), iv).size(), 16 + 16);
    const auto back = cipher->decrypt(cipher->encryptWithIv(QByteArray(16, 'a'), iv));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, QByteArray(16, 'a'));
    // 24 bytes are an IV and half a block. Encrypted data comes in whole blocks, so this is
    // refused.
    EXPECT_FALSE(cipher->decrypt(QByteArray(24, 'a')).has_value());
}

// cbf43926 is the well-known check value of CRC-32 for "123456789". Passing the checksum of the
// first part as seed for the second must give the same result as one run over the whole.
TEST(StoreFrame, Crc32ContinuesFromItsSeed)
{
    EXPECT_EQ(storeCrc32("123456789"), 0xcbf43926u);
    EXPECT_EQ(storeCrc32("6789", storeCrc32("12345")), 0xcbf43926u);
}

} // namespace
