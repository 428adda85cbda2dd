#include "lists_fixture.h"

#include "lists/list_state.h"
#include "lists/mytests.h"

#include <gtest/gtest.h>

namespace {

// ---- filteredExams -------------------------------------------------------------------------

struct FilterCase
{
    const char *name;
    QList<Exam> store; // in store order
    QString query;
    Mytests::SortKey key;
    QStringList expected;
};

Exam essayOnly(const QString &name, int createdMinute)
{
    Exam made = madeExam(name, createdMinute);
    made.questions.clear();
    made.essay = Essay{u"Part B"_s, {EssayQuestion{}}, 30, {}};
    made.hasEssay = true;
    return made;
}

Exam createdOn(const QString &name, int day)
{
    Exam made = madeExam(name);
    made.createdAt = DateTime::fromLocal(2025, 2, day, 8, 0).value();
    return made;
}

const auto Modified = Mytests::SortKey::Modified;
const auto Name = Mytests::SortKey::Name;

class FilteredExams : public ::testing::TestWithParam<FilterCase>
{};

TEST_P(FilteredExams, ListsTheMatchesInSortOrder)
{
    const FilterCase &c = GetParam();
    QStringList names;
    for (const Exam &exam : Mytests::filterExams(c.store, c.query, c.key)) {
        names << exam.name;
    }
    EXPECT_EQ(names, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilteredExams,
    ::testing::Values(
        FilterCase{"CapitalsBeforeSmallLetters",
                   {madeExam(u"alpha"_s), madeExam(u"beta"_s), madeExam(u"Zeta"_s)},
                   {},
                   Name,
                   {u"Zeta"_s, u"alpha"_s, u"beta"_s}},
        FilterCase{"CreatedLastComesFirst",
                   {madeExam(u"a"_s, 5), madeExam(u"b"_s, 30), madeExam(u"c"_s, 10)},
                   {},
                   Modified,
                   {u"b"_s, u"c"_s, u"a"_s}},
        FilterCase{"SortsAreStable",
                   {madeExam(u"b"_s, 7), madeExam(u"a"_s, 7), madeExam(u"c"_s, 7)},
                   {},
                   Modified,
                   {u"b"_s, u"a"_s, u"c"_s}},
        FilterCase{"PieceOfTheNameInAnyCase",
                   {madeExam(u"Algebra"_s), madeExam(u"Biology"_s), madeExam(u"Geology"_s)},
                   u"OLOG"_s,
                   Name,
                   {u"Biology"_s, u"Geology"_s}},
        FilterCase{"KindByItsLabel",
                   {madeExam(u"Algebra"_s), essayOnly(u"Poems"_s, 1)},
                   u"essay only"_s,
                   Modified,
                   {u"Poems"_s}},
        FilterCase{"PieceOfTheStartDate",
                   {madeExam(u"Early"_s, 0, 12), madeExam(u"Late"_s, 0, 19)},
                   u"wed, mar 19"_s,
                   Modified,
                   {u"Late"_s}},
        FilterCase{"PieceOfTheCreationDate",
                   {createdOn(u"Old"_s, 3), createdOn(u"New"_s, 14)},
                   u"Feb 14, 2025"_s,
                   Modified,
                   {u"New"_s}},
        FilterCase{"LeadingBlankIsPartOfTheQuery",
                   {madeExam(u"zeta one"_s), madeExam(u"Big zeta"_s)},
                   u" zeta"_s,
                   Name,
                   {u"Big zeta"_s}},
        FilterCase{"NothingMatches", {madeExam(u"Algebra"_s)}, u"chemistry"_s, Name, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- type labels ---------------------------------------------------------------------------

struct LabelCase
{
    const char *name;
    bool objective;
    std::optional<int> essayQuestions; // none: no essay part
    const char16_t *label;
};

class TypeLabel : public ::testing::TestWithParam<LabelCase>
{};

TEST_P(TypeLabel, FollowsTheParts)
{
    const LabelCase &c = GetParam();
    Exam made = madeExam(u"x"_s);
    if (!c.objective) {
        made.questions.clear();
    }
    if (c.essayQuestions) {
        made.essay = Essay{};
        made.essay->questions.resize(*c.essayQuestions);
    }
    EXPECT_EQ(Mytests::typeLabel(made), QString::fromUtf16(c.label));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypeLabel,
    ::testing::Values(LabelCase{"ObjectiveOnly", true, std::nullopt, u"Objective Only Exam"},
                      LabelCase{"Both", true, 2, u"Objective and Essay Exam"},
                      LabelCase{"EssayOnly", false, 1, u"Essay Only Exam"},
                      LabelCase{"Neither", false, std::nullopt, u"....."},
                      LabelCase{"EmptyEssayWithObjective", true, 0, u"Objective and Essay Exam"},
                      LabelCase{"EmptyEssayAlone", false, 0, u"Essay Only Exam"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the toolkit's selection and search ----------------------------------------------------

TEST(ListSelection, KeepsSelectionOrderAndEmptiesWhenLeft)
{
    ListSelection selection;
    selection.setSelecting();
    EXPECT_TRUE(selection.isSelecting());
    selection.toggle(u"b"_s);
    selection.toggle(u"a"_s);
    selection.toggle(u"c"_s);
    selection.toggle(u"a"_s);
    EXPECT_EQ(selection.keys(), (QStringList{u"b"_s, u"c"_s}));

    // "Select all" takes exactly what is listed, in list order.
    selection.selectAll({u"c"_s, u"d"_s});
    EXPECT_EQ(selection.keys(), (QStringList{u"c"_s, u"d"_s}));

    selection.setSelecting(true);
    EXPECT_EQ(selection.count(), 2);
    selection.setSelecting();
    EXPECT_FALSE(selection.isSelecting());
    EXPECT_TRUE(selection.isEmpty());
}

TEST(ListSearch, AsTypedOrTrimmed)
{
    EXPECT_TRUE(matchesSearch({}, {u"Algebra"_s}));
    EXPECT_FALSE(matchesSearch(u"  "_s, {u"Algebra"_s}));
    EXPECT_TRUE(matchesSearch(u"  "_s, {u"Algebra"_s}, SearchQuery::Trimmed));
    EXPECT_TRUE(matchesSearch(u" ESSAY "_s, {u"x"_s, u"essay"_s}, SearchQuery::Trimmed));
    EXPECT_FALSE(matchesSearch(u" ESSAY "_s, {u"x"_s, u"essay"_s}));
    EXPECT_EQ(noResultsLine(u"No exams found for "_s, u" alg"_s), u"No exams found for \" alg\""_s);
}

} // namespace
