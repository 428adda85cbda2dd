/*
 * Tests the page that lists the submissions for one exam: its filter, search and sort rules, its
 * paging, the tile for a row, and the Excel and PDF exports. Rows are maps keyed like the
 * backend's columns; they go straight into static functions and tiles, or reach the page through a
 * fake backend that serves m_rows at each load. A test therefore changes m_rows first and then
 * triggers a load or an export. The file dialog's reply has to be queued before an export asks for
 * it. Written files are read back and compared, the PDF with the external tools pdfinfo and
 * pdftotext.
 */
#include "manual_timers.h"
#include "ui_test_support.h"

#include "class_services/exam_records.h"
#include "constants/colors.h"
#include "controls/custom_search_bar.h"
#include "controls/icons.h"
#include "lists/results_export.h"
#include "lists/student_exam_tile.h"
#include "lists/view_submissions_page.h"
#include "marking/mark_essay_list.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "core/date_format.h"
#include "core/datetime.h"
#include "core/service_registry.h"
#include "docx/package.h"
#include "files/file_dialogs_fake.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An answer list: normal questions answered right, wrong and not at all, then sections.
QVariantList answers(int right, int wrong, int blank, int sections = 0)
{
    QVariantList out;
    // The correct answer is A throughout, so the chosen letter decides: A is right and B is wrong.
    // Unanswered questions and sections carry F and are not marked as answered.
    const auto add = [&out](const QString &type, bool answered, const QString &chosen) {
        Answer answer;
        answer.question.type = type;
        answer.question.correctanswer = u"A"_s;
        answer.isanswered = answered;
        answer.useranswer = chosen;
        out.append(answer.toMap());
    };
    for (int i = 0; i < right; ++i) {
        add(u"normal"_s, true, u"A"_s);
    }
    for (int i = 0; i < wrong; ++i) {
        add(u"normal"_s, true, u"B"_s);
    }
    for (int i = 0; i < blank; ++i) {
        add(u"normal"_s, false, u"F"_s);
    }
    for (int i = 0; i < sections; ++i) {
        add(u"section"_s, false, u"F"_s);
    }
    return out;
}

// Score and answers agree: as many right answers as the score and the rest wrong, so 9 of 10 has
// nine right and one wrong. A null score gives wrong answers only and keeps the score column null.
// The score should not exceed the number of questions, since a negative rest adds no wrong answers
// and the list then has more entries than asked for.
QVariantMap row(const QString &id, const QString &name, QVariant score, int questions = 10,
                const QVariant &submitted = QVariant())
{
    QVariantMap r{
        {u"exam_id"_s, u"exam-1"_s},
        {u"student_id"_s, id},
        {u"student_name"_s, name},
        {u"submitted_by"_s, QString(u"user-"_s + id)},
        {u"score"_s, score},
        {u"answers"_s, QVariant(answers(score.isNull() ? 0 : score.toInt(),
                                        questions - (score.isNull() ? 0 : score.toInt()), 0))}};
    // Without a time the key is left out altogether, and not stored as null.
    if (submitted.isValid()) {
        r.insert(u"submitted_at"_s, submitted);
    }
    return r;
}

QStringList ids(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows) {
        out << r.value(u"student_id"_s).toString();
    }
    return out;
}

// About a dozen rows of one exam.
QList<QVariantMap> dozen()
{
    // The level is in capitals to show that the filter ignores case. With 5 of 10 this row falls
    // into neither the high nor the low scores.
    QVariantMap suspicious = row(u"S3"_s, u"Cleo"_s, 5);
    suspicious.insert(u"obj_suspicion"_s, QVariantMap{{u"suspicion_level"_s, u"HIGH"_s}});
    // The order here is the backend's order, which the sort by time has to keep for ties and for
    // rows without a readable time. S9 and S11 share 10:00, S4 has a text that is no time, and S5,
    // S3, S7 and S12 have none.
    return {row(u"S9"_s, u"Ada"_s, 9, 10, u"2025-03-05T10:00:00"_s),
            row(u"S10"_s, u"Ben"_s, 42, 50, u"2025-03-05T11:00:00"_s),
            row(u"XAB12"_s, u"Dan"_s, 4, 10, u"2025-03-05T09:00:00"_s),
            row(u"S4"_s, u"ABel"_s, 0, 10, u"not a time"_s),
            row(u"S5"_s, u"Eve"_s, QVariant(), 10),
            suspicious,
            row(u"S6"_s, u"Fay"_s, 8, 10, u"2025-03-04T08:00:00"_s),
            row(u"S7"_s, u"Gus"_s, 40, 50),
            row(u"S8"_s, u"Hal"_s, 2, 5, u"2025-03-06T08:00:00"_s),
            row(u"S11"_s, u"Ivy"_s, 10, 10, u"2025-03-05T10:00:00"_s),
            row(u"S12"_s, u"Jon"_s, 3, 10)};
}

// One combination of filter, search and sort with the ids expected, in order. The name becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct ViewCase
{
    const char *name;
    const char *filter;
    const char *search;
    const char *sort;
    QStringList expected;
};

class SubmissionRules : public ::testing::TestWithParam<ViewCase>
{};

TEST_P(SubmissionRules, FilterSearchAndSort)
{
    const ViewCase &c = GetParam();
    const QList<QVariantMap> filtered = ViewSubmissionsPage::filterRows(
        dozen(), QString::fromUtf8(c.filter), QString::fromUtf8(c.search));
    EXPECT_EQ(ids(ViewSubmissionsPage::sortRows(filtered, QString::fromUtf8(c.sort))), c.expected);
}

// Searching "ab" finds ABel by name and XAB12 by id, while "exam-1" is in each row's exam_id and
// still finds nothing. Ids are compared as text, so S10 comes before S6 and S12 before S4. High
// begins no later than 80% (8 of 10) and low still includes 40% (2 of 5). S5 has no score at all
// and counts as low as well as missing.
INSTANTIATE_TEST_SUITE_P(
    Table, SubmissionRules,
    ::testing::Values(
        // Percentages of the numbered questions: 42 of 50 and 40 of 50 are high, 9 of 10 too.
        ViewCase{"HighScoreByPercent",
                 "High Score",
                 "",
                 "ID",
                 {u"S10"_s, u"S11"_s, u"S6"_s, u"S7"_s, u"S9"_s}},
        ViewCase{"LowScoreByPercent",
                 "Low Score",
                 "",
                 "ID",
                 {u"S12"_s, u"S4"_s, u"S5"_s, u"S8"_s, u"XAB12"_s}},
        ViewCase{"MissingScoreIncludesZero", "Missing Score", "", "ID", {u"S4"_s, u"S5"_s}},
        ViewCase{"HighSuspicionAnyCase", "High Suspicion", "", "ID", {u"S3"_s}},
        ViewCase{"SearchNamesAndIdsOnly", "All", "ab", "ID", {u"S4"_s, u"XAB12"_s}},
        ViewCase{"SearchFindsNoExamName", "All", "exam-1", "ID", {}},
        ViewCase{"IdsAsText", "All", "S1", "ID", {u"S10"_s, u"S11"_s, u"S12"_s}},
        ViewCase{"ScoreMissingCountsAsZero", "Missing Score", "", "Score", {u"S4"_s, u"S5"_s}},
        // Readable times newest first (equal times keep the backend's order), then the rest in
        // the backend's order.
        ViewCase{"TimeNewestFirstThenUnreadable",
                 "All",
                 "",
                 "Time",
                 {u"S8"_s, u"S10"_s, u"S9"_s, u"S11"_s, u"XAB12"_s, u"S6"_s, u"S4"_s, u"S5"_s,
                  u"S3"_s, u"S7"_s, u"S12"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// The standard sorts need a strict weak ordering, and rows without a readable time are where one
// is easily lost. If such a row counted as equal to every other, S9 (10:00) would equal S4 and S4
// would equal S10 (11:00), yet S10 comes before S9. The loops go through all triples of the 11
// rows to rule this out.
TEST(SubmissionRulesOrder, TimeIsAStrictWeakOrdering)
{
    const QList<QVariantMap> rows = dozen();
    const auto less = &ViewSubmissionsPage::submittedBefore;
    const auto equivalent = [&](const QVariantMap &a, const QVariantMap &b) {
        return !less(a, b) && !less(b, a);
    };
    for (const QVariantMap &a : rows) {
        EXPECT_FALSE(less(a, a));
        for (const QVariantMap &b : rows) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const QVariantMap &c : rows) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

// The page over a backend that answers with the rows the test holds.
class SubmissionsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Serves whatever m_rows holds when the query arrives, so a test can change the rows
        // between two loads. The expectations fail the test if the page asks another table or for
        // another exam, and m_loads counts the queries.
        m_backend.setHandler([this](const Query &query) -> QueryResult {
            ++m_loads;
            EXPECT_EQ(query.table(), u"visible_submissions"_s);
            EXPECT_EQ(query.filterValue(u"exam_id"_s), std::optional<QString>(u"exam-1"_s));
            QJsonArray data;
            for (const QVariantMap &r : std::as_const(m_rows)) {
                data.append(QJsonObject::fromVariantMap(r));
            }
            return QueryResponse{data, std::nullopt, std::nullopt};
        });
        setAppBackendClient(&m_backend);
        ServiceRegistry::instance().set<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName),
                                                     m_dialogs);
        m_navigator.resize(1200, 800);
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override
    {
        // The global client pointer refers to a member of this fixture and must be cleared before
        // the member is destroyed. The dialogs are taken out of the registry so that the next test
        // starts without them.
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(FileDialogs::serviceName));
    }

    // Returns after the first load has ended, so a caller can read tiles and rows at once. This
    // load is already included in m_loads.
    ViewSubmissionsPage *open()
    {
        auto *page = new ViewSubmissionsPage(u"exam-1"_s, u"Physics"_s);
        m_navigator.push(page);
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }));
        return page;
    }
    // Numbers are padded to three digits, ID000, ID001 and so on, so that their order as text is
    // their numeric order and no id is part of another. Scores run from 0 to 10 and start over,
    // which fits the ten questions a row has by default.
    QList<QVariantMap> manyRows(int count)
    {
        QList<QVariantMap> out;
        for (int i = 0; i < count; ++i) {
            out << row(u"ID%1"_s.arg(i, 3, 10, QChar(u'0')),
                       u"Student %1"_s.arg(i, 3, 10, QChar(u'0')), i % 11);
        }
        return out;
    }

    FakeBackendClient m_backend;
    std::shared_ptr<FakeFileDialogs> m_dialogs = std::make_shared<FakeFileDialogs>();
    QList<QVariantMap> m_rows;
    int m_loads = 0;
    SnackCapture m_snacks;
    // Declared after the backend, the dialogs and the snack capture, so it is destroyed before
    // them.
    Navigator m_navigator;
    QTemporaryDir m_dir;
};

TEST_F(SubmissionsPageTest, PagesAndEveryChangeBackToTheFirst)
{
    ViewSubmissionsPage *none = open();
    // An empty list still stands on page 1, although the number of pages is 0; both arrows are off
    // then.
    EXPECT_EQ(none->pagination()->text(), u"1 of 0"_s);
    EXPECT_FALSE(none->pagination()->backButton()->isEnabled());
    EXPECT_FALSE(none->pagination()->forwardButton()->isEnabled());
    EXPECT_FALSE(none->noneLine()->isHidden());
    m_navigator.pop();

    // One row more than the 20 a page holds at first, so the second page has a single tile, that
    // of ID020.
    m_rows = manyRows(21);
    ViewSubmissionsPage *page = open();
    EXPECT_EQ(page->pagination()->text(), u"1 of 2"_s);
    EXPECT_EQ(page->tiles().size(), 20);
    page->pagination()->forwardButton()->click();
    EXPECT_EQ(page->pagination()->text(), u"2 of 2"_s);
    ASSERT_EQ(page->tiles().size(), 1);
    // Tile numbers start over on each page: the 21st row is number 1 here.
    EXPECT_EQ(page->tiles().first()->titleText(), u"1  ID: ID020"_s);
    EXPECT_FALSE(page->pagination()->forwardButton()->isEnabled());

    // Each change must lead back to the first page, even one that alters nothing, such as choosing
    // 10 rows when 10 is already set. The search text "Student" is in every name, so it takes no
    // rows away from the steps after it.
    for (const std::function<void()> &change : std::initializer_list<std::function<void()>>{
             [page] { page->setFilter(u"All"_s); }, [page] { page->setSortOrder(u"Score"_s); },
             [page] { page->searchBar()->lineEdit()->setText(u"Student"_s); },
             [page] {
                 page->changeRowsPerPage(10);
             }}) {
        // At 10 rows a page the 21 rows make three pages, so moving on to page 2 works in each
        // round.
        page->changeRowsPerPage(10);
        page->nextPage();
        ASSERT_EQ(page->currentPage(), 2);
        change();
        EXPECT_EQ(page->currentPage(), 1);
    }
    // An empty choice is ignored and the size stays at 10.
    page->changeRowsPerPage(std::nullopt);
    EXPECT_EQ(page->rowsPerPage(), 10);

    // On page 3, a reload that leaves fewer rows keeps the page within the pages there are.
    page->nextPage();
    page->nextPage();
    ASSERT_EQ(page->currentPage(), 3);
    // 12 rows at 10 a page are two pages, so page 3 becomes page 2, with ID010 and ID011 on it.
    m_rows = manyRows(12);
    QCoro::waitFor(page->loadSubmissions());
    EXPECT_EQ(page->currentPage(), 2);
    EXPECT_EQ(page->tiles().size(), 2);
    EXPECT_EQ(page->tiles().at(1)->titleText(), u"2  ID: ID011"_s);
}

TEST_F(SubmissionsPageTest, AFailedLoadKeepsTheRowsAndSaysWhy)
{
    m_rows = manyRows(3);
    ViewSubmissionsPage *page = open();
    m_backend.setFailure(BackendError::socket(u"offline"_s));
    // A failed load returns false and leaves the rows of the last good one in place, so the three
    // rows must still be there.
    EXPECT_FALSE(QCoro::waitFor(page->loadSubmissions()));
    EXPECT_EQ(page->rows().size(), 3);
    ASSERT_FALSE(m_snacks.messages().isEmpty());
    EXPECT_TRUE(m_snacks.lastMessage().startsWith(u"Failed to load submissions: "_s));
    EXPECT_FALSE(m_snacks.bars().last().replaceCurrent);
}

// One row with what its tile should show. review says whether there is a review button at all.
// lines is a selection: each of its entries must be among the body lines, which may hold more.
struct TileCase
{
    const char *name;
    QVariantMap row;
    QString chip;
    QString type;
    bool review;
    QStringList lines;
};

class SubmissionTile : public ::testing::TestWithParam<TileCase>
{};

TEST_P(SubmissionTile, ShowsTheRow)
{
    const TileCase &c = GetParam();
    // The index counts from zero and the title from one, so index 2 is shown as 3.
    StudentExamTile tile(c.row, 2, u"Physics"_s);
    EXPECT_EQ(tile.titleText(), u"3  ID: S1"_s);
    EXPECT_EQ(tile.chipText(), c.chip);
    EXPECT_EQ(tile.subtitleText(),
              QString(u"            Name: Ada      |    Exam Type: "_s + c.type));
    EXPECT_EQ(tile.reviewButton() != nullptr, c.review);
    tile.setExpanded(true);
    const QStringList lines = tile.bodyLines();
    for (const QString &line : c.lines) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
}

// The extra entries are inserted last, so they can replace a base value as well as add one.
QVariantMap tileRow(QVariantMap extra)
{
    QVariantMap r{{u"exam_id"_s, u"exam-1"_s},
                  {u"student_id"_s, u"S1"_s},
                  {u"student_name"_s, u"Ada"_s},
                  {u"submitted_by"_s, u"user-1"_s}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        r.insert(it.key(), it.value());
    }
    return r;
}

// Sections do not count: 7 right of 10 questions is 70.0%, and attempted is right plus wrong, 7 +
// 2 = 9. In the second case the row's score of 5 wins over the 7 right answers in the list, so
// failed becomes 9 - 5 = 4. BothParts has no score column, and there the answers themselves give 1
// of 1. EssayOnly has its time under submittedAt and not submitted_at, and must show it all the
// same.
INSTANTIATE_TEST_SUITE_P(
    Table, SubmissionTile,
    ::testing::Values(
        // 10 questions and 2 sections, 7 right, 2 wrong, 1 not answered.
        TileCase{"ObjectiveWithSections",
                 tileRow({{u"answers"_s, QVariant(answers(7, 2, 1, 2))},
                          {u"score"_s, 7},
                          {u"submitted_at"_s, u"2025-03-05T10:30:00"_s}}),
                 u"Score: 7/10 (70.0%)"_s,
                 u"Objective"_s,
                 true,
                 {u"Questions Attempted: 9"_s, u"Questions Correct: 7"_s, u"Questions Failed: 2"_s,
                  u"Pass Percentage: 70.0%"_s, u"Objective Score: 7"_s,
                  u"Submitted: 2025 Mar 5 10:30"_s, u"Objective Suspicion Level: —"_s,
                  u"Essay Suspicion Level: —"_s}},
        // The student's copy claims 7 right; the server marked 5 against the exam's own key.
        TileCase{"TheServersScoreOverTheStudentsCopy",
                 tileRow({{u"answers"_s, QVariant(answers(7, 2, 1))}, {u"score"_s, 5}}),
                 u"Score: 5/10 (50.0%)"_s,
                 u"Objective"_s,
                 true,
                 {u"Questions Attempted: 9"_s, u"Questions Correct: 5"_s, u"Questions Failed: 4"_s,
                  u"Pass Percentage: 50.0%"_s, u"Objective Score: 5"_s}},
        TileCase{"EssayOnly",
                 tileRow({{u"essay_answers"_s, QVariantMap{{u"answers"_s, QVariantList{}}}},
                          {u"submittedAt"_s, u"2025-03-04T08:05:00"_s}}),
                 u"Essay Score: Not marked"_s,
                 u"Essay"_s,
                 false,
                 {u"Pass Percentage: 0.0%"_s, u"Essay Score: Not marked"_s,
                  u"Submitted: 2025 Mar 4 8:05"_s}},
        TileCase{"BothParts",
                 tileRow({{u"answers"_s, QVariant(answers(1, 0, 0))},
                          {u"essay_answers"_s, QVariantMap{}},
                          {u"marked_essay"_s, QVariantMap{{u"finalScore"_s, 12}}},
                          {u"obj_suspicion"_s, QVariantMap{{u"suspicion_level"_s, u"medium"_s}}}}),
                 u"Score: 1/1 (100.0%)"_s,
                 u"Objective & Essay"_s,
                 true,
                 {u"Essay Score: 12.00"_s, u"Objective Suspicion Level: medium"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SubmissionTileScore, AMarkingShowsItsScoreAtOnce)
{
    StudentExamTile tile(tileRow({{u"essay_answers"_s, QVariantMap{}}}), 0, u"Physics"_s);
    tile.setExpanded(true);
    // Changes the chip, the body and the row behind them. The last check reads the row as an
    // export would: there the score is 15.5, while the tile shows two decimals.
    tile.updateScore(15.5);
    EXPECT_EQ(tile.chipText(), u"Essay Score: 15.50"_s);
    EXPECT_TRUE(tile.bodyLines().contains(u"Essay Score: 15.50"_s));
    EXPECT_EQ(ResultsExport::cells(tile.row()).at(5), u"15.5"_s);
}

// The tile's "Review" and "Mark" can be read: each caption stands out from its fill.
TEST(SubmissionTileLook, ItsButtonsCanBeRead)
{
    const AppliedTheme theme;
    AnsweredEssayService essay;
    essay.name = u"Physics"_s;
    // A row with both parts, so that the tile has a review button and a mark button to measure.
    StudentExamTile tile(tileRow({{u"answers"_s, QVariant(answers(7, 2, 1, 0))},
                                  {u"score"_s, 7},
                                  {u"essay_answers"_s, essay.toMap()}}),
                         0, u"Physics"_s);
    tile.resize(900, 200);
    tile.show();
    QCoreApplication::processEvents();
    ASSERT_NE(tile.markButton(), nullptr);
    for (QPushButton *button : tile.findChildren<QPushButton *>()) {
        // A hidden button is not drawn, so its contrast would mean nothing.
        if (!button->isVisible()) {
            continue;
        }
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(drawnContrast(button), 3.0);
    }
}

// Follows a score back through the navigator: the click opens the marking page, and removing that
// route with a marking as its result must bring 9.50 onto the tile without a reload.
TEST(SubmissionTileScore, MarkOpensTheMarkingAndShowsTheScoreItComesBackWith)
{
    Navigator navigator;
    navigator.resize(1200, 800);
    AnsweredEssayService essay;
    essay.name = u"Physics"_s;
    auto *tile =
        new StudentExamTile(tileRow({{u"essay_answers"_s, essay.toMap()}}), 0, u"Physics"_s);
    navigator.setRoot(tile);
    navigator.show();
    ASSERT_NE(tile->markButton(), nullptr);
    // Waits at most five seconds. The condition is asked once more at the end, so one that is met
    // just at the limit still counts.
    const auto spinUntil = [](const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    };
    tile->markButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return qobject_cast<MarkEssayList *>(navigator.currentWidget()); }));
    auto *page = qobject_cast<MarkEssayList *>(navigator.currentWidget());

    MarkedEssay marking;
    marking.finalScore = 9.5;
    // Ends the page as a finished marking would, handing the result over in a QVariant; the tile
    // has to pick it up from there.
    navigator.removeRoute(page, QVariant::fromValue(marking));
    EXPECT_TRUE(spinUntil([&] { return tile->chipText() == u"Essay Score: 9.50"_s; }))
        << tile->chipText().toStdString();
}

// What a written workbook holds: its sheet names and the rows of its one sheet.
struct Workbook
{
    QStringList sheets;
    QList<QStringList> rows;
    // Turns false at the first cell that is not of a string type, which is how a number would be
    // noticed.
    bool onlyStrings = true;
};

// Reads three parts of the workbook: the sheet names, the shared strings and then the cells. The
// strings come before the cells because a cell of type s holds only an index into them.
// docx::Package can open it since both formats are packages of XML parts. A missing part is read
// as empty, so it leads to an empty result that the caller's expectations catch.
Workbook readWorkbook(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    docx::Package package(file.readAll());
    Workbook book;
    QXmlStreamReader workbook(package.file(u"xl/workbook.xml"_s, 1 << 20).value_or(QByteArray()));
    while (workbook.readNextStartElement() || !workbook.atEnd()) {
        if (workbook.isStartElement() && workbook.name() == u"sheet") {
            book.sheets << workbook.attributes().value(u"name"_s).toString();
        }
        workbook.readNext();
    }
    QStringList shared;
    QXmlStreamReader strings(
        package.file(u"xl/sharedStrings.xml"_s, 1 << 24).value_or(QByteArray()));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t") {
            // Kept in file order, so the position in this list is the index the cells use. This
            // holds as long as each shared entry has a single t element.
            shared << strings.readElementText();
        }
    }
    QXmlStreamReader sheet(
        package.file(u"xl/worksheets/sheet1.xml"_s, 1 << 24).value_or(QByteArray()));
    QString cellRef;
    QString cellType;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement()) {
            continue;
        }
        if (sheet.name() == u"row") {
            // Six empty cells, one for each exported column, so a cell that is absent from the
            // file reads as an empty string.
            book.rows.append(QStringList(6));
        } else if (sheet.name() == u"c") {
            cellRef = sheet.attributes().value(u"r"_s).toString();
            cellType = sheet.attributes().value(u"t"_s).toString();
            // A cell without a type is a number by the format's default, so an empty type clears
            // the flag too.
            if (cellType != u"s" && cellType != u"str" && cellType != u"inlineStr") {
                book.onlyStrings = false;
            }
        } else if (sheet.name() == u"v" && !book.rows.isEmpty()) {
            const QString value = sheet.readElementText();
            // The first letter of the reference gives the column: C7 becomes 2. One letter is
            // enough for the six columns A to F.
            const int column = cellRef.at(0).unicode() - 'A';
            book.rows.last()[column] = cellType == u"s" ? shared.value(value.toInt()) : value;
        }
    }
    return book;
}

TEST_F(SubmissionsPageTest, ExcelHoldsEveryRowAsTextWhateverTheViewShows)
{
    m_rows = manyRows(40);
    // An id and a name that look like formulas; they have to arrive in the workbook as plain text,
    // character for character.
    QVariantMap formula = row(u"=1+1"_s, u"=SUM(A1:A2)"_s, 7);
    formula.insert(u"obj_suspicion"_s, QVariantMap{{u"suspicion_level"_s, u"low"_s}});
    formula.insert(u"submitted_at"_s, u"2025-03-05T10:30:00.123"_s);
    formula.insert(u"marked_essay"_s, QVariantMap{{u"finalScore"_s, 15}});
    m_rows[0] = formula;
    ViewSubmissionsPage *page = open();
    // The filter hides rows on the page, and the next line makes sure that it does, so that the 41
    // rows found in the file prove that the export ignores it.
    page->setFilter(u"High Score"_s);
    ASSERT_LT(page->filteredSubmissions().size(), 40);
    const QString path = m_dir.filePath(u"scores.xlsx"_s);
    m_dialogs->queueChoice(path);
    QCoro::waitFor(page->exportExcel());
    EXPECT_EQ(m_snacks.lastMessage(), QString(u"Excel saved to "_s + path));
    EXPECT_EQ(m_dialogs->saveRequests().last().title, u"Save Excel File"_s);
    EXPECT_EQ(m_dialogs->saveRequests().last().suggestedName, u"exam_scores.xlsx"_s);

    const Workbook book = readWorkbook(path);
    EXPECT_EQ(book.sheets, QStringList{u"Scores"_s});
    EXPECT_TRUE(book.onlyStrings);
    // The header and 40 rows. The first data row is checked cell by cell: its time keeps the
    // milliseconds, and the whole number 15 comes out as 15.0.
    ASSERT_EQ(book.rows.size(), 41);
    EXPECT_EQ(book.rows.first(), ResultsExport::excelHeaders());
    EXPECT_EQ(book.rows.at(1), (QStringList{u"=1+1"_s, u"=SUM(A1:A2)"_s, u"7"_s, u"low"_s,
                                            u"2025-03-05T10:30:00.123"_s, u"15.0"_s}));
    // No suspicion and no marking: empty cells.
    EXPECT_EQ(book.rows.at(2).at(3), QString());
    EXPECT_EQ(book.rows.at(2).at(5), QString());
    // One query when the page opened and one for the export, which fetches the rows again and does
    // not reuse those on view.
    EXPECT_EQ(m_loads, 2);
}

TEST_F(SubmissionsPageTest, ExportEdges)
{
    ViewSubmissionsPage *page = open();
    // No rows: the header alone.
    const QString path = m_dir.filePath(u"scores.xlsx"_s);
    m_dialogs->queueChoice(path);
    QCoro::waitFor(page->exportExcel());
    EXPECT_EQ(readWorkbook(path).rows.size(), 1);

    // Cancel: nothing written, nothing said.
    m_snacks.clear();
    // An empty result is what the dialog gives when it is cancelled.
    m_dialogs->queueResult(FileDialogResult{});
    QCoro::waitFor(page->exportPdf());
    EXPECT_TRUE(m_snacks.messages().isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files) == QStringList{u"scores.xlsx"_s});

    // A target that cannot be written (a folder of that name, a folder that is missing): the
    // message, and what was there stays.
    const QString folder = m_dir.filePath(u"taken"_s);
    // The target path is now a folder with something in it, which a file cannot replace. The inner
    // folder shows afterwards that nothing was cleared away.
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_s));
    m_rows = manyRows(2);
    m_dialogs->queueChoice(folder);
    QCoro::waitFor(page->exportExcel());
    m_dialogs->queueChoice(m_dir.filePath(u"missing/scores.pdf"_s));
    QCoro::waitFor(page->exportPdf());
    ASSERT_EQ(m_snacks.messages().size(), 2);
    EXPECT_TRUE(m_snacks.messages().at(0).startsWith(u"Failed to export Excel: "_s));
    EXPECT_TRUE(m_snacks.messages().at(1).startsWith(u"Failed to export PDF: "_s));
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_s).isDir());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"scores.xlsx"_s});
}

// The mode bits of a file.
unsigned modeOf(const QString &path)
{
    struct stat info
    {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Drops the file type and keeps the permission, set-id and sticky bits, so the result compares
    // directly with a value such as 0644.
    return unsigned(info.st_mode & 07777);
}

// A new file should get 0666 less the umask: 022 gives 0644 and 027 gives 0640. A replaced file
// keeps its own 0604, a mode that a new file would not get under umask 022. An export that writes
// a temporary file and renames it has to see to this itself, because such files are commonly
// created with mode 0600.
TEST_F(SubmissionsPageTest, BothExportsGetTheModeOfANewFileOrOfTheFileTheyReplace)
{
    struct Case
    {
        const char *name;
        mode_t umask;
        std::optional<unsigned> existingMode; // a file of that mode is there already
        unsigned expected;
    };
    const Case cases[] = {
        {"new file, umask 022", 022, std::nullopt, 0644},
        {"new file, umask 027", 027, std::nullopt, 0640},
        {"replaced file keeps its mode", 022, 0604, 0604},
    };
    m_rows = manyRows(3);
    ViewSubmissionsPage *page = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The umask belongs to the whole process, so the former value is kept and put back once
        // both exports are written.
        const mode_t before = ::umask(c.umask);
        const QString excel = m_dir.filePath(QString::fromLatin1(c.name) + u".xlsx"_s);
        const QString pdf = m_dir.filePath(QString::fromLatin1(c.name) + u".pdf"_s);
        if (c.existingMode) {
            for (const QString &path : {excel, pdf}) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
                old.close();
                // Set with chmod, which the umask does not touch, so the file has exactly the mode
                // of the case.
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), *c.existingMode), 0);
            }
        }
        m_dialogs->queueChoice(excel);
        QCoro::waitFor(page->exportExcel());
        m_dialogs->queueChoice(pdf);
        QCoro::waitFor(page->exportPdf());
        ::umask(before);
        // Three rows and the header, which also shows that the earlier content "old" was replaced.
        EXPECT_EQ(readWorkbook(excel).rows.size(), 4);
        EXPECT_EQ(modeOf(excel), c.expected);
        EXPECT_EQ(modeOf(pdf), c.expected);
    }
}

// Runs a tool and returns what it printed. A tool that cannot be started, needs more than a minute
// or ends with an error fails the test, but the call still returns, so the checks after it run on
// whatever text there is.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(SubmissionsPageTest, PdfIsTheTableOnA4PagesAndNothingElse)
{
    m_rows = manyRows(100);
    ViewSubmissionsPage *page = open();
    const QString path = m_dir.filePath(u"scores.pdf"_s);
    m_dialogs->queueChoice(path);
    QCoro::waitFor(page->exportPdf());
    EXPECT_EQ(m_snacks.lastMessage(), QString(u"PDF saved to "_s + path));
    EXPECT_EQ(m_dialogs->saveRequests().last().suggestedName, u"exam_scores.pdf"_s);

    const QString info = run(u"pdfinfo"_s, {path});
    EXPECT_TRUE(info.contains(u"Page size:       595 x 842 pts (A4)"_s)) << info.toStdString();
    const QRegularExpression pagesLine(u"Pages:\\s+(\\d+)"_s);
    // If the line is missing, the capture is empty and converts to 0, which the check for at least
    // two pages then reports.
    const int pages = pagesLine.match(info).captured(1).toInt();
    EXPECT_GE(pages, 2);

    // -layout keeps the text in the arrangement of the page, and the final "-" sends it to
    // standard output.
    QString text = run(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    // The header on every page.
    for (const QString &header : {u"Obj Score"_s, u"Suspicion"_s, u"Essay Score"_s}) {
        EXPECT_EQ(text.count(header), pages) << header.toStdString();
    }
    // Every id once; with every cell and header taken out (longest first) nothing is left.
    QStringList pieces = ResultsExport::pdfHeaders();
    for (const QVariantMap &r : std::as_const(m_rows)) {
        const QStringList cells = ResultsExport::pdfCells(r);
        // No id is part of another, so a count of one shows that the row was neither lost nor
        // repeated at a page break.
        EXPECT_EQ(text.count(cells.at(0)), 1) << cells.at(0).toStdString();
        pieces << cells;
    }
    // Longer pieces go first because a short one can be part of a longer one: taking out the score
    // 1 first would turn ID010 into ID00, which no longer matches its cell.
    std::sort(pieces.begin(), pieces.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &piece : std::as_const(pieces)) {
        if (!piece.isEmpty()) {
            text.replace(piece, QString());
        }
    }
    // What may be left is white space, including the form feeds between pages, and trimmed()
    // removes that. Anything else is text that belongs to neither a header nor a cell.
    EXPECT_TRUE(text.trimmed().isEmpty()) << text.trimmed().left(200).toStdString();
}

// The export buttons say export: a download arrow for the workbook, a PDF sheet for the PDF;
// neither is the copy icon.
TEST_F(SubmissionsPageTest, ExportButtonsCarryExportIcons)
{
    ViewSubmissionsPage *page = open();
    // QIcon offers no comparison by content, so icons are drawn at one size and their pixels are
    // compared.
    const auto imageOf = [](const QIcon &icon) {
        return icon.pixmap(QSize(48, 48)).toImage();
    };
    struct Case
    {
        QString tooltip;
        IconKind icon;
    };
    for (const Case &c : {Case{u"Export Excel"_s, IconKind::Download},
                          Case{u"Export PDF"_s, IconKind::PdfDocument}}) {
        SCOPED_TRACE(c.tooltip.toStdString());
        // The button's object name is the same text as its tooltip, so this finds it and the next
        // check compares the tooltip itself.
        auto *button = page->findChild<QToolButton *>(c.tooltip);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), c.tooltip);
        const QImage shown = imageOf(button->icon());
        // Made with the same colour and width as the icon on the button, so that a difference can
        // come only from the drawing.
        EXPECT_EQ(shown, imageOf(makeIcon(c.icon, Colors::primary, button->iconSize().width())));
        for (IconKind copy : {IconKind::Copy, IconKind::CopyAll}) {
            EXPECT_NE(shown, imageOf(makeIcon(copy, Colors::primary, button->iconSize().width())));
        }
    }
}

// The words of a PDF page with their boxes, as pdftotext -bbox gives them.
struct PdfWord
{
    QString text;
    // Positions are in points, with y growing downwards from the top of the page.
    qreal xMin = 0;
    qreal xMax = 0;
    qreal yMin = 0;
};

// Reads the first page only. The text is taken as it stands in the HTML, so a word with a
// character such as & would appear in its escaped form.
QList<PdfWord> pdfWords(const QString &path)
{
    const QString html =
        run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s});
    static const QRegularExpression word(
        u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">"
        "([^<]*)</word>"_s);
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The pattern captures xMin, yMin, xMax and the text, while the fields are text, xMin,
        // xMax, yMin; hence the order 4, 1, 3, 2.
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(),
                      m.captured(2).toDouble()});
    }
    return words;
}

// The time a submission arrived reads as the lists show times, in local time, and stays inside
// its column; a long name wraps inside its own.
TEST_F(SubmissionsPageTest, PdfTimesAreLocalAndEveryColumnHoldsItsText)
{
    QVariantMap late = row(u"S1"_s,
                           u"Maximiliana Wolfeschlegelsteinhausenbergerdorff of the Northern "
                           "Highlands"_s,
                           7, 10, u"2025-03-05T10:30:00.123456"_s);
    late.insert(u"obj_suspicion"_s, QVariantMap{{u"suspicion_level"_s, u"medium"_s}});
    late.insert(u"marked_essay"_s, QVariantMap{{u"finalScore"_s, 12.5}});
    m_rows = {late, row(u"S2"_s, u"Ben"_s, 3, 10, u"not a time"_s)};
    const QString shown = DateFormat::format(DateTime::fromLocal(2025, 3, 5, 10, 30, 0).value(),
                                             u"EEE, MMM d, y h:mm a");
    // The PDF drops the seconds and fractions: 10:30:00.123456 becomes "Wed, Mar 5, 2025 10:30
    // AM". A text that is not a time is passed on unchanged.
    EXPECT_EQ(ResultsExport::pdfCells(late).at(4), shown);
    EXPECT_EQ(ResultsExport::pdfCells(m_rows.at(1)).at(4), u"not a time"_s);
    // The workbook keeps the time as it was sent.
    EXPECT_EQ(ResultsExport::cells(late).at(4), u"2025-03-05T10:30:00.123456"_s);

    ViewSubmissionsPage *page = open();
    const QString path = m_dir.filePath(u"scores.pdf"_s);
    m_dialogs->queueChoice(path);
    QCoro::waitFor(page->exportPdf());
    ASSERT_EQ(m_snacks.lastMessage(), QString(u"PDF saved to "_s + path));

    const QList<PdfWord> words = pdfWords(path);
    // Column edges from the header words: each column runs from its header to the next one.
    QHash<QString, qreal> left;
    // The first occurrence of a word wins, so that the header row gives the edges. A header of two
    // words is found by its first one, "Obj" for "Obj Score".
    for (const PdfWord &w : words) {
        if (!left.contains(w.text)) {
            left.insert(w.text, w.xMin);
        }
    }
    for (const char *header : {"ID", "Name", "Obj", "Suspicion", "Time", "Essay"}) {
        ASSERT_TRUE(left.contains(QString::fromLatin1(header))) << header;
    }
    const qreal timeLeft = left.value(u"Time"_s);
    const qreal timeRight = left.value(u"Essay"_s);
    QStringList timeWords;
    qreal timeLine = -1;
    for (const PdfWord &w : words) {
        // The first word of the expected time that lies in the time column or to its right fixes
        // the line to look at. The tolerance of one point allows for small differences in
        // placement.
        if (shown.split(u' ').contains(w.text) && w.xMin >= timeLeft - 1 && timeLine < 0) {
            timeLine = w.yMin;
        }
        // Collects the words of that line within the column. Had the time wrapped, the rest would
        // lie at another height and the joined text would be too short.
        if (timeLine >= 0 && qAbs(w.yMin - timeLine) < 1 && w.xMin >= timeLeft - 1 &&
            w.xMin < timeRight) {
            timeWords << w.text;
            EXPECT_LE(w.xMax, timeRight + 0.5) << w.text.toStdString();
        }
    }
    // The whole time on one line of its cell.
    EXPECT_EQ(timeWords.join(u' '), shown);
    // The long name's words all lie in the name column.
    const qreal nameRight = left.value(u"Obj"_s);
    for (const PdfWord &w : words) {
        // One very long word and the last word of the name: the first shows that the column is
        // wide enough for it, the second that the rest wraps instead of running into the score
        // column.
        if (w.text == u"Wolfeschlegelsteinhausenbergerdorff" || w.text == u"Highlands") {
            EXPECT_GE(w.xMin, left.value(u"Name"_s) - 1);
            EXPECT_LE(w.xMax, nameRight + 0.5) << w.text.toStdString();
        }
    }
}

// Column widths: wide enough for every text, the page filled; a name too long for the page
// gives way first, and no column is narrower than its header.
TEST(ResultsExportColumns, FitTheirTextAndThePage)
{
    QFont body;
    body.setPointSizeF(9);
    QFont header = body;
    header.setBold(true);
    const QFontMetricsF bodyMetrics(body);
    const QFontMetricsF headerMetrics(header);
    const qreal pad = 3;
    const QStringList headers = ResultsExport::pdfHeaders();
    const QString longName = u"Maximiliana Wolfeschlegelsteinhausenbergerdorff of the North"_s;
    struct Case
    {
        const char *what;
        QString name;
        bool narrow; // the page is too narrow for the name on one line
    };
    for (const Case &c : {Case{"short name, room to spare", u"Ada"_s, false},
                          Case{"long name, room to spare", longName, false},
                          Case{"long name, narrow page", longName, true}}) {
        SCOPED_TRACE(c.what);
        // The first row is the header row, measured in bold; the second one is measured in the
        // body font.
        const QList<QStringList> rows = {
            headers,
            {u"S1"_s, c.name, u"7"_s, u"medium"_s, u"Wed, Mar 5, 2025 10:30 AM"_s, u"12.5"_s}};
        QList<qreal> natural;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            // The width at which the column needs no wrapping: the wider of its header and its
            // cell, with padding on both sides.
            natural << std::max(headerMetrics.horizontalAdvance(headers.at(i)),
                                bodyMetrics.horizontalAdvance(rows.at(1).at(i))) +
                           2 * pad;
        }
        const qreal needed = std::accumulate(natural.cbegin(), natural.cend(), qreal(0));
        const qreal nameLeast = headerMetrics.horizontalAdvance(headers.at(1)) + 2 * pad;
        // The narrow page takes away half of what the name column can give. If the name needs 300
        // and its header 40, the page is 130 short, which leaves 170 for the name: too little for
        // one line, yet more than the header needs. The other columns can then keep their full
        // width. The wide page has 30% to spare, which the widths still have to fill.
        const qreal page = c.narrow ? needed - (natural.at(1) - nameLeast) / 2 : needed * 1.3;
        const QList<qreal> widths = ResultsExport::columnWidths(rows, header, body, page, pad);
        ASSERT_EQ(widths.size(), headers.size());
        EXPECT_NEAR(std::accumulate(widths.cbegin(), widths.cend(), qreal(0)), page, 0.5);
        for (qsizetype i = 0; i < widths.size(); ++i) {
            SCOPED_TRACE(i);
            // The added 1 lets a width fall short by up to one unit, so that rounding does not
            // fail the test.
            EXPECT_GE(widths.at(i) + 1, headerMetrics.horizontalAdvance(headers.at(i)) + 2 * pad);
            if (i == 1 && c.narrow) {
                EXPECT_LT(widths.at(i), natural.at(i)); // the name wraps
            } else {
                EXPECT_GE(widths.at(i) + 1, natural.at(i));
            }
        }
    }
}

} // namespace
