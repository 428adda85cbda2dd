// The finish screen: its summary, the hidden passwords, the Edit dialog and what it stores, the
// exam read again after the essay screens, the clock check and the ways onward.

#include "authoring_fixture.h"

#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/creating_tests/finish_summary.h"
#include "large_screens/review_and_preview/preview_large.h"
#include "lists/mytests.h"
#include "supabase_service/request_size.h"
#include "utils/access_credentials.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

Question item(const QString &type, const QString &text = {})
{
    Question question = emptyItem(type);
    question.question = text;
    return question;
}

Essay essayOf(QList<double> scores, qint64 minutes = 40)
{
    Essay essay;
    essay.name = QStringLiteral("Essay part");
    essay.duration = minutes;
    essay.instructions = QStringLiteral("Answer all");
    for (double score : scores) {
        essay.questions.append(
            EssayQuestion{std::nullopt, QStringLiteral("[]"), std::nullopt, true, score});
    }
    return essay;
}

class FinishExamTest : public AuthoringTest
{
protected:
    FinishExamLarge *open(const Exam &exam)
    {
        m_navigator.pushNamed(Routes::finish, QVariant::fromValue(exam));
        settle();
        // The newest finish screen (a time-error page may lie above it).
        FinishExamLarge *screen = nullptr;
        for (QWidget *route : m_navigator.routeWidgets()) {
            if (auto *finish = qobject_cast<FinishExamLarge *>(route)) {
                screen = finish;
            }
        }
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    static QString row(FinishExamLarge *screen, const QString &label)
    {
        for (const auto &[name, value] : screen->summary()) {
            if (name == label) {
                return value;
            }
        }
        return QStringLiteral("<no row>");
    }

    static QString access(FinishExamLarge *screen, const char *name)
    {
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }

    static bool hasButton(FinishExamLarge *screen, const char *name)
    {
        const QList<QWidget *> found = screen->findChildren<QWidget *>(QString::fromLatin1(name));
        return std::any_of(found.cbegin(), found.cend(),
                           [screen](QWidget *button) { return button->isVisibleTo(screen); });
    }

    QWidget *openEdit(FinishExamLarge *screen)
    {
        press(screen, QStringLiteral("edit"));
        EXPECT_EQ(top()->objectName(), QStringLiteral("editExamDialog"));
        return top();
    }
    void typeEditName(const QString &name)
    {
        top()
            ->findChild<CustomTextField *>(QStringLiteral("examName"))
            ->editor()
            ->setPlainText(name);
    }
    QString editName() const
    {
        return top()->findChild<CustomTextField *>(QStringLiteral("examName"))->text();
    }
    void openEditPicker(const char *label)
    {
        auto *pickerRow = top()->findChild<PickerRow *>(QString::fromUtf8(label));
        ASSERT_NE(pickerRow, nullptr) << label;
        pickerRow->button()->click();
        settle();
    }
    QString editValue(const char *label) const
    {
        auto *pickerRow = top()->findChild<PickerRow *>(QString::fromUtf8(label));
        return pickerRow ? pickerRow->value() : QStringLiteral("<missing>");
    }

    // An exam stored as the question editor leaves it: a section and two questions.
    Exam storedObjective(const QString &name = QStringLiteral("Biology"))
    {
        Exam exam = madeExam(name);
        exam.questions = {item(QStringLiteral("section"), QStringLiteral("Part A")),
                          item(QStringLiteral("normal")), item(QStringLiteral("normal"))};
        store(exam);
        return exam;
    }
};

// --- the summary -----------------------------------------------------------------------------

struct SummaryCase
{
    const char *name;
    QList<Question> items;
    std::optional<Essay> essay;
    QString questions;
    QString sections;
    bool previewShown;
    QString essayMarks; // empty: no essay rows
};

void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class SummaryTest : public FinishExamTest, public ::testing::WithParamInterface<SummaryCase>
{};

TEST_P(SummaryTest, ShowsTheSettingsCountsAndEssayPart)
{
    const SummaryCase &c = GetParam();
    Exam exam = madeExam(QStringLiteral("Biology"));
    exam.questions = c.items;
    exam.essay = c.essay;
    exam.hasEssay = c.essay.has_value();
    exam.shuffle = false;
    store(exam);
    FinishExamLarge *screen = open(exam);

    EXPECT_EQ(row(screen, QStringLiteral("Exam Name :")), QStringLiteral("Biology"));
    EXPECT_EQ(row(screen, QStringLiteral("Date of Exam :")),
              QStringLiteral("Tuesday, March 10, 2026"));
    EXPECT_EQ(row(screen, QStringLiteral("Exam Start Time :")), QStringLiteral("9:30 am"));
    EXPECT_EQ(row(screen, QStringLiteral("Latest Start Time :")), QStringLiteral("9:45 am"));
    EXPECT_EQ(row(screen, QString()),
              QStringLiteral("Students will be able to start the exam any time between 9:30 am "
                             "and 9:45 am"));
    EXPECT_EQ(row(screen, QStringLiteral("Duration Of Exam :")), QStringLiteral("90 minutes"));
    EXPECT_EQ(row(screen, QStringLiteral("Objective Result Available From :")),
              QStringLiteral("Wednesday, March 11, 2026"));
    EXPECT_EQ(row(screen, QStringLiteral("Total Number Of Questions :")), c.questions);
    EXPECT_EQ(row(screen, QStringLiteral("Total Number Of Sections :")), c.sections);
    EXPECT_EQ(row(screen, QStringLiteral("Shuffle Questions :")), QStringLiteral("OFF"));
    EXPECT_EQ(hasButton(screen, "previewObjective"), c.previewShown);
    // The exam's size is told before any upload is tried.
    const ExamSize size = examRequestSize(exam);
    EXPECT_EQ(row(screen, QStringLiteral("Size :")), examSizeText(size));
    EXPECT_TRUE(examSizeText(size).endsWith(QStringLiteral(" of the 100.0 MB the backend takes")));
    if (c.essayMarks.isEmpty()) {
        EXPECT_EQ(screen->summary().size(), 11);
        EXPECT_EQ(screen->findChild<CustomNormalButton *>(QStringLiteral("essay"))->label(),
                  QStringLiteral("Add Essay"));
    } else {
        EXPECT_EQ(screen->summary().size(), 14);
        EXPECT_EQ(row(screen, QStringLiteral("Number Of Essay Questions :")),
                  QString::number(c.essay->questions.size()));
        EXPECT_EQ(row(screen, QStringLiteral("Duration Of Essay :")), QStringLiteral("40 minutes"));
        EXPECT_EQ(row(screen, QStringLiteral("Total Marks available for Essay :")), c.essayMarks);
        EXPECT_EQ(screen->findChild<CustomNormalButton *>(QStringLiteral("essay"))->label(),
                  QStringLiteral("Edit Essay"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exams, SummaryTest,
    ::testing::Values(SummaryCase{"Objective",
                                  {item(QStringLiteral("section")), item(QStringLiteral("normal")),
                                   item(QStringLiteral("normal")), item(QStringLiteral("section")),
                                   item(QStringLiteral("normal"))},
                                  std::nullopt,
                                  QStringLiteral("3"),
                                  QStringLiteral("2"),
                                  true,
                                  QString()},
                      SummaryCase{"EssayOnly",
                                  {},
                                  essayOf({5, 7.5}),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  false,
                                  QStringLiteral("12.5")},
                      SummaryCase{"SectionOnlyWithEssay",
                                  {item(QStringLiteral("section"))},
                                  essayOf({10, 10}),
                                  QStringLiteral("0"),
                                  QStringLiteral("1"),
                                  true,
                                  QStringLiteral("20.0")},
                      SummaryCase{"EssayWithoutQuestions",
                                  {item(QStringLiteral("normal"))},
                                  essayOf({}),
                                  QStringLiteral("1"),
                                  QStringLiteral("0"),
                                  true,
                                  QStringLiteral("0.0")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FinishExamTest, PasswordsStayMaskedUntilTheirEyesArePressed)
{
    Exam exam = storedObjective();
    FinishExamLarge *screen = open(exam);
    EXPECT_EQ(access(screen, "pin"), QStringLiteral("Exam PIN : ********"));
    EXPECT_EQ(access(screen, "accessKey"), QStringLiteral("Access Key : No Access Key Yet"));
    EXPECT_EQ(access(screen, "accessPassword"),
              QStringLiteral("Access Password : No Access Password Yet"));
    press(screen, QStringLiteral("pinEye"));
    EXPECT_EQ(access(screen, "pin"), QStringLiteral("Exam PIN : 12345678"));
    press(screen, QStringLiteral("pinEye"));
    EXPECT_EQ(access(screen, "pin"), QStringLiteral("Exam PIN : ********"));

    // After an upload both show as asterisks, each until its own eye is pressed.
    exam.accessKey = QStringLiteral("Ab3dEf7h");
    exam.accessPassword = QStringLiteral("Zx9Yw8Vu7T");
    store(exam);
    screen = open(exam);
    EXPECT_EQ(access(screen, "accessKey"), QStringLiteral("Access Key : ********"));
    EXPECT_EQ(access(screen, "accessPassword"), QStringLiteral("Access Password : **********"));
    press(screen, QStringLiteral("accessKeyEye"));
    EXPECT_EQ(access(screen, "accessKey"), QStringLiteral("Access Key : Ab3dEf7h"));
    EXPECT_EQ(access(screen, "accessPassword"), QStringLiteral("Access Password : **********"));
    press(screen, QStringLiteral("accessPasswordEye"));
    EXPECT_EQ(access(screen, "accessPassword"), QStringLiteral("Access Password : Zx9Yw8Vu7T"));

    // Beside the key and password that let students download it, the screen says that they
    // are asked for the exam PIN when they start, and where it is found.
    auto *note = screen->findChild<QLabel *>(QStringLiteral("accessNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), ExamPassword::startNote());
    EXPECT_TRUE(note->text().startsWith(
        QStringLiteral("Students enter the Exam PIN when they start the exam.")));
}

TEST_F(FinishExamTest, AccessLinesShowTheirWholeTextOnOneLine)
{
    // The longest lines, and one unmasked: each is as wide and as tall as its text, not wrapped
    // and clipped by the box.
    FinishExamLarge *screen = open(storedObjective());
    press(screen, QStringLiteral("pinEye"));
    settle();
    for (const char *name : {"pin", "accessKey", "accessPassword"}) {
        SCOPED_TRACE(name);
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), metrics.height());
    }
}

// The finish screen's summary of an exam too large to upload, in a window of the usual size:
// the note names the questions whose pictures make it so, and is shown whole, wrapped to the
// box's width and as tall as its lines; the shorter note of the start window keeps one line.
TEST(FinishSummary, ANoteLongerThanALineIsShownWholeInsideTheWindow)
{
    ExamSize size;
    size.bytes = 125'300'000;
    for (int i = 1; i <= 6; ++i) {
        size.pictures.append({QStringLiteral("question %1").arg(i), 20'900'000});
    }
    const QString told = examTooLargeText(size);
    const QString window =
        QStringLiteral("Students will be able to start the exam any time between 11:06 am and "
                       "11:11 am");
    QWidget screen;
    screen.resize(1280, 860);
    const FinishPage page = buildFinishPage(&screen, QStringLiteral("FINISH"), [] {});
    showSummaryRows(page.summaryBox, {{QStringLiteral("Exam Name :"), QStringLiteral("Physics")},
                                      {QString(), window},
                                      {QStringLiteral("Size :"), examSizeText(size)},
                                      {QString(), told}});
    screen.show();
    QCoreApplication::processEvents();

    const auto noteOf = [&](const QString &text) -> QLabel * {
        for (QLabel *label : page.summaryBox->findChildren<QLabel *>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    };
    QLabel *tooLarge = noteOf(told);
    ASSERT_NE(tooLarge, nullptr);
    const int needed = tooLarge->heightForWidth(tooLarge->width());
    EXPECT_GT(needed, QFontMetrics(tooLarge->font()).height()) << "more than a line";
    EXPECT_GE(tooLarge->height(), needed);
    EXPECT_LE(tooLarge->mapTo(&screen, QPoint(tooLarge->width(), 0)).x(), screen.width());
    QLabel *start = noteOf(window);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->wordWrap());
    EXPECT_GE(start->width(), QFontMetrics(start->font()).horizontalAdvance(window));
}

// --- the Edit dialog -------------------------------------------------------------------------

TEST_F(FinishExamTest, EditSaveRefusesAndKeepsAsTheFieldsSay)
{
    Exam exam = storedObjective();
    store(madeExam(QStringLiteral("Other")));
    FinishExamLarge *screen = open(exam);
    QWidget *dialog = openEdit(screen);
    EXPECT_EQ(editName(), QStringLiteral("Biology"));
    EXPECT_EQ(editValue("Date of Exam:"), QStringLiteral("Tuesday, March 10, 2026"));

    // A later exam date leaves the latest start on the old day: refused.
    openEditPicker("Date of Exam:");
    pickDate(QDate(2026, 3, 12));
    EXPECT_EQ(editValue("Date of Exam:"), QStringLiteral("Thursday, March 12, 2026"));
    answer(QStringLiteral("save"));
    EXPECT_EQ(m_snacks.lastMessage(),
              QStringLiteral("Latest Start time can not be before start time"));
    EXPECT_EQ(top(), dialog);
    // The latest-start picker alone keeps its day; a start time moves it after the start.
    openEditPicker("Latest Start Time:");
    pickTime(10, 0);
    answer(QStringLiteral("save"));
    EXPECT_EQ(top(), dialog);
    openEditPicker("Exam Start Time:");
    pickTime(8, 0);
    EXPECT_EQ(editValue("Latest Start Time:"), QStringLiteral("8:05 am"));

    // A name stored already, or too long for a key: refused.
    typeEditName(QStringLiteral("Other"));
    answer(QStringLiteral("save"));
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::nameTaken);
    EXPECT_EQ(top(), dialog);
    typeEditName(QString(256, QLatin1Char('n')));
    answer(QStringLiteral("save"));
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::nameTooLong);
    EXPECT_EQ(top(), dialog);
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Biology"), QStringLiteral("Other")}));
    EXPECT_EQ(exams().get(QStringLiteral("Biology")), exam);

    // Empty name and password keep the exam's.
    typeEditName(QString());
    top()->findChild<QLineEdit *>(QStringLiteral("examPassword"))->clear();
    answer(QStringLiteral("save"));
    EXPECT_EQ(top(), screen);
    const std::optional<Exam> stored = exams().get(QStringLiteral("Biology"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("Biology"));
    EXPECT_EQ(stored->pin, QStringLiteral("12345678"));
    EXPECT_EQ(stored->startDate, *DateTime::fromLocal(2026, 3, 12, 8, 0));
    EXPECT_EQ(stored->latestTime, *DateTime::fromLocal(2026, 3, 12, 8, 5));
    EXPECT_EQ(stored->questions, exam.questions);
    EXPECT_EQ(screen->exam(), *stored);
    EXPECT_EQ(row(screen, QStringLiteral("Exam Start Time :")), QStringLiteral("8:00 am"));
}

TEST_F(FinishExamTest, EditKeepsTypedTextAfterCloseAndCancelledPickersChangeNothing)
{
    Exam exam = storedObjective();
    FinishExamLarge *screen = open(exam);
    openEdit(screen);
    typeEditName(QStringLiteral("Biology Mock"));
    top()
        ->findChild<QLineEdit *>(QStringLiteral("examPassword"))
        ->setText(QStringLiteral("24681357"));
    const QString startBefore = editValue("Exam Start Time:");
    const QString latestBefore = editValue("Latest Start Time:");
    for (const char *label : {"Exam Start Time:", "Latest Start Time:", "Date of Exam:",
                              "Duration of Exam:", "Objective Result Available from:"}) {
        SCOPED_TRACE(label);
        openEditPicker(label);
        cancelPicker();
        EXPECT_EQ(top()->objectName(), QStringLiteral("editExamDialog"));
    }
    EXPECT_EQ(editValue("Exam Start Time:"), startBefore);
    EXPECT_EQ(editValue("Latest Start Time:"), latestBefore);
    answer(QStringLiteral("close"));
    EXPECT_EQ(exams().get(QStringLiteral("Biology")), exam);

    // Escape closes it as "Close" does; a click beside it does not.
    QWidget *dialog = openEdit(screen);
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(top(), dialog);
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("examPassword")), Qt::Key_Escape);
    EXPECT_NE(top(), dialog);
    EXPECT_EQ(exams().get(QStringLiteral("Biology")), exam);

    // The typed name and password are there again; Save then renames.
    openEdit(screen);
    EXPECT_EQ(editName(), QStringLiteral("Biology Mock"));
    EXPECT_EQ(top()->findChild<QLineEdit *>(QStringLiteral("examPassword"))->text(),
              QStringLiteral("24681357"));
    answer(QStringLiteral("save"));
    // The new name is there at once; the old one goes once the new record is on disk.
    EXPECT_TRUE(exams().confirm(QStringLiteral("Biology Mock")));
    EXPECT_TRUE(processUntil([this] { return !exams().confirm(QStringLiteral("Biology")); }));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Biology Mock")});
    const std::optional<Exam> stored = exams().get(QStringLiteral("Biology Mock"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pin, QStringLiteral("24681357"));
    EXPECT_EQ(stored->startDate, exam.startDate);
    EXPECT_EQ(stored->latestTime, exam.latestTime);
    EXPECT_EQ(row(screen, QStringLiteral("Exam Name :")), QStringLiteral("Biology Mock"));
}

TEST_F(FinishExamTest, AnUnchangedSaveIsOnePutUnderTheSameKey)
{
    Exam exam = storedObjective();
    FinishExamLarge *screen = open(exam);
    QSignalSpy changes(m_store.data(), &Store::entryChanged);
    openEdit(screen);
    answer(QStringLiteral("save"));
    EXPECT_TRUE(QCoro::waitFor(m_store->flush()).ok());
    settle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<StoreKey>(), StoreKey(QStringLiteral("Biology")));
    EXPECT_FALSE(changes[0][1].toBool());
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Biology")});
    EXPECT_EQ(exams().get(QStringLiteral("Biology")), exam);

    // Settings changed in the dialog reach the store; the essay part too.
    Exam withEssay = exam;
    withEssay.hasEssay = true;
    withEssay.essay = essayOf({4});
    store(withEssay);
    screen = open(withEssay);
    openEdit(screen);
    top()
        ->findChild<CustomTextField *>(QStringLiteral("essayInstruction"))
        ->editor()
        ->setPlainText(QStringLiteral("Use examples"));
    press(top(), QStringLiteral("shuffleSwitch"));
    openEditPicker("Duration of Exam:");
    pickMinutes(75);
    openEditPicker("Essay duration:");
    pickMinutes(50);
    openEditPicker("Objective Result Available from:");
    pickDate(QDate(2026, 3, 20));
    answer(QStringLiteral("save"));
    const std::optional<Exam> stored = exams().get(QStringLiteral("Biology"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->shuffle);
    EXPECT_EQ(stored->duration, 75);
    EXPECT_EQ(stored->essay->duration, 50);
    EXPECT_EQ(stored->essay->instructions, QStringLiteral("Use examples"));
    EXPECT_EQ(stored->objResult, *DateTime::fromLocal(2026, 3, 20, 0, 0));
    EXPECT_EQ(stored->essay->questions, withEssay.essay->questions);
}

TEST_F(FinishExamTest, AnEssayAddedAboveShowsAndSurvivesAnEdit)
{
    Exam exam = storedObjective();
    FinishExamLarge *screen = open(exam);
    // Edit once before, so that the dialog's values were taken from the exam without essay.
    openEdit(screen);
    answer(QStringLiteral("close"));

    press(screen, QStringLiteral("essay"));
    auto *essayScreen = topAs<CreateEssayLarge>();
    ASSERT_NE(essayScreen, nullptr);
    EXPECT_EQ(essayScreen->exam(), exam);
    // What the essay screens store above the finish screen.
    Exam withEssay = exam;
    withEssay.hasEssay = true;
    withEssay.essay = essayOf({6, 4}, 30);
    store(withEssay);
    m_navigator.removeRoute(essayScreen);
    settle();

    ASSERT_EQ(top(), screen);
    EXPECT_EQ(row(screen, QStringLiteral("Number Of Essay Questions :")), QStringLiteral("2"));
    EXPECT_EQ(row(screen, QStringLiteral("Total Marks available for Essay :")),
              QStringLiteral("10.0"));
    openEdit(screen);
    EXPECT_EQ(editValue("Essay duration:"), QStringLiteral("30 minutes"));
    answer(QStringLiteral("save"));
    EXPECT_EQ(exams().get(QStringLiteral("Biology")), withEssay);

    // With an essay part the button replaces this screen by the essay question editor.
    press(screen, QStringLiteral("essay"));
    closeNavigation();
    auto *editor = topAs<CreateEssayQuestionsLarge>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->exam(), withEssay);
    EXPECT_EQ(m_navigator.depth(), 2);
}

TEST_F(FinishExamTest, AWrongClockKeepsOneErrorPageOverShowsAndEdits)
{
    Exam exam = storedObjective();
    setClockOff(120);
    // Shown with the clock wrong: the page opens above the screen.
    FinishExamLarge *screen = open(exam);
    EXPECT_EQ(timeErrorPages(), 1);
    EXPECT_NE(topAs<TimeErrorPage>(), nullptr);
    // Paints and resizes open none.
    screen->repaint();
    m_navigator.resize(1100, 800);
    settle();
    EXPECT_EQ(timeErrorPages(), 1);

    // A page opened by an earlier screen lies below this one: shows and saves add none.
    m_navigator.setRoot(new QWidget);
    TimeIntegrityGuard::checkAndRedirect(m_navigator.routeWidgets().first());
    screen = open(exam);
    ASSERT_EQ(m_navigator.depth(), 3);
    for (int i = 0; i < 3; ++i) {
        m_navigator.pushNamed(Routes::createEssay, QVariant::fromValue(exam));
        settle();
        m_navigator.pop();
        settle();
        ASSERT_EQ(top(), screen);
        openEdit(screen);
        answer(QStringLiteral("save"));
        ASSERT_EQ(top(), screen);
    }
    EXPECT_EQ(timeErrorPages(), 1);
    EXPECT_TRUE(exams().confirm(QStringLiteral("Biology")));

    // Once that page has closed, the next show opens one again.
    for (QWidget *route : m_navigator.routeWidgets()) {
        if (qobject_cast<TimeErrorPage *>(route)) {
            m_navigator.removeRoute(route);
        }
    }
    m_navigator.pushNamed(Routes::createEssay, QVariant::fromValue(exam));
    settle();
    m_navigator.pop();
    settle();
    EXPECT_EQ(timeErrorPages(), 1);
    EXPECT_NE(topAs<TimeErrorPage>(), nullptr);

    // Closing every route (a sign-out) passes this screen once and ends.
    m_navigator.popUntil(QStringLiteral("/"));
    settle();
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(timeErrorPages(), 0);
}

// --- onward ----------------------------------------------------------------------------------

TEST_F(FinishExamTest, PreviewObjectiveShowsTheItemsOverTheScreen)
{
    Exam exam = storedObjective();
    FinishExamLarge *screen = open(exam);
    press(screen, QStringLiteral("previewObjective"));
    ASSERT_TRUE(m_navigator.isDialogOpen());
    auto *preview = topAs<PreviewLarge>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->questions(), exam.questions);
    EXPECT_TRUE(screen->isVisible());
    m_navigator.maybePop();
    settle();
    EXPECT_EQ(top(), screen);
}

TEST_F(FinishExamTest, DoneAndTheBackArrowLeaveTheFirstScreenAndTheExamList)
{
    Exam exam = storedObjective();
    QWidget *first = m_navigator.routeWidgets().first();
    m_navigator.pushNamed(Routes::createExam);
    FinishExamLarge *screen = open(exam);
    ASSERT_EQ(m_navigator.depth(), 3);
    press(screen, QStringLiteral("done"));
    ASSERT_EQ(m_navigator.depth(), 2);
    EXPECT_EQ(m_navigator.routeWidgets().first(), first);
    EXPECT_NE(topAs<Mytests>(), nullptr);

    screen = open(exam);
    m_navigator.maybePop();
    settle();
    ASSERT_EQ(m_navigator.depth(), 2);
    EXPECT_NE(topAs<Mytests>(), nullptr);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Biology")});
}

} // namespace
