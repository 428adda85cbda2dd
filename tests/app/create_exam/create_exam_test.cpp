// The create-exam screen: the exam it stores, the name check, the latest start, the clock check,
// the pickers, pasting and the Word import.

#include "authoring_fixture.h"
#include "docx_fixture.h"

#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "import/word_exam_importer.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/exam_times.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace DocxFixture;

namespace {

// Seconds in a day, 86400, in the unit that addSecs() takes. It is 64-bit, so sums such as day +
// 300 and 2 * day stay in qint64.
constexpr qint64 day = 24 * 60 * 60;

// Drives the create-exam screen the way a user does: open() pushes the route, the helpers fill in
// the form and press its buttons, and the checks read the store, the snack messages and the
// navigator's routes. The fixture's blank root page stays below whatever is opened.
class CreateExamTest : public AuthoringTest
{
protected:
    // Goes through the named route, so the application's route table is exercised too. The
    // returned pointer belongs to the navigator and must not be used once the screen has been
    // replaced or closed. The check is an EXPECT because ASSERT macros cannot return from a
    // function that gives back a value; a wrong top page therefore comes back as null.
    CreateExamLarge *open()
    {
        m_navigator.pushNamed(Routes::createExam);
        settle();
        auto *screen = topAs<CreateExamLarge>();
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // Presses the picker button of the row with that label.
    static void openPicker(CreateExamLarge *screen, const char *label)
    {
        // Rows are looked up by object name, which equals the label text exactly, spaces included:
        // " Latest Start Time:" has a leading space and "Duration: " a trailing one. Without them
        // the row is not found.
        auto *row = screen->findChild<PickerRow *>(QString::fromUtf8(label));
        ASSERT_NE(row, nullptr) << label;
        row->button()->click();
        settle();
    }

    static void typeName(CreateExamLarge *screen, const QString &name)
    {
        // Replaces the whole text and does not append, so the same helper overwrites a name that a
        // paste has put into the field.
        screen->nameField()->editor()->setPlainText(name);
    }

    // The question editor that replaced the screen, with the exam it was given.
    // The question editor that replaced the screen (its navigation dialog may be open over it).
    std::optional<Exam> openedEditor() const
    {
        // Looks through all routes and not just the top one, since a dialog may cover the editor.
        // The first editor found is returned, so with several on the navigator this is not a way
        // to pick a certain one.
        for (QWidget *route : m_navigator.routeWidgets()) {
            if (auto *editor = qobject_cast<CreateQuestionsLarge *>(route)) {
                return editor->exam();
            }
        }
        return std::nullopt;
    }
    // The pages on the navigator, the editor's navigation dialog left out.
    int pages() const { return m_navigator.depth() - (m_navigator.isDialogOpen() ? 1 : 0); }

    // The label texts come in the order findChildren() walks the widget tree. The import preview
    // test relies on that order when it checks that one text follows another.
    static QStringList texts(QWidget *widget)
    {
        QStringList out;
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            out << label->text();
        }
        return out;
    }

    // A source for Paste: an uploaded exam of another teacher's settings.
    static Exam copySource()
    {
        // The settings differ on purpose from those of a fresh exam: the PIN is not the one the
        // random source gives, shuffle is off, and the keys, the id, revoked and face monitoring
        // are set. If a paste carried one of them over, the checks on the stored exam would show
        // it.
        Exam exam = madeExam(QStringLiteral("Chemistry"));
        exam.pin = QStringLiteral("99999999");
        exam.accessKey = QStringLiteral("KEYKEY12");
        exam.accessPassword = QStringLiteral("Pass123456");
        exam.shuffle = false;
        exam.revoked = true;
        exam.enableFaceMonitor = true;
        exam.id = QStringLiteral("srv-7");
        exam.isComplete = true;
        Question question = emptyItem(QStringLiteral("normal"));
        question.question = QStringLiteral("[{\"insert\":\"H2O is?\\n\"}]");
        question.correctanswer = QStringLiteral("B");
        // The section item comes first and the question second, the same layout as a new exam's
        // starting items. Tests that change the question address it as questions[1].
        exam.questions = {emptyItem(QStringLiteral("section")), question};
        exam.hasEssay = true;
        exam.essay =
            Essay{QStringLiteral("Chemistry Essay"),
                  {EssayQuestion{std::nullopt, QStringLiteral("[]"), std::nullopt, true, 5}},
                  45,
                  QStringLiteral("Answer one")};
        return exam;
    }
};

// Builds the paragraphs of one multiple-choice question in the form the importer reads.
// question(1, "2+2?") gives six: "Q1) 2+2?", the four options and "Answer: B". With answered false
// the last one is left out, which the importer reports as a warning and not as a blocking issue.
QString question(int number, const QString &text, bool answered = true)
{
    QString body = para(QStringLiteral("Q%1) %2").arg(number).arg(text));
    for (const char *option : {"A) one", "B) two", "C) three", "D) four"}) {
        body += para(QString::fromLatin1(option));
    }
    if (answered) {
        body += para(QStringLiteral("Answer: B"));
    }
    return body;
}

// Pins down the defaults of a form in which only the name was typed. The fixture's clock stands
// still at 2 March 9:07:30.250, so the times can be compared exactly: start and result time one
// day later, latest start 300 seconds after that.
TEST_F(CreateExamTest, CreateUntouchedStoresEveryFieldAndOpensTheEditor)
{
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("Biology"));
    press(screen, QStringLiteral("create"));

    const std::optional<Exam> stored = exams().get(QStringLiteral("Biology"));
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, QStringLiteral("Biology"));
    EXPECT_EQ(stored->duration, 120);
    EXPECT_TRUE(stored->createdAt.isAtSameMomentAs(now()));
    EXPECT_TRUE(stored->startDate.isAtSameMomentAs(now().addSecs(day)));
    EXPECT_TRUE(stored->latestTime.isAtSameMomentAs(now().addSecs(day + 300)));
    EXPECT_TRUE(stored->objResult.isAtSameMomentAs(now().addSecs(day)));
    // The digits drawn from the random source, one byte each.
    EXPECT_EQ(stored->pin, QStringLiteral("31415926"));
    // The items are compared as a whole first, then by the fields that matter to the editor. "F"
    // is the value held by a question that has no answer yet.
    EXPECT_EQ(stored->questions, startingItems());
    EXPECT_EQ(stored->questions[0].type, QStringLiteral("section"));
    EXPECT_EQ(stored->questions[1].type, QStringLiteral("normal"));
    EXPECT_EQ(stored->questions[1].correctanswer, QStringLiteral("F"));
    EXPECT_FALSE(stored->isComplete);
    EXPECT_EQ(stored->type, QStringLiteral("madebyuser"));
    EXPECT_TRUE(stored->shuffle);
    EXPECT_FALSE(stored->hasEssay);
    EXPECT_FALSE(stored->essay.has_value());
    EXPECT_TRUE(stored->accessKey.isEmpty());
    EXPECT_TRUE(stored->accessPassword.isEmpty());
    EXPECT_FALSE(stored->revoked);
    EXPECT_FALSE(stored->enableFaceMonitor);
    EXPECT_FALSE(stored->id.has_value());

    // The editor replaced the screen and holds the stored exam.
    EXPECT_EQ(openedEditor(), stored);
    // The blank root and the editor. A count of 3 would mean that the create screen was left
    // underneath instead of being replaced.
    EXPECT_EQ(pages(), 2);

    // The next exam gets a password of its own.
    CreateExamLarge *second = open();
    typeName(second, QStringLiteral("Physics"));
    press(second, QStringLiteral("create"));
    ASSERT_TRUE(exams().get(QStringLiteral("Physics")));
    // The fake source repeats nine bytes while a PIN takes eight, so a second draw starts at
    // another place in the pattern. The first PIN uses 3 1 4 1 5 9 2 6; going on from there gives
    // 5 3 1 4 1 5 9 2. A pattern of eight bytes would give both exams the same PIN.
    EXPECT_NE(exams().get(QStringLiteral("Physics"))->pin, stored->pin);
    EXPECT_EQ(exams().get(QStringLiteral("Physics"))->pin.size(), 8);

    // The store file holds both after a new run.
    EXPECT_TRUE(QCoro::waitFor(m_store->flush()).ok());
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Biology"), QStringLiteral("Physics")}));
}

TEST_F(CreateExamTest, AFailingRandomSourceStoresNothing)
{
    // The fake source checks this flag on each call and returns before it moves its read position,
    // so a failed draw uses up no bytes.
    m_randomFails = true;
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("Biology"));
    press(screen, QStringLiteral("create"));

    EXPECT_TRUE(storedNames().isEmpty());
    // The screen must stay open with its text intact, because the second half of the test presses
    // the same button on the same form again.
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Could not create the exam PIN. Try again."));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Biology"));

    // Once the source works again the same form is stored.
    m_randomFails = false;
    press(screen, QStringLiteral("create"));
    EXPECT_TRUE(exams().confirm(QStringLiteral("Biology")));
}

// One typed name and what the form makes of it. The test stores an exam called Biology beforehand,
// and the cases are chosen against that name.
struct NameCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char *name;
    QString typed;
    std::optional<QString> error; // none: stored under the text as typed
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

// CreateExamTest already derives from ::testing::Test, so only the parameter interface is mixed
// in; TestWithParam would bring in a second Test base.
class NameCheckTest : public CreateExamTest, public ::testing::WithParamInterface<NameCase>
{};

TEST_P(NameCheckTest, RefusesOrStoresAsTyped)
{
    const NameCase &c = GetParam();
    // This is the name that "bIOLOGY" collides with. It also gives the refused cases something to
    // compare: the store must still hold exactly this one exam.
    store(madeExam(QStringLiteral("Biology")));
    CreateExamLarge *screen = open();
    typeName(screen, c.typed);
    press(screen, QStringLiteral("create"));

    if (c.error) {
        EXPECT_EQ(screen->nameField()->errorText(), *c.error);
        EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Biology")});
        EXPECT_EQ(top(), screen);
    } else {
        // The text is looked up untrimmed. For " Biology " this shows that the outer spaces are
        // kept and count as a difference, since the plain name is already stored at that point.
        EXPECT_TRUE(exams().confirm(c.typed));
        ASSERT_TRUE(openedEditor());
        EXPECT_EQ(openedEditor()->name, c.typed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCheckTest,
    ::testing::Values(
        NameCase{"CaseOnlyDifference", QStringLiteral("bIOLOGY"), AuthoringTexts::nameTaken},
        NameCase{"Empty", QString(), AuthoringTexts::cantBeNull},
        NameCase{"Blank", QStringLiteral(" \t "), AuthoringTexts::cantBeNull},
        NameCase{"SpacesKept", QStringLiteral(" Biology "), std::nullopt},
        NameCase{"Bytes255", QString(255, QLatin1Char('n')), std::nullopt},
        NameCase{"Bytes256", QString(256, QLatin1Char('n')), AuthoringTexts::nameTooLong},
        // 128 two-byte letters: 128 characters, 256 bytes of UTF-8.
        NameCase{"TwoByteLetters256", QString(128, QChar(0x00E9)), AuthoringTexts::nameTooLong}),
    [](const auto &info) { return std::string(info.param.name); });

// The name check as the essay-only screen uses it: the stored name is the typed one followed by
// " Essay", and either form taken refuses the name.
TEST_F(CreateExamTest, TheNameCheckWithASuffixLooksAtBothNames)
{
    // Each stored exam covers one half of the check. "Physics" is refused because "Physics Essay"
    // exists, and "chemistry" because the bare name exists, both without regard to case. "physics
    // essay" is refused for the typed text itself, as nothing is stored under that text plus the
    // suffix.
    store(madeExam(QStringLiteral("Physics Essay")));
    store(madeExam(QStringLiteral("Chemistry")));
    const QString suffix = QStringLiteral(" Essay");
    const struct
    {
        QString typed;
        std::optional<QString> error;
    } rows[] = {
        {QStringLiteral("Physics"), AuthoringTexts::nameTaken},
        {QStringLiteral("physics essay"), AuthoringTexts::nameTaken},
        {QStringLiteral("chemistry"), AuthoringTexts::nameTaken},
        {QStringLiteral("Biology"), std::nullopt},
        {QStringLiteral("  "), AuthoringTexts::cantBeNull},
        // The key is the name followed by the suffix: 249 + 6 bytes fit, 250 + 6 do not.
        {QString(249, QLatin1Char('n')), std::nullopt},
        {QString(250, QLatin1Char('n')), AuthoringTexts::nameTooLong},
    };
    for (const auto &row : rows) {
        // Cut to 20 characters so that the rows with 249 and 250 letters do not flood the failure
        // output.
        SCOPED_TRACE(row.typed.left(20).toStdString());
        // Calls the check directly with the suffix, without a screen. An empty optional means that
        // the name may be used.
        EXPECT_EQ(newExamNameProblem(row.typed, exams(), suffix), row.error);
    }
}

TEST_F(CreateExamTest, APastedNameIsCheckedAndStored)
{
    store(madeExam(QStringLiteral("Chemistry")));
    // The slot is shared by the whole process, not owned by the screen. It has to be filled before
    // the paste button is pressed, and the fixture empties it before and after each test.
    copiedExam() = copySource();
    CreateExamLarge *screen = open();
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Chemistry"));

    // The pasted name is already stored on this device.
    press(screen, QStringLiteral("create"));
    EXPECT_EQ(screen->nameField()->errorText(), AuthoringTexts::nameTaken);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Chemistry")});

    // Only the name changes here. The rest of the pasted form stays, so the second try shows that
    // the name was the one thing in the way.
    typeName(screen, QStringLiteral("Chemistry 2"));
    press(screen, QStringLiteral("create"));
    EXPECT_TRUE(exams().confirm(QStringLiteral("Chemistry 2")));
}

// --- the latest start time -------------------------------------------------------------------

enum class Path { Form, Paste, Import };

// One gap between start and latest start, on one of the ways an exam can be stored. Each way gets
// the pair 0 and -60, the two sides of the boundary.
struct LatestCase
{
    const char *name;
    Path path;
    // Must be a whole number of minutes, because the time picker takes only hours and minutes.
    // With -30 the division below would give 0 minutes, and the check of the gap would fail.
    qint64 latestAfterStartSecs;
    bool stored;
};

void PrintTo(const LatestCase &c, std::ostream *os)
{
    *os << c.name;
}

class LatestStartTest : public CreateExamTest, public ::testing::WithParamInterface<LatestCase>
{};

// The rule must hold on each path, so the same gap is set up by pasting or by the pickers and then
// sent through Create or the Word import. The Form and Import cases share the picker steps and
// part only at the last action.
TEST_P(LatestStartTest, EqualIsAcceptedEarlierIsRefused)
{
    const LatestCase &c = GetParam();
    CreateExamLarge *screen = open();
    if (c.path == Path::Paste) {
        Exam source = copySource();
        // Both times of the source are set, so the gap comes from the pasted exam and owes nothing
        // to the form's defaults.
        source.startDate = now().addSecs(2 * day);
        source.latestTime = source.startDate.addSecs(c.latestAfterStartSecs);
        copiedExam() = source;
        press(screen, QStringLiteral("paste"));
        answer(QStringLiteral("confirm"));
    } else {
        // The start at 10:00; the latest start picked on the same day.
        openPicker(screen, "Exam Start Time:");
        // The start has to be picked first: choosing a start time moves the latest start along
        // with it and would overwrite one picked earlier.
        pickTime(10, 0);
        // Minutes since midnight. A gap of 0 gives 600, which is 10:00; a gap of -60 gives 599,
        // and 599 / 60 = 9 with 599 % 60 = 59 makes it 9:59.
        const qint64 latest = 10 * 60 + c.latestAfterStartSecs / 60;
        openPicker(screen, " Latest Start Time:");
        pickTime(int(latest / 60), int(latest % 60));
    }
    // Typed after the paste, which puts the source's own name into the field.
    typeName(screen, QStringLiteral("Geography"));
    // Confirms that the set-up really produced the wanted gap. Otherwise a refusal below could
    // have another cause.
    EXPECT_EQ(screen->startDate().secsTo(screen->latestTime()), c.latestAfterStartSecs);

    if (c.path == Path::Import) {
        // Queued for the refused case as well, so that the count of open requests, and not a lack
        // of files, tells whether the dialog was reached.
        chooseFile(docxFile(question(1, QStringLiteral("Capital of Chad?"))));
        startImport(screen);
        if (c.stored) {
            ASSERT_EQ(top()->objectName(), QStringLiteral("importPreview"));
            answer(QStringLiteral("import"));
        }
        // A refused import never asks for the file.
        EXPECT_EQ(m_files->openRequests().size(), c.stored ? 1 : 0);
    } else {
        press(screen, QStringLiteral("create"));
    }

    EXPECT_EQ(exams().confirm(QStringLiteral("Geography")), c.stored);
    if (!c.stored) {
        EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::latestBeforeStart);
        EXPECT_EQ(top(), screen);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LatestStartTest,
                         ::testing::Values(LatestCase{"FormEqual", Path::Form, 0, true},
                                           LatestCase{"FormEarlier", Path::Form, -60, false},
                                           LatestCase{"PasteEqual", Path::Paste, 0, true},
                                           LatestCase{"PasteEarlier", Path::Paste, -60, false},
                                           LatestCase{"ImportEqual", Path::Import, 0, true},
                                           LatestCase{"ImportEarlier", Path::Import, -60, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the device clock ------------------------------------------------------------------------

TEST_F(CreateExamTest, AWrongClockStoresNothingOnAnyPathAndOpensOneErrorPage)
{
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("History"));
    // Trusted time is fetched at 9:07:30, then the device clock falls back to 8:07:30 while the
    // fixture's monotonic clock stays put. That difference is what the guard can notice. The
    // screen was opened and named while the clock was still right.
    setClockOff(-3600);

    press(screen, QStringLiteral("create"));
    EXPECT_EQ(timeErrorPages(), 1);

    // The page does not close by itself; the form is still there below it.
    m_navigator.removeRoute(top());
    settle();
    // An ASSERT, because the steps that follow press buttons on this screen and mean nothing if
    // another page is on top.
    ASSERT_EQ(top(), screen);
    copiedExam() = copySource();
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    // The paste has replaced the name with "Chemistry". Typing it again lets the last check tell
    // that the form survived all the refused attempts.
    typeName(screen, QStringLiteral("History"));
    press(screen, QStringLiteral("create"));
    EXPECT_EQ(timeErrorPages(), 1);
    // A second try while the page is open adds none.
    press(screen, QStringLiteral("create"));
    EXPECT_EQ(timeErrorPages(), 1);

    // Takes away the page from the paste attempt. The count after the import is then 1 only if the
    // import opened a page of its own.
    m_navigator.removeRoute(top());
    settle();
    chooseFile(docxFile(question(1, QStringLiteral("Year of the Magna Carta?"))));
    startImport(screen);
    EXPECT_EQ(timeErrorPages(), 1);
    // The file queued above was never asked for, so the clock is checked before the file dialog
    // opens.
    EXPECT_TRUE(m_files->openRequests().isEmpty());

    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("History"));
    // A refused Create must keep the pasted state too, not just the visible fields, or a later
    // successful try would lose the source's items and essay.
    EXPECT_TRUE(screen->isPasted());
}

// --- pickers ---------------------------------------------------------------------------------

TEST_F(CreateExamTest, PickersMoveTheirValuesAndCancellingChangesNothing)
{
    CreateExamLarge *screen = open();
    // Kept from before any picker is used: 3 March at 9:07:30.250. Only its date is used below,
    // since a picked time replaces the whole time of day, seconds included.
    const DateTime start = screen->startDate();

    // A later latest start, then a new start time: the latest start follows it.
    openPicker(screen, " Latest Start Time:");
    pickTime(11, 30);
    EXPECT_EQ(screen->latestTime(), localAt(start.date(), TimeOfDay{11, 30}));
    openPicker(screen, "Exam Start Time:");
    pickTime(8, 15);
    EXPECT_EQ(screen->startDate(), localAt(start.date(), TimeOfDay{8, 15}));
    // The 11:30 picked before is gone: a new start time sets the latest start five minutes after
    // it, so 8:15 gives 8:20.
    EXPECT_EQ(screen->latestTime(), localAt(start.date(), TimeOfDay{8, 20}));

    // A new date keeps the time and leaves the latest start on its day.
    const QDate later = start.date().addDays(3);
    openPicker(screen, "Date Of Exam:");
    pickDate(later);
    EXPECT_EQ(screen->startDate(), localAt(later, TimeOfDay{8, 15}));
    // The two pickers differ here. A new date moves the start to 6 March but leaves the latest
    // start on 3 March, which puts it before the start. Create must therefore refuse the form
    // below.
    EXPECT_EQ(screen->latestTime(), localAt(start.date(), TimeOfDay{8, 20}));
    typeName(screen, QStringLiteral("Music"));
    press(screen, QStringLiteral("create"));
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::latestBeforeStart);
    EXPECT_FALSE(exams().confirm(QStringLiteral("Music")));
    // Picking the latest start again puts it on the exam date.
    openPicker(screen, " Latest Start Time:");
    pickTime(8, 15);
    // The picker supplies only a time and the form joins it to the current exam date, which
    // repairs the gap. 8:15 equals the start, the earliest value that is accepted.
    EXPECT_EQ(screen->latestTime(), localAt(later, TimeOfDay{8, 15}));

    openPicker(screen, "Duration: ");
    pickMinutes(45);
    EXPECT_EQ(screen->duration(), std::chrono::minutes(45));
    openPicker(screen, "Objective Questions Result Available from:");
    pickDate(later.addDays(1));
    // Only a date is picked for the results, so they become available at midnight, when that day
    // begins.
    EXPECT_EQ(screen->objResult(), localAt(later.addDays(1), TimeOfDay{0, 0}));

    // Cancelling any picker changes nothing.
    const DateTime startBefore = screen->startDate();
    const DateTime latestBefore = screen->latestTime();
    const DateTime resultBefore = screen->objResult();
    // The fields are compared after each cancel and not once at the end, so a failure names the
    // picker that changed something. The top page is checked as well, to show that the picker
    // really closed.
    for (const char *label : {"Date Of Exam:", "Exam Start Time:", " Latest Start Time:",
                              "Duration: ", "Objective Questions Result Available from:"}) {
        SCOPED_TRACE(label);
        openPicker(screen, label);
        cancelPicker();
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(screen->startDate(), startBefore);
        EXPECT_EQ(screen->latestTime(), latestBefore);
        EXPECT_EQ(screen->objResult(), resultBefore);
        EXPECT_EQ(screen->duration(), std::chrono::minutes(45));
    }

    // The same form that was refused earlier is now accepted, with the values that the cancelled
    // pickers left alone.
    press(screen, QStringLiteral("create"));
    const std::optional<Exam> stored = exams().get(QStringLiteral("Music"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->duration, 45);
    EXPECT_EQ(stored->startDate, localAt(later, TimeOfDay{8, 15}));
}

// --- pasting ---------------------------------------------------------------------------------

TEST_F(CreateExamTest, PasteFillsTheFormAndTheNewExamTakesOnlyItsItemsAndEssay)
{
    // Follows the slot through its states: empty gives only a message, Cancel keeps the copy,
    // Confirm fills the form and empties the slot. One copy can therefore be pasted once.
    CreateExamLarge *screen = open();
    press(screen, QStringLiteral("paste"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("No Paste options Availiable"));
    EXPECT_EQ(top(), screen);

    // A local copy that is not const, because the end of the test changes it to show that the
    // stored exam shares nothing with it.
    Exam source = copySource();
    copiedExam() = source;
    // Cancel keeps the slot.
    press(screen, QStringLiteral("paste"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("confirmDialog"));
    EXPECT_TRUE(texts(top()).contains(AuthoringTexts::pasteQuestion));
    answer(QStringLiteral("cancel"));
    EXPECT_TRUE(copiedExam().has_value());
    EXPECT_FALSE(screen->isPasted());

    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Paste Successfull"));
    EXPECT_FALSE(copiedExam().has_value());
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Chemistry"));
    // The form works in local time, so the source's times are converted before they are compared.
    EXPECT_EQ(screen->startDate(), source.startDate.toLocal());
    EXPECT_EQ(screen->latestTime(), source.latestTime.toLocal());
    EXPECT_EQ(screen->objResult(), source.objResult.toLocal());
    EXPECT_EQ(screen->duration(), std::chrono::minutes(90));

    press(screen, QStringLiteral("paste"));
    // The second press finds the slot empty, although the form itself still holds the pasted
    // values.
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("No Paste options Availiable"));

    typeName(screen, QStringLiteral("Chemistry B"));
    press(screen, QStringLiteral("create"));
    std::optional<Exam> stored = exams().get(QStringLiteral("Chemistry B"));
    ASSERT_TRUE(stored);
    // These are the parts that come from the pasted exam: the items, the essay and, as the source
    // has items, its complete mark. The times and the duration reach the new exam through the form
    // fields.
    EXPECT_EQ(stored->questions, source.questions);
    EXPECT_EQ(stored->essay, source.essay);
    EXPECT_TRUE(stored->hasEssay);
    EXPECT_TRUE(stored->isComplete);
    EXPECT_EQ(stored->duration, 90);
    // Drawn anew from the random source. The source's own 99999999 must not be handed on, as two
    // exams would then open with the same PIN.
    EXPECT_EQ(stored->pin, QStringLiteral("31415926"));
    EXPECT_TRUE(stored->accessKey.isEmpty());
    EXPECT_TRUE(stored->accessPassword.isEmpty());
    EXPECT_TRUE(stored->shuffle);
    EXPECT_FALSE(stored->revoked);
    EXPECT_FALSE(stored->enableFaceMonitor);
    EXPECT_FALSE(stored->id.has_value());
    EXPECT_EQ(openedEditor(), stored);

    // The source changing later leaves the stored exam as it was.
    source.questions[1].correctanswer = QStringLiteral("D");
    source.essay->questions.clear();
    EXPECT_EQ(exams().get(QStringLiteral("Chemistry B")), stored);
}

TEST_F(CreateExamTest, APastedExamWithoutItemsStartsWithTheEmptyItemsAndIsNotComplete)
{
    // A copy from the uploaded-exams list holds no objective items.
    Exam source = copySource();
    // Only the items are removed. The source still says it is complete and still has its essay, so
    // the checks below show that the complete mark is not simply copied.
    source.questions.clear();
    copiedExam() = source;
    CreateExamLarge *screen = open();
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    typeName(screen, QStringLiteral("Essay copy"));
    press(screen, QStringLiteral("create"));

    const std::optional<Exam> stored = exams().get(QStringLiteral("Essay copy"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->questions, startingItems());
    EXPECT_FALSE(stored->isComplete);
    // Replacing the missing items with the starting ones must not cost the essay, which is the
    // reason for pasting such a copy.
    EXPECT_EQ(stored->essay, source.essay);
}

// --- Word import -----------------------------------------------------------------------------

struct ImportCase
{
    const char *name;
    QByteArray docx;
    QStringList shown;  // texts of the preview, in this order
    QStringList absent; // texts the preview must not show
    // Warnings leave the button enabled; a single blocking issue disables it.
    bool importEnabled;
};

void PrintTo(const ImportCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportPreviewTest : public CreateExamTest, public ::testing::WithParamInterface<ImportCase>
{};

// The cases use these constants both as texts that must be shown and as texts that must be absent,
// so the two kinds of check cannot drift apart in wording.
const QString blockingHeading =
    QStringLiteral("Please fix the following issues blocking import in your document:");
const QString warningHeading = QStringLiteral("Warnings in your document (import will proceed):");

// Each case goes as far as the preview and then closes it. Looking at a document must store
// nothing, whatever the state of the import button.
TEST_P(ImportPreviewTest, ShowsTheIssuesAndEnablesImportOnlyWithoutBlockingOnes)
{
    const ImportCase &c = GetParam();
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("Imported"));
    chooseFile(c.docx);
    startImport(screen);
    ASSERT_EQ(top()->objectName(), QStringLiteral("importPreview"));
    // Also guards the [0] below, which needs at least one request.
    ASSERT_EQ(m_files->openRequests().size(), 1);
    EXPECT_EQ(m_files->openRequests()[0].extensions, QStringList{QStringLiteral("docx")});
    EXPECT_TRUE(m_files->openRequests()[0].readContent);

    const QStringList shown = texts(top());
    // Position of the last text found. Each search starts one past it, so the texts must appear in
    // the listed order. If one is found at 3, the next is looked for from 4 on. A missing text
    // gives -1 and fails, while std::max keeps the 3 so that the remaining texts are still checked
    // in place.
    qsizetype at = -1;
    for (const QString &text : c.shown) {
        const qsizetype found = shown.indexOf(text, at + 1);
        EXPECT_GT(found, at) << text.toStdString() << " in " << shown.join(u'|').toStdString();
        at = std::max(at, found);
    }
    for (const QString &text : c.absent) {
        EXPECT_FALSE(shown.contains(text)) << text.toStdString();
    }
    auto *import = top()->findChild<QPushButton *>(QStringLiteral("import"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->isEnabled(), c.importEnabled);

    answer(QStringLiteral("close"));
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(storedNames().isEmpty());
}

// The blocking document has a first question with only two options, and just the second one is
// counted as parsed. The last document is a readable archive that lacks its main part: it still
// gets a preview with a blocking issue, unlike bytes that are no archive at all, which never reach
// the preview.
INSTANTIATE_TEST_SUITE_P(
    Documents, ImportPreviewTest,
    ::testing::Values(
        ImportCase{
            "NoIssues",
            docxFile(question(1, QStringLiteral("2+2?")) + question(2, QStringLiteral("3+3?"))),
            {QStringLiteral("Questions parsed: 2"), QStringLiteral("No Problems Found")},
            {blockingHeading, warningHeading},
            true},
        ImportCase{"WarningsOnly",
                   docxFile(question(1, QStringLiteral("2+2?"), false) +
                            question(2, QStringLiteral("3+3?"))),
                   {QStringLiteral("Questions parsed: 2"), warningHeading,
                    QStringLiteral("Q1: No answer specified")},
                   {blockingHeading, QStringLiteral("No Problems Found")},
                   true},
        ImportCase{"Blocking",
                   docxFile(para(QStringLiteral("Q1) Half a question")) +
                            para(QStringLiteral("A) x")) + para(QStringLiteral("B) y")) +
                            question(2, QStringLiteral("3+3?"))),
                   {QStringLiteral("Questions parsed: 1"), blockingHeading},
                   {QStringLiteral("No Problems Found")},
                   false},
        ImportCase{
            "MissingDocumentPart",
            zipArchive({{QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<Types/>")}}),
            {QStringLiteral("Questions parsed: 0"), blockingHeading,
             QStringLiteral("Invalid .docx: missing word/document.xml")},
            {QStringLiteral("No Problems Found")},
            false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CreateExamTest, ImportStoresTheEmptySectionAndTheParsedQuestions)
{
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("Imported"));
    chooseFile(
        docxFile(question(1, QStringLiteral("2+2?"), false) + question(2, QStringLiteral("3+3?"))));
    startImport(screen);
    answer(QStringLiteral("import"));

    const std::optional<Exam> stored = exams().get(QStringLiteral("Imported"));
    ASSERT_TRUE(stored);
    // The empty section that the form puts in front, then the two parsed questions. An ASSERT,
    // since the lines below index up to 2.
    ASSERT_EQ(stored->questions.size(), 3);
    EXPECT_EQ(stored->questions[0], emptyItem(QStringLiteral("section")));
    // The warned question has no answer and is not complete.
    EXPECT_EQ(stored->questions[1].correctanswer, QStringLiteral("F"));
    EXPECT_FALSE(stored->questions[1].iscomplete);
    EXPECT_EQ(stored->questions[2].correctanswer, QStringLiteral("B"));
    // The second question is answered, but the first is not, and the exam is not marked complete.
    EXPECT_FALSE(stored->isComplete);
    EXPECT_EQ(stored->pin, QStringLiteral("31415926"));
    EXPECT_EQ(openedEditor(), stored);
}

TEST_F(CreateExamTest, ImportRefusalsAndUnreadableFilesSayWhyAndStoreNothing)
{
    // The refusals run one after another on a single form, so each also shows that the one before
    // it left the screen usable.
    CreateExamLarge *screen = open();

    // No name: no file dialog.
    startImport(screen);
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::enterNameFirst);
    EXPECT_TRUE(m_files->openRequests().isEmpty());

    // A file that is no Word document: the importer's text, no preview.
    typeName(screen, QStringLiteral("Imported"));
    chooseFile(QByteArrayLiteral("this is not a zip archive"));
    startImport(screen);
    // The expected message is taken from the importer for the same bytes, so this test does not
    // fix its wording. The two checks after it make sure that there is an error with a text;
    // otherwise two empty strings could match.
    const DocxOutcome<ParsedExamResult> unreadable =
        WordExamImporter().parseDocx(QByteArrayLiteral("this is not a zip archive"));
    ASSERT_FALSE(unreadable.ok());
    EXPECT_FALSE(unreadable.error().message.isEmpty());
    EXPECT_EQ(m_snacks.lastMessage(), unreadable.error().message);
    EXPECT_EQ(top(), screen);

    // A file the dialog could not read: its text.
    FileDialogResult failed;
    failed.outcome = FileDialogResult::Outcome::Failed;
    failed.error = QStringLiteral("The file is larger than 64 MB.");
    m_files->queueResult(failed);
    startImport(screen);
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("The file is larger than 64 MB."));
    EXPECT_EQ(top(), screen);

    // A cancelled dialog ends quietly.
    const qsizetype before = m_snacks.bars().size();
    // No result is queued this time, which the fake dialog treats as a cancel.
    startImport(screen);
    EXPECT_EQ(m_snacks.bars().size(), before);
    // The unreadable file, the failed one and the cancelled dialog. The attempt without a name is
    // not among them, because it stopped before the dialog.
    EXPECT_EQ(m_files->openRequests().size(), 3);

    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Imported"));
}

// --- preview and leaving ---------------------------------------------------------------------

TEST_F(CreateExamTest, PreviewShowsTheFormAndItsSaveCreates)
{
    CreateExamLarge *screen = open();
    press(screen, QStringLiteral("preview"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("formPreview"));
    // Save with an empty name: the preview closes and the field says why.
    answer(QStringLiteral("save"));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->nameField()->errorText(), AuthoringTexts::cantBeNull);

    typeName(screen, QStringLiteral("Art"));
    press(screen, QStringLiteral("preview"));
    // Kept for the lookups in the lambda. It must not be used after the preview is closed below,
    // when pending deletions are delivered.
    QWidget *preview = top();
    const auto value = [preview](const char *label) {
        auto *shown = preview->findChild<QLabel *>(QString::fromUtf8(label));
        // The marker text turns a missing row into a readable mismatch instead of a null
        // dereference.
        return shown ? shown->text() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(value("Name:"), QStringLiteral("Art"));
    // The defaults of an untouched form: 2 March 9:07:30 plus one day is Tuesday 3 March at 9:07,
    // and the latest start five minutes later is 9:12. The seconds are not shown.
    EXPECT_EQ(value("Day of Exam:"), QStringLiteral("Tuesday, March 3, 2026"));
    EXPECT_EQ(value("Start Time:"), QStringLiteral("9:07 am"));
    EXPECT_EQ(value("Latest Time:"), QStringLiteral("9:12 am"));
    EXPECT_EQ(value("Duration:"), QStringLiteral("120 minutes"));
    answer(QStringLiteral("close"));
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(storedNames().isEmpty());

    press(screen, QStringLiteral("preview"));
    answer(QStringLiteral("save"));
    // Save in the preview takes the same way as Create: the exam is stored and the editor opens.
    EXPECT_TRUE(exams().confirm(QStringLiteral("Art")));
    EXPECT_TRUE(openedEditor());
}

TEST_F(CreateExamTest, LeavingAsksFirstAndStoresNothing)
{
    CreateExamLarge *screen = open();
    typeName(screen, QStringLiteral("Draft"));
    // Filled only for the last check: leaving the form must not use up a copy that was never
    // pasted.
    copiedExam() = copySource();

    // A back request asks; Cancel keeps the form.
    m_navigator.maybePop();
    settle();
    ASSERT_EQ(top()->objectName(), QStringLiteral("confirmDialog"));
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("Leaving will discard all changes.")));
    answer(QStringLiteral("cancel"));
    EXPECT_EQ(top(), screen);

    // The app bar's back arrow asks too; OK closes the screen.
    QAbstractButton *back = nullptr;
    // The app bar's arrow is found by its tool tip. If several buttons had that tip, the last one
    // would be taken.
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
        if (button->toolTip() == QStringLiteral("Back")) {
            back = button;
        }
    }
    ASSERT_NE(back, nullptr);
    back->click();
    settle();
    ASSERT_EQ(top()->objectName(), QStringLiteral("confirmDialog"));
    answer(QStringLiteral("confirm"));
    // Only the blank root is left, so both the dialog and the screen are gone and the screen
    // pointer may no longer be used.
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(copiedExam().has_value());
}

} // namespace
