// Every page that shows or reads a number, run as the program runs when it is started under a
// locale that writes "6,5" (this executable runs once with LANG=de_DE.UTF-8 and once with
// LANG=fr_FR.UTF-8): the application object sets the C library's locale from LANG and the theme
// sets the application's own, so a number written or read through the C library would take the
// comma. Pages show and store "6.5", and the score fields take "6,5" and "6.5" alike.

#include "../assignment_marking/assignment_support.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/marking_assignment/mark_assignment.h"
#include "assignments/marking_assignment/view_ass_submisions.h"
#include "class_services/suspicion.h"
#include "controls/lazy_card_list.h"
#include "controls/theme.h"
#include "lists/results_export.h"
#include "lists/takentests.h"
#include "marking/mark_essay.h"
#include "marking/mark_essay_list.h"
#include "marking/marking_kind.h"
#include "marking/view_marked_essay.h"
#include "marking/view_marked_essay_list.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "core/number_format.h"
#include "docx/package.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class CommaLocale : public ViewerFixture
{
public:
    using ViewerFixture::push;
    using ViewerFixture::settle;
    using ViewerFixture::top;

    static void SetUpTestSuite()
    {
        // As the program starts: the theme sets the application's locale.
        applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void SetUp() override
    {
        // The application object has set the C library's locale from LANG: it must be one that
        // writes a comma, or this run checks nothing.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",")
            << "run under a comma-decimal locale (LANG=de_DE.UTF-8); scripts/install-deps "
               "generates it";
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

    MarkingPage *examMarkingPage(double worth, std::optional<double> saved)
    {
        MarkedEssay marking =
            unmarked({answeredQuestion(essayQuestion(u"Q"_s, worth), doc(u"An answer"_s))});
        marking.markedEssayQuestions[0].finalScore = saved;
        return push(new MarkEssay(marking, 0, u"student-1"_s, u"exam-1"_s));
    }

    MarkingPage *assignmentMarkingPage(double worth, std::optional<double> saved)
    {
        MarkedAssignment marking =
            unmarkedAssignment({assignmentAnswer(u"Q"_s, worth, doc(u"An answer"_s))});
        marking.markedAssignmentQuestions[0].finalScore = saved;
        return push(new MarkAssignment(marking, 0, u"student-1"_s, u"assignment-1"_s));
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // "Save Marking", then the score of the first entry that the update sent, as a C text.
    QString saveAndSentScore(MarkingPage *page, const MarkingKind &kind)
    {
        page->findChild<QPushButton *>(u"saveMarking"_s)->click();
        if (!processUntil([page] { return !page->isSaving(); })) {
            return u"still saving"_s;
        }
        settle();
        QStringList sent;
        for (const Query &query : m_backend.executed()) {
            if (query.method() != Query::Method::Update) {
                continue;
            }
            const QVariantMap row = QJsonDocument::fromJson(query.body()).object().toVariantMap();
            const std::optional<double> score =
                kind.read(row.value(kind.markingColumn).toMap()).entries.at(0).finalScore;
            sent << (score ? QString::number(*score) : u"none"_s);
        }
        return sent.join(u' ');
    }

    FakeBackendClient m_backend;
};

// One page and what it shows (or, for a score typed in, what it shows and stores).
struct PageCase
{
    const char *name;
    QString (*shown)(CommaLocale &);
    QString expected;
};

void PrintTo(const PageCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommaLocalePages : public CommaLocale, public testing::WithParamInterface<PageCase>
{};

TEST_P(CommaLocalePages, ShowAndStoreNumbersWithAPoint)
{
    EXPECT_EQ(GetParam().shown(*this), GetParam().expected);
}

// The marking overview after one answer was marked "6,5": its total and the answer's card.
QString markingOverview(CommaLocale &t)
{
    auto *list =
        t.push(new MarkEssayList(threeAnswers(), u"student-1"_s, u"STU-0042"_s, u"exam-1"_s));
    if (!processUntil([list] { return !list->isLoading(); })) {
        return u"still loading"_s;
    }
    list->markEssay(1);
    t.settle();
    auto *page = qobject_cast<MarkEssay *>(t.top());
    if (!page) {
        return u"no marking page"_s;
    }
    CommaLocale::type(page->scoreField(), u"6,5"_s);
    page->findChild<QPushButton *>(u"saveMarking"_s)->click();
    processUntil([page] { return !page->isSaving(); });
    page->closeWithMarking();
    processUntil([&t, list] { return t.top() == list; });
    t.settle();
    return list->finalScoreText() + u" | "_s +
           list->cards()->card(1)->findChild<QLabel *>(u"essayCardMarks"_s)->text();
}

QString examPageOpensWithSavedScore(CommaLocale &t)
{
    MarkingPage *page = t.examMarkingPage(10, 8.5);
    return page->scoreField()->text() + u" at "_s + QString::number(page->slider()->value());
}

QString examPageSlider(CommaLocale &t)
{
    MarkingPage *page = t.examMarkingPage(10, std::nullopt);
    page->slider()->setValue(MarkingPage::kSliderSteps / 4);
    return page->scoreField()->text();
}

QString examPageSavesTypedComma(CommaLocale &t)
{
    MarkingPage *page = t.examMarkingPage(10, 4);
    CommaLocale::type(page->scoreField(), u"8,5"_s);
    return t.saveAndSentScore(page, examMarkingKind()) + u" shown "_s + page->scoreField()->text();
}

QString examPageSavesTypedPoint(CommaLocale &t)
{
    MarkingPage *page = t.examMarkingPage(10, 4);
    CommaLocale::type(page->scoreField(), u"8.5"_s);
    return t.saveAndSentScore(page, examMarkingKind());
}

QString examPageBringsATypedScoreIntoRange(CommaLocale &t)
{
    MarkingPage *page = t.examMarkingPage(10, 4);
    CommaLocale::type(page->scoreField(), u"15"_s);
    return page->scoreField()->text() + u" saved "_s + t.saveAndSentScore(page, examMarkingKind());
}

QString assignmentPageOpensWithSavedScore(CommaLocale &t)
{
    return t.assignmentMarkingPage(10, 7.25)->scoreField()->text();
}

QString assignmentPageSlider(CommaLocale &t)
{
    MarkingPage *page = t.assignmentMarkingPage(10, std::nullopt);
    page->slider()->setValue(63333);
    return page->scoreField()->text() + u" saved "_s +
           t.saveAndSentScore(page, assignmentMarkingKind());
}

MarkedEssay markedForStudent()
{
    MarkedEssay marking = unmarked(threeAnswers());
    marking.markedEssayQuestions[0].finalScore = 6.5;
    marking.markedEssayQuestions[1].finalScore = 2;
    marking.finalScore = 8.5;
    return marking;
}

// What the student sees of a marked essay: the total, and one answer's score.
QString studentsTotal(CommaLocale &t)
{
    return t.push(new ViewMarkedEssayList(markedForStudent()))->totalText();
}

QString studentsAnswerScore(CommaLocale &t)
{
    return t.push(new ViewMarkedEssay(markedForStudent().markedEssayQuestions.at(0)))->scoreText();
}

QString takenExamPercentage(CommaLocale &)
{
    TakenExam taken;
    for (bool answered : {true, false, true}) {
        Answer answer;
        answer.question.type = u"normal"_s;
        answer.isanswered = answered;
        taken.answers.append(answer);
    }
    taken.score = 1;
    return Takentests::countsOf(taken).percentage;
}

QString takenAssignmentPercentage(CommaLocale &)
{
    AnsweredAssignment answered;
    answered.type = u"objective"_s;
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (const QString &chosen : {u"A"_s, u"A"_s, u"B"_s}) {
        ObjAnsweredAssignmentQuestion answer;
        answer.assignmentQuestion.type = u"normal"_s;
        answer.assignmentQuestion.correctAnswer = u"A"_s;
        answer.userAnswer = chosen;
        answer.isanswered = true;
        answers.append(answer);
    }
    answered.objectiveAnswers = answers;
    return TakenAssignments::performanceOf(answered).percentage;
}

QString assignmentSubmissionScore(CommaLocale &)
{
    QVariantList answers;
    for (int i = 0; i < 9; ++i) {
        answers << QVariantMap{};
    }
    const QVariantMap row{{u"score"_s, 7},
                          {u"answered_assignment"_s,
                           QVariantMap{{u"type"_s, u"objective"_s}, {u"answers"_s, answers}}}};
    return AssignmentSubmissionFacts::fromRow(row).scoreText;
}

QString assignmentSubmissionEssayScore(CommaLocale &)
{
    const QVariantMap row{{u"answered_assignment"_s,
                           QVariantMap{{u"type"_s, u"essay"_s}, {u"answers"_s, QVariantList{}}}},
                          {u"marked_assignment"_s, QVariantMap{{u"finalScore"_s, 12.5}}}};
    return AssignmentSubmissionFacts::fromRow(row).essayScoreText;
}

// The suspicion report that travels with a submission: away 31 s of 93 s.
QString suspicionShare(CommaLocale &)
{
    const DateTime start = DateTime::fromLocal(2025, 3, 5, 9, 0, 0).value();
    const DateTime now = start.addSecs(93);
    const SuspicionReport report =
        SuspicionReport::analyze({start.addSecs(70)}, {31s}, start, [now] { return now; });
    return report.suspicionReasons.filter(u"Blurred for"_s).join(u" | "_s);
}

QString exportedEssayScore(CommaLocale &)
{
    return ResultsExport::cells({{u"marked_essay"_s, QVariantMap{{u"finalScore"_s, 15.5}}}}).last();
}

QString numberTexts(CommaLocale &)
{
    return QStringList{NumberFormat::fixed(2.675, 2), NumberFormat::fixed(0.125, 2),
                       NumberFormat::fixed(-1.05, 1), NumberFormat::shortest(17.5),
                       NumberFormat::total(1.1 + 2.2)}
        .join(u' ');
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommaLocalePages,
    testing::Values(
        PageCase{"MarkingOverview", markingOverview,
                 u"Final Score: 6.50 out of 27.5 | Score: 6.50 / 7.5"_s},
        PageCase{"ExamMarkingPageOpens", examPageOpensWithSavedScore, u"8.50 at 85000"_s},
        PageCase{"ExamMarkingPageSlider", examPageSlider, u"2.5"_s},
        PageCase{"ExamMarkingPageTypedComma", examPageSavesTypedComma, u"8.5 shown 8,5"_s},
        PageCase{"ExamMarkingPageTypedPoint", examPageSavesTypedPoint, u"8.5"_s},
        PageCase{"ExamMarkingPageTypedBeyondTheMarks", examPageBringsATypedScoreIntoRange,
                 u"10.0 saved 10"_s},
        PageCase{"AssignmentMarkingPageOpens", assignmentPageOpensWithSavedScore, u"7.25"_s},
        PageCase{"AssignmentMarkingPageSlider", assignmentPageSlider, u"6.33 saved 6.33"_s},
        PageCase{"MarkedEssayTotal", studentsTotal, u"Total Score:  8.50"_s},
        PageCase{"MarkedEssayAnswerScore", studentsAnswerScore, u"6.50"_s},
        PageCase{"TakenExamsPercentage", takenExamPercentage, u"33.3%"_s},
        PageCase{"TakenAssignmentsPercentage", takenAssignmentPercentage, u"66.7%"_s},
        PageCase{"AssignmentSubmissionScore", assignmentSubmissionScore, u"7/9 (77.8%)"_s},
        PageCase{"AssignmentSubmissionEssayScore", assignmentSubmissionEssayScore,
                 u"Essay Score: 12.50"_s},
        PageCase{"SuspicionReport", suspicionShare, u"Blurred for 33.3% of the session"_s},
        PageCase{"ExportedEssayScore", exportedEssayScore, u"15.5"_s},
        PageCase{"NumberTexts", numberTexts, u"2.67 0.13 -1.1 17.5 3.3"_s}),
    [](const testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// The workbook of the results export: every number the workbook writer puts into its XML (page
// margins, row heights) is written with a point, or the spreadsheet program finds the file
// damaged.
TEST_F(CommaLocale, TheExportedWorkbookWritesItsNumbersWithAPoint)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"scores.xlsx"_s);
    const QList<QStringList> rows{
        ResultsExport::excelHeaders(),
        {u"S-1"_s, u"Ada"_s, u"7"_s, u"low"_s, u"2025-03-05"_s, u"15.5"_s}};
    ASSERT_EQ(ResultsExport::writeExcel(path, rows), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    docx::Package package(file.readAll());
    QStringList written;
    for (const QString &part :
         {u"xl/worksheets/sheet1.xml"_s, u"xl/styles.xml"_s, u"xl/workbook.xml"_s}) {
        const std::optional<QByteArray> xml = package.file(part, 16 * 1024 * 1024);
        ASSERT_TRUE(xml.has_value()) << part.toStdString();
        written << QString::fromUtf8(*xml);
    }
    const QString all = written.join(u'\n');
    // Attribute values that are numbers written with a comma.
    static const QRegularExpression commaNumber(uR"re(="-?\d+,\d+")re"_s);
    EXPECT_FALSE(all.contains(commaNumber)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"<pageMargins left=\"0.7\""_s)) << written.first().toStdString();
}

} // namespace
