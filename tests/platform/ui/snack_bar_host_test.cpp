/*
 * Checks the message bar that floats at the bottom of a navigator. Bars handed to the host queue
 * up and show one at a time; hiding the current one, pressing its action or letting its duration
 * run out brings on the next. While a bar shows, the host keeps a strip for it, and the
 * navigator's pages and dialogs end above that strip. The tests read the host's geometry, its
 * signals and its child widgets, found by object name.
 */
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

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
        // The host is looked up through the page, so the page has to be in the navigator by now.
        m_host = SnackBarHost::of(m_page);
    }

    // Builds a bar with its duration and callback left at their defaults. An empty action label
    // means a bar without a button.
    static SnackBar bar(const QString &message, const QString &action = {})
    {
        SnackBar result;
        result.message = message;
        result.actionLabel = action;
        return result;
    }

    Navigator m_navigator;
    QWidget *m_page = nullptr;
    // Found, not created, here: it is the navigator's own host, so the tests do not delete it.
    SnackBarHost *m_host = nullptr;
};

TEST_F(SnackBarHostTest, FoundFromAnyWidgetOfTheNavigatorAndFloatsAtTheBottom)
{
    ASSERT_EQ(m_host, m_navigator.snackBarHost());
    m_host->showSnackBar(bar(QStringLiteral("Saved")));
    EXPECT_TRUE(m_host->isVisible());
    const QRect geometry = m_host->geometry();
    EXPECT_EQ(geometry.left(), 10);
    // QRect::right() and bottom() name the last pixel inside, hence the extra 1: with a margin of
    // 10, an 800 pixel wide window gives 789 and a height of 600 gives 589.
    EXPECT_EQ(geometry.right(), 800 - 10 - 1);
    EXPECT_EQ(geometry.bottom(), 600 - 10 - 1);
    auto *label = m_host->findChild<QLabel *>(QStringLiteral("snackBarMessage"));
    EXPECT_EQ(label->text(), QStringLiteral("Saved"));
    // As plain text, a message that happens to contain markup is shown as it is written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// A bar never lies over a page: while it shows, the pages and dialogs end above the strip it
// takes, so what a page keeps at its bottom (a "Save" row, a floating button in a corner) moves
// up with the page's edge; once the last bar has gone, the pages take the whole window again.
TEST_F(SnackBarHostTest, PagesAndDialogsEndAboveTheBar)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The stretch pushes "Save" down to the page's bottom edge, where a bar would cover it.
    column->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Save"), page);
    column->addWidget(save);
    m_navigator.push(page);
    m_navigator.showDialog(new QLabel(QStringLiteral("dialog")));
    // The dialog's parent is the barrier that fills the navigator; it is the barrier that has to
    // shrink, as a page does.
    QWidget *barrier = m_navigator.currentWidget()->parentWidget();
    QCoreApplication::processEvents();
    const QRect saveAlone = save->geometry();

    // Set up before the first bar, so the count further down covers both bars.
    QSignalSpy strips(m_host, &SnackBarHost::stripChanged);
    m_host->showSnackBar(bar(QStringLiteral("Marking saved")));
    m_host->showSnackBar(bar(QStringLiteral("A second line of news")));
    QCoreApplication::processEvents();
    const QRect geometry = m_host->geometry();
    EXPECT_EQ(geometry.bottom(), 600 - 10 - 1);
    // The strip is the bar with 10 pixels above and 10 below. A bar 40 high would span 550 to 589,
    // take a strip of 60 and leave the routes a height of 540.
    EXPECT_EQ(m_host->stripHeight(), geometry.height() + 20);
    for (QWidget *route : {page, barrier}) {
        EXPECT_EQ(route->geometry(), QRect(0, 0, 800, geometry.top() - 10));
    }
    // The button's geometry is relative to its page and the bar's to the navigator, so the button
    // is mapped before the two are compared.
    const QRect saveOnTheBar(save->mapTo(&m_navigator, QPoint(0, 0)), save->size());
    EXPECT_FALSE(saveOnTheBar.intersects(geometry));
    EXPECT_LT(saveOnTheBar.top(), saveAlone.top());

    // The next queued bar takes the strip without the pages growing back in between.
    m_host->hideCurrentSnackBar();
    // Still the one signal from the first bar: the strip neither vanished nor changed its height
    // when the second took over.
    EXPECT_EQ(strips.count(), 1);
    m_host->hideCurrentSnackBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_host->stripHeight(), 0);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(barrier->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(save->geometry(), saveAlone);

    // A route pushed while a bar shows ends above it as well.
    m_host->showSnackBar(bar(QStringLiteral("Saved")));
    auto *next = new QLabel(QStringLiteral("next"));
    m_navigator.push(next);
    EXPECT_EQ(next->geometry().bottom(), m_host->geometry().top() - 10 - 1);
    // So does every route when the window changes size.
    m_navigator.resize(1024, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_host->geometry().bottom(), 700 - 10 - 1);
    EXPECT_EQ(next->geometry().bottom(), m_host->geometry().top() - 10 - 1);
}

TEST_F(SnackBarHostTest, BarsQueueAndHidingShowsTheNextAtOnce)
{
    QSignalSpy shown(m_host, &SnackBarHost::snackBarShown);
    m_host->showSnackBar(bar(QStringLiteral("A"), QStringLiteral("RETRY")));
    m_host->showSnackBar(bar(QStringLiteral("B"), QStringLiteral("RETRY")));
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("A"));
    // The bar on show is not counted among the queued ones.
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
    // The pointer is used again for the next bar, as the host keeps one button and hides it when
    // there is no action.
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
    // The 20 milliseconds can only run out while events are handled, which first happens in the
    // wait below, so the spy is not too late.
    QSignalSpy hidden(m_host, &SnackBarHost::snackBarHidden);
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_EQ(hidden.at(0).at(0).toString(), QStringLiteral("short"));
    // The second bar moved up by itself, with no call to hide the first.
    EXPECT_EQ(m_host->currentMessage(), QStringLiteral("next"));
}

TEST_F(SnackBarHostTest, StaysAboveNewlyPushedPagesAndDialogs)
{
    m_host->showSnackBar(bar(QStringLiteral("on top")));
    m_navigator.push(new QLabel(QStringLiteral("next page")));
    m_navigator.showDialog(new QLabel(QStringLiteral("dialog")));
    QWidget *topmost = nullptr;
    // Qt keeps child widgets in stacking order and raising one moves it to the end of the list, so
    // the last visible child found is the topmost.
    for (QObject *child : m_navigator.children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisible()) {
            topmost = w;
        }
    }
    EXPECT_EQ(topmost, m_host);
}

} // namespace
