/*
 * Checks how options, questions, answers and essays are read from and written to their map form.
 * The options map is spelled out by hand; the other tables mostly take a filled record, turn it
 * into a map with toMap(), change a key or two and hand the rows to runMapCases. A missing key or
 * a value of the wrong type is expected as TypeError, text that can't be decoded as FormatError.
 */
#include "map_case.h"

#include "class_services/exam_records.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The length is given because the bytes hold a zero: without it the array would end after PNG, and
// the image cases would no longer cover zero and high bytes.
const QByteArray kImage("\x89PNG\x00\x01\xff", 7);
const QString kImageBase64 = QString::fromLatin1(kImage.toBase64());

QVariantMap optionsMap()
{
    return M({{"A", u"a"_s}, {"B", u"b"_s}, {"C", u"c"_s}, {"D", u"d"_s}});
}

Options optionsAtoD()
{
    Options o;
    o.a = u"a"_s;
    o.b = u"b"_s;
    o.c = u"c"_s;
    o.d = u"d"_s;
    return o;
}

Question fullQuestion()
{
    Question q;
    q.instruction = u"read"_s;
    // In the raw string \n stays a backslash and an n, as it stands inside JSON text, not a line
    // break.
    q.question = uR"([{"insert":"2+2?\n"}])"_s;
    q.type = u"section"_s;
    q.options = optionsAtoD();
    q.options->e = u"e"_s;
    q.iseanoption = true;
    q.iscomplete = true;
    q.correctanswer = u"C"_s;
    q.image = kImage;
    return q;
}

TEST(OptionsMap, FromMapTable)
{
    Options withE = optionsAtoD();
    withE.e = u"e"_s;
    // E may be missing or null and then reads as absent, but a value of the wrong type still
    // fails. The number 2 is refused, not turned into the text "2".
    runMapCases<Options>(
        {
            {"WithoutEGivesAbsentE", optionsMap(), Outcome::Ok, optionsAtoD()},
            {"NullEGivesAbsentE", with(optionsMap(), "E", nullValue()), Outcome::Ok, optionsAtoD()},
            {"WithE", with(optionsMap(), "E", u"e"_s), Outcome::Ok, withE},
            {"WithoutAFails", without(optionsMap(), "A"), Outcome::TypeError},
            {"NullDFails", with(optionsMap(), "D", nullValue()), Outcome::TypeError},
            {"NumberForBFails", with(optionsMap(), "B", 2), Outcome::TypeError},
            {"NumberForEFails", with(optionsMap(), "E", 2), Outcome::TypeError},
        },
        Options::fromMap);
}

TEST(OptionsMap, AllAbsentWritesFiveNulls)
{
    const QVariantMap map = Options().toMap();
    // QVariantMap keeps its keys sorted, so this list has to be in ascending order whatever order
    // toMap() inserts in. Absent options still get a key, with a null value.
    EXPECT_EQ(map.keys(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}));
    for (const QVariant &value : map) {
        EXPECT_TRUE(value.isNull());
    }
}

TEST(QuestionMap, FromMapTable)
{
    Question noImage = fullQuestion();
    noImage.image.reset();
    // A missing key and a null both give the default here, but a value of the wrong type isn't
    // softened to one: 1 isn't taken as true, nor 0 as the type. For the image, a number is a
    // TypeError, while text outside the base64 alphabet is a FormatError.
    runMapCases<Question>(
        {
            {"EmptyMapGivesDefaults", {}, Outcome::Ok, Question()},
            {"NullsGiveDefaults",
             M({{"instruction", nullValue()},
                {"type", nullValue()},
                {"options", nullValue()},
                {"iscomplete", nullValue()},
                {"image", nullValue()}}),
             Outcome::Ok, Question()},
            {"FullMap", fullQuestion().toMap(), Outcome::Ok, fullQuestion()},
            {"NullImage", with(fullQuestion().toMap(), "image", nullValue()), Outcome::Ok, noImage},
            {"ImageNotBase64Fails", with(fullQuestion().toMap(), "image", u"not base64!"_s),
             Outcome::FormatError},
            {"ImageNotTextFails", with(fullQuestion().toMap(), "image", 5), Outcome::TypeError},
            {"FlagAsNumberFails", M({{"iseanoption", 1}}), Outcome::TypeError},
            {"TypeAsNumberFails", M({{"type", 0}}), Outcome::TypeError},
            {"OptionsWithoutAFails", M({{"options", without(optionsMap(), "A")}}),
             Outcome::TypeError},
            {"OptionsNotAMapFails", M({{"options", u"A"_s}}), Outcome::TypeError},
        },
        Question::fromMap);
}

TEST(QuestionMap, ToMapWritesImageAsBase64AndNullWithout)
{
    const QVariantMap map = fullQuestion().toMap();
    EXPECT_EQ(map.value(u"image"_s).toString(), kImageBase64);
    EXPECT_EQ(map.value(u"options"_s).toMap().value(u"E"_s).toString(), u"e"_s);
    Question plain;
    EXPECT_TRUE(plain.toMap().value(u"image"_s).isNull());
    EXPECT_TRUE(plain.toMap().value(u"options"_s).isNull());
    // Eight keys, one for each member fullQuestion() sets; a key added to toMap() changes this
    // count.
    EXPECT_EQ(map.size(), 8);
}

TEST(AnswerMap, FromMapTable)
{
    Answer answer;
    answer.question = fullQuestion();
    answer.useranswer = u"B"_s;
    answer.isanswered = true;
    answer.ismarkedforreview = true;
    answer.boolsforstrikethrough = {true, false, true, false, false};
    const QVariantMap full = answer.toMap();
    // Answer is stricter than Question: a null isanswered fails instead of reading as false. In
    // the flag list one wrong element, the 0 after true, fails the whole read.
    runMapCases<Answer>(
        {
            {"RoundTrip", full, Outcome::Ok, answer},
            {"WithoutUseranswerFails", without(full, "useranswer"), Outcome::TypeError},
            {"WithoutQuestionFails", without(full, "question"), Outcome::TypeError},
            {"NullIsansweredFails", with(full, "isanswered", nullValue()), Outcome::TypeError},
            {"StrikeFlagNotBoolFails", with(full, "boolsforstrikethrough", QVariantList{true, 0}),
             Outcome::TypeError},
            {"WithoutStrikeFlagsFails", without(full, "boolsforstrikethrough"), Outcome::TypeError},
        },
        Answer::fromMap);
}

EssayQuestion essayQuestion()
{
    EssayQuestion q;
    q.instruction = u"Explain"_s;
    q.question = u"[]"_s;
    q.image = kImage;
    q.iscomplete = true;
    q.score = 7.5;
    return q;
}

TEST(EssayQuestionMap, FromMapTable)
{
    const QVariantMap full = essayQuestion().toMap();
    EssayQuestion whole = essayQuestion();
    whole.score = 5.0;
    EssayQuestion bare = essayQuestion();
    bare.instruction.reset();
    bare.image.reset();
    // An int and a qint64 both widen to the double score, but the text "5" doesn't. Instruction
    // and image may be missing or null; question, iscomplete and score may not be missing. QQ= is
    // one padding sign short of the base64 text QQ==, so it's a FormatError.
    runMapCases<EssayQuestion>(
        {
            {"RoundTrip", full, Outcome::Ok, essayQuestion()},
            {"IntegerScoreReadAsDouble", with(full, "score", 5), Outcome::Ok, whole},
            {"LongLongScoreReadAsDouble", with(full, "score", qint64(5)), Outcome::Ok, whole},
            {"NullInstructionAndImage",
             with(with(full, "instruction", nullValue()), "image", nullValue()), Outcome::Ok, bare},
            {"MissingInstructionAndImage", without(without(full, "instruction"), "image"),
             Outcome::Ok, bare},
            {"WithoutScoreFails", without(full, "score"), Outcome::TypeError},
            {"ScoreAsTextFails", with(full, "score", u"5"_s), Outcome::TypeError},
            {"WithoutQuestionFails", without(full, "question"), Outcome::TypeError},
            {"WithoutIscompleteFails", without(full, "iscomplete"), Outcome::TypeError},
            {"BrokenImageFails", with(full, "image", u"QQ="_s), Outcome::FormatError},
        },
        EssayQuestion::fromMap);
}

TEST(EssayMap, FromMapTable)
{
    Essay essay;
    essay.name = u"Part B"_s;
    // A default question beside a filled one makes the round trip cover absent members inside a
    // list.
    essay.questions = {essayQuestion(), EssayQuestion()};
    essay.duration = 45;
    essay.instructions = u"Answer all"_s;
    const QVariantMap full = essay.toMap();
    // A duration that arrives as a double is taken when it's whole, so 45.0 gives 45; 45.5 would
    // lose its fraction and is a TypeError.
    runMapCases<Essay>(
        {
            {"RoundTrip", full, Outcome::Ok, essay},
            {"WholeDoubleDurationAccepted", with(full, "duration", 45.0), Outcome::Ok, essay},
            {"FractionalDurationFails", with(full, "duration", 45.5), Outcome::TypeError},
            {"WithoutQuestionsFails", without(full, "questions"), Outcome::TypeError},
            {"QuestionNotAMapFails", with(full, "questions", QVariantList{u"q"_s}),
             Outcome::TypeError},
            {"WithoutInstructionsFails", without(full, "instructions"), Outcome::TypeError},
        },
        Essay::fromMap);
}

} // namespace
