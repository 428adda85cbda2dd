/*
 * Checks the list of an assignment's submissions, from single rows up to the marking overview
 * opened from it. Helpers build rows as nested variant maps, which the tests use at three levels:
 * a tile made from one row, the static filter and sort functions on a list of rows, and the whole
 * page, loading the rows as JSON from a fake backend. The page tests fill m_rows or set m_failing
 * before calling open(), since the rows are read when the page's select is answered. The last test
 * follows a tile into marking and back to see which button updates its chip.
 */
#include "assignment_support.h"
#include "ui_test_support.h"

#include "assignments/marking_assignment/mark_assignment_list.h"
#include "assignments/marking_assignment/view_ass_submisions.h"
#include "controls/custom_search_bar.h"
#include "lists/pagination_controls.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passing the same text as chosen and correct makes the student's copy claim a right answer. The
// objective rows do this throughout, so that a score counted from the copy would show.
QVariantMap objectiveAnswer(bool answered, const QString &chosen, const QString &correct)
{
    return {{u"assignmentQuestion"_s, QVariantMap{{u"instruction"_s, u""_s},
                                                  {u"question"_s, doc(u"Q"_s)},
                                                  {u"image"_s, QVariant()},
                                                  {u"iscomplete"_s, true},
                                                  {u"correctAnswer"_s, correct},
                                                  {u"options"_s, QVariantMap{}},
                                                  {u"type"_s, u"normal"_s}}},
            {u"userAnswer"_s, chosen},
            {u"isanswered"_s, answered},
            {u"image"_s, QVariantList{}}};
}

QVariantMap answered(const QString &id, const QString &name, const QString &type,
                     const QVariantList &answers, const QString &submittedAt = {})
{
    QVariantMap map{{u"student_id"_s, id},
                    {u"student_name"_s, name},
                    {u"name"_s, u"Forces"_s},
                    {u"instruction"_s, u""_s},
                    {u"due_date"_s, u"2030-01-02T09:30:00.000Z"_s},
                    {u"answers"_s, answers}};
    // An empty type or time leaves the key out instead of storing an empty text. The case of a row
    // without a type and the sorting of rows without a time depend on the key being absent.
    if (!type.isEmpty()) {
        map.insert(u"type"_s, type);
    }
    if (!submittedAt.isEmpty()) {
        map.insert(u"submittedAt"_s, submittedAt);
    }
    return map;
}

// An objective row whose server score is score of count answers (no score: null).
QVariantMap objectiveRow(const QString &id, const QString &name, std::optional<int> score,
                         int count, const QString &submittedAt = {})
{
    QVariantList answers;
    // The answers supply the count behind the slash and are claimed right whatever the score, so
    // the number before the slash can only agree with the cases if it comes from the score column.
    for (int i = 0; i < count; ++i) {
        answers << objectiveAnswer(true, u"A"_s, u"A"_s);
    }
    // The submitter's identifier differs from the student's, "user-S-1" against "S-1", so a mix-up
    // of the two would show in the expected identifiers.
    return {{u"submitted_by"_s, QString(u"user-"_s + id)},
            {u"assignment_id"_s, u"assignment-1"_s},
            {u"islate"_s, false},
            {u"score"_s, score ? QVariant(*score) : QVariant()},
            {u"marked_assignment"_s, QVariant()},
            {u"answered_assignment"_s,
             QVariant(answered(id, name, u"objective"_s, answers, submittedAt))}};
}

// An essay row of answers worth marks, marked with finalScore or not marked.
QVariantMap essayRow(const QString &id, const QString &name, const QList<double> &marks,
                     std::optional<double> finalScore, const QString &type = u"essay"_s)
{
    QVariantList answers;
    for (double worth : marks) {
        answers << assignmentAnswer(u"Q"_s, worth, doc(u"A"_s)).toMap();
    }
    // An essay row has no islate and no score key at all, and its tile is still expected to come
    // up without a late badge.
    QVariantMap row{{u"submitted_by"_s, QString(u"user-"_s + id)},
                    {u"assignment_id"_s, u"assignment-1"_s},
                    {u"answered_assignment"_s, QVariant(answered(id, name, type, answers))}};
    // An unmarked essay lacks this key, whereas an objective row carries it with a null value.
    // Both forms have to read as having no marking.
    if (finalScore) {
        row.insert(u"marked_assignment"_s, QVariantMap{{u"finalScore"_s, *finalScore}});
    }
    return row;
}

// Reads the identifiers the way the tiles do and keeps the order of the rows, so one comparison
// checks both which rows were kept and how they were sorted.
QStringList idsOf(const QList<QVariantMap> &rows)
{
    QStringList ids;
    for (const QVariantMap &row : rows) {
        ids << AssignmentSubmissionFacts::fromRow(row).studentId;
    }
    return ids;
}

struct ChipCase
{
    const char *name;
    QVariantMap row;
    QString chip;
    std::optional<ScoreBand> band; // objective rows only
    bool late;
    // Objective rows are expected to offer "View" and essays "Mark".
    const char *button;
};

void PrintTo(const ChipCase &c, std::ostream *os)
{
    *os << c.name;
}

class TileValues : public ViewerFixture, public testing::WithParamInterface<ChipCase>
{};

TEST_P(TileValues, ChipBadgeAndButtonComeFromTheServersColumns)
{
    const ChipCase &c = GetParam();
    auto *tile = new StudentAssignmentTile(c.row, 0, m_navigator.get());
    EXPECT_EQ(tile->chipText(), c.chip);
    const AssignmentSubmissionFacts facts = tile->facts();
    // Essay cases leave the band empty, as their chip shows a total and no share.
    if (c.band) {
        EXPECT_EQ(scoreBand(facts.percentage), *c.band);
    }
    EXPECT_EQ(tile->lateBadge() != nullptr, c.late);
    if (c.late) {
        EXPECT_EQ(tile->lateBadge()->toolTip(), u"This assignment was submitted late"_s);
    }
    // Takes whichever button the tile has, so a tile with neither fails at the assertion; the text
    // then tells the two kinds apart.
    const QPushButton *button = tile->viewButton() ? tile->viewButton() : tile->markButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
    // The tile is opened before its body is read.
    tile->setExpanded(true);
    const QStringList lines = tile->bodyLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), u"Student ID: "_s + facts.studentId);
    // The last line repeats the chip, with a word in front for objective rows: "Objective Score:
    // 5/10 (50.0%)" against "Essay Score: 12.50".
    EXPECT_EQ(lines.last(), facts.isObjective() ? u"Objective "_s + c.chip : c.chip);
    // The body has a mark button of its own for essays alone. It leads to the same overview as the
    // one in the header, but the last test of the page shows that the two differ on return.
    EXPECT_EQ(tile->bodyMarkButton() != nullptr, !facts.isObjective());
}

QVariantMap lateRow()
{
    QVariantMap row = objectiveRow(u"S-1"_s, u"Ada"_s, 7, 9);
    // Replaces the false that objectiveRow has set. The score of 7 out of 9 is 77.77..., which
    // also tests the rounding to 77.8 in the chip.
    row.insert(u"islate"_s, true);
    return row;
}

QVariantMap claimingRow()
{
    // The student's copy claims every answer right; the server scored 1.
    QVariantMap row = objectiveRow(u"S-1"_s, u"Ada"_s, 1, 4);
    return row;
}

// The bands are checked at 77.8 (top), 50.0 (middle) and 25.0 (bottom). Zero answers have to give
// 0.0% rather than a division by zero, and a missing score falls into the bottom band too. The
// marked essay shows its total of 12.50, not a share of its 20 marks.
INSTANTIATE_TEST_SUITE_P(
    Rows, TileValues,
    testing::Values(ChipCase{"SevenOfNineIsTopAndLate", lateRow(), u"Score: 7/9 (77.8%)"_s,
                             ScoreBand::Top, true, "View"},
                    ChipCase{"HalfIsMiddle", objectiveRow(u"S-2"_s, u"Bo"_s, 5, 10),
                             u"Score: 5/10 (50.0%)"_s, ScoreBand::Middle, false, "View"},
                    ChipCase{"NoAnswersIsBottom", objectiveRow(u"S-3"_s, u"Cy"_s, 0, 0),
                             u"Score: 0/0 (0.0%)"_s, ScoreBand::Bottom, false, "View"},
                    ChipCase{"TheServersScoreNotTheCopysClaims", claimingRow(),
                             u"Score: 1/4 (25.0%)"_s, ScoreBand::Bottom, false, "View"},
                    ChipCase{"NoScoreIsNotAvailable",
                             objectiveRow(u"S-4"_s, u"Di"_s, std::nullopt, 3),
                             u"Score: Score N/A"_s, ScoreBand::Bottom, false, "View"},
                    ChipCase{"MarkedEssay", essayRow(u"S-5"_s, u"Ed"_s, {10, 10}, 12.5),
                             u"Essay Score: 12.50"_s, std::nullopt, false, "Mark"},
                    ChipCase{"UnmarkedEssay", essayRow(u"S-6"_s, u"Fa"_s, {10}, std::nullopt),
                             u"Essay Score: Not marked"_s, std::nullopt, false, "Mark"},
                    ChipCase{"NoTypeIsAnEssay",
                             essayRow(u"S-7"_s, u"Gu"_s, {10}, std::nullopt, QString()),
                             u"Essay Score: Not marked"_s, std::nullopt, false, "Mark"}),
    [](const testing::TestParamInfo<ChipCase> &info) { return std::string(info.param.name); });

// Rows for the filter, sort and search: shares 0.8, 0.5, 0.25, none (unmarked essay), 0.6 and
// none (objective without a score), with submission times out of order.
QList<QVariantMap> mixedRows()
{
    // The rows stand in an order that matches none of the expected results, so a sort that did
    // nothing would fail. The essay shares come from the marks: 10 of 20 is 0.5 and 3 of 5 is 0.6.
    return {
        objectiveRow(u"S-30"_s, u"Grace Hopper"_s, 8, 10, u"2030-01-01T10:05:00.000Z"_s),
        essayRow(u"S-10"_s, u"Alan Turing"_s, {10, 10}, 10.0),
        objectiveRow(u"S-20"_s, u"Ada Lovelace"_s, 1, 4, u"2030-01-01T10:01:00.000Z"_s),
        essayRow(u"S-50"_s, u"Edsger Dijkstra"_s, {5}, std::nullopt),
        essayRow(u"S-40"_s, u"Barbara Liskov"_s, {5}, 3.0),
        objectiveRow(u"S-60"_s, u"Ken Thompson"_s, std::nullopt, 2, u"2030-01-01T09:59:00.000Z"_s)};
}

struct ListCase
{
    const char *name;
    const char *filter;
    const char *sort;
    const char *search;
    QStringList ids;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

// No viewer fixture is needed, since both functions under test are static and work on plain rows.
class FilterSortSearch : public testing::TestWithParam<ListCase>
{};

TEST_P(FilterSortSearch, KeepsAndOrdersTheRows)
{
    const ListCase &c = GetParam();
    // Filter and search are applied together before sorting, so the order is checked on the rows
    // that are left.
    const QList<QVariantMap> kept = ViewAssSubmisions::filterRows(
        mixedRows(), QString::fromUtf8(c.filter), QString::fromUtf8(c.search));
    EXPECT_EQ(idsOf(ViewAssSubmisions::sortRows(kept, QString::fromUtf8(c.sort))), c.ids);
}

// The high filter includes exactly one half (S-10), and rows without a share pass neither filter.
// By time, 09:59, 10:01 and 10:05 give S-60, S-20, S-30; the rows without a time follow in their
// given order S-10, S-50, S-40, so the sort has to be stable. Unscored rows do the same in the
// sort by score. In the combined case S-20 matches the search for "a" as well, but its 0.25 drops
// it.
INSTANTIATE_TEST_SUITE_P(
    Lists, FilterSortSearch,
    testing::Values(
        ListCase{"AllById",
                 "All",
                 "ID",
                 "",
                 {u"S-10"_s, u"S-20"_s, u"S-30"_s, u"S-40"_s, u"S-50"_s, u"S-60"_s}},
        ListCase{
            "HighScoreKeepsHalfOrMore", "High Score", "ID", "", {u"S-10"_s, u"S-30"_s, u"S-40"_s}},
        ListCase{"LowScoreLeavesTheUnscored", "Low Score", "ID", "", {u"S-20"_s}},
        ListCase{"ScoreHighestFirstUnscoredLast",
                 "All",
                 "Score",
                 "",
                 {u"S-30"_s, u"S-40"_s, u"S-10"_s, u"S-20"_s, u"S-50"_s, u"S-60"_s}},
        ListCase{"TimeEarliestFirstWithoutTimeLast",
                 "All",
                 "Time",
                 "",
                 {u"S-60"_s, u"S-20"_s, u"S-30"_s, u"S-10"_s, u"S-50"_s, u"S-40"_s}},
        ListCase{"SearchPartOfANameInAnyCase", "All", "ID", "LOVE", {u"S-20"_s}},
        ListCase{"SearchPartOfAnIdentifier", "All", "ID", "s-4", {u"S-40"_s}},
        ListCase{"SearchWithFilter", "High Score", "ID", "a", {u"S-10"_s, u"S-30"_s, u"S-40"_s}},
        ListCase{"NothingFound", "All", "ID", "nobody", {}}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// The list on a fake backend that answers its one select with m_rows, or fails.
class SubmissionsList : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_backend.setHandler([this](const Query &query) {
            // The two selects are told apart by their cardinality: the list asks for many rows,
            // the marking overview does not. This test comes first, so m_failing refuses the
            // list's load and leaves the overview's alone.
            if (query.method() == Query::Method::Select &&
                query.cardinality() != Query::Cardinality::Many) {
                // The marking overview's load: no marking yet.
                return QueryResult(QueryResponse{QJsonValue(QJsonValue::Null), {}, {}});
            }
            if (query.method() == Query::Method::Select) {
                if (m_failing) {
                    BackendError error;
                    error.kind = BackendError::Kind::Socket;
                    error.message = u"connection refused"_s;
                    return QueryResult(error);
                }
                QJsonArray rows;
                // std::as_const keeps the loop from detaching the shared list.
                for (const QVariantMap &row : std::as_const(m_rows)) {
                    rows.append(QJsonObject::fromVariantMap(row));
                }
                return QueryResult(QueryResponse{rows, {}, {}});
            }
            // Updates succeed, which lets the marking overview store its new marking when it is
            // opened from a tile.
            return QueryResult(QueryResponse{{}, 1, {}});
        });
        setAppBackendClient(&m_backend);
    }
    void TearDown() override
    {
        // Withdrawn before the fixture, and with it the client, is destroyed.
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    // Fill m_rows and set m_failing first, as the load runs in here. The wait also ends when the
    // load fails. It uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that
    // returns a value.
    ViewAssSubmisions *open()
    {
        auto *page = push(new ViewAssSubmisions(u"assignment-1"_s));
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }));
        settle();
        return page;
    }

    // Covers the tiles of the current page, not all the loaded rows.
    static QStringList titles(const ViewAssSubmisions *page)
    {
        QStringList out;
        for (const StudentAssignmentTile *tile : page->tiles()) {
            out << tile->titleText();
        }
        return out;
    }

    FakeBackendClient m_backend;
    QList<QVariantMap> m_rows;
    bool m_failing = false;
};

TEST_F(SubmissionsList, PagesThroughTheRows)
{
    for (int i = 0; i < 45; ++i) {
        // Padding to two digits, "S-00" to "S-44", makes the order of the identifiers as text the
        // same as their order as numbers. A score of 1 out of 1 lets all the rows pass the high
        // filter later on.
        m_rows << objectiveRow(u"S-%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"Student"_s, 1, 1);
    }
    ViewAssSubmisions *page = open();
    PaginationControls *paging = page->pagination();
    EXPECT_EQ(paging->text(), u"1 of 3"_s);
    EXPECT_FALSE(paging->backButton()->isEnabled());
    EXPECT_EQ(page->tiles().size(), 20);
    // With 20 rows to a page, 45 rows make pages of 20, 20 and 5. Two steps forward reach the last
    // one, which starts at row 40.
    paging->forwardButton()->click();
    paging->forwardButton()->click();
    EXPECT_EQ(paging->text(), u"3 of 3"_s);
    EXPECT_FALSE(paging->forwardButton()->isEnabled());
    // The number in front starts again at 1 on each page, so the identifiers are what shows the
    // offset into the rows.
    EXPECT_EQ(titles(page), (QStringList{u"1          ID: S-40"_s, u"2          ID: S-41"_s,
                                         u"3          ID: S-42"_s, u"4          ID: S-43"_s,
                                         u"5          ID: S-44"_s}));

    // The signal is emitted by hand because a combo box sends textActivated for a user's choice
    // and not when its text is changed in code.
    page->rowsPerPageBox()->textActivated(u"50"_s);
    EXPECT_EQ(paging->text(), u"1 of 1"_s);
    EXPECT_EQ(page->tiles().size(), 45);

    // A new filter (and a new search) on page 2 goes back to page 1.
    page->changeRowsPerPage(10);
    paging->forwardButton()->click();
    EXPECT_EQ(page->currentPage(), 2);
    // This filter keeps all 45 rows, so page 2 would still exist: the return to page 1 comes from
    // the change of filter and not from a shorter list.
    page->filterBox()->textActivated(u"High Score"_s);
    EXPECT_EQ(page->currentPage(), 1);
    paging->forwardButton()->click();
    // The text matches S-40 to S-44, five rows that fit on one page.
    page->searchBar()->lineEdit()->setText(u"S-4"_s);
    EXPECT_EQ(paging->text(), u"1 of 1"_s);
    EXPECT_EQ(page->tiles().size(), 5);
    EXPECT_TRUE(m_snackBars.isEmpty());
}

TEST_F(SubmissionsList, NoRowsAndAFailedLoadShowNoSubmissions)
{
    ViewAssSubmisions *empty = open();
    // Without rows the page number stays at 1 while the count of pages is 0, and both buttons have
    // to be off.
    EXPECT_EQ(empty->pagination()->text(), u"1 of 0"_s);
    EXPECT_FALSE(empty->pagination()->backButton()->isEnabled());
    EXPECT_FALSE(empty->pagination()->forwardButton()->isEnabled());
    EXPECT_TRUE(empty->noneLine()->isVisible());
    // An empty list is no error and stays silent; the failed load below looks the same but adds a
    // message.
    EXPECT_TRUE(m_snackBars.isEmpty());

    m_failing = true;
    ViewAssSubmisions *failed = open();
    EXPECT_EQ(failed->pagination()->text(), u"1 of 0"_s);
    EXPECT_TRUE(failed->noneLine()->isVisible());
    ASSERT_EQ(m_snackBars.size(), 1);
    // The beginning and the backend's own text are checked separately, which leaves the wording
    // between them open.
    EXPECT_TRUE(m_snackBars.first().startsWith(u"Failed to load submissions: "_s));
    EXPECT_TRUE(m_snackBars.first().contains(u"connection refused"_s));
}

TEST_F(SubmissionsList, OnlyTheTrailingMarkShowsTheTotalItComesBackWith)
{
    // Two equal unmarked essays, one for each way into marking, so that a difference in their
    // chips at the end can come from the button alone.
    m_rows << essayRow(u"S-1"_s, u"Ada"_s, {5, 5}, std::nullopt)
           << essayRow(u"S-2"_s, u"Bo"_s, {5, 5}, std::nullopt);
    ViewAssSubmisions *page = open();
    ASSERT_EQ(page->tiles().size(), 2);

    const auto markAndLeave = [this, page](QPushButton *button) {
        button->click();
        MarkAssignmentList *list = nullptr;
        // The overview appears through the event loop after the click, so the wait polls the top
        // page. The cast gives null while the list is still on top, and the pointer is captured by
        // reference so that it can be used afterwards.
        ASSERT_TRUE(processUntil([this, &list] {
            list = qobject_cast<MarkAssignmentList *>(top());
            return list && !list->isLoading();
        }));
        settle();
        // The answers went along: a marking of two entries, total 0.
        EXPECT_EQ(list->marking().markedAssignmentQuestions.size(), 2);
        // Nothing is scored or saved by hand: the overview has already stored a new marking while
        // opening, and that is what it hands back.
        list->closeWithMarking();
        ASSERT_TRUE(processUntil([this, page] { return top() == page; }));
        settle();
    };
    // The tile is used again after the return, so the page has to keep its tiles while the
    // overview is on top.
    StudentAssignmentTile *first = page->tiles().at(0);
    markAndLeave(first->markButton());
    // The chip goes from "Not marked" to 0.00 because a marking came back, even though it holds no
    // scores.
    EXPECT_EQ(first->chipText(), u"Essay Score: 0.00"_s);

    StudentAssignmentTile *second = page->tiles().at(1);
    // The second mark button is part of the body, so the tile is expanded before the button is
    // fetched.
    second->setExpanded(true);
    markAndLeave(second->bodyMarkButton());
    // The same trip through the body's button leaves the chip as it was.
    EXPECT_EQ(second->chipText(), u"Essay Score: Not marked"_s);
}

} // namespace
