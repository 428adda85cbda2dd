#include "assignment_fixture.h"

#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "large_screens/creating_tests/exam_times.h"

#include "core/service_registry.h"
#include "files/file_dialogs_fake.h"
#include "ui/pickers.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The moment every set-up screen of these tests opens at.
const DateTime kOpened = *DateTime::fromLocal(2031, 3, 10, 21, 15);

// Wraps the text as a stored one-line document but passes the answer and options through
// untouched, so a row can feed the conversion raw input such as "b " or a missing option.
Question parsedQuestion(const QString &answer, Options options, const QString &text = u"Q"_s)
{
    Question question;
    question.question = storedLine(text);
    question.options = options;
    question.correctanswer = answer;
    return question;
}

// Gives four filled options. Option E stays absent unless a test passes one, because its presence
// is what the conversion tests vary.
Options abcd(std::optional<QString> e = std::nullopt)
{
    return Options{u"one"_s, u"two"_s, u"three"_s, u"four"_s, std::move(e)};
}

class SetUpTest : public AssignmentScreenTest
{
protected:
    // The base set-up comes first because it prepares the stores and the navigator's root. The
    // fake dialogs go into the shared registry before any screen is opened, so an import finds
    // them there.
    void SetUp() override
    {
        AssignmentScreenTest::SetUp();
        ServiceRegistry::instance().set<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName),
                                                     m_files);
    }
    // The registry is a single instance that outlives the fixture, so the fake is taken out again;
    // otherwise later tests in the same process would still find this test's dialogs.
    void TearDown() override
    {
        ServiceRegistry::instance().remove(QString::fromLatin1(FileDialogs::serviceName));
    }

    // Pushes a fresh screen above the navigator's root, so it sits at route index 1. The clock and
    // both parsers capture the fixture and read its fields when called: m_essay, m_objective and
    // m_throw may be changed after opening, while m_opened has to be set beforehand to affect the
    // initial due date.
    CreateAssignment *open()
    {
        AssignmentParsers parsers;
        parsers.essay = [this](const QByteArray &bytes) -> DocxOutcome<ParsedEssayResult> {
            holdWhileAsked();
            m_parsedBytes = bytes;
            // The bytes are recorded before the throw, so a test can tell what the parser was
            // given even when it fails.
            if (m_throw) {
                throw std::runtime_error("broken parser");
            }
            return m_essay;
        };
        parsers.objective = [this](const QByteArray &bytes) -> DocxOutcome<ParsedExamResult> {
            holdWhileAsked();
            m_parsedBytes = bytes;
            if (m_throw) {
                throw std::runtime_error("broken parser");
            }
            return m_objective;
        };
        m_screen = new CreateAssignment([this] { return m_opened; }, parsers);
        m_navigator.push(m_screen);
        settle();
        return m_screen;
    }

    // Sets the raw text, blanks included; trimming is left to the screen and is part of what the
    // tests check.
    void typeName(const QString &name) { m_screen->nameField()->editor()->setPlainText(name); }
    void typeInstruction(const QString &text)
    {
        m_screen->instructionField()->editor()->setPlainText(text);
    }
    // Matches by label and skips hidden buttons, then clicks the inner push button and lets the
    // events settle. A missing button records a failure without stopping the test, so later checks
    // still run.
    void pressButton(const QString &label)
    {
        for (auto *button : m_screen->findChildren<CustomNormalButton *>()) {
            if (button->label() == label && button->isVisible()) {
                button->button()->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }
    // Queues one answer for one file dialog, so it must be called before each import that is meant
    // to get a document. The bytes are what the parser should later report in m_parsedBytes.
    void chooseFile()
    {
        m_files->queueResult(
            {FileDialogResult::Outcome::Chosen, u"/q.docx"_s, u"q.docx"_s, "docx bytes", {}});
    }
    // Import on the screen, then Import in the tips dialog.
    void startImport(const QString &button)
    {
        pressButton(button);
        ASSERT_NE(dialog(u"docxTips"_s), nullptr);
        ASSERT_TRUE(pressInDialog(u"Import"_s));
        // The wait ends at once when no busy card is on top, which lets the same helper serve
        // imports refused before any reading starts. A failed assertion here leaves only this
        // helper, not the calling test.
        settle();
        // A chosen document is read on a worker thread under a busy card.
        ASSERT_TRUE(processUntil([this] { return !dialog(u"busyOverlay"_s); }, 20000));
        settle();
    }
    // Also finds disabled buttons, unlike pressInDialog, so a test can check that Import is
    // present but greyed out.
    QPushButton *dialogButton(const QString &text) const
    {
        QWidget *top = m_navigator.currentWidget();
        for (QPushButton *button :
             top ? top->findChildren<QPushButton *>() : QList<QPushButton *>()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
    // The texts of the topmost dialog's issue box headed heading (the heading first).
    QStringList boxTexts(const QString &heading) const
    {
        QWidget *top = m_navigator.currentWidget();
        if (!top) {
            return {};
        }
        // Several boxes can share the object name, so the heading text picks the one wanted. The
        // heading is part of the result: a box with one issue gives a list of size 2, and no
        // matching box gives an empty list.
        for (QWidget *box : top->findChildren<QWidget *>(u"issueBox"_s)) {
            QStringList texts;
            for (QLabel *label : box->findChildren<QLabel *>()) {
                texts << label->text();
            }
            if (!texts.isEmpty() && texts.first() == heading) {
                return texts;
            }
        }
        return {};
    }
    // The topmost dialog's label that reads text, or nullptr.
    QLabel *labelReading(const QString &text) const
    {
        QWidget *top = m_navigator.currentWidget();
        for (QLabel *label : top ? top->findChildren<QLabel *>() : QList<QLabel *>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }
    QWidget *topPage() const
    {
        // Takes the last of the navigator's routes, or nullptr when there are none, so comparing
        // it with a screen also fails cleanly on an empty navigator.
        const QList<QWidget *> routes = m_navigator.routeWidgets();
        return routes.isEmpty() ? nullptr : routes.last();
    }

    // Runs in the parser: notes its thread, then waits while the test holds it.
    void holdWhileAsked()
    {
        // The thread is stored before m_parsing turns true, so a test that has seen m_parsing can
        // rely on m_parserThread being set. The loop ends only when m_hold is cleared, so whoever
        // sets it must also clear it.
        m_parserThread = QThread::currentThread();
        m_parsing = true;
        while (m_hold) {
            QThread::msleep(1);
        }
        m_parsing = false;
    }

    // Shared with the service registry, so the test can queue results and read the requests on the
    // same object the screen uses.
    std::shared_ptr<FakeFileDialogs> m_files = std::make_shared<FakeFileDialogs>();
    // The atomics are touched by the window's thread and the worker while a parse is under way.
    // The plain fields below are set before an import begins and read once it has ended.
    std::atomic<bool> m_hold = false;
    std::atomic<bool> m_parsing = false;
    std::atomic<QThread *> m_parserThread = nullptr;
    ParsedEssayResult m_essay;
    ParsedExamResult m_objective;
    bool m_throw = false;
    QByteArray m_parsedBytes;
    // Turns null when the screen is destroyed, which is how the tests wait for it to be gone after
    // Create, Import or a confirmed exit.
    QPointer<CreateAssignment> m_screen;
    DateTime m_opened = kOpened;
};

// Checks the name rule directly on a table, then through the Create button. Names are compared
// without case and surrounding blanks, so both "ALGEBRA" and "  algebra " clash with the stored
// "Algebra", while " Geometry " passes.
TEST_F(SetUpTest, TheNameCheck)
{
    m_user.put(UserStore::Assignments, u"Algebra"_s,
               essayAssignment(u"Algebra"_s, {{storedLine(u"x"_s), 1}}));
    open();
    const struct
    {
        const char *row;
        QString typed;
        std::optional<QString> problem;
    } rows[] = {
        {"empty", u""_s, u"Name cannot be empty"_s},
        {"blanks only", u"  \t "_s, u"Name cannot be empty"_s},
        {"stored name in another case", u"ALGEBRA"_s,
         u"This name already exists for an Assignment"_s},
        {"stored name with blanks around", u"  algebra "_s,
         u"This name already exists for an Assignment"_s},
        {"a new name", u" Geometry "_s, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(m_screen->nameProblem(row.typed), row.problem);
    }

    // Create shows the refusal under the field and stays.
    typeName(u"algebra"_s);
    pressButton(u"Create Assignment"_s);
    EXPECT_EQ(m_screen->nameField()->errorText(), u"This name already exists for an Assignment"_s);
    EXPECT_EQ(topPage(), m_screen);

    // A name with blanks around it is stored, and keyed, without them.
    typeName(u"  Geometry  "_s);
    pressButton(u"Create Assignment"_s);
    ASSERT_TRUE(processUntil([this] { return m_screen.isNull(); }));
    // The lookup uses the trimmed key and the next check the trimmed name field, because the two
    // are separate and could disagree.
    ASSERT_TRUE(stored(u"Geometry"_s).has_value());
    EXPECT_EQ(stored(u"Geometry"_s)->name, u"Geometry"_s);
}

// Only a name is typed, so everything else stored is a default. The due time is six hours after
// opening: 21:15 on 10 March gives 03:15 on 11 March. Comparing whole assignments also catches a
// stray value in a field the test does not list.
TEST_F(SetUpTest, CreateStraightAwayMakesAnEssayWithOneBlankQuestion)
{
    open();
    EXPECT_EQ(m_screen->shownDueDate(), CreateAssignment::dueDateText(kOpened.addSecs(6 * 3600)));
    typeName(u"Essays"_s);
    pressButton(u"Create Assignment"_s);
    ASSERT_TRUE(processUntil([this] { return m_screen.isNull(); }));

    Assignment expected;
    expected.name = u"Essays"_s;
    expected.instruction = QString();
    expected.dueDate = kOpened.addSecs(6 * 3600);
    expected.accessKey = QString();
    expected.accessPassword = QString();
    expected.type = u"essay"_s;
    expected.essayQuestions = QList<AssignmentQuestion>{AssignmentQuestion{}};
    EXPECT_EQ(stored(u"Essays"_s), expected);
    // The editor took the set-up screen's place.
    ASSERT_TRUE(processUntil([this] { return m_navigator.depth() == 3; }))
        << "root, editor and its navigation dialog";
    // Index 0 is the root and index 2 the navigation dialog, so the editor is at 1. The wait for
    // depth 3 above makes this access valid.
    auto *editor = qobject_cast<CreateAssignmentQuestions *>(m_navigator.routeWidgets().at(1));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->exam(), expected);
}

// Checks the fields one by one, including those that must stay unset: no id, no essay list and no
// option E. Both the name and the instruction are typed with blanks and stored trimmed.
TEST_F(SetUpTest, CreateAnObjectiveAssignment)
{
    open();
    m_screen->findChild<QPushButton *>(u"Objective Only"_s)->click();
    EXPECT_EQ(m_screen->type(), u"objective"_s);
    typeName(u" Quiz 1 "_s);
    typeInstruction(u"  Answer all  "_s);
    pressButton(u"Create Assignment"_s);
    ASSERT_TRUE(processUntil([this] { return m_screen.isNull(); }));

    const std::optional<Assignment> quiz = stored(u"Quiz 1"_s);
    ASSERT_TRUE(quiz.has_value());
    EXPECT_FALSE(quiz->id.has_value());
    EXPECT_EQ(quiz->name, u"Quiz 1"_s);
    EXPECT_EQ(quiz->instruction, u"Answer all"_s);
    EXPECT_EQ(quiz->totalPossibleScore, 0);
    EXPECT_EQ(quiz->dueDate, kOpened.addSecs(6 * 3600));
    EXPECT_EQ(quiz->accessKey, QString());
    EXPECT_EQ(quiz->accessPassword, QString());
    EXPECT_FALSE(quiz->isFinished);
    EXPECT_EQ(quiz->type, u"objective"_s);
    EXPECT_FALSE(quiz->essayQuestions.has_value());
    ASSERT_TRUE(quiz->objectiveQuestions.has_value());
    ASSERT_EQ(quiz->objectiveQuestions->size(), 1);
    const ObjAssignmentQuestion &blank = quiz->objectiveQuestions->first();
    EXPECT_FALSE(blank.instruction.has_value());
    EXPECT_EQ(blank.question, QString());
    EXPECT_FALSE(blank.image.has_value());
    EXPECT_FALSE(blank.iscomplete);
    // "F" lies outside the four options A to D and marks an answer not yet chosen, which goes with
    // the question being incomplete.
    EXPECT_EQ(blank.correctAnswer, u"F"_s);
    EXPECT_EQ(blank.options, (Options{u""_s, u""_s, u""_s, u""_s, std::nullopt}));
    EXPECT_EQ(blank.type, u"normal"_s);
    // The editor took the set-up screen's place, whether or not its navigation dialog, which
    // opens after the first frame, is on top of it yet.
    auto *editor =
        qobject_cast<CreateObjAssignmentQuestions *>(m_navigator.routeWidgets().value(1));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->assignment(), *quiz);
}

TEST_F(SetUpTest, PickingTheDueDate)
{
    open();
    const QDate day(2031, 4, 2);
    // Opens the date picker, chooses 2 April and confirms, which leaves the time picker on top for
    // the caller. The null check keeps a missing dialog from crashing the test after the
    // expectation has recorded it.
    const auto pickDay = [&] {
        m_screen->findChild<PickerRow *>(u"Due Date"_s)->button()->click();
        settle();
        auto *dates = qobject_cast<DatePickerDialog *>(m_navigator.currentWidget());
        EXPECT_NE(dates, nullptr);
        if (dates) {
            // The first day is the date 24 hours from now.
            EXPECT_EQ(dates->calendar()->minimumDate(), QDate(2031, 3, 11));
            EXPECT_EQ(dates->calendar()->maximumDate(), QDate(2102, 1, 1));
            dates->calendar()->setSelectedDate(day);
        }
        EXPECT_TRUE(pressInDialog(u"OK"_s));
    };

    // A cancelled time gives midnight at the start of the day.
    pickDay();
    auto *times = qobject_cast<TimePickerDialog *>(m_navigator.currentWidget());
    ASSERT_NE(times, nullptr);
    // Opened at 21:15, the default due time is six hours later, 03:15, and the time picker starts
    // from it.
    EXPECT_EQ(times->timeEdit()->time(), QTime(3, 15)) << "the due date's hour and minute";
    ASSERT_TRUE(pressInDialog(u"Cancel"_s));
    EXPECT_EQ(m_screen->dueDate(), *DateTime::fromLocal(2031, 4, 2));
    EXPECT_EQ(m_screen->shownDueDate(), CreateAssignment::dueDateText(m_screen->dueDate()));

    pickDay();
    times = qobject_cast<TimePickerDialog *>(m_navigator.currentWidget());
    ASSERT_NE(times, nullptr);
    times->timeEdit()->setTime(QTime(16, 45));
    ASSERT_TRUE(pressInDialog(u"OK"_s));
    EXPECT_EQ(m_screen->dueDate(), *DateTime::fromLocal(2031, 4, 2, 16, 45));

    // A cancelled day changes nothing.
    m_screen->findChild<PickerRow *>(u"Due Date"_s)->button()->click();
    settle();
    // The date picker's button reads "CANCEL" and the time picker's "Cancel"; the match is exact,
    // so the spelling matters. No time picker may follow a cancelled day.
    ASSERT_TRUE(pressInDialog(u"CANCEL"_s));
    EXPECT_FALSE(m_navigator.isDialogOpen());
    EXPECT_EQ(m_screen->dueDate(), *DateTime::fromLocal(2031, 4, 2, 16, 45));
}

// Opened in the morning, the assignment is due later that day, before the first day the
// picker offers: opening the pickers and pressing "OK" twice keeps that day and time.
TEST_F(SetUpTest, ADueDateLaterTodaySurvivesThePickers)
{
    // Set before open(), since the default due date is worked out from the clock: 09:00 plus six
    // hours is 15:00 on the same day.
    m_opened = *DateTime::fromLocal(2031, 3, 10, 9, 0);
    open();
    const DateTime due = *DateTime::fromLocal(2031, 3, 10, 15, 0);
    EXPECT_EQ(m_screen->dueDate(), due);
    m_screen->findChild<PickerRow *>(u"Due Date"_s)->button()->click();
    settle();
    auto *dates = qobject_cast<DatePickerDialog *>(m_navigator.currentWidget());
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->calendar()->minimumDate(), QDate(2031, 3, 11));
    // The calendar cannot select a day before its minimum, 11 March, so it cannot show the due
    // day, 10 March. Confirming without choosing must therefore not take over the day the calendar
    // shows.
    ASSERT_TRUE(pressInDialog(u"OK"_s));
    auto *times = qobject_cast<TimePickerDialog *>(m_navigator.currentWidget());
    ASSERT_NE(times, nullptr);
    ASSERT_TRUE(pressInDialog(u"OK"_s));
    EXPECT_EQ(m_screen->dueDate(), due);
    EXPECT_EQ(m_screen->shownDueDate(), CreateAssignment::dueDateText(due));
}

TEST_F(SetUpTest, PreviewSaveKeepsTheSetUpBeneathTheEditor)
{
    open();
    typeName(u"  Essays "_s);
    pressButton(u"Preview"_s);
    ASSERT_NE(dialog(u"previewAssignment"_s), nullptr);
    QWidget *preview = m_navigator.currentWidget();
    // The preview shows the name as typed, blanks included, though it is stored trimmed below. An
    // empty instruction gets no row at all, so its label is not found.
    EXPECT_EQ(preview->findChild<QLabel *>(u"Name:"_s)->text(), u"  Essays "_s);
    EXPECT_EQ(preview->findChild<QLabel *>(u"Type:"_s)->text(), u"ESSAY"_s);
    EXPECT_EQ(preview->findChild<QLabel *>(u"Due Date:"_s)->text(), u"Tuesday, March 11, 2031"_s);
    EXPECT_EQ(preview->findChild<QLabel *>(u"Instructions:"_s), nullptr);
    ASSERT_TRUE(pressInDialog(u"Save"_s));
    // The editor lands at index 2 because the set-up screen stays at 1, whereas after Create it
    // takes index 1 itself. value() gives nullptr while the route does not exist yet, so the wait
    // can poll it.
    ASSERT_TRUE(processUntil([this] {
        return qobject_cast<CreateAssignmentQuestions *>(m_navigator.routeWidgets().value(2));
    }));
    EXPECT_EQ(m_navigator.routeWidgets().value(1), m_screen.data());
    EXPECT_TRUE(stored(u"Essays"_s).has_value());

    // Leaving the editor leads back to the set-up screen.
    ASSERT_TRUE(processUntil([this] { return dialog(u"navigationDialog"_s) != nullptr; }));
    ASSERT_TRUE(pressInDialog(u"CLOSE"_s));
    qobject_cast<CreateAssignmentQuestions *>(topPage())->warning();
    EXPECT_TRUE(processUntil([this] { return topPage() == m_screen.data(); }));
}

// The name differs from the stored one only in case. The refusal is written under the name field
// beneath the dialog, which stays open, and the stored question text shows that nothing was
// overwritten.
TEST_F(SetUpTest, PreviewSaveUnderATakenNameKeepsTheDialog)
{
    m_user.put(UserStore::Assignments, u"Essays"_s,
               essayAssignment(u"Essays"_s, {{storedLine(u"kept"_s), 3}}));
    open();
    typeName(u"essays"_s);
    typeInstruction(u"Read first"_s);
    pressButton(u"Preview"_s);
    EXPECT_EQ(m_navigator.currentWidget()->findChild<QLabel *>(u"Instructions:"_s)->text(),
              u"Read first"_s);
    ASSERT_TRUE(pressInDialog(u"Save"_s));
    EXPECT_NE(dialog(u"previewAssignment"_s), nullptr);
    EXPECT_EQ(m_screen->nameField()->errorText(), u"This name already exists for an Assignment"_s);
    EXPECT_EQ(stored(u"Essays"_s)->essayQuestions->first().question, storedLine(u"kept"_s));
    ASSERT_TRUE(pressInDialog(u"Close"_s));
    EXPECT_FALSE(m_navigator.isDialogOpen());
}

TEST_F(SetUpTest, LeavingAsksFirst)
{
    open();
    typeName(u"Unsaved"_s);
    // Leaving can start from the screen's own warning() or from a back request to the navigator;
    // both must ask, and Cancel must keep the screen in place.
    for (const bool viaBackRequest : {false, true}) {
        if (viaBackRequest) {
            m_navigator.maybePop();
        } else {
            m_screen->warning();
        }
        settle();
        ASSERT_TRUE(m_navigator.isDialogOpen());
        ASSERT_TRUE(pressInDialog(u"Cancel"_s));
        EXPECT_EQ(topPage(), m_screen.data());
    }
    m_navigator.maybePop();
    settle();
    ASSERT_TRUE(pressInDialog(u"OK"_s));
    EXPECT_TRUE(processUntil([this] { return m_screen.isNull(); }));
    // Only the root remains once leaving is confirmed, and the typed name has not been stored.
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_FALSE(stored(u"Unsaved"_s).has_value());
}

// Each row gives a parsed question and what it should become. "b " turns into "B"; "E" turns into
// "F", loses its fifth option and blocks the import; a blank option E is dropped without an issue.
// A blank among the first four is kept but leaves the question incomplete, and missing options
// become four empty ones.
TEST(ObjectiveImportConversion, TakesAnswersAndOptionsAsAnAssignmentCan)
{
    const struct
    {
        const char *row;
        Question parsed;
        QString answer;
        Options options;
        bool complete;
        bool optionEIssue;
    } rows[] = {
        {"answer with blank and lower case", parsedQuestion(u"b "_s, abcd()), u"B"_s, abcd(), true,
         false},
        {"answer E", parsedQuestion(u"E"_s, abcd(u"five"_s)), u"F"_s, abcd(), false, true},
        {"answer not set", parsedQuestion(u"F"_s, abcd()), u"F"_s, abcd(), false, false},
        {"option E blank", parsedQuestion(u"A"_s, abcd(u"  "_s)), u"A"_s, abcd(), true, false},
        {"a blank option",
         parsedQuestion(u"C"_s, Options{u"one"_s, u" "_s, u"x"_s, u"y"_s, std::nullopt}), u"C"_s,
         Options{u"one"_s, u" "_s, u"x"_s, u"y"_s, std::nullopt}, false, false},
        {"missing options",
         [] {
             Question q = parsedQuestion(u"A"_s, abcd());
             q.options.reset();
             return q;
         }(),
         u"A"_s, Options{u""_s, u""_s, u""_s, u""_s, std::nullopt}, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        ParsedExamResult parsed;
        // A sound question comes first so that the row's question is the second: the issue must
        // then carry number 2, which shows that numbering starts at 1.
        parsed.questions = {parsedQuestion(u"A"_s, abcd()), row.parsed};
        parsed.questions[1].image = QByteArray("png");
        const ObjectiveImport converted = convertObjectiveImport(parsed);
        ASSERT_EQ(converted.questions.size(), 2);
        const ObjAssignmentQuestion &question = converted.questions.at(1);
        EXPECT_EQ(question.correctAnswer, row.answer);
        EXPECT_EQ(question.options, row.options);
        EXPECT_EQ(question.iscomplete, row.complete);
        EXPECT_EQ(question.question, row.parsed.question);
        EXPECT_EQ(question.image, QByteArray("png"));
        // The instruction must be present but empty, unlike a blank question made by Create, where
        // it is absent.
        EXPECT_EQ(question.instruction, QString());
        EXPECT_EQ(question.type, u"normal"_s);
        EXPECT_EQ(converted.blocked, row.optionEIssue);
        if (row.optionEIssue) {
            ASSERT_EQ(converted.extraIssues.size(), 1);
            EXPECT_EQ(converted.extraIssues.first().questionNumber, 2);
            EXPECT_EQ(converted.extraIssues.first().code, u"unsupported_option_e"_s);
            EXPECT_EQ(
                converted.extraIssues.first().message,
                u"Option E is not supported for assignments (Objective is limited to A–D)."_s);
        } else {
            EXPECT_TRUE(converted.extraIssues.isEmpty());
        }
    }
    // The parser's own blocking flag carries over even when the conversion itself finds nothing to
    // object to.
    ParsedExamResult blocked;
    blocked.hasBlockingIssues = true;
    EXPECT_TRUE(convertObjectiveImport(blocked).blocked);
}

TEST_F(SetUpTest, ObjectiveImportShowsItsBoxesAndStoresTheConvertedQuestions)
{
    open();
    m_screen->setType(u"objective"_s);
    typeName(u"Quiz"_s);

    // Blocking: the parser's blocking issues, then the extra ones; the warnings apart.
    m_objective.questions = {parsedQuestion(u"A"_s, abcd(u"five"_s))};
    // Each issue tests one path: a missing answer is only a warning, an empty question blocks, and
    // number 0 means the whole document, so its line has no "Q" prefix. The option E issue is
    // added by the conversion and comes after the parser's own.
    m_objective.issues = {{1, u"No answer specified"_s, ParsedQuestionIssue::missingAnswer},
                          {2, u"Question text is empty"_s, ParsedQuestionIssue::emptyQuestion},
                          {0, u"Whole"_s, ParsedQuestionIssue::incompleteOptions}};
    m_objective.hasBlockingIssues = true;
    chooseFile();
    startImport(u"Import Objective (.docx)"_s);
    ASSERT_NE(dialog(u"importPreview"_s), nullptr);
    EXPECT_EQ(m_parsedBytes, QByteArray("docx bytes"));
    EXPECT_EQ(boxTexts(u"Please fix the following blocking issues:"_s),
              (QStringList{u"Please fix the following blocking issues:"_s,
                           u"Q2: Question text is empty"_s, u"Whole"_s,
                           u"Q1: Option E is not supported for assignments (Objective is limited "
                           u"to A–D)."_s}));
    EXPECT_EQ(boxTexts(u"Warnings (import will proceed):"_s),
              (QStringList{u"Warnings (import will proceed):"_s, u"Q1: No answer specified"_s}));
    EXPECT_FALSE(dialogButton(u"Import"_s)->isEnabled());
    ASSERT_TRUE(pressInDialog(u"Close"_s));
    EXPECT_FALSE(stored(u"Quiz"_s).has_value());

    // Warnings only: the import proceeds with the converted questions.
    m_objective.questions = {parsedQuestion(u"b"_s, abcd()), parsedQuestion(u"F"_s, abcd())};
    m_objective.issues = {{2, u"No answer specified"_s, ParsedQuestionIssue::missingAnswer}};
    m_objective.hasBlockingIssues = false;
    chooseFile();
    startImport(u"Import Objective (.docx)"_s);
    EXPECT_TRUE(boxTexts(u"Please fix the following blocking issues:"_s).isEmpty());
    EXPECT_EQ(boxTexts(u"Warnings (import will proceed):"_s).size(), 2);
    EXPECT_NE(labelReading(u"Questions parsed: 2"_s), nullptr);
    ASSERT_TRUE(pressInDialog(u"Import"_s));
    ASSERT_TRUE(processUntil([this] { return m_screen.isNull(); }));
    const std::optional<Assignment> quiz = stored(u"Quiz"_s);
    ASSERT_TRUE(quiz.has_value());
    EXPECT_EQ(quiz->type, u"objective"_s);
    EXPECT_FALSE(quiz->essayQuestions.has_value());
    // The expected list comes from the same conversion, so this checks that its result is stored
    // unchanged; the table test above checks the conversion itself.
    EXPECT_EQ(quiz->objectiveQuestions, convertObjectiveImport(m_objective).questions);
    EXPECT_NE(qobject_cast<CreateObjAssignmentQuestions *>(m_navigator.routeWidgets().value(1)),
              nullptr);
}

TEST_F(SetUpTest, EssayImport)
{
    open();
    typeName(u"Essays"_s);

    // A result with errors keeps Import disabled.
    m_essay.issues = {{0, u"No questions detected."_s}};
    m_essay.hasErrors = true;
    chooseFile();
    startImport(u"Import Essay (.docx)"_s);
    ASSERT_NE(dialog(u"importPreview"_s), nullptr);
    EXPECT_EQ(boxTexts(u"Please fix the following issues:"_s),
              (QStringList{u"Please fix the following issues:"_s, u"No questions detected."_s}));
    EXPECT_FALSE(dialogButton(u"Import"_s)->isEnabled());
    ASSERT_TRUE(pressInDialog(u"Close"_s));

    // Clears both the issues and the error flag of the first round, either of which would spoil
    // the clean result expected now.
    m_essay = {};
    m_essay.items = {{storedLine(u"first"_s), std::nullopt},
                     {storedLine(u"second"_s), QByteArray("png")}};
    chooseFile();
    startImport(u"Import Essay (.docx)"_s);
    EXPECT_EQ(boxTexts(u"No issues found. Ready to import!"_s),
              QStringList{u"No issues found. Ready to import!"_s});
    ASSERT_TRUE(pressInDialog(u"Import"_s));
    ASSERT_TRUE(processUntil([this] { return m_screen.isNull(); }));
    const std::optional<Assignment> essays = stored(u"Essays"_s);
    ASSERT_TRUE(essays.has_value());
    EXPECT_EQ(essays->type, u"essay"_s);
    // Imported essay questions keep their text and image but arrive incomplete with zero marks,
    // since the parsed items here carry only those two things.
    EXPECT_EQ(essays->essayQuestions,
              (QList<AssignmentQuestion>{
                  {QString(), storedLine(u"first"_s), std::nullopt, false, 0},
                  {QString(), storedLine(u"second"_s), QByteArray("png"), false, 0}}));
    EXPECT_NE(qobject_cast<CreateAssignmentQuestions *>(m_navigator.routeWidgets().value(1)),
              nullptr);
}

// The chosen document is read on a worker thread: meanwhile a busy card covers the page, the
// window goes on answering (a timer fires), and the preview follows once the reading ends.
TEST_F(SetUpTest, TheDocumentIsReadAwayFromTheWindowUnderABusyCard)
{
    open();
    typeName(u"Essays"_s);
    m_essay.items = {{storedLine(u"first"_s), std::nullopt}};
    m_hold = true;
    // A failed assertion returns early, and the worker would then spin on m_hold for ever; the
    // guard clears it on every way out.
    const auto release = qScopeGuard([this] { m_hold = false; });
    chooseFile();
    // The steps are done by hand because startImport waits for the busy card to go, which cannot
    // happen while the parser is held.
    pressButton(u"Import Essay (.docx)"_s);
    ASSERT_TRUE(pressInDialog(u"Import"_s));

    ASSERT_TRUE(processUntil([this] { return m_parsing.load(); }));
    ASSERT_NE(dialog(u"busyOverlay"_s), nullptr);
    EXPECT_NE(m_parserThread.load(), QThread::currentThread());
    bool answered = false;
    // The timer fires only if the window's event loop keeps turning. Checking m_parsing afterwards
    // shows that it fired during the reading and not after it.
    QTimer::singleShot(0, m_screen, [&answered] { answered = true; });
    EXPECT_TRUE(processUntil([&answered] { return answered; }));
    EXPECT_TRUE(m_parsing.load()); // still reading
    EXPECT_NE(dialog(u"busyOverlay"_s), nullptr);

    m_hold = false;
    ASSERT_TRUE(processUntil([this] { return dialog(u"importPreview"_s) != nullptr; }));
    EXPECT_EQ(m_parsedBytes, QByteArray("docx bytes"));
    EXPECT_EQ(boxTexts(u"No issues found. Ready to import!"_s),
              QStringList{u"No issues found. Ready to import!"_s});
}

TEST_F(SetUpTest, ImportsThatStopEarly)
{
    m_user.put(UserStore::Assignments, u"Taken"_s,
               essayAssignment(u"Taken"_s, {{storedLine(u"kept"_s), 3}}));
    open();
    for (const QString &type : {u"essay"_s, u"objective"_s}) {
        SCOPED_TRACE(type.toStdString());
        m_screen->setType(type);
        const QString button =
            type == u"essay"_s ? u"Import Essay (.docx)"_s : u"Import Objective (.docx)"_s;

        // The fake keeps its requests across both rounds of the loop, so the later checks compare
        // with the count at the start of this round.
        const qsizetype fileDialogs = m_files->openRequests().size();
        // Without a name.
        typeName(u"  "_s);
        startImport(button);
        EXPECT_EQ(m_snacks.lastMessage(), u"Enter the assignment name first"_s);
        // Under a taken name: refused before any file dialog.
        typeName(u"taken"_s);
        startImport(button);
        EXPECT_EQ(m_screen->nameField()->errorText(),
                  u"This name already exists for an Assignment"_s);
        EXPECT_EQ(m_files->openRequests().size(), fileDialogs);
        EXPECT_FALSE(m_navigator.isDialogOpen());

        // A cancelled file dialog, then a parser that throws: nothing opens, nothing is stored.
        typeName(u"Fresh"_s);
        // No result has been queued, so the file dialog comes back as cancelled. The next import
        // does get a document, but its parser throws on the worker, and the busy card must still
        // go away.
        startImport(button);
        m_throw = true;
        chooseFile();
        startImport(button);
        m_throw = false;
        // Two requests in this round, one cancelled and one whose parser threw; the attempts with
        // a blank and a taken name added none.
        EXPECT_EQ(m_files->openRequests().size(), fileDialogs + 2);
        EXPECT_EQ(m_files->openRequests().last().extensions, QStringList{u"docx"_s});
        EXPECT_FALSE(m_navigator.isDialogOpen());
        EXPECT_EQ(topPage(), m_screen.data());
        EXPECT_FALSE(stored(u"Fresh"_s).has_value());
    }
    EXPECT_EQ(stored(u"Taken"_s)->essayQuestions->first().question, storedLine(u"kept"_s));
}

} // namespace
