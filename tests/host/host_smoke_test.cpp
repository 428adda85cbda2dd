#include "core/service_registry.h"
#include "host.h"
#include "main_window.h"
#include "paste_support.h"
#include "window/window_manager.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class HostSmokeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        stopHost();
        m_start.window.reset();
    }

    HostStart m_start;
};

TEST_F(HostSmokeTest, StartsAppInTheMainWindowWithTheNativeServices)
{
    m_start = startHost();
    ASSERT_EQ(m_start.appResult, 0);
    ASSERT_NE(m_start.window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_start.window.get()));

    const auto windowManager = ServiceRegistry::instance().get<WindowManager>(
        QString::fromLatin1(WindowManager::serviceName));
    ASSERT_NE(windowManager, nullptr);
    EXPECT_EQ(windowManager->size(), m_start.window->size());

    // App's root: the pages drawn over the bubble background.
    ASSERT_NE(m_start.window->centralWidget(), nullptr);
    EXPECT_STREQ(m_start.window->centralWidget()->metaObject()->className(), "BubbleBackground");
}

TEST_F(HostSmokeTest, ClosingTheLastWindowEndsTheApplication)
{
    m_start = startHost();
    ASSERT_EQ(m_start.appResult, 0);
    MainWindow *window = m_start.window.get();
    QTimer::singleShot(0, window, [window] { window->close(); });
    // A run that does not end by itself fails instead of hanging.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// The host guards every text field before the first window: a paste from a clipboard that
// nobody owns (data without formats, which Qt 6.4's text edits cannot take) changes nothing.
TEST_F(HostSmokeTest, GuardsTheTextFieldsAgainstAPasteFromAnUnownedClipboard)
{
    m_start = startHost();
    ASSERT_EQ(m_start.appResult, 0);
    QPlainTextEdit field;
    field.setPlainText(QStringLiteral("kept"));
    ASSERT_TRUE(pasteInto(&field, PasteWay::ControlV, [](QClipboard::Mode mode) {
        leaveClipboard(EmptyClipboard::Unowned, mode);
    }));
    EXPECT_EQ(field.toPlainText(), QStringLiteral("kept"));
}

} // namespace
