// The essay-only exam screen: the exam it stores under the name with " Essay", the name and time
// checks on every path, the device clock, pasting a copied essay and the Word import.

#include "authoring_fixture.h"
#include "docx_fixture.h"

#include "controls/custom_text_field.h"
#include "controls/form_rows.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/create_essay_only.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "richtext/controller.h"

#include <QLineEdit>

#include <QPlainTextEdit>

namespace {

using namespace DocxFixture;

class EssayOnlyTest : public AuthoringTest
{
protected:
    void SetUp() override
    {
        AuthoringTest::SetUp();
        copiedEssay().reset();
    }
    void TearDown() override
    {
        copiedEssay().reset();
        AuthoringTest::TearDown();
    }
    CreateEssayOnly *open()
    {
        m_navigator.pushNamed(Routes::createEssayOnlyTest);
        settle();
        auto *screen = topAs<CreateEssayOnly>();
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    static void typeName(CreateEssayOnly *screen, const QString &name)
    {
        screen->nameField()->editor()->setPlainText(name);
    } // Picks the start time again and the latest start time equal to it.
    void makeLatestEqualToStart(CreateEssayOnly *screen)
    {
        screen->findChild<PickerRow *>(QStringLiteral("Latest Start Time:"))->button()->click();
        settle();
        const TimeOfDay start = timeOfDay(screen->startDate());
        pickTime(start.hour, start.minute);
    }
    const Essay copied{QStringLiteral("Chemistry Essay"),
                       {EssayQuestion{std::nullopt, QStringLiteral("[{\"insert\":\"Why?\\n\"}]"),
                                      QByteArray("PIC"), true, 7.5}},
                       45,
                       QStringLiteral("Copied instructions")};
};

TEST_F(EssayOnlyTest, CreateStoresTheExamUnderTheNameWithEssay)
{
    CreateEssayOnly *screen = open();
    EXPECT_EQ(screen->duration(), std::chrono::minutes(120));
    typeName(screen, QStringLiteral("Physics"));
    screen->instructionsField()->editor()->setPlainText(QStringLiteral("Write clearly"));
    press(screen, QStringLiteral("create"));

    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Physics Essay")});
    const std::optional<Exam> stored = exams().get(QStringLiteral("Physics Essay"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->questions.isEmpty());
    EXPECT_TRUE(stored->hasEssay);
    EXPECT_FALSE(stored->isComplete);
    EXPECT_EQ(stored->duration, 120);
    EXPECT_EQ(stored->pin, QStringLiteral("31415926"));
    EXPECT_EQ(stored->startDate, *DateTime::fromLocal(2026, 3, 3, 9, 7));
    EXPECT_EQ(stored->latestTime, *DateTime::fromLocal(2026, 3, 3, 9, 12));
    ASSERT_TRUE(stored->essay);
    EXPECT_EQ(stored->essay->name, QStringLiteral("Physics Essay"));
    EXPECT_EQ(stored->essay->duration, 120);
    EXPECT_EQ(stored->essay->instructions, QStringLiteral("Write clearly"));
    ASSERT_EQ(stored->essay->questions.size(), 1);
    EXPECT_EQ(stored->essay->questions.at(0),
              (EssayQuestion{QString(), QString(), std::nullopt, false, 0.0}));
    EXPECT_EQ(top()->objectName(), QStringLiteral("navigationDialog"));
    closeNavigation();
    ASSERT_NE(topAs<CreateEssayQuestionsLarge>(), nullptr);
    EXPECT_EQ(topAs<CreateEssayQuestionsLarge>()->exam(), *stored);

    // The name with or without " Essay", in any case, is taken now.
    for (const QString &typed : {QStringLiteral("Physics"), QStringLiteral("physics essay")}) {
        CreateEssayOnly *again = open();
        typeName(again, typed);
        press(again, QStringLiteral("create"));
        EXPECT_EQ(again->nameField()->errorText(), AuthoringTexts::nameTaken);
        EXPECT_EQ(storedNames().size(), 1);
    }
    // A failing random source stores nothing.
    m_randomFails = true;
    CreateEssayOnly *third = open();
    typeName(third, QStringLiteral("Biology"));
    press(third, QStringLiteral("create"));
    EXPECT_EQ(m_snacks.lastMessage(), ExamPassword::unavailableMessage());
    EXPECT_EQ(storedNames().size(), 1);
}

TEST_F(EssayOnlyTest, ANameWhoseKeyWouldPassTheStoresLimitIsRefused)
{
    // The key is the name and " Essay": 255 bytes of UTF-8 at most.
    const struct
    {
        const char *row;
        QString name;
        bool stored;
    } rows[] = {
        {"249 letters", QString(249, QLatin1Char('a')), true},
        {"250 letters", QString(250, QLatin1Char('b')), false},
        {"124 two-byte letters and one", QString(124, QChar(0x00E9)) + QLatin1Char('c'), true},
        {"125 two-byte letters", QString(125, QChar(0x00E8)), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        CreateEssayOnly *screen = open();
        typeName(screen, row.name);
        press(screen, QStringLiteral("create"));
        const QString key = row.name + QStringLiteral(" Essay");
        EXPECT_EQ(storedNames().contains(key), row.stored);
        if (row.stored) {
            closeNavigation();
            EXPECT_NE(topAs<CreateEssayQuestionsLarge>(), nullptr);
        } else {
            EXPECT_EQ(screen->nameField()->errorText(), AuthoringTexts::nameTooLong);
            EXPECT_EQ(top(), screen);
        }
        m_navigator.setRoot(new QWidget);
        settle();
    }
}

TEST_F(EssayOnlyTest, AnEqualLatestStartIsRefusedOnEveryPath)
{
    CreateEssayOnly *screen = open();
    typeName(screen, QStringLiteral("Physics"));
    makeLatestEqualToStart(screen);

    press(screen, QStringLiteral("create"));
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::latestBeforeStart);

    copiedEssay() = copied;
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    m_snacks.clear();
    press(screen, QStringLiteral("create"));
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::latestBeforeStart);

    m_snacks.clear();
    startImport(screen);
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::latestBeforeStart);
    EXPECT_EQ(int(m_files->openRequests().size()), 0) << "no file dialog";
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(top(), screen);
}

TEST_F(EssayOnlyTest, AWrongClockStoresNothingAndOpensOneErrorPage)
{
    setClockOff(120);
    CreateEssayOnly *screen = open();
    typeName(screen, QStringLiteral("Physics"));
    press(screen, QStringLiteral("create"));
    screen->createEssay();
    settle();
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(timeErrorPages(), 1);

    // A paste, then Create; an import: nothing stored, no file dialog, no second page.
    copiedEssay() = copied;
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    press(screen, QStringLiteral("create"));
    chooseFile(docxFile(para(QStringLiteral("Q1) Why?"))));
    startImport(screen);
    EXPECT_TRUE(m_files->openRequests().isEmpty());
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(timeErrorPages(), 1);
}

TEST_F(EssayOnlyTest, PasteKeepsTheEssayTakesItsDurationAndEmptiesTheSlot)
{
    CreateEssayOnly *screen = open();
    press(screen, QStringLiteral("paste"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("No paste options available"));

    copiedEssay() = copied;
    press(screen, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Questions have been pasted Successfully"));
    EXPECT_FALSE(copiedEssay());
    EXPECT_EQ(screen->duration(), std::chrono::minutes(45));
    press(screen, QStringLiteral("paste"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("No paste options available"));

    typeName(screen, QStringLiteral("Physics"));
    press(screen, QStringLiteral("create"));
    const std::optional<Exam> stored = exams().get(QStringLiteral("Physics Essay"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->essay, copied);
    EXPECT_EQ(stored->duration, 45);
}

TEST_F(EssayOnlyTest, ImportNeedsANameAndStoresTheQuestionsWithTheirPictures)
{
    CreateEssayOnly *screen = open();
    startImport(screen);
    EXPECT_EQ(m_snacks.lastMessage(), AuthoringTexts::enterNameFirst);
    EXPECT_EQ(int(m_files->openRequests().size()), 0);

    typeName(screen, QStringLiteral("Geography"));
    chooseFile(
        docxFile(para(QStringLiteral("Q1) The map")) + paragraph(drawing(QStringLiteral("rIdMap"))),
                 relationship(QStringLiteral("rIdMap"), QStringLiteral("media/map.png")),
                 {{QStringLiteral("word/media/map.png"), "MAP"}}));
    startImport(screen);
    answer(QStringLiteral("import"));
    const std::optional<Exam> stored = exams().get(QStringLiteral("Geography Essay"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->essay->questions.size(), 1);
    EXPECT_EQ(stored->essay->questions.at(0).image, QByteArray("MAP"));
    EXPECT_EQ(stored->essay->name, QStringLiteral("Geography Essay"));
    closeNavigation();
    EXPECT_NE(topAs<CreateEssayQuestionsLarge>(), nullptr);
}

TEST_F(EssayOnlyTest, FinishNeedsEveryQuestionWrittenAndScoredThenOpensTheFinishScreen)
{
    CreateEssayOnly *screen = open();
    typeName(screen, QStringLiteral("Physics"));
    press(screen, QStringLiteral("create"));
    closeNavigation();
    auto *editor = topAs<CreateEssayQuestionsLarge>();
    ASSERT_NE(editor, nullptr);

    // Blank text with a score, then text without a score: both incomplete.
    editor->controller()->replaceText(0, 0, QStringLiteral("   "));
    editor->scoreField()->setText(QStringLiteral("5"));
    press(editor, QStringLiteral("finish"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Some questions are incomplete"));
    editor->controller()->replaceText(0, 0, QStringLiteral("Explain inertia"));
    editor->scoreField()->setText(QStringLiteral("0"));
    press(editor, QStringLiteral("finish"));
    EXPECT_EQ(top(), editor);

    editor->scoreField()->setText(QStringLiteral("5"));
    press(editor, QStringLiteral("finish"));
    EXPECT_TRUE(processUntil([this] { return topAs<FinishExamLarge>() != nullptr; }));
    const std::optional<Exam> stored = exams().get(QStringLiteral("Physics Essay"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isComplete);
    EXPECT_EQ(stored->essay->questions.at(0).score, 5.0);
}

} // namespace
