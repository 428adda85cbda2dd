#include "kit_fixture.h"

#include "providers/embed_data.h"
#include "providers/live_formatting.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct TypedCase
{
    const char *name;
    const char *typed;
    richtext::Delta expected;
    int caret;
};

class TypedShorthand : public testing::TestWithParam<TypedCase>
{};

TEST_P(TypedShorthand, IsFormattedAfterThePause)
{
    const TypedCase &row = GetParam();
    FieldHost host;
    host.type(QString::fromUtf8(row.typed));
    // Nothing happens while the pause is shorter than the delay.
    host.timers.advance(kFormatDelay - 1ms);
    EXPECT_EQ(host.controller->plainText(), QString::fromUtf8(row.typed) + QLatin1Char('\n'));
    host.timers.settle();
    EXPECT_FALSE(host.timers.anyPending());
    EXPECT_EQ(host.controller->document(), row.expected)
        << documentJson(*host.controller).toStdString();
    EXPECT_EQ(host.controller->selection(), richtext::Selection::collapsed(row.caret));
}

INSTANTIATE_TEST_SUITE_P(
    LiveFormatting, TypedShorthand,
    testing::Values(
        TypedCase{"Superscript", "x^2", Doc().text("x").sup("2").end(), 2},
        TypedCase{"ParenthesisedSuperscript", "x^(n+1)", Doc().text("x").sup("n+1").end(), 4},
        TypedCase{"SuperscriptTakesOneCharacter", "x^ab", Doc().text("x").sup("a").text("b").end(),
                  2},
        TypedCase{"CaretJumpsBackBehindTheSuperscript", "x^2+1",
                  Doc().text("x").sup("2").text("+1").end(), 2},
        TypedCase{"CircumflexAtTheStart", "^2", Doc().text("^2").end(), 2},
        TypedCase{"CircumflexAfterASpace", "a ^2", Doc().text("a ^2").end(), 4},
        TypedCase{"Subscript", "H_2O", Doc().text("H").sub("2").text("O").end(), 2},
        TypedCase{"FractionBeforeSpace", "1/2 ", Doc().fraction("\\frac{1}{2}").text(" ").end(), 1},
        TypedCase{"FractionBeforeFullStop", "1/2.", Doc().fraction("\\frac{1}{2}").text(".").end(),
                  1},
        TypedCase{"FractionBeforeComma", "1/2,", Doc().fraction("\\frac{1}{2}").text(",").end(), 1},
        TypedCase{"FractionBeforeSemicolon", "1/2;", Doc().fraction("\\frac{1}{2}").text(";").end(),
                  1},
        TypedCase{"FractionBeforeExclamation", "1/2!",
                  Doc().fraction("\\frac{1}{2}").text("!").end(), 1},
        TypedCase{"FractionBeforeQuestionMark", "1/2?",
                  Doc().fraction("\\frac{1}{2}").text("?").end(), 1},
        TypedCase{"FractionAtTheEndOfTheLine", "1/2", Doc().fraction("\\frac{1}{2}").end(), 1},
        TypedCase{"FractionTakesEveryLetterAndDigit", "1/2x ",
                  Doc().fraction("\\frac{1}{2x}").text(" ").end(), 1},
        TypedCase{"FractionBeforePlusStaysText", "1/2+", Doc().text("1/2+").end(), 4},
        TypedCase{"SpacedSlashStaysText", "1 / 2 ", Doc().text("1 / 2 ").end(), 6},
        TypedCase{"SquareRoot", "sqrt2", Doc().root("sqrt2").end(), 1},
        TypedCase{"CubeRoot", "3rt8", Doc().root("3rt8").end(), 1},
        TypedCase{"RootWithCoefficient", "2sqrt3", Doc().root("2sqrt3").end(), 1},
        TypedCase{"RootInsideAWord", "part2", Doc().text("pa").root("rt2").end(), 3},
        TypedCase{"FractionWinsOverRoot", "sqrt3/4 ",
                  Doc().fraction("\\frac{sqrt3}{4}").text(" ").end(), 1},
        TypedCase{"RootOverFractionBeforePlus", "sqrt3/4+", Doc().root("sqrt3/4").text("+").end(),
                  1},
        TypedCase{"SeveralShorthandsOneRunEach", "x^2 H_2",
                  Doc().text("x").sup("2").text(" H").sub("2").end(), 5}),
    [](const testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

TEST(LiveFormatting, OneReplacementPerRunInHandlerOrder)
{
    FieldHost host;
    host.type(QStringLiteral("1/2 x^2"));
    host.timers.advance(kFormatDelay);
    // The superscript handler comes first, whatever stands further left.
    EXPECT_EQ(host.controller->document(), Doc().text("1/2 x").sup("2").end());
    EXPECT_TRUE(host.timers.anyPending()) << "the replacement arms the next run";
    host.timers.advance(kFormatDelay);
    EXPECT_EQ(host.controller->document(),
              Doc().fraction("\\frac{1}{2}").text(" x").sup("2").end());
}

TEST(LiveFormatting, EveryChangeRestartsTheDelay)
{
    FieldHost host;
    host.type(QStringLiteral("x^"));
    host.timers.advance(200ms);
    host.type(QStringLiteral("2"));
    host.timers.advance(200ms);
    EXPECT_EQ(host.controller->plainText(), QStringLiteral("x^2\n"));
    host.timers.advance(100ms);
    EXPECT_EQ(host.controller->document(), Doc().text("x").sup("2").end());
}

TEST(LiveFormatting, OnlyShorthandWithinTwentyCharactersOfTheCaret)
{
    FieldHost host;
    const QString tail(25, QLatin1Char('a'));
    host.type(QStringLiteral("x^2") + tail);
    host.timers.settle();
    EXPECT_EQ(host.controller->plainText(), QStringLiteral("x^2") + tail + QLatin1Char('\n'));

    // Moving the caret next to it formats it.
    host.controller->setCaret(3);
    host.timers.settle();
    EXPECT_EQ(host.controller->document(),
              Doc().text("x").sup("2").text(tail.toUtf8().constData()).end());
}

TEST(LiveFormatting, NoRunIsArmedWithASelectionWithoutFocusOrWithAutoFormatOff)
{
    FieldHost host;
    // Gaining the focus armed a run; let it pass.
    host.timers.settle();
    host.kit->toggleAutoFormat();
    host.type(QStringLiteral("x^2 "));
    EXPECT_FALSE(host.timers.anyPending()) << "auto-format off";
    host.kit->toggleAutoFormat();
    ASSERT_TRUE(host.kit->autoFormat());

    host.controller->setSelection({0, 3});
    EXPECT_FALSE(host.timers.anyPending()) << "selection";

    host.elsewhere->setFocus();
    ASSERT_FALSE(host.focusNode->hasFocus());
    host.controller->setCaret(3);
    host.controller->replaceText(3, 0, QStringLiteral("y^3"));
    EXPECT_FALSE(host.timers.anyPending()) << "field without focus";

    host.timers.advance(10s);
    EXPECT_EQ(host.controller->plainText(), QStringLiteral("x^2y^3 \n"));

    // Gaining the focus with the caret near shorthand arms a run.
    host.editor->setFocus();
    EXPECT_TRUE(host.timers.anyPending());
}

TEST(LiveFormatting, RunAlreadyPendingSurvivesAutoFormatOffButNotTheEditor)
{
    {
        FieldHost host;
        host.type(QStringLiteral("x^2"));
        host.kit->toggleAutoFormat();
        host.timers.advance(kFormatDelay);
        EXPECT_EQ(host.controller->document(), Doc().text("x").sup("2").end());
        EXPECT_FALSE(host.timers.anyPending()) << "the replacement arms nothing while off";
    }
    {
        FieldHost host;
        host.type(QStringLiteral("x^2"));
        ASSERT_TRUE(host.timers.anyPending());
        delete host.kit;
        EXPECT_FALSE(host.timers.anyPending());
        host.timers.advance(kFormatDelay);
        EXPECT_EQ(host.controller->plainText(), QStringLiteral("x^2\n"));
    }
}

TEST(LiveFormatting, ReplacementsStayInsideTheDocument)
{
    richtext::Controller controller;
    controller.replaceText(0, 0, QStringLiteral("abc"));
    const richtext::Delta before = controller.document();
    applyInline(controller, -1, 2, QStringLiteral("x"), CustomAttribute::superscript(), 4);
    applyInline(controller, 2, 3, QStringLiteral("x"), CustomAttribute::superscript(), 4);
    applyEmbed(controller, -1, 1, kRootEmbed, {{QStringLiteral("raw"), QStringLiteral("sqrt2")}},
               4);
    applyEmbed(controller, 5, 1, kRootEmbed, {{QStringLiteral("raw"), QStringLiteral("sqrt2")}}, 4);
    EXPECT_EQ(controller.document(), before);
}

} // namespace
