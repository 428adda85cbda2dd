// The pieces of a new attempt that need no page: the attempt record, the shuffle and the rules
// for listing option E and for a finished objective part.

#include "runner_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {

// A section header sits between the two questions, so the test also shows that headers get an
// answer record of their own and that answers stay aligned with exam.questions by index.
TEST(NewAttempt, StartsEveryAnswerUnsetAndBuildsTheEssayAnswers)
{
    Exam exam = downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A")),
                                sectionHeader(QStringLiteral("Part 2")),
                                normalQuestion(QStringLiteral("q2"), QStringLiteral("C"), true)});
    exam.hasEssay = true;
    exam.essay =
        Essay{QStringLiteral("Physics 1 Essay"),
              {EssayQuestion{std::nullopt, doc(QStringLiteral("Explain")), std::nullopt, true, 10},
               EssayQuestion{QStringLiteral("Show work"), doc(QStringLiteral("Derive")),
                             std::nullopt, true, 5.5}},
              45,
              QStringLiteral("Answer both")};
    // One fixed time goes into both conversions, so the attempt's and the essay's daytaken can be
    // compared for exact equality.
    const DateTime now = *DateTime::fromLocal(2026, 3, 5, 9, 30);

    const TakenExam attempt =
        convertAttempt(exam, QStringLiteral("S-17"), QStringLiteral("Ada Obi"), now);
    // Fatal on purpose: the loop runs over the answers but indexes exam.questions with the same i,
    // so surplus answers would read past the end of the questions.
    ASSERT_EQ(attempt.answers.size(), 3);
    for (qsizetype i = 0; i < attempt.answers.size(); ++i) {
        const Answer &answer = attempt.answers.at(i);
        EXPECT_EQ(answer.question, exam.questions.at(i));
        // "F" is the letter for an entry with no answer; the options use A to E. It has to agree
        // with isanswered being false.
        EXPECT_EQ(answer.useranswer, QStringLiteral("F"));
        EXPECT_FALSE(answer.isanswered);
        EXPECT_FALSE(answer.ismarkedforreview);
        // Five strike flags, one for each option A to E, are expected on every entry, including
        // q1, which has no option E, and the header, which has no options.
        EXPECT_EQ(answer.boolsforstrikethrough, QList<bool>(5, false));
    }
    EXPECT_EQ(attempt.examName, QStringLiteral("Physics 1"));
    EXPECT_EQ(attempt.examId, QStringLiteral("exam-1"));
    EXPECT_EQ(attempt.studentId, QStringLiteral("S-17"));
    EXPECT_EQ(attempt.studentName, QStringLiteral("Ada Obi"));
    EXPECT_EQ(attempt.daytaken, now);
    EXPECT_EQ(attempt.objResult, exam.objResult);
    EXPECT_EQ(attempt.score, 0);
    // Six members share one expectation: it fails as soon as one of them is set, but the message
    // does not tell which.
    EXPECT_FALSE(attempt.objSuspicion || attempt.essaySuspicion || attempt.objFaceSuspicion ||
                 attempt.essayFaceSuspicion || attempt.submittedAt);
    EXPECT_TRUE(attempt.lastError.isEmpty());

    ASSERT_TRUE(attempt.essayAnswers);
    const AnsweredEssayService &essay = *attempt.essayAnswers;
    EXPECT_EQ(essay.name, QStringLiteral("Physics 1 Essay"));
    EXPECT_EQ(essay.duration, 45);
    EXPECT_EQ(essay.instruction, QStringLiteral("Answer both"));
    EXPECT_EQ(essay.score, 0);
    EXPECT_EQ(essay.daytaken, now);
    ASSERT_EQ(essay.answers.size(), 2);
    // The second essay question is compared as a whole, so its title and its 5.5 must come through
    // the conversion unchanged.
    EXPECT_EQ(essay.answers.at(1).essayquestion, exam.essay->questions.at(1));
    EXPECT_TRUE(essay.answers.at(1).answer.isEmpty());
    EXPECT_FALSE(essay.answers.at(1).isanswered);

    // No essay part: none without the flag, and none for a flag without an essay.
    exam.hasEssay = false;
    // exam.essay is still filled here, so the cleared flag alone decides the result; the next
    // check turns this round, with the flag set and the essay gone.
    EXPECT_FALSE(convertessay(exam, now));
    exam.hasEssay = true;
    exam.essay.reset();
    EXPECT_FALSE(convertessay(exam, now));
}

// Entries named by their kind and number ("Q3", "S1") so the order can be read back.
QList<Question> entries(const QStringList &names)
{
    QList<Question> list;
    for (const QString &name : names) {
        // The first letter picks the kind: "S2" becomes a header, and a name with another first
        // letter becomes a normal question with key "A".
        list << (name.startsWith(QLatin1Char('S')) ? sectionHeader(name)
                                                   : normalQuestion(name, QStringLiteral("A")));
    }
    return list;
}

// Undoes entries() by cutting the name out of the document's JSON. In [{"insert":"Q3\n"}] the text
// between the third and fourth quote is Q3\n, with the line break written as two characters, and
// chopped(2) leaves Q3. A name containing a quote would break this.
QStringList names(const QList<Question> &list)
{
    QStringList out;
    for (const Question &q : list) {
        out << q.question.section(QLatin1Char('"'), 3, 3).chopped(2);
    }
    return out;
}

// The input order and the blocks expected of it. Taken together, the blocks must cover the order
// exactly, because the test walks the result by adding up block sizes.
struct ShuffleCase
{
    const char *name;
    QStringList order;
    // The blocks that must keep their place: each is the names that may be shuffled among
    // themselves, in the positions they occupy.
    QList<QStringList> blocks;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures in place
// of the raw bytes of the struct.
void PrintTo(const ShuffleCase &c, std::ostream *os)
{
    *os << c.name;
}

class Shuffle : public ::testing::TestWithParam<ShuffleCase>
{};

TEST_P(Shuffle, KeepsHeadersFirstAndBlocksInOrderOverManySeeds)
{
    const ShuffleCase &c = GetParam();
    // The fixed seed makes the generator deliver the same sequence in every execution, so a
    // failure can be repeated.
    std::mt19937_64 seeds(20260305);
    // Collects the distinct orders. The three cases allow 6! = 720, 3! * 4! = 144 and 4! * 3! =
    // 144 orders, so more than 20 in 300 runs is a low bar that an unshuffled list still misses.
    QSet<QStringList> seen;
    for (int run = 0; run < 300; ++run) {
        // The generator is captured by reference so that its state carries on from one run to the
        // next; restarting it would feed each run the same numbers.
        const QStringList shuffled =
            names(shuffleQuestions(entries(c.order), [&seeds] { return seeds(); }));
        // Checked before slicing: the blocks cover only the original length, so extra entries at
        // the end would otherwise go unnoticed.
        ASSERT_EQ(shuffled.size(), c.order.size());
        qsizetype at = 0;
        for (const QStringList &block : c.blocks) {
            QStringList got = shuffled.mid(at, block.size());
            QStringList want = block;
            if (want.first().startsWith(QLatin1Char('S'))) {
                // A header stays first in its block.
                ASSERT_EQ(got.first(), want.first()) << shuffled.join(u' ').toStdString();
            }
            // Sorting removes the order inside the block but keeps duplicates visible. The header
            // check has to come before it, since "Q1" sorts ahead of "S1".
            got.sort();
            want.sort();
            // Nothing lost, doubled or moved to another block.
            ASSERT_EQ(got, want) << shuffled.join(u' ').toStdString();
            // Moves to the next block. With headers_keep_their_blocks, the slices start at 0 and 4
            // and end at 9, the full length.
            at += block.size();
        }
        seen.insert(shuffled);
    }
    // The blocks are really shuffled: many orders come up.
    EXPECT_GT(seen.size(), 20);
}

// In the last case S2 is directly followed by S3, which makes S2 a block of one that cannot move.
// The case names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    NewAttempt, Shuffle,
    ::testing::Values(
        ShuffleCase{"no_headers_shuffles_the_whole_list",
                    {"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"},
                    {{"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"}}},
        ShuffleCase{"headers_keep_their_blocks",
                    {"S1", "Q1", "Q2", "Q3", "S2", "Q4", "Q5", "Q6", "Q7"},
                    {{"S1", "Q1", "Q2", "Q3"}, {"S2", "Q4", "Q5", "Q6", "Q7"}}},
        ShuffleCase{"a_leading_block_is_shuffled_among_itself",
                    {"Q1", "Q2", "Q3", "Q4", "S1", "Q5", "Q6", "Q7", "S2", "S3", "Q8"},
                    {{"Q1", "Q2", "Q3", "Q4"}, {"S1", "Q5", "Q6", "Q7"}, {"S2"}, {"S3", "Q8"}}}),
    [](const ::testing::TestParamInfo<ShuffleCase> &info) { return info.param.name; });

TEST(NewAttempt, ShufflingAnEmptyListGivesAnEmptyList)
{
    // Called without a random source, so this also uses the function's default for it.
    EXPECT_TRUE(shuffleQuestions({}).isEmpty());
}

struct OptionCase
{
    const char *name;
    std::optional<QString> text;
    bool listed;
};

void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionE : public ::testing::TestWithParam<OptionCase>
{};

TEST_P(OptionE, IsListedWhenItHasContent)
{
    EXPECT_EQ(hasOptionContent(GetParam().text), GetParam().listed);
}

// Text that parses as JSON but is not a list has no content, while text that does not parse counts
// as content and is listed. A list with a single blank insert is empty; this is the form
// normalQuestion() stores when there is no option E. Two inserts count even if both are line
// breaks.
INSTANTIATE_TEST_SUITE_P(
    NewAttempt, OptionE,
    ::testing::Values(
        OptionCase{"absent", std::nullopt, false}, OptionCase{"empty", QString(), false},
        OptionCase{"blank", QStringLiteral(" \n\t"), false},
        OptionCase{"json_object", QStringLiteral("{\"insert\":\"x\"}"), false},
        OptionCase{"json_number", QStringLiteral("42"), false},
        OptionCase{"json_text", QStringLiteral("\"x\""), false},
        OptionCase{"empty_list", QStringLiteral("[]"), false},
        OptionCase{"one_line_break", QStringLiteral("[{\"insert\":\"\\n\"}]"), false},
        OptionCase{"insert_null", QStringLiteral("[{\"insert\":null}]"), false},
        OptionCase{"insert_blank", QStringLiteral("[{\"insert\":\"  \\n \"}]"), false},
        OptionCase{"no_insert", QStringLiteral("[{\"retain\":1}]"), false},
        OptionCase{"text", QStringLiteral("[{\"insert\":\"\\nx = 2\\n\"}]"), true},
        OptionCase{"embed", QStringLiteral("[{\"insert\":{\"fraction\":\"{}\"}}]"), true},
        OptionCase{"two_line_breaks", QStringLiteral("[{\"insert\":\"\\n\"},{\"insert\":\"\\n\"}]"),
                   true},
        OptionCase{"one_element_not_a_map", QStringLiteral("[3]"), true},
        OptionCase{"not_json", QStringLiteral("x = 2"), true},
        OptionCase{"broken_json", QStringLiteral("[{\"insert\":"), true}),
    [](const ::testing::TestParamInfo<OptionCase> &info) { return info.param.name; });

TEST(NewAttempt, EveryAnsweredLooksAtNormalEntriesOnly)
{
    Answer section;
    section.question = sectionHeader(QStringLiteral("S1"));
    Answer open;
    open.question = normalQuestion(QStringLiteral("q"), QStringLiteral("A"));
    // Copied from the open answer, so the two differ only in the letter and the flag, which are
    // set together as the runner keeps them.
    Answer done = open;
    done.useranswer = QStringLiteral("B");
    done.isanswered = true;
    EXPECT_TRUE(isEveryAnswered({section, done}));
    EXPECT_FALSE(isEveryAnswered({section, done, open}));
    // With no entries there is nothing left to answer, so the result is true; it does not prove
    // that any question exists.
    EXPECT_TRUE(isEveryAnswered({}));
}

} // namespace
