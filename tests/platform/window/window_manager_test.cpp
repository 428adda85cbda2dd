/*
 * Tests the window manager on a real main window: size limits, closing, the lock-down of an exam
 * and its release, and the reports of focus and blur. Calls go to the manager, and their effect is
 * read from the window itself as well as from the manager. The desktop answers many of these calls
 * later, so the tests wait before they look. Two parameterised suites run the same checks over
 * several lock sequences and over changes forced on the window from outside. The fake manager is
 * tested at the end, without a window.
 */
#include "ui/app_lifecycle.h"
#include "window/window_manager_fake.h"
#include "window/window_manager_qt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// gtest finds this overload through the namespace of its argument. QRect is a global type, so the
// function has to stay outside the unnamed namespace below; without it a failure would print raw
// bytes in place of "60,40 1200x800".
void PrintTo(const QRect &rect, std::ostream *os)
{
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

class QtWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(1200, 800);
        m_manager = std::make_unique<QtWindowManager>(m_window.get());
        m_window->show();
        // Until the desktop shows the window, its state and geometry are not settled. A failed
        // ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    std::unique_ptr<QMainWindow> m_window;
    // Declared after the window, so it is destroyed first and never holds a pointer to a deleted
    // window.
    std::unique_ptr<QtWindowManager> m_manager;
};

TEST_F(QtWindowManagerTest, ContentTitleAndSizes)
{
    auto *content = new QLabel(QStringLiteral("root"));
    m_manager->setContent(content);
    EXPECT_EQ(m_window->centralWidget(), content);
    m_manager->setTitle(QStringLiteral("Tundro - Taking education to the future"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Tundro - Taking education to the future"));
    m_manager->setMinimumSize(QSize(1000, 750));
    m_manager->setSize(QSize(1200, 800));
    EXPECT_EQ(m_window->minimumSize(), QSize(1000, 750));
    EXPECT_EQ(m_manager->size(), QSize(1200, 800));
    // Both sides are below the minimum of 1000 by 750, so both are raised to it.
    m_manager->setSize(QSize(800, 600));
    EXPECT_EQ(m_manager->size(), QSize(1000, 750)) << "never below the minimum size";
}

TEST_F(QtWindowManagerTest, WindowThatIsNotClosableRefusesToClose)
{
    m_manager->setClosable(false);
    EXPECT_FALSE(m_window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(m_window->isVisible()) << "changing a flag keeps the window shown";
    // close() tells whether the window did close; false means that the close event was refused.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());

    m_manager->setClosable(true);
    // There is no close-request handler here, so a closable window closes at once.
    EXPECT_TRUE(m_window->close());
}

// With a close-request handler, a request to close (the close button, Alt+F4) goes to it on a
// later turn and the window stays; close() ends it. A window that is not closable asks nobody.
TEST_F(QtWindowManagerTest, CloseRequestsGoToTheHandlerWhichCloses)
{
    int requests = 0;
    m_manager->setCloseRequestHandler([&requests] { ++requests; });
    // The window is closable, yet close() is refused: with a handler set, a request is only passed
    // on, and whether the window goes is up to the handler.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(requests, 0) << "on a later turn, not inside the close event";
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);

    m_manager->setClosable(false);
    EXPECT_FALSE(m_window->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    // The manager's own close() skips the handler but not the lock.
    m_manager->close();
    EXPECT_TRUE(m_window->isVisible()) << "a locked window stays";

    m_manager->setClosable(true);
    m_manager->close();
    EXPECT_FALSE(m_window->isVisible());
    QCoreApplication::processEvents();
    // Closing through the manager did not ask the handler again. If it did, a handler that answers
    // by calling close() would go round in circles.
    EXPECT_EQ(requests, 1);
}

TEST_F(QtWindowManagerTest, ResizableOffKeepsTheSizeAndOnRestoresTheMinimum)
{
    m_manager->setMinimumSize(QSize(1000, 750));
    m_manager->setSize(QSize(1200, 800));
    // A fixed size is made by setting both minimum and maximum to the current size, which
    // overwrites the minimum on the window; the manager has to remember the 1000 by 750 for later.
    m_manager->setResizable(false);
    EXPECT_EQ(m_window->minimumSize(), QSize(1200, 800));
    EXPECT_EQ(m_window->maximumSize(), QSize(1200, 800));
    m_manager->setResizable(true);
    EXPECT_EQ(m_window->minimumSize(), QSize(1000, 750));
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit.
    EXPECT_EQ(m_window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(QtWindowManagerTest, LockDownAndReleaseRestoreEveryFlag)
{
    // A place of its own, so that a window put back at some default position would be noticed.
    m_window->move(60, 40);
    QTest::qWait(20);
    const QRect before = m_window->geometry();
    // The order in which an exam locks the window and releases it again.
    m_manager->setFullScreen(true);
    m_manager->setResizable(false);
    m_manager->setClosable(false);
    m_manager->setMinimizable(false);
    m_manager->setAlwaysOnTop(true);
    EXPECT_TRUE(m_manager->isFullScreen());
    EXPECT_TRUE(m_window->isFullScreen());
    EXPECT_TRUE(m_manager->isAlwaysOnTop());
    EXPECT_FALSE(m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(m_window->isVisible());

    // The release is not the lock-down in reverse: resizing is freed first, full screen ends
    // midway and always-on-top goes last.
    m_manager->setResizable(true);
    m_manager->setTitleBarStyle(WindowManager::TitleBarStyle::Normal, true);
    m_manager->setClosable(true);
    m_manager->setFullScreen(false);
    m_manager->setMinimizable(true);
    m_manager->setAlwaysOnTop(false);
    EXPECT_FALSE(m_window->isFullScreen());
    EXPECT_FALSE(m_manager->isAlwaysOnTop());
    EXPECT_TRUE(m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(m_window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(m_window->isVisible());
    QTest::qWait(20);
    EXPECT_EQ(m_window->geometry(), before) << "back where it was before the lock-down";
}

// The exam pages' lock-down and release, in their order.
void lockDown(QtWindowManager &manager)
{
    manager.setFullScreen(true);
    manager.setResizable(false);
    manager.setClosable(false);
    manager.setMinimizable(false);
    manager.setAlwaysOnTop(true);
}

// Undoes the five settings of lockDown(). The title bar style is set here as well, though
// lockDown() leaves it alone.
void release(QtWindowManager &manager)
{
    manager.setResizable(true);
    manager.setTitleBarStyle(WindowManager::TitleBarStyle::Normal, true);
    manager.setClosable(true);
    manager.setFullScreen(false);
    manager.setMinimizable(true);
    manager.setAlwaysOnTop(false);
}

// Lock-downs and releases one after the other, the last one a release.
struct LockSequence
{
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    const char *name;
    std::function<void(QtWindowManager &)> run;
};

// Placed in the same namespace as its type, where gtest looks for it; a failure then prints the
// name, not the bytes of the function object.
void PrintTo(const LockSequence &sequence, std::ostream *os)
{
    *os << sequence.name;
}

// Adds a parameter to the window fixture. SetUp runs again for each sequence, so each starts with
// a new, unlocked window.
class ReleasedAfter : public QtWindowManagerTest, public ::testing::WithParamInterface<LockSequence>
{};

TEST_P(ReleasedAfter, TheWindowIsBackWhereItWasBeforeTheFirstLockDown)
{
    m_window->move(60, 40);
    QTest::qWait(20);
    const QRect before = m_window->geometry();
    // If the desktop had given the window another size, the comparison at the end would start from
    // a wrong value.
    ASSERT_EQ(before.size(), QSize(1200, 800));

    GetParam().run(*m_manager);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_window->isFullScreen(); }));
    // Leaving full screen can be followed by late moves and resizes; they are given time to arrive
    // before the geometry is compared.
    QTest::qWait(50);
    EXPECT_EQ(m_window->geometry(), before);
    // Not just out of full screen, but neither maximised nor minimised.
    EXPECT_EQ(m_window->windowState(), Qt::WindowNoState);
}

INSTANTIATE_TEST_SUITE_P(
    LockDowns, ReleasedAfter,
    ::testing::Values(LockSequence{"OneLockDown",
                                   [](QtWindowManager &manager) {
                                       lockDown(manager);
                                       // Lets full screen take effect, so that the release has
                                       // something to undo.
                                       QTest::qWait(20);
                                       release(manager);
                                   }},
                      LockSequence{"LockedAgainOnceTheReleaseHasSettled",
                                   [](QtWindowManager &manager) {
                                       lockDown(manager);
                                       QTest::qWait(20);
                                       release(manager);
                                       // Here the first release has run its course, so the second
                                       // lock-down starts from the window's normal geometry.
                                       QTest::qWait(50);
                                       lockDown(manager);
                                       QTest::qWait(20);
                                       release(manager);
                                   }},
                      // A forced finish of the objective part hands over to the essay part, whose
                      // page locks the window again while the desktop is still leaving full screen.
                      LockSequence{"LockedAgainAtOnce",
                                   [](QtWindowManager &manager) {
                                       lockDown(manager);
                                       QTest::qWait(20);
                                       release(manager);
                                       // With no wait in between, the window may still have its
                                       // full-screen geometry. A manager that took this as the
                                       // place to go back to would end the second release with a
                                       // window as large as the screen.
                                       lockDown(manager);
                                       QTest::qWait(20);
                                       release(manager);
                                   }}),
    [](const ::testing::TestParamInfo<LockSequence> &info) {
        return std::string(info.param.name);
    });

// What a desktop may do to the locked window, done here to the window itself.
struct DesktopAction
{
    const char *name;
    // Is given the window, not the manager, so the manager learns of the change just as it would
    // if the desktop had made it.
    std::function<void(QMainWindow &)> act;
};

class TakenAway : public QtWindowManagerTest, public ::testing::WithParamInterface<DesktopAction>
{};

TEST_P(TakenAway, TheWindowTakesItBackAndCountsAsWithoutFocusUntilAskedFor)
{
    // Follows the manager: focus makes it Resumed and a blur makes it Inactive, which the checks
    // below read side by side.
    QtAppLifecycle lifecycle(m_manager.get());
    m_manager->bringToFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // Full screen on and minimising off are the two settings the window is expected to defend.
    m_manager->setFullScreen(true);
    m_manager->setMinimizable(false);
    QTest::qWait(50);
    ASSERT_TRUE(m_manager->isFocused());
    ASSERT_EQ(lifecycle.state(), AppLifecycle::State::Resumed);
    // The spies start once the window is active and locked, so the focus events of getting there
    // are not counted.
    QSignalSpy focused(m_manager.get(), &WindowManager::focused);
    QSignalSpy blurred(m_manager.get(), &WindowManager::blurred);
    QSignalSpy lifecycleChanges(&lifecycle, &AppLifecycle::stateChanged);

    GetParam().act(*m_window);
    QTest::qWait(50);
    EXPECT_TRUE(m_window->isFullScreen());
    EXPECT_FALSE(m_window->isMinimized());
    // Taking the window back may make the desktop activate it again, but that must count neither
    // as a return of the focus nor as a second blur.
    EXPECT_EQ(blurred.count(), 1);
    EXPECT_FALSE(m_manager->isFocused());
    EXPECT_EQ(lifecycle.state(), AppLifecycle::State::Inactive);
    // There may be more than one change on the way; the last one counts.
    ASSERT_FALSE(lifecycleChanges.isEmpty());
    EXPECT_EQ(lifecycleChanges.last().at(0).value<AppLifecycle::State>(),
              AppLifecycle::State::Inactive);

    // Whatever the desktop does meanwhile, the window is back only when asked for.
    QTest::qWait(100);
    EXPECT_EQ(focused.count(), 0);
    m_manager->focus();
    // The desktop grants the focus on a later turn, so the signal is waited for, not expected at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused.count() == 1; }));
    EXPECT_TRUE(m_manager->isFocused());
    EXPECT_EQ(lifecycle.state(), AppLifecycle::State::Resumed);
    EXPECT_EQ(blurred.count(), 1);

    // Released, the window no longer takes anything back.
    m_manager->setMinimizable(true);
    m_manager->setFullScreen(false);
    // Goes into full screen and out again behind the manager's back. If it were still on guard, it
    // would force full screen once more and report another blur.
    m_window->setWindowState(Qt::WindowFullScreen);
    m_window->setWindowState(Qt::WindowNoState);
    QTest::qWait(50);
    EXPECT_FALSE(m_window->isFullScreen());
    EXPECT_EQ(blurred.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Desktop, TakenAway,
                         ::testing::Values(DesktopAction{"LeavesFullScreen",
                                                         [](QMainWindow &window) {
                                                             // Clears the full-screen bit alone and leaves the
                                                             // rest of the window's state as it is.
                                                             window.setWindowState(
                                                                 window.windowState() &
                                                                 ~Qt::WindowFullScreen);
                                                         }},
                                           DesktopAction{"Minimises",
                                                         [](QMainWindow &window) {
                                                             // Adds the minimised bit while full screen stays
                                                             // set, so it takes isMinimized() to see that the
                                                             // window came back.
                                                             window.setWindowState(
                                                                 window.windowState() |
                                                                 Qt::WindowMinimized);
                                                         }}),
                         [](const ::testing::TestParamInfo<DesktopAction> &info) {
                             return std::string(info.param.name);
                         });

// The lock-down's flag changes hide the window and show it again: it stays the application's
// active window, so that a control given the keyboard focus has it (and draws it) at once, not
// only after a click.
TEST_F(QtWindowManagerTest, AWindowShownAgainForAFlagChangeStaysActive)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    auto *button = new QPushButton(QStringLiteral("Next"), content);
    column->addWidget(field);
    column->addWidget(button);
    m_manager->setContent(content);
    m_manager->bringToFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // In an inactive window setFocus() would only be remembered and hasFocus() would stay false.
    // The same check on the button further down therefore shows that the window is still active.
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(field->hasFocus());

    // Qt hides a shown window when its flags change, so these two calls take it off the screen and
    // show it again twice.
    m_manager->setClosable(false);
    m_manager->setAlwaysOnTop(true);
    QTest::qWait(50);
    EXPECT_TRUE(m_manager->isFocused());
    EXPECT_EQ(QApplication::activeWindow(), m_window.get());
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), button);
    m_manager->setAlwaysOnTop(false);
    m_manager->setClosable(true);
}

TEST_F(QtWindowManagerTest, ReportsFocusAndBlur)
{
    m_manager->bringToFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // The second time after flag changes (the exam lock-down), which hide and show the window:
    // it keeps the focus and its events.
    for (const bool flagsChanged : {false, true}) {
        SCOPED_TRACE(flagsChanged);
        if (flagsChanged) {
            m_manager->setClosable(false);
            m_manager->setAlwaysOnTop(true);
            QTest::qWait(50);
        }
        EXPECT_TRUE(m_manager->isFocused());
        // New spies in each pass, so both passes count from zero.
        QSignalSpy focused(m_manager.get(), &WindowManager::focused);
        QSignalSpy blurred(m_manager.get(), &WindowManager::blurred);

        // A second top-level window takes the activation away. It lives for one pass and is gone
        // before the next one begins.
        QWidget other;
        other.show();
        other.activateWindow();
        // The blur comes with the desktop's change of active window, so the counts mean nothing
        // before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_FALSE(m_manager->isFocused());
        EXPECT_EQ(blurred.count(), 1);
        EXPECT_EQ(focused.count(), 0);

        m_manager->focus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        EXPECT_EQ(focused.count(), 1);
        // Getting the focus back adds one focus report and no further blur.
        EXPECT_EQ(blurred.count(), 1);
    }
    m_manager->setClosable(true);
}

TEST(FakeWindowManager, KeepsContentAndReportsSimulatedFocus)
{
    FakeWindowManager manager;
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<QWidget> content = new QWidget;
    manager.setContent(content);
    EXPECT_EQ(manager.content(), content.data());
    QSignalSpy blurred(&manager, &WindowManager::blurred);
    manager.simulateBlur();
    // No focus comes in between, and the second call still signals: code tested with the fake has
    // to cope with a repeated blur.
    manager.simulateBlur();
    EXPECT_EQ(blurred.count(), 2) << "a desktop may report a blur twice";
    EXPECT_FALSE(manager.isFocused());
    manager.setContent(new QWidget);
    // The old content is gone as soon as setContent() returns, not on a later turn, so a pointer
    // to it must not be used after the call.
    EXPECT_TRUE(content.isNull()) << "replaced content is deleted";
}

} // namespace
