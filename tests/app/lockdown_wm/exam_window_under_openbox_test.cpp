// The exam window's lock-down under a real window manager (Openbox on a virtual display, started
// by under_openbox.sh): what the window manager does to the window is undone, each time counted
// as a focus loss, and the release puts the window back where it was. What the window is, is
// read from the X server (xprop, xwininfo), not from Qt.

#include "class_services/suspicion.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "providers/finish_guard.h"

#include "ui/app_lifecycle.h"
#include "window/window_manager_qt.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

constexpr QSize kScreen{1400, 900};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(25);
    }
    return true;
}

// The window as the X server holds it.
struct XWindow
{
    QStringList states; // _NET_WM_STATE without its prefix: FULLSCREEN, ABOVE, ...
    bool viewable = false;
    QRect geometry; // of the client area, on the screen

    bool has(const char *state) const { return states.contains(QLatin1String(state)); }
};

XWindow xWindow(WId id)
{
    const QString hex = QStringLiteral("0x%1").arg(quint64(id), 0, 16);
    XWindow window;
    const QString property =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex, QStringLiteral("_NET_WM_STATE")});
    static const QRegularExpression state(QStringLiteral("_NET_WM_STATE_(\\w+)"));
    for (auto it = state.globalMatch(property); it.hasNext();) {
        window.states.append(it.next().captured(1));
    }
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex});
    window.viewable = info.contains(QLatin1String("Map State: IsViewable"));
    const auto number = [&info](const char *label) {
        const QRegularExpression line(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return line.match(info).captured(1).toInt();
    };
    window.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                            number("Width"), number("Height"));
    return window;
}

class ExamWindowUnderOpenbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "runs on an X display with a window manager: through under_openbox.sh";
        ASSERT_TRUE(run(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QLatin1String("window id")))
            << "no window manager on the display";

        m_window = std::make_unique<QMainWindow>();
        m_window->setWindowTitle(QStringLiteral("Tundro exam window"));
        m_window->resize(1200, 800);
        m_manager = std::make_unique<QtWindowManager>(m_window.get());
        m_lifecycle = std::make_unique<QtAppLifecycle>(m_manager.get());
        openPage(ExamPageKind::ObjectiveRunner, QStringLiteral("objective"));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // An exam page with its part's finish guard and its focus-loss guard, made the window's
    // content (the page before it goes).
    void openPage(ExamPageKind kind, const QString &part)
    {
        auto *page = new QWidget;
        m_finish = new FinishGuard(part, page);
        FocusLossGuard::Setup setup;
        setup.kind = kind;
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
        m_guard = new FocusLossGuard(page, setup, services);
        m_manager->setContent(page);
        m_page = page;
    }

    void TearDown() override
    {
        EXPECT_EQ(m_forcedSubmissions, 0);
        if (m_manager) {
            ExamWindowLock::release(m_manager.get());
        }
    }

    XWindow x() const { return xWindow(m_window->windowHandle()->winId()); }

    // The exam page locks the window down and its monitoring arms.
    void lockDown()
    {
        m_before = x().geometry;
        m_guard->start();
        ASSERT_NO_FATAL_FAILURE(settleLocked());
    }

    // Waits until the window stands locked down and the page's monitoring has armed.
    void settleLocked()
    {
        ASSERT_TRUE(waitFor([this] {
            const XWindow now = x();
            return now.has("FULLSCREEN") && now.has("ABOVE") && now.viewable &&
                   now.geometry == QRect(QPoint(0, 0), kScreen);
        })) << "locked down: "
            << x().states.join(u',').toStdString();
        ASSERT_TRUE(waitFor([this] { return m_guard->isArmed(); }));
        // The lock-down has settled: the window has the focus and no loss is in progress (on a
        // loaded machine the window made anew for the lock-down's flags may take long enough to
        // get the focus back that it counts; the counts below are taken from here).
        QTest::qWait(300);
        ASSERT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }));
        m_lossesBefore = m_monitor.blurTimestamps().size();
    }

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
    std::unique_ptr<QtAppLifecycle> m_lifecycle;
    QWidget *m_page = nullptr;
    FinishGuard *m_finish = nullptr;
    FocusLossGuard *m_guard = nullptr;
    BlurMonitor m_monitor;
    BlurMonitorRecord m_record{m_monitor};
    int m_forcedSubmissions = 0;
    qsizetype m_lossesBefore = 0;
    QRect m_before;
};

// What a window manager does to the locked window, and how the window stands again after it.
struct TakenAway
{
    const char *name;
    std::function<QStringList(WId)> wmctrl;
    std::function<bool(const XWindow &)> takenBack;
};

QString hexId(WId id)
{
    return QStringLiteral("0x%1").arg(quint64(id), 0, 16);
}

bool lockedAsBefore(const XWindow &window)
{
    return window.viewable && window.has("FULLSCREEN") && window.has("ABOVE") &&
           window.geometry == QRect(QPoint(0, 0), kScreen);
}

std::vector<TakenAway> takenAwayCases()
{
    return {
        {"LeaveFullScreen",
         [](WId id) {
             return QStringList{QStringLiteral("-i"), QStringLiteral("-r"), hexId(id),
                                QStringLiteral("-b"), QStringLiteral("remove,fullscreen")};
         },
         lockedAsBefore},
        {"DropStayOnTop",
         [](WId id) {
             return QStringList{QStringLiteral("-i"), QStringLiteral("-r"), hexId(id),
                                QStringLiteral("-b"), QStringLiteral("remove,above")};
         },
         lockedAsBefore},
        {"ShowDesktop",
         [](WId) {
             return QStringList{QStringLiteral("-k"), QStringLiteral("on")};
         },
         lockedAsBefore},
    };
}

class TakenAwayWhileLocked : public ExamWindowUnderOpenbox,
                             public ::testing::WithParamInterface<TakenAway>
{};

TEST_P(TakenAwayWhileLocked, IsTakenBackAndCountedAsAFocusLoss)
{
    ASSERT_NO_FATAL_FAILURE(lockDown());
    const TakenAway &what = GetParam();

    run(QStringLiteral("wmctrl"), what.wmctrl(m_window->windowHandle()->winId()));

    // Counted at once; the window stands as locked again.
    EXPECT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); }));
    EXPECT_TRUE(waitFor([&what, this] { return what.takenBack(x()); }))
        << "the window is left as " << x().states.join(u',').toStdString()
        << (x().viewable ? " shown" : " hidden");
    EXPECT_EQ(m_monitor.blurTimestamps().size(), m_lossesBefore + 1);
    ASSERT_NE(m_guard->overlay(), nullptr);
    EXPECT_FALSE(m_manager->isFocused()) << "without the focus until the student asks for it";

    // The window keeps counting as away until the student clicks the overlay.
    QTest::qWait(400);
    EXPECT_TRUE(m_guard->isLossInProgress());
    QTest::mouseClick(m_guard->overlay(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }));
    EXPECT_EQ(m_monitor.blurTimestamps().size(), m_lossesBefore + 1) << "one loss, recorded once";
    ASSERT_EQ(m_monitor.blurDurations().size(), m_lossesBefore + 1);
    EXPECT_GE(m_monitor.blurDurations().last(), std::chrono::milliseconds(400));
    EXPECT_TRUE(lockedAsBefore(x()));
}

INSTANTIATE_TEST_SUITE_P(Openbox, TakenAwayWhileLocked, ::testing::ValuesIn(takenAwayCases()),
                         [](const ::testing::TestParamInfo<TakenAway> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ExamWindowUnderOpenbox, ReleasePutsTheWindowBackWhereItWas)
{
    ASSERT_NO_FATAL_FAILURE(lockDown());
    ASSERT_EQ(m_before.size(), QSize(1200, 800));

    // As the pages do: the finish starts (monitoring stops), then the window is released.
    m_finish->pass(QStringLiteral("finished"));
    ExamWindowLock::release(m_manager.get());
    EXPECT_TRUE(waitFor([this] {
        const XWindow now = x();
        return !now.has("FULLSCREEN") && !now.has("ABOVE") && now.viewable &&
               now.geometry == m_before;
    })) << "released at "
        << x().geometry.x() << "," << x().geometry.y() << " " << x().geometry.width() << "x"
        << x().geometry.height() << " with " << x().states.join(u',').toStdString()
        << "; it was at " << m_before.x() << "," << m_before.y() << " " << m_before.width() << "x"
        << m_before.height();
    // A window manager that moves a window that is no longer locked is obeyed.
    run(QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-r"), hexId(m_window->windowHandle()->winId()),
         QStringLiteral("-b"), QStringLiteral("add,fullscreen")});
    EXPECT_TRUE(waitFor([this] { return x().has("FULLSCREEN"); }));
    run(QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-r"), hexId(m_window->windowHandle()->winId()),
         QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
    EXPECT_TRUE(waitFor([this] { return !x().has("FULLSCREEN"); }));
    QTest::qWait(300);
    EXPECT_FALSE(x().has("FULLSCREEN")) << "full screen is taken back only while asked for";
    EXPECT_EQ(m_monitor.blurTimestamps().size(), m_lossesBefore) << "nothing after the finish";
}

// A window the student had maximised comes back maximised after the exam, not merely at the
// place it had while maximised.
TEST_F(ExamWindowUnderOpenbox, ReleaseMaximisesAgainAWindowThatWasMaximised)
{
    m_window->showMaximized();
    ASSERT_TRUE(waitFor([this] {
        const XWindow now = x();
        return now.has("MAXIMIZED_VERT") && now.has("MAXIMIZED_HORZ");
    })) << x().states.join(u',').toStdString();
    QTest::qWait(200);
    ASSERT_NO_FATAL_FAILURE(lockDown());
    const QRect maximised = m_before;

    m_finish->pass(QStringLiteral("finished"));
    ExamWindowLock::release(m_manager.get());
    EXPECT_TRUE(waitFor([&maximised, this] {
        const XWindow now = x();
        return !now.has("FULLSCREEN") && !now.has("ABOVE") && now.viewable &&
               now.has("MAXIMIZED_VERT") && now.has("MAXIMIZED_HORZ") && now.geometry == maximised;
    })) << "released with "
        << x().states.join(u',').toStdString() << " at " << x().geometry.width() << "x"
        << x().geometry.height();
    // It stays so once the release has settled.
    QTest::qWait(500);
    EXPECT_TRUE(x().has("MAXIMIZED_VERT") && x().has("MAXIMIZED_HORZ"))
        << x().states.join(u',').toStdString();
    EXPECT_TRUE(m_window->isMaximized());
}

// A forced finish of the objective part hands over to the essay part: the runner releases the
// window and the essay page, made in the same turn, locks it down again while the window manager
// has not yet taken it out of full screen.
TEST_F(ExamWindowUnderOpenbox, LockedAgainAtOnceTheLastReleasePutsTheWindowBackWhereItWasFirst)
{
    ASSERT_NO_FATAL_FAILURE(lockDown());
    const QRect first = m_before;
    ASSERT_EQ(first.size(), QSize(1200, 800));

    m_finish->pass(QStringLiteral("time up"));
    ExamWindowLock::release(m_manager.get());
    openPage(ExamPageKind::EssayOverview, QStringLiteral("essay"));
    m_guard->start();
    ASSERT_NO_FATAL_FAILURE(settleLocked());

    m_finish->pass(QStringLiteral("submit"));
    ExamWindowLock::release(m_manager.get());
    EXPECT_TRUE(waitFor([&first, this] {
        const XWindow now = x();
        return !now.has("FULLSCREEN") && !now.has("ABOVE") && now.viewable && now.geometry == first;
    })) << "released at "
        << x().geometry.x() << "," << x().geometry.y() << " " << x().geometry.width() << "x"
        << x().geometry.height() << " with " << x().states.join(u',').toStdString()
        << "; it was at " << first.x() << "," << first.y() << " " << first.width() << "x"
        << first.height() << " before the first lock-down";
    EXPECT_EQ(m_monitor.blurTimestamps().size(), m_lossesBefore) << "nothing after the finish";
}

} // namespace
