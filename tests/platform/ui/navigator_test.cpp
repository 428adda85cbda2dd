#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// A record type as screens pass them; not declared to the meta-type system on purpose.
struct ExamRecord
{
    QString name;
};

QWidget *page(const QString &title)
{
    auto *widget = new QLabel(title);
    widget->setObjectName(title);
    return widget;
}

// A dialog with one button that closes it with the given result.
QWidget *dialogWithButton(const QVariant &result)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *button = new QPushButton(QStringLiteral("OK"), content);
    button->setObjectName(QStringLiteral("ok"));
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, content,
                     [content, result] { Navigator::of(content)->pop(result); });
    content->setMinimumSize(200, 100);
    return content;
}

class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(800, 600);
        m_navigator->setRoot(page(QStringLiteral("root")));
        m_navigator->show();
        m_navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_navigator.get()));
    }

    std::unique_ptr<Navigator> m_navigator;
};

TEST_F(NavigatorTest, PopDeliversResultToTheOpenerAndDeletesThePage)
{
    QPointer<QWidget> first = page(QStringLiteral("first"));
    auto task = m_navigator->push(first, QStringLiteral("/first"));
    EXPECT_EQ(m_navigator->depth(), 2);
    EXPECT_EQ(m_navigator->currentWidget(), first.data());
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/first"));
    EXPECT_TRUE(first->isVisible());

    auto *inside = new QLabel(first);
    EXPECT_TRUE(m_navigator->isOpen(inside));
    ASSERT_TRUE(m_navigator->pop(QVariant(42)));
    EXPECT_EQ(m_navigator->depth(), 1);
    EXPECT_FALSE(m_navigator->isOpen(first)) << "closed, though not deleted yet";
    EXPECT_FALSE(m_navigator->isOpen(inside));
    const QVariant result = QCoro::waitFor(std::move(task));
    EXPECT_EQ(result.toInt(), 42);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(NavigatorTest, ResultArrivesOnALaterTurnOfTheEventLoop)
{
    bool resumed = false;
    auto opener = [](Navigator *navigator, bool *resumed) -> QCoro::Task<> {
        co_await navigator->push(page(QStringLiteral("child")));
        *resumed = true;
    };
    auto task = opener(m_navigator.get(), &resumed);
    m_navigator->pop();
    EXPECT_FALSE(resumed) << "the opener must not run inside pop()";
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(resumed);
}

TEST_F(NavigatorTest, OnlyTheTopmostPageIsShown)
{
    QWidget *a = page(QStringLiteral("a"));
    QWidget *b = page(QStringLiteral("b"));
    m_navigator->push(a);
    m_navigator->push(b);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->geometry(), m_navigator->rect());
    m_navigator->pop();
    EXPECT_TRUE(a->isVisible());
}

TEST_F(NavigatorTest, TheFirstRouteIsNeverPopped)
{
    EXPECT_FALSE(m_navigator->pop(QVariant(1)));
    EXPECT_EQ(m_navigator->depth(), 1);
    EXPECT_EQ(m_navigator->currentWidget()->objectName(), QStringLiteral("root"));
}

TEST_F(NavigatorTest, PopUntilRootClosesEveryRouteAboveIt)
{
    auto first = m_navigator->push(page(QStringLiteral("a")), QStringLiteral("/a"));
    auto second = m_navigator->push(page(QStringLiteral("b")), QStringLiteral("/b"));
    auto dialog = m_navigator->showDialog(dialogWithButton(QVariant(true)));
    ASSERT_EQ(m_navigator->depth(), 4);

    m_navigator->popUntil(QStringLiteral("/"));
    EXPECT_EQ(m_navigator->depth(), 1);
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/"));
    EXPECT_FALSE(m_navigator->isDialogOpen());
    EXPECT_FALSE(QCoro::waitFor(std::move(first)).isValid());
    EXPECT_FALSE(QCoro::waitFor(std::move(second)).isValid());
    EXPECT_FALSE(QCoro::waitFor(std::move(dialog)).isValid());
}

TEST_F(NavigatorTest, PopUntilStopsAtANamedRoute)
{
    m_navigator->push(page(QStringLiteral("a")), QStringLiteral("/a"));
    m_navigator->push(page(QStringLiteral("b")), QStringLiteral("/b"));
    m_navigator->push(page(QStringLiteral("c")), QStringLiteral("/c"));
    m_navigator->popUntil(QStringLiteral("/a"));
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/a"));
    m_navigator->popUntil(QStringLiteral("/nowhere"));
    EXPECT_EQ(m_navigator->depth(), 1) << "an unknown name stops at the first route";
}

TEST_F(NavigatorTest, ReplacementCompletesTheReplacedRoute)
{
    auto login = m_navigator->push(page(QStringLiteral("login")), QStringLiteral("/login"));
    m_navigator->pushReplacement(page(QStringLiteral("home")), QStringLiteral("/home"),
                                 QVariant(QStringLiteral("replaced")));
    EXPECT_EQ(m_navigator->depth(), 2);
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/home"));
    EXPECT_EQ(QCoro::waitFor(std::move(login)).toString(), QStringLiteral("replaced"));
}

TEST_F(NavigatorTest, ReplaceRouteTakesTheGivenRoutesPlaceBeneathTheTop)
{
    QPointer<QWidget> form = page(QStringLiteral("form"));
    auto formTask = m_navigator->push(form, QStringLiteral("/form"));
    QWidget *warning = page(QStringLiteral("warning"));
    m_navigator->push(warning, QStringLiteral("/warning"));

    QWidget *list = page(QStringLiteral("list"));
    m_navigator->replaceRoute(form, list, QStringLiteral("/list"), QVariant(7));
    EXPECT_EQ(m_navigator->routeWidgets(),
              (QList<QWidget *>{m_navigator->routeWidgets().first(), list, warning}));
    EXPECT_EQ(m_navigator->currentWidget(), warning) << "the page on top stays on top";
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QCoro::waitFor(std::move(formTask)).toInt(), 7);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    m_navigator->pop();
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/list"));
    EXPECT_TRUE(list->isVisible());
}

TEST_F(NavigatorTest, ReplaceRouteOfTheTopShowsTheNewPage)
{
    QWidget *form = page(QStringLiteral("form"));
    m_navigator->push(form, QStringLiteral("/form"));
    QWidget *list = page(QStringLiteral("list"));
    m_navigator->replaceRoute(form, list, QStringLiteral("/list"));
    EXPECT_EQ(m_navigator->depth(), 2);
    EXPECT_EQ(m_navigator->currentWidget(), list);
    EXPECT_TRUE(list->isVisible());
}

TEST_F(NavigatorTest, ReplaceRouteOfAClosedPageChangesNothing)
{
    QWidget *form = page(QStringLiteral("form"));
    m_navigator->push(form);
    m_navigator->pop();
    QPointer<QWidget> list = page(QStringLiteral("list"));
    auto task = m_navigator->replaceRoute(form, list);
    EXPECT_EQ(m_navigator->depth(), 1);
    EXPECT_TRUE(list.isNull()) << "the page that found no place is deleted";
    EXPECT_FALSE(QCoro::waitFor(std::move(task)).isValid());
}

TEST_F(NavigatorTest, BackHandlerTakesOverBackRequests)
{
    QWidget *editor = page(QStringLiteral("editor"));
    m_navigator->push(editor);
    int asked = 0;
    m_navigator->setBackHandler(editor, [&asked] { ++asked; });
    EXPECT_TRUE(m_navigator->maybePop());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_navigator->currentWidget(), editor);
    m_navigator->pop();
    EXPECT_EQ(m_navigator->depth(), 1);
}

class NamedRouteTest : public NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        RouteTable routes;
        routes.add(QStringLiteral("/home"), [] { return page(QStringLiteral("home")); });
        routes.add<ExamRecord>(QStringLiteral("/finish"),
                               [](const ExamRecord &exam) { return page(exam.name); });
        routes.add<QString>(QStringLiteral("/takeessaypage"),
                            [](const QString &examId) { return page(examId); });
        m_navigator->setRoutes(std::move(routes));
    }
};

TEST_F(NamedRouteTest, TypedArgumentReachesThePage)
{
    m_navigator->pushNamed(QStringLiteral("/finish"),
                           QVariant::fromValue(ExamRecord{QStringLiteral("Algebra")}));
    EXPECT_EQ(m_navigator->currentRouteName(), QStringLiteral("/finish"));
    EXPECT_EQ(m_navigator->currentWidget()->objectName(), QStringLiteral("Algebra"));

    m_navigator->pushNamed(QStringLiteral("/takeessaypage"), QVariant(QStringLiteral("exam-7")));
    EXPECT_EQ(m_navigator->currentWidget()->objectName(), QStringLiteral("exam-7"));

    m_navigator->pushNamed(QStringLiteral("/home"), QVariant(5)); // ignored argument
    EXPECT_EQ(m_navigator->currentWidget()->objectName(), QStringLiteral("home"));
}

TEST_F(NamedRouteTest, WrongArgumentFailsAndPushesNothing)
{
    struct Case
    {
        const char *label;
        QString route;
        QVariant argument;
        QString expectedInError;
    };
    const Case cases[] = {
        {"text for a record", QStringLiteral("/finish"), QVariant(QStringLiteral("Algebra")),
         QStringLiteral("QString")},
        {"missing argument", QStringLiteral("/finish"), QVariant(), QStringLiteral("no argument")},
        {"record for a text", QStringLiteral("/takeessaypage"),
         QVariant::fromValue(ExamRecord{QStringLiteral("x")}), QStringLiteral("ExamRecord")},
        {"number for a text", QStringLiteral("/takeessaypage"), QVariant(7), QStringLiteral("int")},
        {"unknown route", QStringLiteral("/nowhere"), QVariant(), QStringLiteral("No route")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QSignalSpy failed(m_navigator.get(), &Navigator::routeFailed);
        auto task = m_navigator->pushNamed(c.route, c.argument);
        EXPECT_EQ(m_navigator->depth(), 1);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), c.route);
        EXPECT_TRUE(failed.at(0).at(1).toString().contains(c.expectedInError))
            << failed.at(0).at(1).toString().toStdString();
        EXPECT_FALSE(QCoro::waitFor(std::move(task)).isValid());
    }
}

TEST_F(NamedRouteTest, ReplaceRouteNamedBuildsThePageInTheGivenPlace)
{
    QWidget *form = page(QStringLiteral("form"));
    m_navigator->push(form, QStringLiteral("/form"));
    QWidget *warning = page(QStringLiteral("warning"));
    m_navigator->push(warning);

    QSignalSpy failed(m_navigator.get(), &Navigator::routeFailed);
    m_navigator->replaceRouteNamed(form, QStringLiteral("/finish"), QVariant(3));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(m_navigator->routeWidgets().at(1), form) << "a failed build replaces nothing";

    m_navigator->replaceRouteNamed(form, QStringLiteral("/home"));
    EXPECT_EQ(m_navigator->depth(), 3);
    EXPECT_EQ(m_navigator->routeWidgets().at(1)->objectName(), QStringLiteral("home"));
    EXPECT_EQ(m_navigator->currentWidget(), warning);
}

TEST_F(NamedRouteTest, RouteTableNamesTheRequiredType)
{
    const RouteTable &routes = m_navigator->routes();
    const RouteTable::Built built =
        routes.build(QStringLiteral("/finish"), QVariant(QStringLiteral("Algebra")));
    EXPECT_EQ(built.page, nullptr);
    EXPECT_TRUE(built.error.contains(QStringLiteral("ExamRecord"))) << built.error.toStdString();
    EXPECT_EQ(routes.argumentType(QStringLiteral("/takeessaypage")),
              QMetaType::fromType<QString>());
    EXPECT_FALSE(routes.argumentType(QStringLiteral("/home")).isValid());
}

struct BarrierCase
{
    const char *label;
    bool dismissible;
    enum Action { ClickOutside, Escape, ClickInside, Button } action;
    bool expectClosed;
    QVariant expectedResult;
    bool escapeDismissible = false;
};

class DialogBarrierTest : public NavigatorTest, public ::testing::WithParamInterface<BarrierCase>
{};

TEST_P(DialogBarrierTest, ClosesOnlyAsItsOptionsAllow)
{
    const BarrierCase &c = GetParam();
    QWidget *underlying = page(QStringLiteral("underlying"));
    m_navigator->push(underlying);
    QPointer<QWidget> content = dialogWithButton(QVariant(QStringLiteral("chosen")));
    DialogOptions options;
    options.barrierDismissible = c.dismissible;
    options.escapeDismissible = c.escapeDismissible;
    auto task = m_navigator->showDialog(content, options);
    ASSERT_TRUE(m_navigator->isDialogOpen());
    EXPECT_TRUE(underlying->isVisible()) << "the page stays visible under its dialog";
    QWidget *barrier = content->parentWidget();
    auto *button = content->findChild<QPushButton *>(QStringLiteral("ok"));
    EXPECT_TRUE(button->hasFocus()) << "focus moves into the dialog";

    switch (c.action) {
    case BarrierCase::ClickOutside:
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case BarrierCase::Escape:
        QTest::keyClick(button, Qt::Key_Escape);
        break;
    case BarrierCase::ClickInside:
        QTest::mouseClick(barrier, Qt::LeftButton, {},
                          content->geometry().topLeft() + QPoint(2, 2));
        break;
    case BarrierCase::Button:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }

    EXPECT_EQ(!m_navigator->isDialogOpen(), c.expectClosed);
    if (c.expectClosed) {
        EXPECT_EQ(m_navigator->currentWidget(), underlying);
        EXPECT_EQ(QCoro::waitFor(std::move(task)), c.expectedResult);
    } else {
        EXPECT_EQ(m_navigator->currentWidget(), content.data());
        EXPECT_FALSE(task.isReady());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogBarrierTest,
    ::testing::Values(
        BarrierCase{"DismissibleClickOutside", true, BarrierCase::ClickOutside, true, QVariant()},
        BarrierCase{"DismissibleEscape", true, BarrierCase::Escape, true, QVariant()},
        BarrierCase{"DismissibleClickInside", true, BarrierCase::ClickInside, false, QVariant()},
        BarrierCase{"FixedClickOutside", false, BarrierCase::ClickOutside, false, QVariant()},
        BarrierCase{"FixedEscape", false, BarrierCase::Escape, false, QVariant()},
        BarrierCase{"FixedButton", false, BarrierCase::Button, true,
                    QVariant(QStringLiteral("chosen"))},
        BarrierCase{"DismissibleButton", true, BarrierCase::Button, true,
                    QVariant(QStringLiteral("chosen"))},
        // A settings dialog: a stray click outside keeps what was typed; Escape closes it.
        BarrierCase{"EscapeOnlyClickOutside", false, BarrierCase::ClickOutside, false, QVariant(),
                    true},
        BarrierCase{"EscapeOnlyEscape", false, BarrierCase::Escape, true, QVariant(), true}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(NavigatorTest, StackedDialogsCloseTopFirstAndPagesPushedOverADialogHideIt)
{
    QWidget *outer = dialogWithButton(QVariant(1));
    QWidget *inner = dialogWithButton(QVariant(2));
    auto outerTask = m_navigator->showDialog(outer);
    auto innerTask = m_navigator->showDialog(inner);
    EXPECT_TRUE(outer->isVisible());
    EXPECT_TRUE(inner->isVisible());

    QTest::mouseClick(inner->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(std::move(innerTask)).toInt(), 2);
    EXPECT_EQ(m_navigator->currentWidget(), outer);

    QWidget *next = page(QStringLiteral("next"));
    m_navigator->push(next);
    EXPECT_FALSE(outer->isVisible());
    m_navigator->pop();
    EXPECT_TRUE(outer->isVisible());
    m_navigator->removeRoute(outer, QVariant(3));
    EXPECT_EQ(QCoro::waitFor(std::move(outerTask)).toInt(), 3);
}

// A dialog sized as a share of the window is never narrower than its rows need (a label beside
// a long date in a narrow window), and never wider than the window leaves it.
TEST_F(NavigatorTest, ADialogSharesTheWindowButKeepsTheWidthItsRowsNeed)
{
    m_navigator->resize(1024, 750);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    auto *label = new QLabel(QStringLiteral("Objective Result Available from: Wednesday, "
                                            "September 30, 2026"));
    row->addWidget(label);
    DialogOptions options;
    options.widthFraction = 0.3;
    m_navigator->showDialog(content, options);
    QCoreApplication::processEvents();
    EXPECT_GE(content->width(), content->minimumSizeHint().width());
    EXPECT_GE(label->width(), label->minimumSizeHint().width());

    auto *narrow = new QLabel(QStringLiteral("OK?"));
    m_navigator->showDialog(narrow, options);
    QCoreApplication::processEvents();
    EXPECT_EQ(narrow->width(), qRound(1024 * 0.3));

    auto *wide = new QLabel(QString(400, QLatin1Char('x')));
    m_navigator->showDialog(wide, options);
    QCoreApplication::processEvents();
    EXPECT_LE(wide->width(), 1024 - 2 * 40);
}

TEST_F(NavigatorTest, FocusStaysInsideTheDialog)
{
    auto *field = new QPushButton(QStringLiteral("below"));
    auto *below = new QWidget;
    (new QVBoxLayout(below))->addWidget(field);
    m_navigator->push(below);
    QWidget *content = dialogWithButton(QVariant());
    m_navigator->showDialog(content, DialogOptions{false, QColor(0, 0, 0, 138), 0});
    auto *button = content->findChild<QPushButton *>(QStringLiteral("ok"));
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus()) << "Tab must not move focus to the page below";
    EXPECT_FALSE(field->hasFocus());
}

// A dialog that gave one of its controls the focus before it was shown (the confirm button, the
// field to type in) opens with the focus there, not on its first control.
TEST_F(NavigatorTest, ADialogOpensWithTheFocusItChose)
{
    m_navigator->push(page(QStringLiteral("below")));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *cancel = new QPushButton(QStringLiteral("Leave"));
    auto *confirm = new QPushButton(QStringLiteral("Save && Leave"));
    column->addWidget(cancel);
    column->addWidget(confirm);
    confirm->setFocus();
    m_navigator->showDialog(content, DialogOptions{});
    EXPECT_TRUE(confirm->hasFocus());
    EXPECT_FALSE(cancel->hasFocus());
}

TEST_F(NavigatorTest, BackgroundFillsTheNavigatorBeneathEveryRoute)
{
    auto *background = new QWidget;
    m_navigator->setBackground(background);
    m_navigator->push(page(QStringLiteral("a")));
    m_navigator->resize(1000, 750);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 1000, 750));
    // Lowest in stacking order: the first child widget.
    QWidget *lowest = nullptr;
    for (QObject *child : m_navigator->children()) {
        if (auto *w = qobject_cast<QWidget *>(child)) {
            lowest = w;
            break;
        }
    }
    EXPECT_EQ(lowest, background);
}

// A page that needs more room than the navigator has (a window on a small screen) keeps the size
// its controls need, rather than have its lower controls drawn beyond the navigator's edge, and
// scrolls: the control that takes the keyboard focus is brought into view. Given room again, it
// fills the navigator.
TEST_F(NavigatorTest, APageTallerThanTheNavigatorScrollsToEachControl)
{
    auto *tall = new QWidget;
    auto *column = new QVBoxLayout(tall);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 12; ++i) {
        auto *button = new QPushButton(QStringLiteral("Row %1").arg(i), tall);
        button->setMinimumHeight(80);
        column->addWidget(button);
        buttons << button;
    }
    m_navigator->push(tall);
    QCoreApplication::processEvents();
    ASSERT_GT(tall->minimumSizeHint().height(), m_navigator->height());
    EXPECT_GE(tall->height(), tall->minimumSizeHint().height());

    const auto shownInNavigator = [this](const QWidget *w) {
        QRect area(w->mapTo(m_navigator.get(), QPoint(0, 0)), w->size());
        for (const QWidget *p = w->parentWidget(); p && p != m_navigator.get();
             p = p->parentWidget()) {
            area &= QRect(p->mapTo(m_navigator.get(), QPoint(0, 0)), p->size());
        }
        return area & m_navigator->rect();
    };
    QPushButton *last = buttons.last();
    EXPECT_NE(shownInNavigator(last).size(), last->size()) << "shown before it was scrolled to";
    last->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownInNavigator(last).size(), last->size());
    buttons.first()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownInNavigator(buttons.first()).size(), buttons.first()->size());

    m_navigator->resize(800, 1400);
    QCoreApplication::processEvents();
    EXPECT_EQ(tall->geometry(), m_navigator->rect());
    EXPECT_EQ(shownInNavigator(last).size(), last->size());
}

} // namespace
