#include "../shell/route_rows.h"
#include "signed_in_screens.h"
#include "ui_test_support.h"

#include "controls/app_bar.h"
#include "large_screens/home/home_large.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class MainScreens : public SignedInScreens
{
protected:
    // Where widget shows inside the navigator: its rectangle cut by every ancestor's.
    QRect shownArea(const QWidget *widget)
    {
        QRect area(widget->mapTo(&navigator(), QPoint(0, 0)), widget->size());
        for (const QWidget *w = widget->parentWidget(); w && w != &navigator();
             w = w->parentWidget()) {
            area &= QRect(w->mapTo(&navigator(), QPoint(0, 0)), w->size());
        }
        return area;
    }

    // The visible buttons, sliders and fields of the window that lie under the snack bar.
    QStringList controlsUnderTheBar()
    {
        SnackBarHost *host = navigator().snackBarHost();
        const QRect bar = host->geometry();
        QStringList under;
        const QList<QWidget *> widgets = navigator().findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            const bool control =
                qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSlider *>(w) ||
                qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
                qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                qobject_cast<QComboBox *>(w);
            if (!control || !w->isVisible() || host->isAncestorOf(w)) {
                continue;
            }
            const QRect area = shownArea(w);
            if (!area.isEmpty() && area.intersects(bar)) {
                under << QStringLiteral("%1 \"%2\"")
                             .arg(QString::fromLatin1(w->metaObject()->className()),
                                  w->objectName());
            }
        }
        return under;
    }

    void expectNothingUnderABar(QWidget *page, const char *what)
    {
        SCOPED_TRACE(what);
        if (!page) {
            return;
        }
        for (const QSize size : {QSize(1200, 800), QSize(1000, 750)}) {
            navigator().resize(size);
            settle();
            SnackBarHelper::showSnackBar(page, QStringLiteral("Saved Successfully"));
            settle();
            ASSERT_TRUE(navigator().snackBarHost()->isVisible());
            EXPECT_EQ(controlsUnderTheBar(), QStringList()) << size.width();
            navigator().snackBarHost()->clearSnackBars();
            m_now += std::chrono::seconds(10);
        }
    }
};

// A snack bar never lies over a button, a slider or a field of the screen it reports on: not
// over the dashboard's floating options button, nor the marking page's score slider and its box
// above "Save Marking", nor any page of the route table, at the usual and the smallest size.
TEST_F(MainScreens, NoSnackBarLiesOverAButtonSliderOrField)
{
    expectNothingUnderABar(open(new HomeLarge), "the dashboard");
    closeAbove();

    expectNothingUnderABar(push(examMarkingPage()), "the marking page of an exam");
    navigator().pop();
    expectNothingUnderABar(push(assignmentMarkingPage()), "the marking page of an assignment");
    navigator().pop();

    const RouteTable routes = appRoutes();
    for (const RouteRow &row : routeRows()) {
        if (row.name == Routes::signInGate) {
            continue; // the gate signs in by itself
        }
        const RouteTable::Built built = routes.build(row.name, row.argument);
        ASSERT_NE(built.page, nullptr) << row.name.toStdString();
        expectNothingUnderABar(open(built.page), qPrintable(row.name));
        closeAbove();
    }
}

// Every page of the route table that has a top bar shows there its title and, opened over
// another page, its back arrow, each drawn in a colour that stands out from the bar's (the
// student's essay review keeps its light bar with a blue title; its arrow is blue as well).
TEST_F(MainScreens, EveryRoutesBarShowsItsTitleAndBackArrow)
{
    // Drawn under the application's own look, as a user sees it.
    const AppliedTheme theme;
    const RouteTable routes = appRoutes();
    for (const RouteRow &row : routeRows()) {
        if (row.title.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(row.name.toStdString());
        const RouteTable::Built built = routes.build(row.name, row.argument);
        ASSERT_NE(built.page, nullptr);
        QWidget *page = open(built.page);
        if (!page) {
            continue; // it closed itself: nothing of it stays to be left
        }
        AppBar *bar = nullptr;
        for (AppBar *candidate : page->findChildren<AppBar *>()) {
            if (candidate->isVisible()) {
                bar = candidate;
                break;
            }
        }
        ASSERT_NE(bar, nullptr);
        const QImage window = navigator().grab().toImage();
        QWidget *title = bar->titleWidget();
        if (!title) {
            for (QLabel *label : bar->findChildren<QLabel *>()) {
                if (label->isVisible() && label->text() == bar->title()) {
                    title = label;
                }
            }
        }
        ASSERT_NE(title, nullptr);
        QToolButton *back = nullptr;
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (button->toolTip() == QStringLiteral("Back")) {
                back = button;
            }
        }
        ASSERT_NE(back, nullptr);
        // The dashboard's bar starts with the avatar in its place: it is the first screen.
        const bool leaves = row.name != Routes::home;
        EXPECT_EQ(back->isVisible(), leaves);
        const qreal ratio = window.devicePixelRatio();
        QList<QWidget *> parts{title};
        if (leaves) {
            parts << back;
        }
        for (QWidget *part : parts) {
            const QRect area = shownArea(part);
            ASSERT_FALSE(area.isEmpty());
            const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
            EXPECT_GE(drawnContrast(window.copy(pixels)), 3.0) << part->metaObject()->className();
        }
        closeAbove();
    }
}

} // namespace
