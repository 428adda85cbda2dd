#include "kit_fixture.h"

#include "controls/snack_bar_helper.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Collects the snack-bar texts instead of showing them.
class EssayEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SnackBarHelper::setPresenter([this](QWidget *, const SnackBarRequest &request) {
            messages.append(request.message);
        });
        // Every message is a new one: the clock moves on past the cooldown between calls.
        SnackBarHelper::setClock([tick = std::make_shared<int>(0)] {
            return std::chrono::milliseconds(++*tick * 10000);
        });
    }
    void TearDown() override
    {
        SnackBarHelper::setPresenter({});
        SnackBarHelper::setClock({});
    }

    QStringList messages;
};

QString heading(const CreateEssayQuestionsLarge *screen)
{
    for (const QLabel *label : screen->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("Question")) ||
            label->text() == QStringLiteral("No questions available")) {
            return label->text();
        }
    }
    return {};
}

TEST_F(EssayEditorTest, CheckLoadsTheStoredQuestionWithTheCaretAtTheEnd)
{
    struct Row
    {
        const char *name;
        QString stored;
        double score;
        QString plainText;
        QString scoreText;
    };
    const QList<Row> rows = {
        {"document", storedLine(QStringLiteral("Explain")), 5, QStringLiteral("Explain\n"),
         QStringLiteral("5.0")},
        {"never written", QString(), 0, QStringLiteral("\n"), QStringLiteral("0.0")},
        {"not json", QStringLiteral("{broken"), 2.5, QStringLiteral("\n"), QStringLiteral("2.5")},
        {"not a list", QStringLiteral(R"({"insert":"x"})"), 1, QStringLiteral("\n"),
         QStringLiteral("1.0")},
    };
    QList<std::pair<QString, double>> questions;
    for (const Row &row : rows) {
        questions.append({row.stored, row.score});
    }
    EssayHost host(essayExam(questions));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        host.screen->check(i);
        EXPECT_EQ(host.controller().plainText(), rows[i].plainText);
        EXPECT_EQ(host.controller().selection(),
                  richtext::Selection::collapsed(host.controller().length() - 1));
        EXPECT_EQ(host.screen->scoreField()->text(), rows[i].scoreText);
    }
    EXPECT_TRUE(messages.isEmpty());

    host.screen->check(rows.size());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Unknown error occurred")});
    EXPECT_EQ(host.screen->scoreField()->text(), rows.last().scoreText);
}

TEST_F(EssayEditorTest, NextSavesTheQuestionAndAppendsOneAfterTheLast)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("first")), 2}}));
    EXPECT_EQ(heading(host.screen), QStringLiteral("Question 1 of 1"));
    host.type(QStringLiteral(" one"));
    host.screen->scoreField()->setText(QStringLiteral("4.5"));
    host.screen->next();

    ASSERT_EQ(host.screen->exam().essay->questions.size(), 2);
    const EssayQuestion &saved = host.screen->exam().essay->questions.at(0);
    EXPECT_EQ(saved.question, storedLine(QStringLiteral("first one")));
    EXPECT_EQ(saved.score, 4.5);
    EXPECT_TRUE(saved.iscomplete);
    EXPECT_EQ(host.screen->currentIndex(), 1);
    EXPECT_EQ(heading(host.screen), QStringLiteral("Question 2 of 2"));
    EXPECT_EQ(host.controller().plainText(), QStringLiteral("\n"));
    EXPECT_EQ(host.screen->scoreField()->text(), QStringLiteral("0.0"));

    // An empty question with no score is saved as incomplete.
    host.screen->previous();
    EXPECT_EQ(host.screen->currentIndex(), 0);
    EXPECT_FALSE(host.screen->exam().essay->questions.at(1).iscomplete);
    EXPECT_EQ(host.controller().plainText(), QStringLiteral("first one\n"));
    EXPECT_EQ(host.screen->scoreField()->text(), QStringLiteral("4.5"));
}

TEST_F(EssayEditorTest, UnreadableScoreKeepsTheQuestionShownAndUnchanged)
{
    EssayHost host(essayExam({{storedLine(QStringLiteral("first")), 2}}));
    const Exam before = host.screen->exam();
    host.type(QStringLiteral(" edited"));
    host.screen->scoreField()->clear();
    host.screen->next();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a valid score")});
    EXPECT_EQ(host.screen->currentIndex(), 0);
    EXPECT_EQ(host.screen->exam(), before);
    EXPECT_EQ(host.controller().plainText(), QStringLiteral("first edited\n"));

    // A letter or a second separator is refused as typed, where the teacher sees it; what the
    // field keeps and is still no mark (a separator alone) is refused the same way.
    messages.clear();
    host.screen->scoreField()->setFocus();
    QTest::keyClicks(host.screen->scoreField(), QStringLiteral("1a.5.2"));
    EXPECT_EQ(host.screen->scoreField()->text(), QStringLiteral("1.52"));
    host.screen->scoreField()->clear();
    QTest::keyClicks(host.screen->scoreField(), QStringLiteral("x."));
    EXPECT_EQ(host.screen->scoreField()->text(), QStringLiteral("."));
    host.screen->next();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a valid score")});
    EXPECT_EQ(host.screen->currentIndex(), 0);
    EXPECT_EQ(host.screen->exam(), before);
}

TEST_F(EssayEditorTest, SavingAnUnchangedUnreadableQuestionKeepsItsText)
{
    EssayHost host(essayExam({{QStringLiteral("{broken"), 3}}));
    ASSERT_TRUE(host.screen->save());
    EXPECT_EQ(host.screen->exam().essay->questions.at(0).question, QStringLiteral("{broken"));
}

TEST_F(EssayEditorTest, EssayWithoutQuestionsShowsNothingToEdit)
{
    Exam exam = essayExam({});
    EssayHost host(exam);
    EXPECT_EQ(heading(host.screen), QStringLiteral("No questions available"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Unknown error occurred")});
    EXPECT_TRUE(host.screen->exam().essay->questions.isEmpty());
    // NEXT starts the first question.
    host.screen->next();
    EXPECT_EQ(host.screen->currentIndex(), 0);
    EXPECT_EQ(heading(host.screen), QStringLiteral("Question 1 of 1"));
    EXPECT_EQ(host.screen->exam().essay->questions,
              (QList<EssayQuestion>{{QString(), QString(), {}, false, 0}}));
}

} // namespace
