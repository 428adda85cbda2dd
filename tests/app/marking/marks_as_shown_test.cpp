// A mark is saved as the score field shows it, on both marking pages (an exam's essay answer and
// an essay assignment's answer): what can be typed, what the field then shows, where the slider
// stands, and what "Save Marking" sends.

#include "../assignment_marking/assignment_support.h"
#include "marking_support.h"
#include "ui_test_support.h"

#include "assignments/marking_assignment/mark_assignment.h"
#include "marking/mark_essay.h"
#include "marking/marking_kind.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class PageKind { Exam, Assignment };

class MarksAsShown : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_backend.setHandler([](const Query &query) {
            if (query.method() == Query::Method::Select) {
                return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
            }
            return QueryResult(QueryResponse{{}, 1, {}});
        });
        setAppBackendClient(&m_backend);
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    // The marking page of kind on one answer worth `worth`, saved before with `saved`.
    MarkingPage *open(PageKind kind, double worth, std::optional<double> saved)
    {
        m_kind = kind;
        if (kind == PageKind::Exam) {
            MarkedEssay marking =
                unmarked({answeredQuestion(essayQuestion(u"Q"_s, worth), doc(u"An answer"_s))});
            marking.markedEssayQuestions[0].finalScore = saved;
            return push(new MarkEssay(marking, 0, u"student-1"_s, u"exam-1"_s));
        }
        MarkedAssignment marking =
            unmarkedAssignment({assignmentAnswer(u"Q"_s, worth, doc(u"An answer"_s))});
        marking.markedAssignmentQuestions[0].finalScore = saved;
        return push(new MarkAssignment(marking, 0, u"student-1"_s, u"assignment-1"_s));
    }

    const MarkingKind &kind() const
    {
        return m_kind == PageKind::Exam ? examMarkingKind() : assignmentMarkingKind();
    }

    // The scores of the first entry that the updates sent, in order.
    QList<std::optional<double>> sentScores() const
    {
        QList<std::optional<double>> scores;
        for (const Query &query : m_backend.executed()) {
            if (query.method() != Query::Method::Update) {
                continue;
            }
            const QVariantMap row = QJsonDocument::fromJson(query.body()).object().toVariantMap();
            const Marking sent = kind().read(row.value(kind().markingColumn).toMap());
            scores << sent.entries.at(0).finalScore;
        }
        return scores;
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    static int sliderAt(double score, double worth)
    {
        return int(std::lround(score / worth * MarkingPage::kSliderSteps));
    }

    void save(MarkingPage *page)
    {
        press(page, u"saveMarking"_s);
        ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }));
        settle();
    }

    FakeBackendClient m_backend;
    PageKind m_kind = PageKind::Exam;
};

struct TypedScore
{
    const char *name;
    const char *typed;
    const char *shown;          // the field's text once typed
    std::optional<double> sent; // what "Save Marking" stores; none: nothing is saved
};

void PrintTo(const TypedScore &c, std::ostream *os)
{
    *os << c.name;
}

const TypedScore kTypedScores[] = {
    {"CommaIsTheDecimalPoint", "8,5", "8,5", 8.5},
    {"PointIsTheDecimalPoint", "8.5", "8.5", 8.5},
    {"MoreDecimalsThanTheSlider", "7,25", "7,25", 7.25},
    {"BlanksAround", " 3,5 ", " 3,5 ", 3.5},
    {"LettersAreRefusedAsTyped", "abc", "", std::nullopt},
    {"LettersAmongDigitsAreRefusedAsTyped", "6x", "6", 6.0},
    {"Empty", "", "", std::nullopt},
    {"SeparatorAlone", ",", ",", std::nullopt},
    {"MinusAlone", "-", "-", std::nullopt},
    {"ASecondSeparatorIsRefusedAsTyped", "8,5.1", "8,51", 8.51},
    {"NegativeIsRaisedToZero", "-1", "0.0", 0.0},
    {"ExponentIsRefusedAsTyped", "1e3", "10.0", 10.0}, // "13", then brought down to the marks
    {"BeyondTheMarks", "12", "10.0", 10.0},
    {"TheMarksThemselves", "10", "10", 10.0},
};

class TypedScores : public MarksAsShown,
                    public testing::WithParamInterface<std::tuple<PageKind, TypedScore>>
{};

TEST_P(TypedScores, TheFieldShowsWhatIsSavedOrNothingIsSaved)
{
    const auto &[pageKind, c] = GetParam();
    MarkingPage *page = open(pageKind, 10, 4.0);
    type(page->scoreField(), QString::fromUtf8(c.typed));
    EXPECT_EQ(page->scoreField()->text(), QString::fromUtf8(c.shown));
    save(page);
    if (c.sent) {
        EXPECT_EQ(page->slider()->value(), sliderAt(*c.sent, 10)) << "the slider follows";
        EXPECT_EQ(sentScores(), QList<std::optional<double>>{*c.sent});
        EXPECT_EQ(page->markingSheet().entries.at(0).finalScore, *c.sent);
        EXPECT_EQ(m_snackBars, QStringList{u"Saved Successfully"_s});
    } else {
        EXPECT_EQ(page->slider()->value(), sliderAt(4.0, 10)) << "the slider stays";
        EXPECT_TRUE(sentScores().isEmpty());
        EXPECT_EQ(page->markingSheet().entries.at(0).finalScore, 4.0);
        EXPECT_EQ(m_snackBars, QStringList{u"Please enter a valid score"_s});
    }
    EXPECT_EQ(page->scoreField()->text(), QString::fromUtf8(c.shown)) << "a save keeps the text";
}

INSTANTIATE_TEST_SUITE_P(BothPages, TypedScores,
                         testing::Combine(testing::Values(PageKind::Exam, PageKind::Assignment),
                                          testing::ValuesIn(kTypedScores)),
                         [](const testing::TestParamInfo<std::tuple<PageKind, TypedScore>> &info) {
                             const bool exam = std::get<0>(info.param) == PageKind::Exam;
                             return std::string(exam ? "Exam_" : "Assignment_") +
                                    std::get<1>(info.param).name;
                         });

class SliderAndField : public MarksAsShown, public testing::WithParamInterface<PageKind>
{};

// The slider rounds to the field's decimals (one on an exam, two on an assignment): the field,
// the slider and the save all hold that rounded number; typing moves the slider.
TEST_P(SliderAndField, AlwaysHoldTheSameNumber)
{
    const bool exam = GetParam() == PageKind::Exam;
    MarkingPage *page = open(GetParam(), 10, std::nullopt);
    EXPECT_EQ(page->scoreField()->text(), u"0.00"_s);

    page->slider()->setValue(63333);
    const double rounded = exam ? 6.3 : 6.33;
    EXPECT_EQ(page->scoreField()->text(), exam ? u"6.3"_s : u"6.33"_s);
    EXPECT_EQ(page->slider()->value(), sliderAt(rounded, 10));
    save(page);
    EXPECT_EQ(sentScores(), QList<std::optional<double>>{rounded});

    type(page->scoreField(), u"2,5"_s);
    EXPECT_EQ(page->slider()->value(), sliderAt(2.5, 10));
    type(page->scoreField(), u""_s);
    EXPECT_EQ(page->slider()->value(), sliderAt(2.5, 10)) << "no number: the slider stays";
    page->slider()->setValue(sliderAt(7, 10));
    EXPECT_EQ(page->scoreField()->text(), exam ? u"7.0"_s : u"7.00"_s);
}

// The top of a range that rounding would overshoot: the slider's end is the marks themselves.
TEST_P(SliderAndField, TheEndOfTheSliderIsTheMarks)
{
    MarkingPage *page = open(GetParam(), 7.356, std::nullopt);
    page->slider()->setValue(MarkingPage::kSliderSteps);
    EXPECT_EQ(page->scoreField()->text(), u"7.356"_s);
    save(page);
    EXPECT_EQ(sentScores(), QList<std::optional<double>>{7.356});
}

// A score saved earlier with more decimals than the field's two shows in full, and a save that
// changes only the comment keeps it.
TEST_P(SliderAndField, AnEarlierScoreShowsInFull)
{
    MarkingPage *page = open(GetParam(), 10, 7.125);
    EXPECT_EQ(page->scoreField()->text(), u"7.125"_s);
    save(page);
    EXPECT_EQ(sentScores(), QList<std::optional<double>>{7.125});
}

INSTANTIATE_TEST_SUITE_P(BothPages, SliderAndField,
                         testing::Values(PageKind::Exam, PageKind::Assignment),
                         [](const testing::TestParamInfo<PageKind> &info) {
                             return info.param == PageKind::Exam ? "Exam" : "Assignment";
                         });

} // namespace
