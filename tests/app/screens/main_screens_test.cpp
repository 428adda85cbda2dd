#include "../shell/route_rows.h"
#include "layout_audit.h"
#include "signed_in_screens.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/preview_review/preview_obj_assignment.h"
#include "controls/app_bar.h"
#include "db_services/db_services.h"
#include "db_services/user_row_source.h"
#include "large_screens/home/home_large.h"
#include "large_screens/home/profile.h"
#include "lists/expandable_cards.h"
#include "lists/recycle_bin_page.h"
#include "lists/view_submissions_page.h"
#include "providers/objective_walk_view.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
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

    // The profile of the signed-in account (signed in on first use) whose row is row.
    Profile *openProfile(const QVariantMap &row)
    {
        const QString email = QStringLiteral("ada@school.test");
        if (!m_backend.currentUser()) {
            m_backend.addAccount(email, QStringLiteral("pw"));
            EXPECT_TRUE(
                QCoro::waitFor(m_backend.signInWithPassword(email, QStringLiteral("pw"))).ok());
        }
        auto rows = std::make_shared<FakeUserRowSource>();
        rows->addRow(m_backend.currentUser()->id, row);
        setUserRowSource(rows);
        return new Profile(&m_backend);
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

// At the smallest size a user may give the window and at a large one, every page of the route
// table shows its title whole and every control whole or within reach of a scroll bar, its
// text not squeezed, with no other control or text lying over it; at the smallest width no page
// scrolls sideways.
TEST_F(MainScreens, EveryRouteShowsItsTitleAndEveryControlWhole)
{
    const AppliedTheme theme;
    const RouteTable routes = appRoutes();
    for (const QSize size : {QSize(1000, 700), QSize(1920, 1080)}) {
        navigator().resize(size);
        for (const RouteRow &row : routeRows()) {
            if (row.name == Routes::signInGate) {
                continue; // the gate signs in by itself
            }
            SCOPED_TRACE(row.name.toStdString() + " at " + std::to_string(size.width()));
            const RouteTable::Built built = routes.build(row.name, row.argument);
            ASSERT_NE(built.page, nullptr);
            QWidget *page = open(built.page);
            if (!page) {
                continue;
            }
            if (!row.title.isEmpty()) {
                EXPECT_EQ(layout_audit::titleFault(page, &navigator()).toStdString(), "");
            }
            // An editor's symbol palette shows its tiles with every group open.
            for (QToolButton *group :
                 page->findChildren<QToolButton *>(QStringLiteral("symbolGroupHeader"))) {
                group->setChecked(true);
            }
            settle();
            EXPECT_EQ(layout_audit::faults(&navigator()).join(u'\n').toStdString(), "");
            // At the smallest width every page fits across: nothing scrolls sideways, neither
            // inside the page nor the page in the navigator.
            if (size.width() == 1000) {
                for (const QAbstractScrollArea *area :
                     page->findChildren<QAbstractScrollArea *>()) {
                    EXPECT_FALSE(area->isVisible() && area->horizontalScrollBar()->isVisible())
                        << "scrolls sideways: " << area->metaObject()->className() << " in "
                        << area->parentWidget()->metaObject()->className();
                }
                EXPECT_LE(page->width(), navigator().width()) << "the page scrolls sideways";
            }
            closeAbove();
        }
    }
}

// An e-mail address that the profile's card has room for.
const QString fittingEmail = QStringLiteral("adaeze.okonkwo-williams@greenfield.school.test");

// A name longer than any window is wide.
const QString longName =
    QStringLiteral("The Very Long Name of Somebody Who Wrote Everything Out ") +
    QStringLiteral("In Full Including Every Middle Name And Each Of Their Titles");

// Long names, long lists and a message bar at the smallest size and a large one: each page shows
// its title and every control whole or within reach of a scroll bar, and a long name is cut
// with the whole of it in its tooltip.
TEST_F(MainScreens, LongNamesListsAndBarsCutNoControlOff)
{
    const AppliedTheme theme;
    Exam binned = sampleExam();
    binned.name = longName;
    ASSERT_TRUE(QCoro::waitFor(DbExamService().add(longName, binned)).ok());
    ASSERT_TRUE(QCoro::waitFor(DbExamService().deleteKey(longName)).ok());
    AnsweredAssignment essay;
    essay.assignmentId = QStringLiteral("a-1");
    essay.name = QStringLiteral("Essay on rivers");
    essay.type = QStringLiteral("essay");
    essay.studentName = longName;
    essay.dueDate = *DateTime::fromLocal(2025, 3, 9, 12, 0);
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion.question = QStringLiteral("{}");
    answer.assignmentQuestion.marksAvailable = 5;
    essay.essayAnswers = QList<AnsweredAssignmentQuestion>{answer, answer};
    ASSERT_TRUE(QCoro::waitFor(DbTakenAssignmentService().add(essay.assignmentId, essay)).ok());
    Assignment quiz;
    quiz.name = QStringLiteral("Algebra");
    quiz.objectiveQuestions = QList<ObjAssignmentQuestion>(60);

    struct Case
    {
        const char *what;
        std::function<QWidget *()> page;
        // What the user does on the page before it is looked at.
        std::function<void(QWidget *)> act;
        // The text cut in its tooltip: "objectName" of the label and its whole text.
        QString elided;
        // Texts with room for the whole of them, shown uncut and with no tooltip.
        QStringList whole = {};
    };
    // The profile loads its user's row after it opens.
    const auto waitForProfile = [this](QWidget *page) {
        const QPointer<Profile> profile(static_cast<Profile *>(page));
        for (int i = 0; i < 100 && profile && profile->isLoading(); ++i) {
            settle();
        }
        ASSERT_TRUE(profile);
        setUserRowSource(nullptr);
    };
    const Case cases[] = {
        {"the recycle bin holding an exam of a long name",
         [] { return new RecycleBinPage; },
         {},
         longName},
        {"the submissions of an exam",
         [] { return new ViewSubmissionsPage(QStringLiteral("exam-1"), longName); },
         {},
         {}},
        {"a submitted essay assignment opened under a message bar",
         [] { return new TakenAssignments; },
         [this](QWidget *page) {
             auto *list = static_cast<TakenAssignments *>(page);
             ASSERT_NE(list->cards()->card(QStringLiteral("a-1")), nullptr);
             list->cards()->card(QStringLiteral("a-1"))->setExpanded(true);
             settle();
             SnackBarHelper::showSnackBar(page, QStringLiteral("Assignment not marked yet"));
             settle();
         },
         {}},
        {"the question grid of sixty questions",
         [quiz] { return new PreviewObjAssignment(quiz); },
         [](QWidget *page) {
             auto *view = page->findChild<ObjectiveWalkView *>();
             ASSERT_NE(view, nullptr);
             static_cast<QAbstractButton *>(view->gridButton())->click();
             settle();
         },
         {}},
        {"a student's profile with a short identifier and an e-mail that fits its card",
         [this] {
             return openProfile({{QStringLiteral("user_name"), QStringLiteral("Ada Obi")},
                                 {QStringLiteral("role"), QStringLiteral("student")},
                                 {QStringLiteral("student_id"), QStringLiteral("S-48")},
                                 {QStringLiteral("email"), fittingEmail}});
         },
         waitForProfile,
         {},
         {QStringLiteral("S-48"), fittingEmail}},
        {"a profile with a long name and identifier (these sign in as another account, so last)",
         [this] {
             return openProfile({{QStringLiteral("user_name"), longName},
                                 {QStringLiteral("role"), QStringLiteral("overseer")},
                                 {QStringLiteral("student_id"), longName},
                                 {QStringLiteral("email"), QStringLiteral("ada@school.test")}});
         },
         waitForProfile, longName},
    };
    for (const Case &c : cases) {
        for (const QSize size : {QSize(1000, 700), QSize(1366, 768), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()));
            navigator().resize(size);
            QWidget *page = open(c.page());
            ASSERT_NE(page, nullptr);
            if (c.act) {
                c.act(page);
            }
            EXPECT_EQ(layout_audit::titleFault(page, &navigator()).toStdString(), "");
            EXPECT_EQ(layout_audit::faults(&navigator()).join(u'\n').toStdString(), "");
            if (navigator().snackBarHost()->isVisible()) {
                EXPECT_EQ(controlsUnderTheBar(), QStringList());
            }
            // A grid that scrolls sideways hides its last column.
            for (const QScrollArea *scroll : navigator().findChildren<QScrollArea *>()) {
                if (scroll->isVisible() && scroll->widget() &&
                    scroll->widget()->findChild<QWidget *>(QStringLiteral("gridCell"))) {
                    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
                }
            }
            if (!c.elided.isEmpty()) {
                bool cut = false;
                for (const ElidedLabel *label : page->findChildren<ElidedLabel *>()) {
                    if (label->isVisible() && label->fullText() == c.elided) {
                        const bool shortened = label->text() != c.elided;
                        cut = cut || shortened;
                        EXPECT_EQ(label->toolTip(), shortened ? c.elided : QString());
                    }
                }
                if (size.width() == 1000) {
                    EXPECT_TRUE(cut) << "no label cuts the long name";
                }
            }
            for (const QString &text : c.whole) {
                bool shown = false;
                for (const ElidedLabel *label : page->findChildren<ElidedLabel *>()) {
                    if (label->isVisible() && label->fullText() == text) {
                        shown = true;
                        EXPECT_EQ(label->text(), text) << "cut with room for it whole";
                        EXPECT_EQ(label->toolTip(), QString());
                    }
                }
                EXPECT_TRUE(shown) << "no label shows " << text.toStdString();
            }
            navigator().snackBarHost()->clearSnackBars();
            m_now += std::chrono::seconds(10);
            closeAbove();
        }
    }
}

} // namespace
