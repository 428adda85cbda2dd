// The application's window on a laptop's screen (1000 x 750 and 1366 x 768) under a real window
// manager (Openbox on a virtual display of that size, started by under_wm.sh): the window opens
// inside the screen's available area, frame and all, though the size the application asks for
// and its minimum are larger than the screen; and every page a signed-in user reaches keeps each
// control within reach on the screen, scrolled to where the page is taller than the window: the
// bottom ones ("Save Marking", the review's "Previous" and "Next", the dashboard's options) among
// them. Where the window is, is read from the X server, not from Qt.

#include "../shell/route_rows.h"
#include "ui_test_support.h"

#include "../lockdown_wm/x_display.h"
#include "../screens/layout_audit.h"
#include "../screens/signed_in_screens.h"

#include "large_screens/home/home_large.h"
#include "supabase_auth/auth_wrapper.h"

#include "core/service_registry.h"
#include "ui/snack_bar_host.h"
#include "window/window_manager_qt.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using namespace xdisplay;

namespace {

// Where the X server shows the window with its frame: the child of the root window that holds it.
QRect frameOnScreen(quint64 window)
{
    return xWindow(topLevelOf(window)).geometry;
}

std::string describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

class LaptopScreen : public SignedInScreens
{
protected:
    void SetUp() override
    {
        SignedInScreens::SetUp();
        m_screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The host's window, as it opens, and the window manager the host registers over it.
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(1200, 800);
        m_manager = std::make_shared<QtWindowManager>(m_window.get());
        ServiceRegistry::instance().set<WindowManager>(
            QString::fromLatin1(WindowManager::serviceName), m_manager);
        m_window->setCentralWidget(&navigator());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // What the sign-in gate asks of the window.
        AuthWrapper::setUpWindow();
        // The window manager has framed the window and the window has settled.
        ASSERT_TRUE(waitFor(
            [this] { return frameOnScreen(m_window->winId()) != QRect(m_window->geometry()); }));
        QTest::qWait(500);
    }

    void TearDown() override
    {
        m_window->takeCentralWidget();
        ServiceRegistry::instance().remove(QString::fromLatin1(WindowManager::serviceName));
        m_manager.reset();
        m_window.reset();
        SignedInScreens::TearDown();
    }

    // Where control shows on the screen, cut by every parent's edges.
    QRect onScreen(const QWidget *control) const
    {
        const QRect shown = layout_audit::shownArea(control, m_window.get());
        return {m_window->mapToGlobal(shown.topLeft()), shown.size()};
    }

    // control, once the focus went to it by the keyboard, shows whole on the screen.
    void expectReachable(QWidget *control, const char *what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        settle();
        const QRect shown = onScreen(control);
        EXPECT_EQ(shown.size(), control->size()) << "cut to " << describe(shown);
        EXPECT_TRUE(m_screen.contains(shown))
            << describe(shown) << " is not inside the screen's " << describe(m_screen);
    }

    static QAbstractButton *buttonWithText(const QWidget *page, const QString &text)
    {
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }

    QRect m_screen;
    std::unique_ptr<QMainWindow> m_window;
    std::shared_ptr<QtWindowManager> m_manager;
};

// Asked for 1200 x 800 and at least 1000 x 750, the window keeps, frame and all, inside the
// screen's available area, and it stays there when the user maximises it.
TEST_F(LaptopScreen, TheWindowKeepsInsideTheScreen)
{
    const QRect frame = frameOnScreen(m_window->winId());
    EXPECT_TRUE(m_screen.contains(frame))
        << "the frame at " << describe(frame) << " is not inside " << describe(m_screen);

    m_window->showMaximized();
    ASSERT_TRUE(waitFor([this] { return m_window->isMaximized(); }));
    QTest::qWait(500);
    const QRect maximised = frameOnScreen(m_window->winId());
    EXPECT_TRUE(m_screen.contains(maximised)) << "maximised, the frame at " << describe(maximised)
                                              << " is not inside " << describe(m_screen);
}

// Every page of the route table and the marking pages: each control whole, or whole once
// scrolled to, inside a window that lies inside the screen; the bottom controls that a laptop's
// screen used to cut off are shown whole on the screen once the keyboard reaches them.
TEST_F(LaptopScreen, EveryPageKeepsItsControlsWithinReach)
{
    const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    ASSERT_TRUE(m_screen.contains(window)) << "the window's content at " << describe(window)
                                           << " is not inside " << describe(m_screen);
    const AppliedTheme theme;

    const RouteTable routes = appRoutes();
    for (const RouteRow &row : routeRows()) {
        if (row.name == Routes::signInGate) {
            continue; // the gate signs in by itself
        }
        SCOPED_TRACE(row.name.toStdString());
        const RouteTable::Built built = routes.build(row.name, row.argument);
        ASSERT_NE(built.page, nullptr);
        QWidget *page = open(built.page);
        if (!page) {
            continue; // it closed itself on opening
        }
        EXPECT_EQ(layout_audit::faults(&navigator()).join(u'\n').toStdString(), "");
        if (row.name == Routes::home) {
            expectReachable(static_cast<HomeLarge *>(page)->optionsButton(), "the options");
        }
        closeAbove();
    }

    {
        SCOPED_TRACE("the review of two answers");
        Answer answer;
        answer.useranswer = QStringLiteral("B");
        const RouteTable::Built built =
            routes.build(Routes::reviewTest, QVariant::fromValue(QList<Answer>{answer, answer}));
        QWidget *page = open(built.page);
        ASSERT_NE(page, nullptr);
        expectReachable(buttonWithText(page, QStringLiteral("Previous")), "Previous");
        expectReachable(buttonWithText(page, QStringLiteral("Next")), "Next");
        closeAbove();
    }

    const std::pair<const char *, std::function<QWidget *()>> markingPages[] = {
        {"the marking page of an exam",
         [] {
             return examMarkingPage();
         }},
        {"the marking page of an assignment",
         [] {
             return assignmentMarkingPage();
         }},
    };
    for (const auto &[what, make] : markingPages) {
        SCOPED_TRACE(what);
        QWidget *page = open(make());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(layout_audit::faults(&navigator()).join(u'\n').toStdString(), "");
        expectReachable(page->findChild<QWidget *>(QStringLiteral("scoreField")), "the score");
        QWidget *save = page->findChild<QWidget *>(QStringLiteral("saveMarking"));
        expectReachable(save, "Save Marking");

        // "Save Marking" pressed by the keyboard: the bar that tells how it went lies over
        // neither the score nor the button, which stay whole on the screen while it shows.
        QTest::keyClick(save, Qt::Key_Return);
        SnackBarHost *host = navigator().snackBarHost();
        ASSERT_TRUE(waitFor([host] { return host->isShowing(); }));
        settle();
        const QRect bar(host->mapToGlobal(QPoint(0, 0)), host->size());
        for (const char *name : {"scoreField", "saveMarking"}) {
            const QWidget *control = page->findChild<QWidget *>(QString::fromLatin1(name));
            const QRect shown = onScreen(control);
            EXPECT_EQ(shown.size(), control->size()) << name << " cut to " << describe(shown);
            EXPECT_FALSE(shown.intersects(bar)) << name << " lies under the bar";
            EXPECT_TRUE(m_screen.contains(shown)) << name << " is off the screen";
        }
        host->clearSnackBars();
        m_now += std::chrono::seconds(10);
        closeAbove();
    }
}

} // namespace
