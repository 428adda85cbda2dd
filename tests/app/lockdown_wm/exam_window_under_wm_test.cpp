// The exam window's lock-down under a real window manager (Openbox or Fluxbox on a virtual
// display, started by under_wm.sh): what the window manager or another program does to the
// window is undone, each time counted as a focus loss in the record of the exam page in front,
// through the hand-over from the objective part to the essay part: leaving full screen, being
// moved or resized while full screen, a window of another program over it whether a window
// manager manages that window or not; a click on the overlay ends the loss whatever holds the
// focus, but not while another program's window still lies over the exam; the application's own
// pop-ups count for nothing; and the release puts the window back where it was. What the window
// is, is read from the X server (xprop, xwininfo, xdotool), not from Qt, and the student's clicks
// go through the X server (xdotool).

#include "x_display.h"

#include "class_services/suspicion.h"
#include "large_screens/taking_tests/blur_overlay.h"
#include "large_screens/taking_tests/exam_window_lock.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "providers/exam_deadline.h"
#include "providers/finish_guard.h"

#include "ui/app_lifecycle.h"
#include "ui/navigator.h"
#include "window/window_manager_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace std::chrono_literals;
using namespace xdisplay;

namespace {

constexpr QSize kScreen{1400, 900};

// The exam pages in front, as the attempt goes: the objective runner, then after its normal
// finish (the window stays locked) the essay overview, then the answer editor over it.
enum class Front { ObjectiveRunner, EssayOverview, EssayEditor };

const char *frontName(Front front)
{
    switch (front) {
    case Front::ObjectiveRunner:
        return "ObjectiveRunner";
    case Front::EssayOverview:
        return "EssayOverviewAfterTheHandOver";
    case Front::EssayEditor:
        return "EssayEditorAfterTheHandOver";
    }
    return "";
}

class ExamWindowUnderWm : public ::testing::Test
{
public:
    quint64 id() const { return quint64(m_window->windowHandle()->winId()); }
    bool underFluxbox() const { return m_wm == QLatin1String("Fluxbox"); }
    // The other program's window, once started.
    quint64 m_intruderId = 0;
    // The other program's window that no window manager manages, once started.
    quint64 m_coverId = 0;

    // Opens, through another program, a window that no window manager manages over place;
    // one that stays on top raises itself again whenever it is covered.
    quint64 startCover(QRect place, bool staysOnTop = false)
    {
        m_cover = std::make_unique<QProcess>();
        QStringList arguments{QString::number(place.x()), QString::number(place.y()),
                              QString::number(place.width()), QString::number(place.height())};
        if (staysOnTop) {
            arguments.append(QStringLiteral("--stay-on-top"));
        }
        m_cover->start(QStringLiteral(TUNDRO_COVER_WINDOW), arguments);
        EXPECT_TRUE(waitFor([this] { return m_cover->canReadLine(); }))
            << "the cover window did not show: " << m_cover->readAllStandardError().toStdString();
        m_coverId = parseId(QString::fromLocal8Bit(m_cover->readLine()));
        return m_coverId;
    }

    void stopCover()
    {
        if (m_cover) {
            m_cover->kill();
            m_cover->waitForFinished();
            m_cover.reset();
        }
        m_coverId = 0;
    }

protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "runs on an X display with a window manager: through under_wm.sh";
        m_wm = windowManagerName();
        ASSERT_FALSE(m_wm.isEmpty()) << "no window manager on the display";
        run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")});

        m_window = std::make_unique<QMainWindow>();
        m_window->setWindowTitle(QStringLiteral("Tundro exam window"));
        m_window->resize(1200, 800);
        m_manager = std::make_unique<QtWindowManager>(m_window.get());
        m_lifecycle = std::make_unique<QtAppLifecycle>(m_manager.get());
        m_navigator = new Navigator;
        m_navigator->setRoot(new QWidget);
        m_manager->setContent(m_navigator);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void TearDown() override
    {
        EXPECT_EQ(m_forcedSubmissions, 0);
        if (m_manager) {
            ExamWindowLock::release(m_manager.get());
        }
        if (m_intruder) {
            m_intruder->kill();
            m_intruder->waitForFinished();
        }
        stopCover();
    }

    // An exam page of kind with its part's finish guard and its focus-loss guard: the runner
    // and the essay overview take the top route's place, the editor opens over the overview.
    void openPage(ExamPageKind kind)
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("exam page"));
        FocusLossGuard::Setup setup;
        if (kind == ExamPageKind::ObjectiveRunner) {
            m_finish = new FinishGuard(QStringLiteral("objective"), page);
            setup.record = &m_objectiveRecord;
            m_monitor = &m_objective;
        } else {
            if (kind == ExamPageKind::EssayOverview) {
                m_finish = new FinishGuard(QStringLiteral("essay"), page);
            }
            setup.record = &m_essayRecord;
            m_monitor = &m_essay;
        }
        setup.kind = kind;
        setup.finish = m_finish;
        setup.forceSubmit = [this] {
            ++m_forcedSubmissions;
        };
        // Long enough that no test reaches it.
        setup.gracePeriod = 10min;
        ExamServices services;
        services.window = m_manager.get();
        services.lifecycle = m_lifecycle.get();
        auto *guard = new FocusLossGuard(page, setup, services);
        if (kind == ExamPageKind::EssayEditor) {
            m_guard->setQuiet(true);
            m_navigator->push(page);
        } else {
            m_navigator->pushReplacement(page);
        }
        if (kind == ExamPageKind::EssayOverview) {
            m_overviewGuard = guard;
        }
        m_guard = guard;
        m_page = page;
    }

    XWindow x() const { return xWindow(id()); }

    // The student clicks at a point of widget once the X server shows the window there.
    void clickOnceShown(QWidget *widget, QPoint at)
    {
        const QPoint global = widget->mapToGlobal(at);
        EXPECT_TRUE(waitFor([this, global] { return shownAt(id(), global); }))
            << "another window covers the exam window at " << global.x() << "," << global.y();
        click(widget, at);
    }

    // The X server's view of the window, the focus and the desktops, for a failure's message.
    std::string xView() const
    {
        const XWindow now = x();
        const QString desktop = run(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(id()),
                                                              QStringLiteral("_NET_WM_DESKTOP")});
        const QString root = run(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP"),
                                  QStringLiteral("_NET_ACTIVE_WINDOW")});
        return QStringLiteral("window %1: %2, %3, %4; input focus %5; %6%7")
            .arg(hexId(id()), now.states.join(u','),
                 now.viewable ? QStringLiteral("shown") : QStringLiteral("not shown"),
                 desktop.trimmed(), hexId(inputFocus()), root.simplified(),
                 m_manager->isFocused() ? QStringLiteral("; focused for Qt")
                                        : QStringLiteral("; without the focus for Qt"))
            .toStdString();
    }

    // The exam pages lock the window down, up to the page in front; monitoring arms on each.
    void lockDownAs(Front front)
    {
        m_before = x().geometry;
        openPage(ExamPageKind::ObjectiveRunner);
        m_guard->start();
        ASSERT_NO_FATAL_FAILURE(settleLocked());
        if (front == Front::ObjectiveRunner) {
            return;
        }
        // The objective part finishes normally: the window stays locked, and the essay overview
        // locks it down again.
        m_finish->pass(QStringLiteral("finished"));
        openPage(ExamPageKind::EssayOverview);
        m_guard->start();
        ASSERT_NO_FATAL_FAILURE(settleLocked());
        if (front == Front::EssayOverview) {
            return;
        }
        openPage(ExamPageKind::EssayEditor);
        m_guard->start();
        ASSERT_NO_FATAL_FAILURE(settleLocked());
    }

    // Waits until the window stands locked down and the page's monitoring has armed.
    void settleLocked()
    {
        ASSERT_TRUE(waitFor([this] { return lockedAsBefore(x()); }))
            << "locked down: " << x().describe();
        ASSERT_TRUE(waitFor([this] { return m_guard->isArmed(); }));
        // The lock-down has settled: the window has the focus and no loss is in progress (on a
        // loaded machine the window made anew for the lock-down's flags may take long enough to
        // get the focus back that it counts; the counts below are taken from here).
        QTest::qWait(300);
        ASSERT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }));
        m_lossesBefore = m_monitor->blurTimestamps().size();
    }

    static bool lockedAsBefore(const XWindow &window)
    {
        return window.viewable && window.has("FULLSCREEN") && window.has("ABOVE") &&
               window.geometry == QRect(QPoint(0, 0), kScreen);
    }

    // A window of another program, started before the exam, as a script would.
    quint64 startIntruder()
    {
        m_intruder = std::make_unique<QProcess>();
        m_intruder->start(QStringLiteral("xmessage"),
                          {QStringLiteral("-title"), QStringLiteral("intruder"),
                           QStringLiteral("-geometry"), QStringLiteral("+200+200"),
                           QStringLiteral("Another program's window")});
        quint64 found = 0;
        EXPECT_TRUE(waitFor([&found] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("^intruder$")});
            search.waitForFinished();
            found = parseId(QString::fromLocal8Bit(search.readAllStandardOutput()));
            return found != 0;
        })) << "xmessage did not show its window";
        return found;
    }

    // The window is locked and in front again after a loss that the student ended: the X server
    // shows it as locked, gives it the input focus, and shows no window above it.
    void expectLockedInFront()
    {
        EXPECT_TRUE(waitFor([this] { return lockedAsBefore(x()); })) << x().describe();
        EXPECT_TRUE(waitFor([this] { return inputFocus() == id(); }))
            << "the X server's input focus is on " << hexId(inputFocus()).toStdString();
        if (m_intruderId) {
            EXPECT_TRUE(stackedAbove(id(), m_intruderId));
        }
        if (m_coverId) {
            EXPECT_TRUE(stackedAbove(id(), m_coverId)) << "the cover window stays over the exam";
        }
    }

    QString m_wm;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
    std::unique_ptr<QtAppLifecycle> m_lifecycle;
    Navigator *m_navigator = nullptr;
    QWidget *m_page = nullptr;
    FinishGuard *m_finish = nullptr;
    FocusLossGuard *m_guard = nullptr;
    FocusLossGuard *m_overviewGuard = nullptr;
    BlurMonitor m_objective;
    BlurMonitorRecord m_objectiveRecord{m_objective};
    BlurMonitor m_essay;
    BlurMonitorRecord m_essayRecord{m_essay};
    // The record of the page in front.
    BlurMonitor *m_monitor = &m_objective;
    std::unique_ptr<QProcess> m_intruder;
    std::unique_ptr<QProcess> m_cover;
    int m_forcedSubmissions = 0;
    qsizetype m_lossesBefore = 0;
    QRect m_before;
};

// What a window manager or another program does to the locked window.
struct TakenAway
{
    const char *name;
    std::function<void(ExamWindowUnderWm &)> act;
    // Openbox does not let it happen to a full-screen window that has the focus: the window
    // stays locked and nothing is lost.
    bool openboxRefuses = false;
};

struct TakenAwayCase
{
    Front front;
    TakenAway what;
};

void PrintTo(const TakenAwayCase &c, std::ostream *os)
{
    *os << frontName(c.front) << " " << c.what.name;
}

class TakenAwayWhileLocked : public ExamWindowUnderWm,
                             public ::testing::WithParamInterface<TakenAwayCase>
{};

// Changes the window's _NET_WM_STATE as a window manager's key or another program does.
void wmctrlState(quint64 window, const QString &action)
{
    run(QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-r"), hexId(window), QStringLiteral("-b"), action});
}

// Fluxbox's own key (Alt+F11), or a request as any program may send it.
void leaveFullScreen(ExamWindowUnderWm &test)
{
    if (test.underFluxbox()) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F11")});
    } else {
        wmctrlState(test.id(), QStringLiteral("remove,fullscreen"));
    }
}

std::vector<TakenAwayCase> takenAwayCases()
{
    const std::vector<TakenAway> acts{
        {"LeaveFullScreen", leaveFullScreen},
        {"DropStayOnTop",
         [](ExamWindowUnderWm &test) {
             wmctrlState(test.id(), QStringLiteral("remove,above"));
         }},
        // Fluxbox has its own command for it; Openbox follows the desktop's request.
        {"ShowDesktop",
         [](ExamWindowUnderWm &test) {
             if (test.underFluxbox()) {
                 run(QStringLiteral("fluxbox-remote"), {QStringLiteral("ShowDesktop")});
             } else {
                 run(QStringLiteral("wmctrl"), {QStringLiteral("-k"), QStringLiteral("on")});
             }
         }},
        {"Minimise",
         [](ExamWindowUnderWm &test) {
             run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), hexId(test.id())});
         }},
        // Away to the next desktop and back with the window manager's keys (Ctrl+Alt+Right and
        // Left in both): the desktop may then leave no window with the focus, and Openbox shows
        // the desktop's name over the middle of the screen for a moment.
        {"SwitchDesktopAwayAndBack",
         [](ExamWindowUnderWm &) {
             run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")});
             QTest::qWait(500);
             run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("ctrl+alt+Left")});
         }},
        // The desktop leaves no window with the focus, as Openbox does after a click on the
        // desktop's name that it shows for a moment after a switch: the input focus goes to the
        // window manager's own window (Openbox, which would take it back from the root) or to
        // the root (Fluxbox, whose own window is not shown).
        {"NoWindowFocused",
         [](ExamWindowUnderWm &) {
             const quint64 own = parseId(
                 run(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
             QString target = hexId(own);
             if (!xWindow(own).viewable) {
                 const QString root = run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
                 static const QRegularExpression id(QStringLiteral("Window id: (0x[0-9a-f]+)"));
                 target = id.match(root).captured(1);
             }
             run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), target});
         }},
        // Another program's window set to stay on top, without taking the focus.
        {"WindowPutAbove",
         [](ExamWindowUnderWm &test) {
             wmctrlState(test.m_intruderId, QStringLiteral("add,above"));
         },
         true},
        // A window that no window manager manages, over the middle of the exam (the notes of
        // `xterm -xrm 'XTerm*overrideRedirect: true'`): no window manager's list names it.
        {"OverrideRedirectWindowOver",
         [](ExamWindowUnderWm &test) {
             ASSERT_NE(test.startCover(QRect(200, 200, 500, 300)), 0u);
         }},
        // The window manager's own keys (Fluxbox): Alt and a drag with the right button resizes
        // the window from its nearest corner (Alt and the left button, its move, leaves a
        // full-screen window in place).
        {"ResizedByTheWindowManagersKeys",
         [](ExamWindowUnderWm &) {
             run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("700"),
                  QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("mousedown"),
                  QStringLiteral("3")});
             for (int step = 1; step <= 4; ++step) {
                 QTest::qWait(50);
                 run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(1000 - step * 100),
                      QString::number(700 - step * 75)});
             }
             run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("3"),
                                             QStringLiteral("keyup"), QStringLiteral("alt")});
         },
         true},
        // A pager's request, as `wmctrl -e` sends it: moved, its size kept; moved and shrunk.
        {"MovedByAPagersRequest",
         [](ExamWindowUnderWm &test) {
             run(QStringLiteral("wmctrl"),
                 {QStringLiteral("-i"), QStringLiteral("-r"), hexId(test.id()),
                  QStringLiteral("-e"), QStringLiteral("0,200,200,-1,-1")});
         },
         true},
        {"ShrunkByAPagersRequest",
         [](ExamWindowUnderWm &test) {
             run(QStringLiteral("wmctrl"),
                 {QStringLiteral("-i"), QStringLiteral("-r"), hexId(test.id()),
                  QStringLiteral("-e"), QStringLiteral("0,200,200,600,400")});
         },
         true},
    };
    // Every act on the runner; on the essay pages after a normal hand-over, those that the
    // window's state through the hand-over decides.
    std::vector<TakenAwayCase> cases;
    for (const TakenAway &act : acts) {
        cases.push_back({Front::ObjectiveRunner, act});
    }
    for (const Front front : {Front::EssayOverview, Front::EssayEditor}) {
        for (const TakenAway &act : acts) {
            const std::string_view name(act.name);
            if (name == "LeaveFullScreen" || name == "WindowPutAbove" ||
                name == "OverrideRedirectWindowOver" || name == "ShrunkByAPagersRequest") {
                cases.push_back({front, act});
            }
        }
    }
    return cases;
}

TEST_P(TakenAwayWhileLocked, IsTakenBackAndCountedUntilTheStudentClicksTheOverlay)
{
    const TakenAwayCase &param = GetParam();
    const bool putAbove = std::string_view(param.what.name) == "WindowPutAbove";
    if (putAbove) {
        m_intruderId = startIntruder();
        ASSERT_NE(m_intruderId, 0u);
    }
    ASSERT_NO_FATAL_FAILURE(lockDownAs(param.front));
    if (putAbove) {
        ASSERT_TRUE(waitFor([this] { return stackedAbove(id(), m_intruderId); }))
            << "the locked window is not above the other program's";
    }

    ASSERT_NO_FATAL_FAILURE(param.what.act(*this));

    if (param.what.openboxRefuses && m_wm == QLatin1String("Openbox")) {
        // Openbox keeps the focused full-screen window above every layer, in its place: the
        // other window stays beneath it, and nothing is lost.
        QTest::qWait(500);
        EXPECT_TRUE(lockedAsBefore(x())) << x().describe();
        if (putAbove) {
            EXPECT_TRUE(stackedAbove(id(), m_intruderId));
        }
        EXPECT_FALSE(m_guard->isLossInProgress());
        EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore);
        return;
    }
    // Counted at once; the window stands as locked again.
    EXPECT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); }))
        << "the loss was not counted";
    EXPECT_TRUE(waitFor([this] { return lockedAsBefore(x()); }))
        << "the window is left as " << x().describe();
    if (putAbove) {
        EXPECT_TRUE(waitFor([this] { return stackedAbove(id(), m_intruderId); }))
            << "the other program's window stays above the exam";
    }
    if (m_coverId) {
        EXPECT_TRUE(waitFor([this] { return stackedAbove(id(), m_coverId); }))
            << "the window that no window manager manages stays above the exam";
    }
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore + 1);
    ASSERT_NE(m_guard->overlay(), nullptr);
    EXPECT_FALSE(m_manager->isFocused()) << "without the focus until the student asks for it";

    // The window keeps counting as away until the student clicks the overlay; one click ends it,
    // whatever the desktop did with the focus meanwhile.
    QTest::qWait(400);
    EXPECT_TRUE(m_guard->isLossInProgress());
    BlurOverlay *overlay = m_guard->overlay();
    ASSERT_NE(overlay, nullptr);
    // The student clicks once the card is in sight: Openbox shows the desktop's name over the
    // middle of the screen for a moment after a switch, and a click on it goes to Openbox.
    clickOnceShown(overlay, overlay->rect().center());
    EXPECT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }))
        << "the first click on the overlay did not end the loss: " << xView();
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore + 1) << "one loss, recorded once";
    ASSERT_EQ(m_monitor->blurDurations().size(), m_lossesBefore + 1);
    EXPECT_GE(m_monitor->blurDurations().last(), std::chrono::milliseconds(400));
    expectLockedInFront();
}

INSTANTIATE_TEST_SUITE_P(Wm, TakenAwayWhileLocked, ::testing::ValuesIn(takenAwayCases()),
                         [](const ::testing::TestParamInfo<TakenAwayCase> &info) {
                             return std::string(frontName(info.param.front)) + "_" +
                                    info.param.what.name;
                         });

// A window that no window manager manages and that raises itself again whenever it is covered:
// the exam counts as away for as long as it lies over it, a click on the overlay meanwhile does
// not end the loss, and once it is gone the student's click does.
TEST_F(ExamWindowUnderWm, ACoverThatKeepsRaisingItselfCountsForAsLongAsItLasts)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::EssayEditor));
    ASSERT_NE(startCover(QRect(200, 200, 500, 300), true), 0u);
    ASSERT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); }))
        << "the loss was not counted";
    ASSERT_TRUE(waitFor([this] { return stackedAbove(m_coverId, id()); }))
        << "the cover did not raise itself again";
    ASSERT_NE(m_guard->overlay(), nullptr);

    // The student clicks the overlay beside the cover: the window is raised over it once more,
    // the cover raises itself again, and the loss goes on.
    QTest::qWait(300);
    click(m_guard->overlay(), QPoint(60, 60));
    QTest::qWait(600);
    EXPECT_TRUE(m_guard->isLossInProgress()) << "a click ended the loss under the cover";
    EXPECT_FALSE(m_manager->isFocused());

    const auto coveredFor = std::chrono::steady_clock::now();
    stopCover();
    QTest::qWait(300);
    EXPECT_TRUE(m_guard->isLossInProgress()) << "the loss lasts until the student's click";
    BlurOverlay *overlay = m_guard->overlay();
    ASSERT_NE(overlay, nullptr);
    clickOnceShown(overlay, overlay->rect().center());
    EXPECT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }))
        << "the click after the cover went did not end the loss: " << xView();
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore + 1) << "one loss";
    ASSERT_EQ(m_monitor->blurDurations().size(), m_lossesBefore + 1);
    EXPECT_GE(m_monitor->blurDurations().last(),
              std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - coveredFor +
                                                   std::chrono::milliseconds(900)));
    expectLockedInFront();
}

// The application's own pop-ups over the locked window (a menu, a tool tip) are no other
// program's windows: nothing is lost.
TEST_F(ExamWindowUnderWm, TheApplicationsOwnPopUpsCountForNothing)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::ObjectiveRunner));
    QMenu menu(m_page);
    menu.addAction(QStringLiteral("Option A"));
    menu.addAction(QStringLiteral("Option B"));
    menu.popup(m_page->mapToGlobal(QPoint(300, 300)));
    QToolTip::showText(m_page->mapToGlobal(QPoint(700, 500)), QStringLiteral("A tool tip"), m_page);
    ASSERT_TRUE(waitFor([&menu] { return menu.isVisible() && QToolTip::isVisible(); }));
    ASSERT_TRUE(waitFor([&menu] { return xWindow(menu.winId()).viewable; }));
    QTest::qWait(500);
    EXPECT_FALSE(m_guard->isLossInProgress());
    menu.close();
    QToolTip::hideText();
    QTest::qWait(300);
    EXPECT_FALSE(m_guard->isLossInProgress());
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore);
}

// An in-window dialog open on the essay overview ("Leave Without Saving?", the time-up dialog)
// when the window is taken away, or opened while the loss goes on.
struct DialogCase
{
    const char *name;
    bool openedDuringTheLoss;
};

void PrintTo(const DialogCase &c, std::ostream *os)
{
    *os << c.name;
}

class DialogOverTheOverlay : public ExamWindowUnderWm,
                             public ::testing::WithParamInterface<DialogCase>
{
protected:
    void openDialog()
    {
        m_dialog = new QWidget;
        m_dialog->setObjectName(QStringLiteral("dialog"));
        auto *layout = new QVBoxLayout(m_dialog);
        m_dialogButton = new QPushButton(QStringLiteral("Leave"), m_dialog);
        layout->addWidget(m_dialogButton);
        QObject::connect(m_dialogButton, &QPushButton::clicked, m_dialog,
                         [this] { ++m_dialogClicks; });
        DialogOptions options;
        options.barrierDismissible = false;
        options.widthFraction = 0.6;
        m_navigator->showDialog(m_dialog, options);
        ASSERT_TRUE(waitFor([this] { return m_dialogButton->isVisible(); }));
    }

    QPointer<QWidget> m_dialog;
    QPointer<QPushButton> m_dialogButton;
    int m_dialogClicks = 0;
};

TEST_P(DialogOverTheOverlay, TheOverlayStaysInFrontAndAClickOnItEndsTheLoss)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::EssayOverview));
    if (!GetParam().openedDuringTheLoss) {
        ASSERT_NO_FATAL_FAILURE(openDialog());
    }
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), hexId(id())});
    ASSERT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); }));
    if (GetParam().openedDuringTheLoss) {
        ASSERT_NO_FATAL_FAILURE(openDialog());
    }
    ASSERT_TRUE(waitFor([this] { return lockedAsBefore(x()); }));
    ASSERT_NE(m_guard->overlay(), nullptr);

    // What the student sees at the dialog's button is the overlay, and a click there ends the
    // loss instead of pressing the button.
    const QPoint button = m_dialogButton->mapTo(m_window.get(), m_dialogButton->rect().center());
    QWidget *shown = m_window->childAt(button);
    EXPECT_TRUE(shown == m_guard->overlay() || m_guard->overlay()->isAncestorOf(shown))
        << "the dialog covers the overlay: "
        << (shown ? shown->metaObject()->className() : "nothing");
    QTest::qWait(300);
    click(m_window.get(), button);
    EXPECT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); }))
        << "a click on the window, where the dialog is, did not end the loss";
    EXPECT_EQ(m_dialogClicks, 0);
    EXPECT_TRUE(m_dialog && m_dialog->isVisible()) << "the dialog stays for the student";
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore + 1);
    EXPECT_EQ(m_monitor->blurDurations().size(), m_lossesBefore + 1);
    expectLockedInFront();
}

INSTANTIATE_TEST_SUITE_P(Wm, DialogOverTheOverlay,
                         ::testing::Values(DialogCase{"OpenWhenTheWindowIsTakenAway", false},
                                           DialogCase{"OpenedDuringTheLoss", true}),
                         [](const ::testing::TestParamInfo<DialogCase> &info) {
                             return std::string(info.param.name);
                         });

class PageShownDuringALoss;

// A loss lasts across the exam pages: a page shown while it goes on shows the overlay, counts
// down to the same end and counts the loss once in its part's record.
struct PageChange
{
    const char *name;
    // The page in front when the window is taken away.
    Front before;
    // Whether the essay part's record takes the loss over (the hand-over) rather than the part's
    // next page keeping it.
    bool handOver;
    // What shows the next page during the loss.
    std::function<void(PageShownDuringALoss &)> change;
};

void PrintTo(const PageChange &c, std::ostream *os)
{
    *os << c.name;
}

class PageShownDuringALoss : public ExamWindowUnderWm,
                             public ::testing::WithParamInterface<PageChange>
{
public:
    void openEditor()
    {
        openPage(ExamPageKind::EssayEditor);
        m_guard->start();
    }

    // The editor goes as its back arrow takes it, and the overview watches again.
    void closeEditor()
    {
        m_navigator->pop();
        m_page = nullptr;
        m_overviewGuard->setQuiet(false);
        m_guard = m_overviewGuard;
    }

    // The objective part ends by its time limit: the window is released and the essay overview
    // locks it down again.
    void handOver()
    {
        m_finish->pass(QStringLiteral("time up"));
        ExamWindowLock::release(m_manager.get());
        openPage(ExamPageKind::EssayOverview);
        m_guard->start();
    }
};

TEST_P(PageShownDuringALoss, ShowsTheOverlayAndTheLossGoesOnCountedOnce)
{
    const PageChange &param = GetParam();
    ASSERT_NO_FATAL_FAILURE(lockDownAs(param.before));
    BlurMonitor *before = m_monitor;
    const qsizetype lossesBefore = m_lossesBefore;

    leaveFullScreen(*this);
    ASSERT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); })) << xView();
    ASSERT_NE(m_guard->overlay(), nullptr);
    QTest::qWait(300);
    const auto left = m_guard->overlay()->deadline()->remaining();

    ASSERT_NO_FATAL_FAILURE(param.change(*this));
    ASSERT_TRUE(m_guard->isLossInProgress()) << "the page shown during the loss watches nothing";
    QPointer<BlurOverlay> overlay = m_guard->overlay();
    ASSERT_NE(overlay, nullptr) << "the page shown during the loss shows no overlay";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(m_guard->isArmed());
    if (param.handOver) {
        // The objective part's record keeps the loss up to its end; the essay part's counts it
        // from the hand-over, with its own grace period.
        EXPECT_EQ(before->blurTimestamps().size(), lossesBefore + 1);
        EXPECT_EQ(m_essay.blurTimestamps().size(), 1);
        EXPECT_TRUE(m_essay.hasLossInProgress());
    } else {
        EXPECT_EQ(m_monitor->blurTimestamps().size(), lossesBefore + 1) << "counted once";
        // The countdown goes on from where it was.
        EXPECT_LE(overlay->deadline()->remaining(), left);
        EXPECT_GT(overlay->deadline()->remaining(), left - 5s);
    }

    // The loss lasts until the student's click, which ends it on the page now in front.
    QTest::qWait(300);
    ASSERT_TRUE(m_guard->isLossInProgress()) << "the loss ended without the student";
    ASSERT_TRUE(overlay);
    clickOnceShown(overlay, overlay->rect().center());
    EXPECT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); })) << xView();
    EXPECT_FALSE(m_monitor->hasLossInProgress());
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_monitor->blurDurations().size());
    EXPECT_EQ(m_monitor->blurTimestamps().size(), param.handOver ? 1 : lossesBefore + 1);
    expectLockedInFront();
}

INSTANTIATE_TEST_SUITE_P(
    Wm, PageShownDuringALoss,
    ::testing::Values(PageChange{"EditorOpenedOverTheOverview", Front::EssayOverview, false,
                                 [](PageShownDuringALoss &test) {
                                     test.openEditor();
                                 }},
                      PageChange{"OverviewBackWhenTheEditorCloses", Front::EssayEditor, false,
                                 [](PageShownDuringALoss &test) {
                                     test.closeEditor();
                                 }},
                      PageChange{"EssayOverviewAfterTheHandOver", Front::ObjectiveRunner, true,
                                 [](PageShownDuringALoss &test) {
                                     test.handOver();
                                 }}),
    [](const ::testing::TestParamInfo<PageChange> &info) { return std::string(info.param.name); });

// Keys pressed while the overlay shows reach nothing: no answer changes, no button or shortcut
// acts, the focus stays; once the student's click has ended the loss, the same keys work.
class KeysUnderTheOverlay : public ExamWindowUnderWm, public ::testing::WithParamInterface<Front>
{};

TEST_P(KeysUnderTheOverlay, ChangeNoAnswerAndOpenNoDialog)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(GetParam()));
    auto *layout = new QVBoxLayout(m_page);
    auto *answer = new QLineEdit(m_page);
    auto *open = new QPushButton(QStringLiteral("Answer Question"), m_page);
    layout->addWidget(answer);
    layout->addWidget(open);
    int dialogs = 0;
    QObject::connect(open, &QPushButton::clicked, m_page, [this, &dialogs] {
        ++dialogs;
        m_navigator->showDialog(new QLabel(QStringLiteral("Question 1")), DialogOptions{});
    });
    int shortcuts = 0;
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), m_page);
    save->setContext(Qt::ApplicationShortcut);
    QObject::connect(save, &QShortcut::activated, m_page, [&shortcuts] { ++shortcuts; });
    answer->show();
    open->show();
    open->setFocus();
    const int depth = m_navigator->depth();

    leaveFullScreen(*this);
    ASSERT_TRUE(waitFor([this] { return m_guard->isLossInProgress(); })) << xView();
    ASSERT_NE(m_guard->overlay(), nullptr);
    const auto press = [&](QWidget *to) {
        QTest::keyClicks(to, QStringLiteral("ABCDE"));
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_Return,
                                  Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab}) {
            QTest::keyClick(to, key);
        }
        QTest::keyClick(to, Qt::Key_S, Qt::ControlModifier);
    };
    press(open);
    press(answer);
    QTest::qWait(100);
    EXPECT_EQ(answer->text(), QString());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(m_navigator->depth(), depth) << "a dialog opened under the overlay";
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(m_window->focusWidget(), open) << "Tab moved the focus";

    BlurOverlay *overlay = m_guard->overlay();
    ASSERT_NE(overlay, nullptr);
    QTest::qWait(300);
    clickOnceShown(overlay, overlay->rect().center());
    ASSERT_TRUE(waitFor([this] { return !m_guard->isLossInProgress(); })) << xView();
    ASSERT_EQ(m_guard->overlay(), nullptr);
    QTest::keyClicks(answer, QStringLiteral("B"));
    EXPECT_EQ(answer->text(), QStringLiteral("B"));
    QTest::keyClick(answer, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
    QTest::keyClick(open, Qt::Key_Space);
    EXPECT_EQ(dialogs, 1);
}

INSTANTIATE_TEST_SUITE_P(Wm, KeysUnderTheOverlay,
                         ::testing::Values(Front::ObjectiveRunner, Front::EssayOverview,
                                           Front::EssayEditor),
                         [](const ::testing::TestParamInfo<Front> &info) {
                             return std::string(frontName(info.param));
                         });

TEST_F(ExamWindowUnderWm, ReleasePutsTheWindowBackWhereItWas)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::ObjectiveRunner));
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
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), hexId(id()),
                                   QStringLiteral("-b"), QStringLiteral("add,fullscreen")});
    EXPECT_TRUE(waitFor([this] { return x().has("FULLSCREEN"); }));
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), hexId(id()),
                                   QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
    EXPECT_TRUE(waitFor([this] { return !x().has("FULLSCREEN"); }));
    QTest::qWait(300);
    EXPECT_FALSE(x().has("FULLSCREEN")) << "full screen is taken back only while asked for";
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore) << "nothing after the finish";
}

// A window the student had maximised comes back maximised after the exam, not merely at the
// place it had while maximised.
TEST_F(ExamWindowUnderWm, ReleaseMaximisesAgainAWindowThatWasMaximised)
{
    m_window->showMaximized();
    ASSERT_TRUE(waitFor([this] {
        const XWindow now = x();
        return now.has("MAXIMIZED_VERT") && now.has("MAXIMIZED_HORZ");
    })) << x().states.join(u',').toStdString();
    QTest::qWait(200);
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::ObjectiveRunner));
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
TEST_F(ExamWindowUnderWm, LockedAgainAtOnceTheLastReleasePutsTheWindowBackWhereItWasFirst)
{
    ASSERT_NO_FATAL_FAILURE(lockDownAs(Front::ObjectiveRunner));
    const QRect first = m_before;
    ASSERT_EQ(first.size(), QSize(1200, 800));

    m_finish->pass(QStringLiteral("time up"));
    ExamWindowLock::release(m_manager.get());
    openPage(ExamPageKind::EssayOverview);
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
    EXPECT_EQ(m_monitor->blurTimestamps().size(), m_lossesBefore) << "nothing after the finish";
}

} // namespace
