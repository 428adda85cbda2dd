/*
 * Checks which messages are shown, dropped or queued, and how a bar looks. The fixture replaces
 * the helper's clock and presenter with lambdas: time moves only when a test adds to m_now, and
 * each request that the helper lets through lands in m_shown instead of on a screen. Both hooks
 * are static, so they are reset after each test. The last case leaves them empty and reads the
 * current message and the queue length from the host of a real Navigator.
 */
#include "constants/colors.h"
#include "controls/snack_bar_helper.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

struct Shown
{
    // Only its address is compared, since the widget may already be deleted, as in the loop that
    // closes its screens at once.
    QWidget *context;
    SnackBarRequest request;
};

class SnackBarHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reads m_now at each call, so adding to m_now is all it takes to move the helper's time.
        SnackBarHelper::setClock([this] { return m_now; });
        SnackBarHelper::setPresenter([this](QWidget *context, const SnackBarRequest &request) {
            m_shown.push_back({context, request});
        });
    }
    void TearDown() override
    {
        // The lambdas hold the address of this fixture, which is about to be destroyed; empty
        // functions replace them so that no later test calls into it.
        SnackBarHelper::setClock({});
        SnackBarHelper::setPresenter({});
    }

    QStringList messages() const
    {
        QStringList out;
        for (const Shown &s : m_shown) {
            out << s.request.message;
        }
        return out;
    }

    // Starts far beyond the cooldowns used here, so even a last shown time of 0 would not hold
    // back a first message.
    std::chrono::milliseconds m_now{1'000'000};
    std::vector<Shown> m_shown;
    QWidget m_screen;
};

TEST_F(SnackBarHelperTest, RepeatWithinCooldownIsDroppedAndDoesNotMoveTheTime)
{
    // Every 1.5 s: shown at 0, dropped at 1.5, shown at 3.
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Saved"));
    m_now += 1500ms;
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Saved"));
    m_now += 1500ms;
    // This is 3 s after the bar that was shown but only 1.5 s after the dropped call. Had the
    // dropped call restarted the cooldown, this one would be dropped as well.
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Saved"));
    EXPECT_EQ(messages(), (QStringList{"Saved", "Saved"}));
}

TEST_F(SnackBarHelperTest, CooldownBoundaries)
{
    struct Row
    {
        const char *name;
        std::chrono::milliseconds gap;
        std::chrono::milliseconds cooldown;
        bool shownAgain;
    };
    // The cooldown is over exactly at its length: a gap of 1999 ms is too short, 2000 ms is
    // enough. The gap of 1200 ms would be too short for 2000 ms, so that row shows that the
    // cooldown passed in is the one applied.
    const Row rows[] = {
        {"just inside", 1999ms, 2000ms, false},
        {"exactly the cooldown", 2000ms, 2000ms, true},
        {"one second cooldown", 1200ms, 1000ms, true},
        {"immediately", 0ms, 2000ms, false},
    };
    for (const Row &row : rows) {
        // A new screen for each row: the cooldown is kept per screen, so the row before cannot
        // hold back this row's first message.
        QWidget screen;
        m_shown.clear();
        SnackBarHelper::showSnackBar(&screen, QStringLiteral("x"), std::nullopt, row.cooldown);
        m_now += row.gap;
        SnackBarHelper::showSnackBar(&screen, QStringLiteral("x"), std::nullopt, row.cooldown);
        EXPECT_EQ(m_shown.size(), row.shownAgain ? 2u : 1u) << row.name;
    }
}

TEST_F(SnackBarHelperTest, AlternatingMessagesAreAllShown)
{
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("A"));
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("B"));
    // The clock has not moved since the first "A", yet this one is shown because "B" came between:
    // a repeat is judged against the screen's latest message, not against each earlier one.
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("A"));
    EXPECT_EQ(messages(), (QStringList{"A", "B", "A"}));
    for (const Shown &s : m_shown) {
        EXPECT_TRUE(s.request.replaceCurrent);
    }
}

TEST_F(SnackBarHelperTest, EachScreenHasItsOwnCooldown)
{
    QWidget other;
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Saved"));
    SnackBarHelper::showSnackBar(&other, QStringLiteral("Saved"));
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].context, &m_screen);
    EXPECT_EQ(m_shown[1].context, &other);

    // A new screen starts without an entry, even at the address of a closed one.
    for (int i = 0; i < 20; ++i) {
        // Each pass frees its widget, so the next one may get the same address. With the clock
        // standing still, an entry left behind for that address would drop the next "Hello".
        auto *screen = new QWidget;
        SnackBarHelper::showSnackBar(screen, QStringLiteral("Hello"));
        delete screen;
    }
    // The 2 messages from above and all 20 from the loop.
    EXPECT_EQ(m_shown.size(), 22u);
}

TEST_F(SnackBarHelperTest, BarLooksAsSpecified)
{
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Plain"));
    // Another text on the same screen, so the cooldown does not stop it although no time has
    // passed.
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Red"), QColor(Qt::red));
    ASSERT_EQ(m_shown.size(), 2u);
    const SnackBarRequest &plain = m_shown[0].request;
    // rgb() ignores the alpha, so the colour and the opacity are checked separately, the latter
    // with room for rounding.
    EXPECT_EQ(plain.background.rgb(), Colors::black.rgb());
    EXPECT_NEAR(plain.background.alphaF(), 0.8, 0.01);
    EXPECT_EQ(plain.textColor, Colors::white);
    EXPECT_EQ(plain.margin, 10);
    EXPECT_TRUE(plain.actionLabel.isEmpty());
    EXPECT_EQ(m_shown[1].request.background, QColor(Qt::red));
}

TEST_F(SnackBarHelperTest, ActionBarsAreNeverDroppedAndQueue)
{
    int pressed = 0;
    // The same text twice at the same moment, which showSnackBar would cut to one.
    for (int i = 0; i < 2; ++i) {
        SnackBarHelper::showSnackBarWithAction(&m_screen, QStringLiteral("Failed. Retry?"),
                                               QStringLiteral("RETRY"), [&pressed] { ++pressed; });
    }
    ASSERT_EQ(m_shown.size(), 2u);
    for (const Shown &s : m_shown) {
        EXPECT_FALSE(s.request.replaceCurrent);
        EXPECT_EQ(s.request.background, Colors::accent);
        EXPECT_EQ(s.request.actionLabel, QStringLiteral("RETRY"));
        EXPECT_EQ(s.request.actionColor, Colors::white);
        // ASSERT ends the test here, before an empty callback could be called.
        ASSERT_TRUE(s.request.onAction);
        s.request.onAction();
    }
    // Each request carries the caller's callback, and the loop ran each once.
    EXPECT_EQ(pressed, 2);

    // The action bars leave the cooldown table alone: the same text through showSnackBar
    // is shown.
    SnackBarHelper::showSnackBar(&m_screen, QStringLiteral("Failed. Retry?"));
    EXPECT_EQ(m_shown.size(), 3u);
}

} // namespace

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QLabel>

namespace {

TEST(SnackBarHelperOnHost, ReplacesTheBarShowingNow)
{
    // This test has no fixture, so it clears the hooks itself; a presenter left in place would
    // keep the messages from the host.
    SnackBarHelper::setClock({});
    SnackBarHelper::setPresenter({});
    Navigator navigator;
    navigator.resize(800, 600);
    auto *page = new QLabel(QStringLiteral("page"));
    navigator.setRoot(page);
    navigator.show();
    // The calls below name only the page as their context, yet their bars must turn up in this
    // host.
    SnackBarHost *host = navigator.snackBarHost();
    ASSERT_NE(host, nullptr);

    // A plain message hides an action bar at once and takes its place.
    SnackBarHelper::showSnackBarWithAction(page, QStringLiteral("Failed to load profile. Retry?"),
                                           QStringLiteral("RETRY"), [] {});
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Failed to load profile. Retry?"));
    SnackBarHelper::showSnackBar(page, QStringLiteral("Saved"));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Saved"));
    // The replaced action bar is gone for good; it does not go back to the queue.
    EXPECT_EQ(host->queuedCount(), 0);

    // A, B, A on the host: each replaces the one before.
    SnackBarHelper::showSnackBar(page, QStringLiteral("A"));
    SnackBarHelper::showSnackBar(page, QStringLiteral("B"));
    SnackBarHelper::showSnackBar(page, QStringLiteral("A"));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("A"));
    EXPECT_EQ(host->queuedCount(), 0);

    // An action bar queues behind the one showing.
    SnackBarHelper::showSnackBarWithAction(page, QStringLiteral("Resend?"),
                                           QStringLiteral("RESEND EMAIL"), [] {});
    // The action bar does not ask to replace the current one, so "A" stays up and the new bar
    // waits.
    EXPECT_EQ(host->currentMessage(), QStringLiteral("A"));
    EXPECT_EQ(host->queuedCount(), 1);

    // Hiding "A" brings the queued bar up before the new message.
    SnackBarHelper::showSnackBar(page, QStringLiteral("Next"));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Resend?"));
    // The count is 1 as before, but for another bar: "Resend?" has left the queue and "Next" has
    // entered it.
    EXPECT_EQ(host->queuedCount(), 1);
}

} // namespace
