#include "lockdown_fixture.h"

#include "large_screens/taking_tests/exam_window_lock.h"

#include "window/window_manager_qt.h"

#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ExamWindowLock, LockDownAndReleaseMakeTheirCallsInOrder)
{
    TestWindow window;
    ExamWindowLock::lockDown(&window);
    EXPECT_EQ(window.calls, (QStringList{"fullScreen on", "resizable off", "closable off",
                                         "minimizable off", "alwaysOnTop on"}));

    window.calls.clear();
    ExamWindowLock::release(&window);
    EXPECT_EQ(window.calls,
              (QStringList{"resizable on", "titleBar normal with buttons", "closable on",
                           "fullScreen off", "minimizable on", "alwaysOnTop off"}));

    window.calls.clear();
    ExamWindowLock::release(&window, ExamWindowLock::Release::Editor);
    EXPECT_EQ(window.calls,
              (QStringList{"resizable on", "movable on", "titleBar normal with buttons",
                           "closable on", "fullScreen off", "minimizable on", "alwaysOnTop off"}));
}

TEST(ExamWindowLock, TheQtWindowRefusesToCloseWhileLockedDown)
{
    QMainWindow mainWindow;
    mainWindow.resize(1200, 800);
    QtWindowManager manager(&mainWindow);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

    ExamWindowLock::lockDown(&manager);
    EXPECT_TRUE(manager.isFullScreen());
    EXPECT_TRUE(manager.isAlwaysOnTop());
    EXPECT_FALSE(manager.isClosable());
    EXPECT_FALSE(manager.isMinimizable());
    EXPECT_FALSE(manager.isResizable());
    EXPECT_FALSE(mainWindow.close());
    EXPECT_TRUE(mainWindow.isVisible());

    ExamWindowLock::release(&manager);
    EXPECT_FALSE(manager.isFullScreen());
    EXPECT_FALSE(manager.isAlwaysOnTop());
    EXPECT_TRUE(manager.isResizable());
    EXPECT_TRUE(mainWindow.close());
}

} // namespace
