// The exam's essay question editor over a real made-exams store and the application's routes:
// the score field, a score that cannot be read, completeness, the question list (NEXT, DELETE,
// COPY and PASTE) and the flag FINISH and leaving store.

#include "authoring_fixture.h"

#include "controls/app_bar.h"
#include "controls/square_and_circle_buttons.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"

#include "richtext/controller.h"
#include "richtext/delta.h"
#include "richtext/editor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

QString line(const QString &text)
{
    return richtext::Delta().insert(text + QLatin1Char('\n')).toJson();
}

// An exam with an essay part of these stored texts and scores.
Exam essayExam(const QList<std::pair<QString, double>> &questions)
{
    Exam exam = madeExam(QStringLiteral("History"));
    exam.hasEssay = true;
    Essay essay;
    essay.name = QStringLiteral("History Essay");
    essay.duration = 60;
    for (const auto &[text, score] : questions) {
        EssayQuestion question;
        question.question = text;
        question.score = score;
        essay.questions.append(question);
    }
    exam.essay = essay;
    return exam;
}

Exam threeQuestions()
{
    Exam exam = essayExam({{line(QStringLiteral("one")), 1},
                           {line(QStringLiteral("two")), 2},
                           {line(QStringLiteral("three")), 3}});
    exam.essay->questions[1].instruction = QStringLiteral("Use a diagram");
    exam.essay->questions[1].image = QByteArray("\x89PNG-two");
    return exam;
}

class EssayEditorTest : public AuthoringTest
{
protected:
    // Stores the exam and opens the editor on it, as the finish screen's "Edit Essay" does;
    // closes the navigation dialog that opens with it.
    CreateEssayQuestionsLarge *open(const Exam &exam)
    {
        store(exam);
        m_editor = new CreateEssayQuestionsLarge(exam);
        m_navigator.push(m_editor);
        m_navigator.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
        settle();
        EXPECT_EQ(top()->objectName(), QStringLiteral("navigationDialog"));
        answer(QStringLiteral("CLOSE"));
        EXPECT_EQ(top(), m_editor.data());
        return m_editor;
    }
    void click(const QString &label)
    {
        QPushButton *button = m_editor->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
        settle();
    }
    void type(const QString &text)
    {
        auto *editor = m_editor->findChild<richtext::Editor *>();
        editor->setFocus();
        m_editor->controller()->setCaret(m_editor->controller()->length() - 1);
        QTest::keyClicks(editor, text);
    }
    Exam saved() const { return exams().get(QStringLiteral("History")).value_or(Exam()); }
    QString shown() const { return m_editor->controller()->plainText(); }
    bool editorOpen() const { return m_navigator.routeWidgets().contains(m_editor.data()); }

    QPointer<CreateEssayQuestionsLarge> m_editor;
};

TEST_F(EssayEditorTest, TheScoreFieldRefusesLettersAsTypedAndSavesOnlyOneDecimalNumber)
{
    struct Row
    {
        QString typed;
        QString shown;
        std::optional<double> stored;
    };
    const QList<Row> rows = {
        {QStringLiteral("5"), QStringLiteral("5"), 5},
        {QStringLiteral("5."), QStringLiteral("5."), 5},
        {QStringLiteral("."), QStringLiteral("."), std::nullopt},
        {QStringLiteral("5.."), QStringLiteral("5."), 5},
        {QStringLiteral("a"), QString(), std::nullopt},
        {QStringLiteral("7b"), QStringLiteral("7"), 7},
        {QStringLiteral("2.5"), QStringLiteral("2.5"), 2.5},
    };
    open(threeQuestions());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        m_editor->scoreField()->setText(QStringLiteral("1"));
        click(QStringLiteral("SAVE"));
        m_snacks.clear();
        m_editor->scoreField()->clear();
        m_editor->scoreField()->setFocus();
        QTest::keyClicks(m_editor->scoreField(), row.typed);
        EXPECT_EQ(m_editor->scoreField()->text(), row.shown);
        click(QStringLiteral("SAVE"));
        if (row.stored) {
            EXPECT_TRUE(m_snacks.messages().isEmpty());
            EXPECT_EQ(saved().essay->questions.at(0).score, *row.stored);
        } else {
            EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Please enter a valid score"));
            EXPECT_EQ(saved().essay->questions.at(0).score, 1) << "nothing stored";
        }
    }
}

TEST_F(EssayEditorTest, AnUnreadableScoreKeepsTheQuestionOnEveryMove)
{
    const QList<std::pair<const char *, std::function<void()>>> moves = {
        {"NEXT",
         [this] {
             click(QStringLiteral("NEXT"));
         }},
        {"BACK",
         [this] {
             click(QStringLiteral("BACK"));
         }},
        {"FINISH",
         [this] {
             click(QStringLiteral("FINISH"));
         }},
        {"grid",
         [this] {
             press(m_editor, QStringLiteral("showQuestions"));
         }},
        {"back request",
         [this] {
             m_navigator.maybePop();
         }},
        {"Right arrow",
         [this] {
             m_editor->setFocus();
             QTest::keyClick(m_editor, Qt::Key_Right);
         }},
    };
    for (const auto &[name, move] : moves) {
        SCOPED_TRACE(name);
        open(threeQuestions());
        click(QStringLiteral("NEXT"));
        const Exam before = saved();
        type(QStringLiteral(" edited"));
        m_editor->scoreField()->clear();
        m_snacks.clear();
        move();
        settle();
        EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Please enter a valid score"));
        EXPECT_EQ(top(), m_editor.data()) << "no dialog, no other page";
        EXPECT_EQ(m_editor->currentIndex(), 1);
        EXPECT_EQ(shown(), QStringLiteral("two edited\n"));
        EXPECT_EQ(saved(), before);
        m_navigator.setRoot(new QWidget);
        settle();
    }
}

TEST_F(EssayEditorTest, OnlyAWrittenAndScoredQuestionIsComplete)
{
    const QString embedOnly =
        richtext::Delta()
            .insert(richtext::Embed(QStringLiteral("fraction"), QStringLiteral("{}")))
            .insert(QStringLiteral("\n"))
            .toJson();
    const struct
    {
        const char *name;
        QString stored;
        bool complete;
    } rows[] = {
        {"never written", QString(), false},
        {"empty document", line(QString()), false},
        {"blanks", line(QStringLiteral(" \t ")), false},
        {"an embed only", embedOnly, true},
        {"a word", line(QStringLiteral("Why?")), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        open(essayExam({{row.stored, 0}}));
        m_editor->scoreField()->setText(QStringLiteral("5"));
        click(QStringLiteral("FINISH"));
        const Exam stored = saved();
        EXPECT_EQ(stored.essay->questions.at(0).iscomplete, row.complete);
        EXPECT_EQ(stored.essay->questions.at(0).score, 5);
        if (row.complete) {
            EXPECT_TRUE(processUntil([this] { return topAs<FinishExamLarge>() != nullptr; }));
            EXPECT_FALSE(editorOpen());
        } else {
            EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Some questions are incomplete"));
            EXPECT_EQ(top(), m_editor.data());
        }
        m_navigator.setRoot(new QWidget);
        settle();
    }
}

TEST_F(EssayEditorTest, NextOnTheLastAppendsAndThePictureStays)
{
    open(threeQuestions());
    click(QStringLiteral("NEXT"));
    EXPECT_EQ(m_editor->headerText(), QStringLiteral("Question 2 of 3"));
    type(QStringLiteral(" more"));
    click(QStringLiteral("NEXT"));
    click(QStringLiteral("NEXT"));
    EXPECT_EQ(m_editor->headerText(), QStringLiteral("Question 4 of 4"));
    EXPECT_EQ(shown(), QStringLiteral("\n"));
    EXPECT_EQ(m_editor->scoreField()->text(), QStringLiteral("0.0"));

    const Exam stored = saved();
    ASSERT_EQ(stored.essay->questions.size(), 4);
    const EssayQuestion &two = stored.essay->questions.at(1);
    EXPECT_EQ(two.question, line(QStringLiteral("two more")));
    EXPECT_EQ(two.image, QByteArray("\x89PNG-two"));
    EXPECT_EQ(two.instruction, QStringLiteral("Use a diagram"));
    EXPECT_EQ(stored.essay->questions.at(3), (EssayQuestion{QString(), QString(), {}, false, 0}));
}

TEST_F(EssayEditorTest, DeleteShowsTheQuestionBeforeAndKeepsTheLastOne)
{
    open(threeQuestions());
    // The first question: the new first one is shown.
    click(QStringLiteral("DELETE"));
    EXPECT_EQ(m_editor->currentIndex(), 0);
    EXPECT_EQ(shown(), QStringLiteral("two\n"));
    EXPECT_EQ(m_editor->headerText(), QStringLiteral("Question 1 of 2"));
    ASSERT_EQ(saved().essay->questions.size(), 2);
    EXPECT_EQ(saved().essay->questions.at(0).image, QByteArray("\x89PNG-two"));

    // The last one: the one before it.
    click(QStringLiteral("NEXT"));
    click(QStringLiteral("DELETE"));
    EXPECT_EQ(shown(), QStringLiteral("two\n"));
    ASSERT_EQ(saved().essay->questions.size(), 1);

    // The only one stays.
    const Exam before = saved();
    click(QStringLiteral("DELETE"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("There has to be atleast one question"));
    EXPECT_EQ(saved(), before);
}

TEST_F(EssayEditorTest, CopyOnTwoPasteOnFourWithThePagesOwnSlot)
{
    Exam exam = threeQuestions();
    exam.essay->questions.append(EssayQuestion{{}, line(QStringLiteral("four")), {}, true, 4});
    open(exam);
    click(QStringLiteral("NEXT"));
    type(QStringLiteral(" unsaved"));
    click(QStringLiteral("COPY"));
    EXPECT_EQ(m_snacks.lastMessage(), QStringLiteral("Copied Successfully"));
    ASSERT_NE(m_editor->button(QStringLiteral("PASTE")), nullptr);

    click(QStringLiteral("NEXT"));
    click(QStringLiteral("NEXT"));
    click(QStringLiteral("PASTE"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("pasteOptions"));
    answer(QStringLiteral("Paste"));
    EXPECT_EQ(shown(), QStringLiteral("two\n"));
    const Exam stored = saved();
    EXPECT_EQ(stored.essay->questions.at(3), threeQuestions().essay->questions.at(1))
        << "question 2 as last stored, with its picture and instruction";
    EXPECT_EQ(stored.essay->questions.at(1).question, line(QStringLiteral("two unsaved")));
    EXPECT_EQ(m_editor->headerText(), QStringLiteral("Question 4 of 4"));

    // Another editor starts with an empty slot; "Delete" empties this one.
    CreateEssayQuestionsLarge other(exam);
    EXPECT_NE(other.button(QStringLiteral("COPY")), nullptr);
    click(QStringLiteral("PASTE"));
    answer(QStringLiteral("Delete"));
    EXPECT_NE(m_editor->button(QStringLiteral("COPY")), nullptr);
}

TEST_F(EssayEditorTest, FinishAndLeavingStoreTheExamsCompleteness)
{
    Question objective;
    objective.question = line(QStringLiteral("2 + 2?"));
    objective.options = Options{line(QStringLiteral("3")), line(QStringLiteral("4")),
                                line(QStringLiteral("5")), line(QStringLiteral("6")), std::nullopt};
    objective.correctanswer = QStringLiteral("B");
    Question unanswered = objective;
    unanswered.correctanswer = QStringLiteral("F");

    const struct
    {
        const char *name;
        Question objective;
        bool finish;
        bool complete;
    } rows[] = {
        {"FINISH, all complete", objective, true, true},
        {"FINISH, objective incomplete", unanswered, true, false},
        {"leave, all complete", objective, false, true},
        {"leave, objective incomplete", unanswered, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Exam exam = essayExam({{line(QStringLiteral("Why?")), 3}});
        exam.questions = {row.objective};
        exam.isComplete = !row.complete;
        open(exam);
        if (row.finish) {
            click(QStringLiteral("FINISH"));
            EXPECT_TRUE(processUntil([this] { return topAs<FinishExamLarge>() != nullptr; }));
        } else {
            click(QStringLiteral("BACK"));
            EXPECT_TRUE(processUntil([this] { return !editorOpen(); }));
            EXPECT_EQ(m_navigator.depth(), 1);
        }
        EXPECT_EQ(saved().isComplete, row.complete);
        m_navigator.setRoot(new QWidget);
        settle();
    }
}

} // namespace
