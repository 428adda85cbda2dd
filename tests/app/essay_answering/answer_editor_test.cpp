#include "../editor_kit/kit/kit_fixture.h"
#include "essay_fixture.h"

#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "controls/empty_state_page.h"
#include "providers/math_input_kit.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QPushButton>

using namespace std::chrono_literals;

namespace {

const QString kId = QStringLiteral("es-3");

} // namespace

class AnswerEditorTest : public EssayTest
{
protected:
    // The editor on the first question, whose stored answer is answer.
    TakeNormalAssLargePage *open(const QString &answer = {}, bool answered = false)
    {
        store(essayAssignment(
            kId, {essayAnswer(essayQuestion(QStringLiteral("Name a bond.")), answer, answered)}));
        return push(new TakeNormalAssLargePage(0, kId, m_timers.factory()));
    }
    void type(TakeNormalAssLargePage *page, const QString &text)
    {
        QTest::keyClicks(page->editor(), text);
    }
    static QString storedAnswer() { return stored(kId)->essayAnswers->at(0).answer; }
    void save(TakeNormalAssLargePage *page)
    {
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        if (Store *store = downloadedStore()) {
            EXPECT_TRUE(QCoro::waitFor(store->flush()).ok());
        }
        settle();
    }

    SteppedTimers m_timers;
};

struct FormatRow
{
    const char *name;
    const char *typed;
    richtext::Delta expected;
};

class AnswerFormatting : public AnswerEditorTest, public testing::WithParamInterface<FormatRow>
{};

// Typed with auto-format on: nothing before 600 ms, then one pass (and the passes its own
// replacement arms).
TEST_P(AnswerFormatting, TwoStagesThenTheRules)
{
    const FormatRow &row = GetParam();
    TakeNormalAssLargePage *page = open();
    type(page, QString::fromUtf8(row.typed));
    m_timers.advance(2 * kFormatDelay - 1ms);
    EXPECT_EQ(page->controller()->plainText(), QString::fromUtf8(row.typed) + QLatin1Char('\n'));
    m_timers.settle();
    EXPECT_EQ(page->controller()->document(), row.expected)
        << documentJson(*page->controller()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EssayAnswer, AnswerFormatting,
    testing::Values(FormatRow{"BothWays", "a<->", Doc().text("a\u21CC").end()},
                    FormatRow{"Arrow", "a->", Doc().text("a\u2192").end()},
                    FormatRow{"SingleBond", "C-H", Doc().text("C\u2013H").end()},
                    FormatRow{"TripleBond", "N#N", Doc().text("N\u2261N").end()},
                    FormatRow{"DoubleBondStays", "C=O", Doc().text("C=O").end()},
                    FormatRow{"HyphenBeforeSpaceStays", "a- b", Doc().text("a- b").end()},
                    FormatRow{"Superscript", "x^2", Doc().text("x").sup("2").end()},
                    FormatRow{"OneDigitBeforeSqrt", "12sqrt5",
                              Doc().text("1").root("2sqrt5").end()},
                    FormatRow{"DigitsBeforeRt", "12rt8", Doc().root("12rt8").end()}),
    [](const testing::TestParamInfo<FormatRow> &info) { return std::string(info.param.name); });

// A notification while the second stage runs restarts only the first: the pass still comes
// 600 ms after the typing; a selection and auto-format off arm nothing.
TEST_F(AnswerEditorTest, StagesSelectionsAndAutoFormatOff)
{
    TakeNormalAssLargePage *page = open();
    richtext::Controller *controller = page->controller();
    type(page, QStringLiteral("a->"));
    m_timers.advance(450ms);
    // An edit elsewhere, the caret back at the end.
    controller->replaceText(0, 0, QStringLiteral("z"), richtext::Selection::collapsed(4));
    m_timers.advance(149ms);
    EXPECT_EQ(controller->plainText(), QStringLiteral("za->\n"));
    m_timers.advance(1ms);
    EXPECT_EQ(controller->plainText(), QStringLiteral("za\u2192\n"));
    m_timers.settle();

    controller->setSelection(richtext::Selection{0, 2});
    EXPECT_FALSE(page->kit()->formatter().isPending());

    page->kit()->toggleAutoFormat();
    controller->setCaret(3);
    type(page, QStringLiteral(" c->"));
    EXPECT_FALSE(page->kit()->formatter().isPending());
    m_timers.advance(1s);
    EXPECT_EQ(controller->plainText(), QStringLiteral("za\u2192 c->\n"));
}

// The typing modes mark text entering the answer while another widget has the focus; closing
// the page within the 600 ms leaves no pass behind.
TEST_F(AnswerEditorTest, ModesWithoutTheFocusAndClosingEarly)
{
    TakeNormalAssLargePage *page = open();
    page->saveButton()->setFocus();
    page->kit()->toggleSuperscript();
    page->controller()->replaceText(0, 0, QStringLiteral("2"), richtext::Selection::collapsed(1),
                                    richtext::ChangeSource::User);
    EXPECT_EQ(page->controller()->document(), Doc().sup("2").end());
    page->kit()->toggleSuperscript();

    type(page, QStringLiteral("a->"));
    m_timers.advance(300ms);
    EXPECT_TRUE(m_timers.anyPending());
    navigator().removeRoute(page);
    settle();
    settle();
    EXPECT_FALSE(m_timers.anyPending());
}

// A stored answer opens "Saved" (its baseline is the stored answer); deleting its text shows
// "Save*", and saving stores the empty document with the question still answered; pressing
// "Saved" writes nothing; leaving while saved asks nothing.
TEST_F(AnswerEditorTest, SavedFlagFollowsTheStoredAnswer)
{
    TakeNormalAssLargePage *page = open(doc(QStringLiteral("Water is H2O")), true);
    EXPECT_TRUE(page->isSaved());
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(page->wordCountText(), QStringLiteral("Word count: 3"));
    EXPECT_EQ(page->controller()->selection(), richtext::Selection::collapsed(12));

    page->controller()->replaceText(0, 12, QString());
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save*"));
    save(page);
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(m_snackBars, QStringList{QStringLiteral("Saved")});
    const std::optional<AnsweredAssignment> after = stored(kId);
    EXPECT_EQ(richtext::Delta::fromJson(after->essayAnswers->at(0).answer), Doc().end());
    EXPECT_TRUE(after->essayAnswers->at(0).isanswered);
    EXPECT_EQ(page->wordCountText(), QStringLiteral("Word count: 0"));

    // Typing back to the saved text shows "Saved" again; pressing it writes nothing. The count
    // follows every edit, also those that leave the page unsaved.
    type(page, QStringLiteral("x"));
    EXPECT_FALSE(page->isSaved());
    EXPECT_EQ(page->wordCountText(), QStringLiteral("Word count: 1"));
    type(page, QStringLiteral(" y"));
    EXPECT_EQ(page->wordCountText(), QStringLiteral("Word count: 2"));
    page->controller()->replaceText(1, 2, QString());
    EXPECT_EQ(page->wordCountText(), QStringLiteral("Word count: 1"));
    page->controller()->replaceText(0, 1, QString());
    EXPECT_TRUE(page->isSaved());
    passCooldown();
    downloadedStore()->setFailWritesForTesting(1); // a write would fail and say so
    save(page);
    EXPECT_EQ(m_snackBars.size(), 1);
    downloadedStore()->setFailWritesForTesting(0);

    page->warning();
    settle();
    EXPECT_EQ(navigator().depth(), 1);
}

// Unsaved: the back arrow asks; "Stay" keeps the page, "Leave Anyway" closes it and the store
// keeps what it had. A refused write keeps "Save*" and says why.
TEST_F(AnswerEditorTest, LeavingAndAFailedWrite)
{
    TakeNormalAssLargePage *page = open();
    type(page, QStringLiteral("Ionic"));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save*"));

    downloadedStore()->setFailWritesForTesting(1);
    save(page);
    ASSERT_TRUE(waitUntil([this] { return !m_snackBars.isEmpty(); }));
    EXPECT_TRUE(m_snackBars.last().startsWith(QStringLiteral("Failed to save: ")));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save*"));
    EXPECT_FALSE(stored(kId)->essayAnswers->at(0).isanswered);

    page->warning();
    settle();
    ASSERT_NE(top(), page);
    EXPECT_NE(buttonLabelled(top(), QStringLiteral("Leave Anyway")), nullptr);
    QTest::mouseClick(buttonLabelled(top(), QStringLiteral("Stay")), Qt::LeftButton);
    settle();
    EXPECT_EQ(top(), page);

    page->warning();
    settle();
    QTest::mouseClick(buttonLabelled(top(), QStringLiteral("Leave Anyway")), Qt::LeftButton);
    settle();
    settle();
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_EQ(stored(kId)->essayAnswers->at(0).answer, QString());
}

// A shorthand at the end of a stored answer is formatted about 600 ms after opening, without
// input, and that is a change; an unreadable stored answer opens empty and stays stored as it
// was.
TEST_F(AnswerEditorTest, LoadedAnswers)
{
    TakeNormalAssLargePage *page = open(doc(QStringLiteral("x^2")), true);
    EXPECT_TRUE(page->isSaved());
    m_timers.advance(2 * kFormatDelay);
    EXPECT_EQ(page->controller()->document(), Doc().text("x").sup("2").end());
    EXPECT_FALSE(page->isSaved());
    navigator().removeRoute(page);
    settle();

    const QString unreadable = QStringLiteral("{not json");
    page = open(unreadable, true);
    EXPECT_TRUE(page->controller()->isEmpty());
    EXPECT_TRUE(page->isSaved());
    save(page);
    page->warning();
    settle();
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_EQ(storedAnswer(), unreadable);
}

// Without the record, or without a question at the index, the empty page shows under the
// title and nothing is stored.
TEST_F(AnswerEditorTest, MissingRecordOrQuestion)
{
    auto *missing = push(new TakeNormalAssLargePage(0, QStringLiteral("nope"), m_timers.factory()));
    ASSERT_NE(missing->emptyPage(), nullptr);
    EXPECT_EQ(missing->emptyPage()->title(), QStringLiteral("EDITOR"));
    EXPECT_EQ(missing->controller(), nullptr);

    store(essayAssignment(kId, {essayAnswer(essayQuestion(QStringLiteral("Q")))}));
    auto *beyond = push(new TakeNormalAssLargePage(1, kId, m_timers.factory()));
    EXPECT_NE(beyond->emptyPage(), nullptr);
    EXPECT_FALSE(stored(QStringLiteral("nope")).has_value());
}

TEST(AnswerWordCount, CountsWordsAndEmbeds)
{
    EXPECT_EQ(answerWordCount(Doc().text("  one two\nthree ").end()), 3);
    EXPECT_EQ(answerWordCount(Doc().root("sqrt2").end()), 1);
    EXPECT_EQ(answerWordCount(Doc().end()), 0);
}
