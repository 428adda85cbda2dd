#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SnackBarHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator.resize(800, 600);
        m_page = new QLabel(QStringLiteral("page"));
        m_navigator.setRoot(m_page);
        m_navigator.show();
        m_host = SnackBarHost::of(m_page);
    }

    static SnackBar bar(const QString &message, const QString &action = {})
    {
        SnackBar result;
        result.message = message;
        result.actionLabel = action;
        return result;
    }

    Navigator m_navigator;
    QWidget *m_page = nullptr;
    SnackBarHost *m_host = nullptr;
};

TEST_F(SnackBarHostTest, FoundFromAnyWidgetOfTheNavigatorAndFloatsAtTheBottom)
{
    ASSERT_EQ(m_host, m_navigator.snackBarHost());
    m_host->showSnackBar(bar(QStringLiteral("Saved")));
    EXPECT_TRUE(m_host->isVisible());
    const QRect geometry = m_host->geometry();
    EXPECT_EQ(geometry.left(), 10);
    EXPECT_EQ(geometry.right(), 800 - 10 - 1);
    EXPECT_EQ(geometry.bottom(), 600 - 10 - 1);
    auto *label = m_host->findChild<QLabel *>(QStringLiteral("snackBarMessage"));
    EXPECT_EQ(label->text(), QStringLiteral("Saved"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// A bar never covers a button of the page: it rises above a bottom row ("Save") and a floating
// button in a corner; a button high up on the page leaves it at the bottom; so does a row that
// would lift it into the upper half of the window.
TEST_F(SnackBarHostTest, BarsRiseAboveTheButtonsAtTheBottom)
{
    struct Case
    {
        const char *what;
        QList<QRect> buttons; // on an 800 x 600 page
        int barBottom;        // the bar's lower edge (exclusive)
    };
    const Case cases[] = {
        {"no buttons", {}, 590},
        {"a save button at the bottom", {QRect(310, 540, 180, 40)}, 530},
        {"a floating button in the corner", {QRect(720, 520, 56, 56)}, 510},
        {"both, the higher one counts", {QRect(310, 540, 180, 40), QRect(720, 500, 56, 56)}, 490},
        {"a button high up", {QRect(10, 10, 100, 30)}, 590},
        {"a button in the middle", {QRect(300, 280, 100, 320)}, 590},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *page = new QWidget;
        QList<QPushButton *> buttons;
        for (const QRect &rect : c.buttons) {
            auto *button = new QPushButton(QStringLiteral("Press"), page);
            button->setGeometry(rect);
            buttons << button;
        }
        m_navigator.push(page);
        QCoreApplication::processEvents();
        m_host->showSnackBar(bar(QStringLiteral("Marking saved")));
        const QRect geometry = m_host->geometry();
        EXPECT_EQ(geometry.bottom() + 1, c.barBottom);
        if (c.barBottom != 590) {
            for (QPushButton *button : buttons) {
                EXPECT_FALSE(geometry.intersects(button->geometry()));
            }
        }
        m_host->clearSnackBars();
        m_navigator.pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(SnackBarHostTest, BarsQueueAndHidingShowsTheNextAtOnce)
{
    QSignalSpy shown(m_host, &SnackBarHost::snackBarShown);
    m_host->showSnackBar(bar(QStringLiteral("A"), QStringLiteral("RETRY")));
    m_host->showSnackBar(bar(QStringLiteral("B"), QStringLiteral("RETRY")));
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("A"));
    EXPECT_EQ(m_host->queuedCount(), 1);

    // hide-then-show, as a replacing message does: the queued B comes first, then C.
    m_host->hideCurrentSnackBar();
    m_host->showSnackBar(bar(QStringLiteral("C")));
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("B"));
    m_host->hideCurrentSnackBar();
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("C"));
    m_host->hideCurrentSnackBar();
    EXPECT_FALSE(m_host->isShowing());
    EXPECT_FALSE(m_host->isVisible());
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(shown.at(2).at(0).toString(), QStringLiteral("C"));
}

TEST_F(SnackBarHostTest, ActionHidesTheBarAndRunsItsCallback)
{
    int pressed = 0;
    SnackBar withAction =
        bar(QStringLiteral("Failed to load profile. Retry?"), QStringLiteral("RETRY"));
    withAction.onAction = [&pressed] {
        ++pressed;
    };
    m_host->showSnackBar(withAction);
    auto *action = m_host->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
    ASSERT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), QStringLiteral("RETRY"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(m_host->isShowing());

    m_host->showSnackBar(bar(QStringLiteral("plain")));
    EXPECT_FALSE(action->isVisible()) << "a bar without an action shows no button";
}

TEST_F(SnackBarHostTest, BarHidesItselfAfterItsDuration)
{
    SnackBar shortBar = bar(QStringLiteral("short"));
    shortBar.duration = std::chrono::milliseconds(20);
    m_host->showSnackBar(shortBar);
    m_host->showSnackBar(bar(QStringLiteral("next")));
    QSignalSpy hidden(m_host, &SnackBarHost::snackBarHidden);
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_EQ(hidden.at(0).at(0).toString(), QStringLiteral("short"));
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("next"));
}

TEST_F(SnackBarHostTest, StaysAboveNewlyPushedPagesAndDialogs)
{
    m_host->showSnackBar(bar(QStringLiteral("on top")));
    m_navigator.push(new QLabel(QStringLiteral("next page")));
    m_navigator.showDialog(new QLabel(QStringLiteral("dialog")));
    QWidget *topmost = nullptr;
    for (QObject *child : m_navigator.children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisible()) {
            topmost = w;
        }
    }
    EXPECT_EQ(topmost, m_host);
}

} // namespace
