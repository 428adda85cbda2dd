/*
 * Pins the stored bytes of records and checks that they read back. encode() and decode() pass
 * through StoreCodec with one shared registry, and roundTrip() joins the two. For damaged or older
 * data, fieldsOf() splits a stored record into index and value pairs, withField() changes one of
 * them and recordBytes() puts them together again for reading. The golden bytes are built by small
 * helpers apart from the codec, so a change in the stored form shows even where writing and
 * reading still agree.
 */
#include "record_samples.h"

#include "class_services/record_adapters.h"

#include "local_store/store_codec.h"
#include "local_store/type_registry.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

TypeRegistry &registry()
{
    static TypeRegistry instance;
    // The second static makes registration run once for the shared registry, as a repeated call
    // fails. The lambda returns true even after an error, so a failed registration is reported but
    // not tried again.
    static const bool registered = [] {
        const StoreResult result = registerRecordAdapters(instance);
        EXPECT_TRUE(result.ok()) << result.error.toStdString();
        return true;
    }();
    Q_UNUSED(registered);
    return instance;
}

QByteArray encode(const StoreValue &value)
{
    QByteArray bytes;
    const StoreResult result = StoreCodec::writeValue(bytes, value, registry());
    // EXPECT doesn't leave the function: after a failed write the bytes are still returned, and
    // the calling test can report a mismatch as well.
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    return bytes;
}

// A failed read gives an empty optional and no test failure, so callers can use this for bytes
// that are meant to be refused.
template<typename T> std::optional<T> decode(const QByteArray &bytes, QString *error = nullptr)
{
    const auto value = StoreCodec::readValue(bytes, registry(), error);
    if (!value) {
        return std::nullopt;
    }
    return value->as<T>();
}

template<typename T> std::optional<T> roundTrip(const T &record)
{
    return decode<T>(encode(StoreValue::fromRecord(record)));
}

// Little helpers to spell out expected bytes.
QByteArray f64(double value)
{
    // The bits are copied into an integer so that qToLittleEndian can put them in the same order
    // on any host.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char out[8];
    qToLittleEndian(bits, out);
    return QByteArray(out, 8);
}

QByteArray u8(int value)
{
    // A value up to 255 fits, even where char is signed: the cast keeps the low eight bits, as for
    // field index 200 below.
    return QByteArray(1, char(value));
}

QByteArray text(const char *utf8)
{
    const QByteArray bytes(utf8);
    char count[4];
    // The count is in UTF-8 bytes, not characters: "½?" gives 3, written as 3, 0, 0, 0. The array
    // is built from a C string, so a zero byte in the text would end it early.
    qToLittleEndian(quint32(bytes.size()), count);
    return u8(4) + QByteArray(count, 4) + bytes;
}

// The stored form of a record from chosen fields: lets a test drop or add indices.
QByteArray recordBytes(int typeId, const std::vector<std::pair<int, StoreValue>> &fields)
{
    // A record starts with its type id plus 32 and its number of fields, one byte each, so an
    // exam, id 4, starts with 36. The count follows the list given: dropping a field makes
    // well-formed bytes that lack an index, not bytes cut short.
    QByteArray out = u8(typeId + 32) + u8(int(fields.size()));
    for (const auto &[index, value] : fields) {
        out += u8(index) + encode(value);
    }
    return out;
}

// The fields of a record as its adapter stores them, read back one by one.
template<typename Adapter, typename Record>
std::vector<std::pair<int, StoreValue>> fieldsOf(const Record &record)
{
    const QByteArray bytes = encode(StoreValue::fromRecord(record));
    EXPECT_GE(bytes.size(), 2);
    EXPECT_EQ(quint8(bytes[0]), Adapter::typeId + 32);
    std::vector<std::pair<int, StoreValue>> fields;
    qsizetype at = 2;
    for (int i = 0; i < quint8(bytes[1]) && at < bytes.size(); ++i) {
        // A field is an index byte and then a value whose length isn't stored in front of it. The
        // decoder starts just after the index, and its position afterwards tells how many bytes
        // the value took, so the next field lies 1 + position further on.
        ValueDecoder decoder(QByteArrayView(bytes).sliced(at + 1), registry());
        std::optional<StoreValue> value = decoder.readValue();
        EXPECT_TRUE(value.has_value()) << decoder.error().toStdString();
        fields.emplace_back(quint8(bytes[at]), value.value_or(StoreValue()));
        at += 1 + decoder.position();
    }
    // Bytes left over here would mean that the count byte and the fields disagree.
    EXPECT_EQ(at, bytes.size());
    return fields;
}

std::vector<std::pair<int, StoreValue>> withField(std::vector<std::pair<int, StoreValue>> fields,
                                                  int index, std::optional<StoreValue> value)
{
    // The old field is removed and the new one added at the end, so the fields may no longer be in
    // index order. An empty optional drops the index altogether, while a default StoreValue keeps
    // the index with a stored null; the read table needs both.
    std::erase_if(fields, [index](const auto &f) { return f.first == index; });
    if (value) {
        fields.emplace_back(index, *value);
    }
    return fields;
}

TEST(RecordAdapters, RegisterAllTwentySevenUnderTheirIds)
{
    // 6 is the head of a kept attempt (its answers and state, the content kept apart).
    const int ids[] = {0,  1,  2,  4,  5,  6,  7,  9,  10, 12, 13, 14, 15, 16,
                       20, 21, 30, 31, 32, 33, 34, 35, 36, 37, 40, 60, 61};
    for (int id : ids) {
        EXPECT_NE(registry().adapterForTypeId(id), nullptr) << id;
    }
    int registered = 0;
    for (int id = 0; id <= TypeRegistry::maxTypeId; ++id) {
        // Counting over the whole id range catches an adapter registered under an id that the list
        // above lacks.
        registered += registry().adapterForTypeId(id) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(registered, 27);
    EXPECT_EQ(registry().typeIdOf<Exam>(), 4);
    EXPECT_EQ(registry().typeIdOf<Duration>(), 40);
    EXPECT_EQ(registry().typeIdOf<RecycledAssignment>(), 61);

    // Registering twice fails: every id is taken.
    EXPECT_FALSE(registerRecordAdapters(registry()).ok());
}

TEST(RecordAdapters, GoldenBytes)
{
    struct Case
    {
        const char *name;
        StoreValue value;
        QByteArray bytes;
    };
    // TimeOfDay shows the layout: its id 7 gives 39, then 2 for two fields, index 0 with 23 and
    // index 1 with 59. Whole numbers are written as eight-byte doubles behind tag 1, while the
    // essay score 5.0 has tag 2. Durations lose what lies below a millisecond: 999'900 µs gives
    // 999 and 400 µs gives 0. Absent options keep their index, followed by a single 0 byte.
    const Case cases[] = {
        {"TimeOfDay", StoreValue::fromRecord(TimeOfDay{23, 59}),
         u8(39) + u8(2) + u8(0) + u8(1) + f64(23) + u8(1) + u8(1) + f64(59)},
        {"AnswerHoldsItsQuestion", StoreValue::fromRecord([] {
             Answer answer;
             // Two characters but three bytes in UTF-8, so a length counted in characters would
             // show up as a mismatch.
             answer.question.question = u"\u00bd?"_s;
             answer.question.image = QByteArray("\x01\x02", 2);
             answer.useranswer = u"C"_s;
             answer.isanswered = true;
             return answer;
         }()),
         u8(33) + u8(5) + u8(0) +
             (u8(32) + u8(8) + u8(0) + text("") + u8(1) + text("\xc2\xbd?") + u8(2) +
              text("normal") + u8(3) + u8(0) + u8(4) + u8(3) + u8(0) + u8(5) + u8(3) + u8(0) +
              u8(6) + text("") + u8(7) + u8(5) + QByteArray("\x02\0\0\0\x01\x02", 6)) +
             u8(1) + text("C") + u8(2) + u8(3) + u8(1) + u8(3) + u8(3) + u8(0) + u8(4) + u8(8) +
             QByteArray("\x05\0\0\0\0\0\0\0\0", 9)},
        {"BlurMonitorListsTimesAndDurations",
         StoreValue::fromRecord(BlurMonitor({DateTime::fromMSecsSinceEpoch(1000, true)}, {7ms})),
         u8(46) + u8(2) + u8(0) + u8(10) + QByteArray("\x01\0\0\0", 4) + u8(18) + f64(1000) +
             u8(1) + u8(1) + u8(10) + QByteArray("\x01\0\0\0", 4) +
             (u8(72) + u8(1) + u8(0) + u8(1) + f64(7))},
        {"DurationTruncatedToMilliseconds", StoreValue::fromRecord(Duration(999'900us)),
         u8(72) + u8(1) + u8(0) + u8(1) + f64(999)},
        {"SubMillisecondDurationIsZero", StoreValue::fromRecord(Duration(400us)),
         u8(72) + u8(1) + u8(0) + u8(1) + f64(0)},
        {"OptionsAllAbsent", StoreValue::fromRecord(Options{}),
         u8(34) + u8(5) + u8(0) + u8(0) + u8(1) + u8(0) + u8(2) + u8(0) + u8(3) + u8(0) + u8(4) +
             u8(0)},
        {"MarkedEssayEmpty", StoreValue::fromRecord(MarkedEssay{}),
         u8(53) + u8(2) + u8(0) + u8(10) + QByteArray(4, '\0') + u8(1) + u8(0)},
        {"EssayQuestion",
         StoreValue::fromRecord(EssayQuestion{std::nullopt, u"q"_s, std::nullopt, true, 5.0}),
         u8(42) + u8(5) + u8(0) + u8(0) + u8(1) + text("q") + u8(2) + u8(0) + u8(3) + u8(3) +
             u8(1) + u8(4) + u8(2) + f64(5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as hex text so that a failure message shows the bytes as readable digits.
        EXPECT_EQ(encode(c.value).toHex().toStdString(), c.bytes.toHex().toStdString());
    }
}

TEST(RecordAdapters, RecycleBinEntryHasNoCountByte)
{
    // The extra 789 µs are there to be lost: the write keeps whole milliseconds, so the entry
    // reads back as localTime(20).
    const DateTime deletedAt = Samples::localTime(20).addUSecs(789);
    RecycledExam entry{Samples::exam(), u"Physics"_s, deletedAt};
    const QByteArray bytes = encode(StoreValue::fromRecord(entry));
    // Its own tag, then straight away the exam's tag.
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(quint8(bytes[0]), 92);
    // 92 is 60 + 32 and 36 is 4 + 32. In the records with a count, this second byte would be the
    // number of fields.
    EXPECT_EQ(quint8(bytes[1]), 36);
    const QByteArray tail =
        text("Physics") + u8(1) + f64(double(entry.deletedAt.msecsSinceEpoch()));
    // The key and the time follow the exam without index bytes, so their order alone tells the
    // reader which is which.
    EXPECT_TRUE(bytes.endsWith(tail));

    // Read back with the milliseconds only, as a local time.
    const auto back = decode<RecycledExam>(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->exam == entry.exam);
    EXPECT_EQ(back->previousKey, entry.previousKey);
    EXPECT_EQ(back->deletedAt, Samples::localTime(20));
    EXPECT_NE(back->deletedAt, deletedAt);
    EXPECT_FALSE(back->deletedAt.isUtc());
}

TEST(RecordAdapters, RecycleBinEntryBeforeTheEpochRoundsDown)
{
    const DateTime before = DateTime::fromUSecsSinceEpoch(-1'500, false); // -1.5 ms
    RecycledAssignment entry{Samples::practice(), u"Quiz"_s, before};
    const auto back = roundTrip(entry);
    ASSERT_TRUE(back.has_value());
    // Rounded down, not toward zero: -1'500 µs becomes -2 ms, where plain integer division would
    // give -1 ms.
    EXPECT_EQ(back->deletedAt.usecsSinceEpoch(), -2'000);
    EXPECT_TRUE(back->assignment == entry.assignment);
}

TEST(RecordAdapters, RecycleBinEntryFailures)
{
    // Valid parts shared by the rows, so that what makes a row fail is the one part it replaces or
    // cuts.
    const QByteArray exam = encode(StoreValue::fromRecord(Samples::exam()));
    const QByteArray key = encode(StoreValue::fromText(u"Physics"_s));
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // With no indices to go by, a value with the wrong tag in any of the three places must fail
    // the read. 9e15 is still a whole number that a double holds exactly, so that row has to be
    // refused for its range. The last row cuts the eight bytes of the time to four.
    const Case cases[] = {
        {"OutOfRangeTime", u8(92) + exam + key + u8(1) + f64(9e15)},
        {"TimeAsDouble", u8(92) + exam + key + u8(2) + f64(1.5)},
        {"KeyNotText", u8(92) + exam + u8(1) + f64(1) + u8(1) + f64(0)},
        {"AssignmentInsteadOfExam",
         u8(92) + encode(StoreValue::fromRecord(Samples::practice())) + key + u8(1) + f64(0)},
        {"ShortBytes", u8(92) + exam + key + u8(1) + f64(0).left(4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(decode<RecycledExam>(c.bytes, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(RecordAdapters, EveryRecordRoundTrips)
{
    // roundTrip() returns an optional, and an empty one doesn't equal a record, so a failed read
    // fails the comparison too. BlurMonitor and the recycle bin entries have tests of their own,
    // as they can lose detail below a millisecond when written.
    EXPECT_EQ(roundTrip(Samples::question()), Samples::question());
    EXPECT_EQ(roundTrip(Samples::answer()), Samples::answer());
    EXPECT_EQ(roundTrip(Samples::options()), Samples::options());
    EXPECT_EQ(roundTrip(Samples::exam()), Samples::exam());
    EXPECT_EQ(roundTrip(Samples::takenExam()), Samples::takenExam());
    EXPECT_EQ(roundTrip(TimeOfDay{7, 5}), (TimeOfDay{7, 5}));
    EXPECT_EQ(roundTrip(Samples::essay()), Samples::essay());
    EXPECT_EQ(roundTrip(Samples::essayQuestion()), Samples::essayQuestion());
    EXPECT_EQ(roundTrip(Samples::answeredEssay()), Samples::answeredEssay());
    EXPECT_EQ(roundTrip(Samples::answeredEssayQuestion()), Samples::answeredEssayQuestion());
    EXPECT_EQ(roundTrip(Samples::suspicion()), Samples::suspicion());
    EXPECT_EQ(roundTrip(Samples::faceSuspicion()), Samples::faceSuspicion());
    EXPECT_EQ(roundTrip(Samples::markedEssayQuestion()), Samples::markedEssayQuestion());
    EXPECT_EQ(roundTrip(Samples::markedEssay()), Samples::markedEssay());
    EXPECT_EQ(roundTrip(Samples::essayAssignment()), Samples::essayAssignment());
    EXPECT_EQ(roundTrip(Samples::practice()), Samples::practice());
    EXPECT_EQ(roundTrip(Samples::assignmentQuestion()), Samples::assignmentQuestion());
    EXPECT_EQ(roundTrip(Samples::objAssignmentQuestion()), Samples::objAssignmentQuestion());
    EXPECT_EQ(roundTrip(Samples::answeredAssignment()), Samples::answeredAssignment());
    EXPECT_EQ(roundTrip(Samples::answeredAssignmentQuestion()),
              Samples::answeredAssignmentQuestion());
    EXPECT_EQ(roundTrip(Samples::objAnsweredAssignmentQuestion()),
              Samples::objAnsweredAssignmentQuestion());
    EXPECT_EQ(roundTrip(Samples::markedAssignmentQuestion()), Samples::markedAssignmentQuestion());
    EXPECT_EQ(roundTrip(Samples::markedAssignment()), Samples::markedAssignment());
}

TEST(RecordAdapters, BlurMonitorKeepsMillisecondsAndNoLossInProgress)
{
    DateTime now = Samples::localTime(30);
    Duration elapsed{0};
    // Both clocks capture by reference, so changing now and elapsed moves time for the monitor.
    BlurMonitor monitor([&now] { return now; }, [&elapsed] { return elapsed; });
    monitor.onBlur();
    now = now.addUSecs(1'234'567);
    // The wall clock and the elapsed time move on by the same amount, 1'234'567 µs, which is
    // stored as 1'234 ms.
    elapsed += Duration(1'234'567);
    monitor.onFocus();
    now = Samples::localTime(31);
    monitor.onBlur(); // in progress when written

    const auto back = roundTrip(monitor);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->blurTimestamps(), monitor.blurTimestamps());
    // One duration for two calls of onBlur(): the second loss was still open when written, and it
    // isn't taken up again after reading.
    EXPECT_EQ(back->blurDurations(), QList<Duration>{1'234ms});
    EXPECT_FALSE(back->hasLossInProgress());
}

TEST(RecordAdapters, AbsentOptionalFieldsAreNullAndReadBackAbsent)
{
    TakenExam t = Samples::takenExam();
    // An empty list isn't an absent one: it's stored as a list, so its index isn't among the null
    // ones below.
    t.answers.clear(); // an essay-only exam
    t.essayAnswers.reset();
    t.examId.reset();
    t.objSuspicion.reset();
    t.essaySuspicion.reset();
    t.objFaceSuspicion.reset();
    t.essayFaceSuspicion.reset();
    t.submittedAt.reset();
    const auto fields = fieldsOf<TakenExamAdapter>(t);
    // All 16 fields are written even with members absent. Seven of them are null, one for each
    // reset() above.
    ASSERT_EQ(fields.size(), 16u);
    for (const auto &[index, value] : fields) {
        const bool shouldBeNull = QList<int>{4, 6, 9, 10, 12, 13, 14}.contains(index);
        EXPECT_EQ(value.isNull(), shouldBeNull) << index;
    }
    EXPECT_EQ(roundTrip(t), t);

    Options none;
    EXPECT_EQ(roundTrip(none), none);
}

TEST(RecordAdapters, StoredReadTable)
{
    const auto exam = fieldsOf<ExamAdapter>(Samples::exam());
    const auto assignment = fieldsOf<AssignmentAdapter>(Samples::essayAssignment());
    const auto taken = fieldsOf<TakenExamAdapter>(Samples::takenExam());
    const auto answered = fieldsOf<AnsweredAssignmentAdapter>(Samples::answeredAssignment());
    // The text typed since a Save, kept beside the answer as saved.
    AnsweredEssayquestion essayDraft = Samples::answeredEssayQuestion();
    essayDraft.draft = u"[{\"insert\":\"typed\\n\"}]"_s;
    AnsweredAssignmentQuestion assignmentDraft = Samples::answeredAssignmentQuestion();
    assignmentDraft.draft = essayDraft.draft;
    // Both answers carry a draft, stored at index 3 here and at index 4 in the next. Dropping that
    // index must give the sample answer without a draft, and keeping it must bring the text back.
    const auto essayAnswer = fieldsOf<AnsweredEssayquestionAdapter>(essayDraft);
    const auto assignmentAnswer = fieldsOf<AnsweredAssignmentQuestionAdapter>(assignmentDraft);

    Exam noIdNoEssay = Samples::exam();
    noIdNoEssay.id.reset();
    noIdNoEssay.essay.reset();
    // Five members are reset, matching the five indices 0, 1, 5, 6 and 7 that the table drops from
    // the assignment.
    Assignment bare = Samples::essayAssignment();
    bare.id.reset();
    bare.essayQuestions.reset();
    bare.dueDate.reset();
    bare.accessKey.reset();
    bare.accessPassword.reset();

    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<StoreValue> expected; // nothing: the read fails
    };
    // Field 6 of an exam may be neither missing nor null, while a null id or essay reads as
    // absent. Types are held strictly: a duration of 45 stored as a double fails although it's
    // whole, unlike 45.0 in an essay's map form. In the nested withField calls {} is an empty
    // optional, so the index is dropped, not set to null. Index 200 is unknown to the exam and
    // gets skipped.
    const Case cases[] = {
        {"ExamWithoutField6Fails", recordBytes(4, withField(exam, 6, std::nullopt)), {}},
        {"ExamField6NullFails", recordBytes(4, withField(exam, 6, StoreValue())), {}},
        {"ExamNameAsIntegerFails", recordBytes(4, withField(exam, 0, StoreValue::fromInt(1))), {}},
        {"ExamDurationAsDoubleFails",
         recordBytes(4, withField(exam, 1, StoreValue::fromDouble(45))),
         {}},
        {"ExamNullIdAndEssay",
         recordBytes(4, withField(withField(exam, 15, StoreValue()), 11, StoreValue())),
         StoreValue::fromRecord(noIdNoEssay)},
        {"ExtraFieldIgnored",
         recordBytes(4, withField(exam, 200, StoreValue::fromText(u"later"_s))),
         StoreValue::fromRecord(Samples::exam())},
        {"TakenExamWithoutField15Fails", recordBytes(5, withField(taken, 15, std::nullopt)), {}},
        {"AssignmentWithoutField2Fails",
         recordBytes(30, withField(assignment, 2, std::nullopt)),
         {}},
        {"AssignmentWithoutField4Fails",
         recordBytes(30, withField(assignment, 4, std::nullopt)),
         {}},
        {"AssignmentWithoutField8Fails",
         recordBytes(30, withField(assignment, 8, std::nullopt)),
         {}},
        {"AssignmentWithoutField10Fails",
         recordBytes(30, withField(assignment, 10, std::nullopt)),
         {}},
        {"AssignmentMissingOptionalFieldsAbsent",
         recordBytes(
             30,
             withField(
                 withField(withField(withField(withField(assignment, 0, {}), 1, {}), 5, {}), 6, {}),
                 7, {})),
         StoreValue::fromRecord(bare)},
        // Stored before the copy kept whether its send got through: read as never tried.
        {"AnsweredAssignmentWithoutField10", recordBytes(32, withField(answered, 10, std::nullopt)),
         StoreValue::fromRecord(Samples::answeredAssignment())},
        // Stored before the text typed since a Save was kept: read as nothing typed since.
        {"AnsweredEssayquestionWithoutField3",
         recordBytes(13, withField(essayAnswer, 3, std::nullopt)),
         StoreValue::fromRecord(Samples::answeredEssayQuestion())},
        {"AnsweredEssayquestionWithItsDraft", recordBytes(13, essayAnswer),
         StoreValue::fromRecord(essayDraft)},
        {"AnsweredAssignmentQuestionWithoutField4",
         recordBytes(33, withField(assignmentAnswer, 4, std::nullopt)),
         StoreValue::fromRecord(Samples::answeredAssignmentQuestion())},
        {"AnsweredAssignmentQuestionWithItsDraft", recordBytes(33, assignmentAnswer),
         StoreValue::fromRecord(assignmentDraft)},
        {"TimeOfDayWithoutMinuteFails", recordBytes(7, {{0, StoreValue::fromInt(23)}}), {}},
        {"DurationAsTextFails", recordBytes(40, {{0, StoreValue::fromText(u"5"_s)}}), {}},
        {"ShortBeforeCount", u8(36), {}},
        {"ShortBeforeFieldIndex", u8(36) + u8(18), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto value = StoreCodec::readValue(c.bytes, registry(), &error);
        // A row without an expected value wants the read to fail, and the failure must also leave
        // a text saying why.
        if (c.expected) {
            ASSERT_TRUE(value.has_value()) << error.toStdString();
            EXPECT_EQ(*value, *c.expected);
        } else {
            EXPECT_FALSE(value.has_value());
            EXPECT_FALSE(error.isEmpty());
        }
    }

    // The backend never sees the typed text: the map forms are those of the answers as saved.
    EXPECT_EQ(essayDraft.toMap(), Samples::answeredEssayQuestion().toMap());
    EXPECT_EQ(assignmentDraft.toMap(), Samples::answeredAssignmentQuestion().toMap());

    QString error;
    // A lone tag ends before the count byte. The table accepts any error text; here the message
    // for data cut short is pinned exactly.
    EXPECT_FALSE(StoreCodec::readValue(u8(36), registry(), &error).has_value());
    EXPECT_EQ(error, StoreCodec::notEnoughBytes());
}

} // namespace
