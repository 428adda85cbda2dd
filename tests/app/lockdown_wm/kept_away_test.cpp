// A desktop that keeps the locked exam window shrunk, moved or out of full screen, and refuses
// to give it back when the window asks: the focus loss lasts for as long as the desktop keeps the
// window so, as under a cover that stays. The student's clicks on the overlay ask again, and
// end nothing while the desktop refuses; once it gives the full screen back, the loss ends. The
// desktop is a test double that stands in for the window manager's side of the window's state;
// the window, its manager and the exam page's focus-loss guard are the application's own.

#include "class_services/suspicion.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "providers/finish_guard.h"

#include "ui/app_lifecycle.h"
#include "window/desktop_window_state.h"
#include "window/window_manager_qt.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

using namespace std::chrono_literals;

namespace {

// The desktop's side of the window's state: what its state says, and whether it carries out the
// window's requests for its screen's place (a refusing window manager does not).
class RefusingDesktop final : public DesktopWindowState
{
public:
    explicit RefusingDesktop(QWidget *window)
        : m_window(window)
    {}

    std::optional<bool> isFullScreen() const override { return fullScreen; }
    std::optional<bool> isAbove() const override { return std::nullopt; }
    std::optional<QList<quint64>> windowsAbove() const override { return QList<quint64>{}; }
    void raiseOver(const QList<quint64> &) override {}
    void requestPlace(const QRect &place) override
    {
        ++placeRequests;
        if (grants) {
            m_window->setGeometry(place);
        }
    }
    std::optional<bool> isOnCurrentDesktop() const override { return std::nullopt; }
    void requestAbove() override {}
    void requestCurrentDesktop() override {}

    // The desktop changed the window's state on its own.
    void tell() { Q_EMIT changed(); }

    bool fullScreen = false;
    bool grants = true;
    int placeRequests = 0;

private:
    QWidget *m_window;
};

struct KeptAway
{
    const char *name;
    // What the desktop does to the locked window, and keeps.
    std::function<void(RefusingDesktop &, QMainWindow &)> takeAway;
    // What the desktop does once it gives the window back by itself (nothing: it carries out
    // the window's next request for its place).
    std::function<void(RefusingDesktop &, QMainWindow &)> giveBack;
};

void PrintTo(const KeptAway &row, std::ostream *os)
{
    *os << row.name;
}

class KeptAwayByTheDesktop : public ::testing::TestWithParam<KeptAway>
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(700, 500);
        auto desktop = std::make_unique<RefusingDesktop>(m_window.get());
        m_desktop = desktop.get();
        m_manager = std::make_unique<QtWindowManager>(m_window.get(), std::move(desktop));
        m_lifecycle = std::make_unique<QtAppLifecycle>(m_manager.get());
        m_page = new QWidget;
        m_manager->setContent(m_page);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));

        m_finish = new FinishGuard(QStringLiteral("objective"), m_page);
        FocusLossGuard::Setup setup;
        setup.kind = ExamPageKind::ObjectiveRunner;
        setup.record = &m_record;
        setup.finish = m_finish;
        setup.forceSubmit = [this] {
            ++m_forcedSubmissions;
        };
        // Long enough that no test reaches it.
        setup.gracePeriod = 10min;
        ExamServices services;
        services.window = m_manager.get();
        services.lifecycle = m_lifecycle.get();
        m_guard = new FocusLossGuard(m_page, setup, services);
        // The desktop grants the lock-down.
        m_desktop->fullScreen = true;
        m_guard->start();
        m_desktop->tell();
        ASSERT_TRUE(QTest::qWaitFor([this] { return coversTheScreen() && m_guard->isArmed(); }));
        QTest::qWait(100);
        ASSERT_TRUE(m_manager->isFocused());
        ASSERT_FALSE(m_guard->isLossInProgress());
    }

    void TearDown() override
    {
        EXPECT_EQ(m_forcedSubmissions, 0);
        m_finish->pass(QStringLiteral("finished"));
        ExamWindowLock::release(m_manager.get());
    }

    bool coversTheScreen() const
    {
        return m_window->geometry().contains(m_window->screen()->geometry());
    }

    // The student clicks the overlay.
    void clickOverlay()
    {
        BlurOverlay *overlay = m_guard->overlay();
        ASSERT_NE(overlay, nullptr);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rect().center());
    }

    std::unique_ptr<QMainWindow> m_window;
    RefusingDesktop *m_desktop = nullptr;
    std::unique_ptr<QtWindowManager> m_manager;
    std::unique_ptr<QtAppLifecycle> m_lifecycle;
    QWidget *m_page = nullptr;
    FinishGuard *m_finish = nullptr;
    FocusLossGuard *m_guard = nullptr;
    BlurMonitor m_monitor;
    BlurMonitorRecord m_record{m_monitor};
    int m_forcedSubmissions = 0;
};

TEST_P(KeptAwayByTheDesktop, TheLossLastsUntilTheFullScreenIsBack)
{
    const QRect screen = m_window->screen()->geometry();
    GetParam().takeAway(*m_desktop, *m_window);
    m_desktop->grants = false;
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_guard->isLossInProgress(); }))
        << "the window taken away was not counted";
    const auto awaySince = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_manager->isFocused());

    // Each click asks the desktop again; it refuses, and the loss goes on.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        QTest::qWait(300);
        ASSERT_NO_FATAL_FAILURE(clickOverlay());
        QTest::qWait(700);
        EXPECT_TRUE(m_guard->isLossInProgress()) << "a click ended the loss of a window kept away";
        EXPECT_FALSE(m_manager->isFocused());
        EXPECT_FALSE(m_desktop->fullScreen && coversTheScreen()) << "the desktop gave it back";
    }
    const auto keptFor = std::chrono::steady_clock::now() - awaySince;

    // The desktop gives the window back.
    m_desktop->grants = true;
    if (GetParam().giveBack) {
        GetParam().giveBack(*m_desktop, *m_window);
    } else {
        ASSERT_NO_FATAL_FAILURE(clickOverlay());
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_guard->isLossInProgress(); }, 3000))
        << "the loss did not end once the full screen was back";
    EXPECT_EQ(m_window->geometry(), screen);
    EXPECT_TRUE(m_manager->isFocused());
    ASSERT_EQ(m_monitor.blurTimestamps().size(), 1) << "one loss";
    ASSERT_EQ(m_monitor.blurDurations().size(), 1);
    EXPECT_GE(m_monitor.blurDurations().first(), std::chrono::duration_cast<Duration>(keptFor));
}

// A window manager moves or resizes a full-screen window and leaves its state full screen
// (Fluxbox, by its keys or a pager's request): the window asks for its screen's place again.
void placeElsewhere(RefusingDesktop &desktop, QMainWindow &window, QRect place)
{
    window.setGeometry(place);
    desktop.tell();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, KeptAwayByTheDesktop,
    ::testing::Values(
        KeptAway{"ShrunkWhileFullScreen",
                 [](RefusingDesktop &desktop, QMainWindow &window) {
                     placeElsewhere(desktop, window, QRect(100, 80, 400, 300));
                 },
                 {}},
        KeptAway{"MovedWhileFullScreen",
                 [](RefusingDesktop &desktop, QMainWindow &window) {
                     const QRect screen = window.screen()->geometry();
                     placeElsewhere(desktop, window, screen.translated(150, 120));
                 },
                 {}},
        // Out of full screen by the desktop's state: the window asks for it through its own
        // state, which the desktop leaves unanswered until it gives the full screen back.
        KeptAway{"OutOfFullScreen",
                 [](RefusingDesktop &desktop, QMainWindow &window) {
                     desktop.fullScreen = false;
                     window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
                     desktop.tell();
                 },
                 [](RefusingDesktop &desktop, QMainWindow &) {
                     desktop.fullScreen = true;
                     desktop.tell();
                 }}),
    [](const ::testing::TestParamInfo<KeptAway> &info) { return std::string(info.param.name); });

} // namespace
