// The exam window, the home dashboards and the student's downloaded exams used by the keyboard
// alone: Tab reaches every control in reading order and shows where it is, Enter presses what it
// reached, and the letters and arrows answer and move through an exam whatever control holds the
// focus.
#include "../../home/loopback_server.h"
#include "../essay_taking/essay_fixture.h"
#include "focus_ring_checks.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "controls/avatar.h"
#include "controls/custom_search_bar.h"
#include "controls/keyboard_focus.h"
#include "large_screens/home/home_large.h"
#include "large_screens/taking_tests/countdown_display.h"
#include "lists/downloadedtests.h"
#include "lists/expandable_cards.h"
#include "lists/list_widgets.h"
#include "providers/rich_text_field.h"
#include "providers/symbol_palette.h"
#include "ui_test_support.h"

#include "core/service_registry.h"
#include "process/app_info.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The same Delta, however its JSON text is spaced.
QJsonDocument json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8());
}

// The widget that holds the keyboard focus now.
QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key)
{
    ASSERT_NE(focused(), nullptr);
    QTest::keyClick(focused(), key);
    ManualTimers::settle();
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 \"%2\" %3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->property("text").toString(),
             w->objectName());
}

// What is drawn around a control: its box and a little more, as the window shows it.
QImage drawnAround(const QWidget *control)
{
    QWidget *window = control->window();
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(box.adjusted(-2, -2, 2, 2)).toImage();
}

bool isTextInput(const QWidget *w)
{
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QLineEdit *>(w);
}

// Whether b comes after a as a page reads: on a lower line, or on the same line further right.
bool readsAfter(const QWidget *a, const QWidget *b)
{
    const QWidget *window = a->window();
    const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
    const bool sameLine = rb.top() < ra.bottom() && ra.top() < rb.bottom();
    return sameLine ? rb.left() >= ra.left() : rb.top() >= ra.bottom();
}

// Presses Tab from the focus of now until it comes round again, and returns the stops in the
// order reached. Every stop that is no text field shows a ring while it holds the focus and not
// after it; a text field shows its caret.
QList<QWidget *> tabRound()
{
    QList<QWidget *> stops;
    QImage withFocus;
    for (int i = 0; i < 200; ++i) {
        QWidget *before = focused();
        press(Qt::Key_Tab);
        if (before && !withFocus.isNull()) {
            EXPECT_NE(drawnAround(before), withFocus)
                << "no visible focus on " << describe(before).toStdString();
        }
        QWidget *now = focused();
        if (!now || stops.contains(now)) {
            break;
        }
        stops << now;
        withFocus = isTextInput(now) ? QImage() : drawnAround(now);
    }
    return stops;
}

// Tab (at most once round) until target holds the focus.
bool tabTo(const QWidget *target)
{
    for (int i = 0; i < 200 && focused() != target; ++i) {
        press(Qt::Key_Tab);
    }
    return focused() == target;
}

// The stops that are shown in rows (a page of one column): each reads after the one before.
void expectReadingOrder(const QList<QWidget *> &stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i) {
        EXPECT_TRUE(readsAfter(stops.at(i - 1), stops.at(i)))
            << describe(stops.at(i)).toStdString() << " comes before "
            << describe(stops.at(i - 1)).toStdString();
    }
}

// Starts a round at the first stop: the one after the last.
QList<QWidget *> roundFromFirst()
{
    QList<QWidget *> stops = tabRound();
    if (!stops.isEmpty()) {
        // The round ended where it started; begin at the stop that reads first.
        auto first = std::min_element(stops.begin(), stops.end(), [](QWidget *a, QWidget *b) {
            return readsAfter(a, b) && !readsAfter(b, a);
        });
        std::rotate(stops.begin(), first, stops.end());
    }
    return stops;
}

class KeyboardWalk : public EssayTest
{
protected:
    void SetUp() override
    {
        EssayTest::SetUp();
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }

    const AppliedTheme m_theme;
};

TEST_F(KeyboardWalk, TheRunnerIsFinishedByTheKeyboardAlone)
{
    open(downloadedExam({normalQuestion(QStringLiteral("Q1"), QStringLiteral("B")),
                         normalQuestion(QStringLiteral("Q2"), QStringLiteral("C"))}));
    ObjectiveWalkView *walk = view();
    QWidget *next = walk->nextButton();
    QWidget *previous = walk->previousButton();
    QWidget *grid = walk->gridButton();

    const QList<QWidget *> stops = roundFromFirst();
    for (QWidget *control : {previous, grid, next}) {
        EXPECT_TRUE(stops.contains(control)) << describe(control).toStdString();
    }
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](QWidget *w) {
        return qobject_cast<CountdownToggle *>(w) != nullptr;
    })) << "the countdown's toggle";
    for (int option = 0; option < 4; ++option) {
        EXPECT_TRUE(stops.contains(walk->optionRow(option))) << "option " << option;
        EXPECT_TRUE(stops.contains(walk->strikeBadge(option))) << "strike " << option;
    }
    expectReadingOrder(stops);

    // A letter answers whatever control holds the focus. Enter on "Next" moves on to the last
    // question, where "Done" takes the place of "Next": the focus lands on the question, not on
    // "Done", so that the next Enter, meant for "Next" as the one before, ends nothing.
    ASSERT_TRUE(tabTo(next));
    press(Qt::Key_B);
    press(Qt::Key_Return);
    EXPECT_EQ(walk->currentIndex(), 1);
    EXPECT_EQ(focused(), walk);
    press(Qt::Key_C);
    press(Qt::Key_Return);
    settleStores();
    EXPECT_TRUE(m_submission.sent.isEmpty()) << "an Enter meant for Next ended the exam";
    EXPECT_EQ(walk->currentIndex(), 1);

    // The grid: its cells are reached by Tab and Enter on one goes there; the focus comes back
    // to the grid's button, where the arrows still move through the exam.
    ASSERT_TRUE(tabTo(grid));
    press(Qt::Key_Return);
    QWidget *dialog = m_navigator.currentWidget();
    ASSERT_NE(dialog, walk->window());
    const QList<QWidget *> cells = dialog->findChildren<QWidget *>(QStringLiteral("gridCell"));
    ASSERT_EQ(cells.size(), 2);
    const QList<QWidget *> dialogStops = tabRound();
    for (QWidget *stop : dialogStops) {
        EXPECT_NE(qobject_cast<QAbstractButton *>(stop), nullptr) << describe(stop).toStdString();
    }
    EXPECT_TRUE(dialogStops.contains(cells.at(0)));
    EXPECT_TRUE(dialogStops.contains(cells.at(1)));
    ASSERT_TRUE(tabTo(cells.at(0)));
    press(Qt::Key_Return);
    EXPECT_EQ(walk->currentIndex(), 0);
    EXPECT_EQ(focused(), grid);
    press(Qt::Key_Right);
    EXPECT_EQ(walk->currentIndex(), 1);
    EXPECT_EQ(focused(), grid);

    // Space on an option row picks it, as a click does; "Done" finishes.
    ASSERT_TRUE(tabTo(walk->optionRow(3)));
    press(Qt::Key_Space);
    // The arrows move through the exam from an option as well; its scroll area keeps none.
    press(Qt::Key_Left);
    EXPECT_EQ(walk->currentIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(walk->currentIndex(), 1);
    ASSERT_TRUE(tabTo(walk->doneButton()));
    press(Qt::Key_Return);
    settleStores();
    ASSERT_EQ(m_submission.sent.size(), 1);
    EXPECT_EQ(m_submission.sent.at(0).answers.at(0).useranswer, QStringLiteral("B"));
    EXPECT_EQ(m_submission.sent.at(0).answers.at(1).useranswer, QStringLiteral("D"));
}

TEST_F(KeyboardWalk, TheEssayOverviewAndEditorAreUsedByTheKeyboardAlone)
{
    storeAttempt(essayOnlyExam(
        {{QStringLiteral("Define inertia."), 5}, {QStringLiteral("State Ohm's law."), 10.5}}));
    TakeEssayPageLarge *overview = openOverview();
    ASSERT_TRUE(overview->isRunning());

    const QList<QWidget *> stops = roundFromFirst();
    for (QWidget *control : {static_cast<QWidget *>(overview->submitButton()),
                             static_cast<QWidget *>(overview->questionButton(0)),
                             static_cast<QWidget *>(overview->answerButton(0)),
                             static_cast<QWidget *>(overview->questionButton(1)),
                             static_cast<QWidget *>(overview->answerButton(1))}) {
        EXPECT_TRUE(stops.contains(control)) << describe(control).toStdString();
    }
    EXPECT_TRUE(stops.contains(overview->countdown()));
    expectReadingOrder(stops);

    ASSERT_TRUE(tabTo(overview->answerButton(1)));
    press(Qt::Key_Enter);
    auto *editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
    ASSERT_NE(editor, nullptr);

    // Tab reaches the symbols, the toolbar, Save and the answer, and leaves the answer again.
    const QList<QWidget *> editorStops = tabRound();
    EXPECT_TRUE(editorStops.contains(editor->symbolsButton()));
    EXPECT_TRUE(editorStops.contains(editor->saveButton()));
    EXPECT_TRUE(editorStops.contains(editor->editor()));
    const auto toolButtons =
        std::count_if(editorStops.begin(), editorStops.end(), [editor](QWidget *w) {
            return qobject_cast<QToolButton *>(w) && w != editor->symbolsButton();
        });
    EXPECT_GE(toolButtons, 3) << "the toolbar's buttons";

    ASSERT_TRUE(tabTo(editor->editor()));
    QTest::keyClicks(focused(), QStringLiteral("Mass resists"));
    ManualTimers::settle();
    ASSERT_TRUE(tabTo(editor->saveButton()));
    press(Qt::Key_Return);
    EXPECT_TRUE(editor->isSaved());
    const std::optional<TakenExam> attempt = stored();
    ASSERT_TRUE(attempt);
    EXPECT_EQ(json(attempt->essayAnswers->answers.at(1).answer),
              json(doc(QStringLiteral("Mass resists"))));

    // Enter on the symbols button opens their panel.
    ASSERT_TRUE(tabTo(editor->symbolsButton()));
    press(Qt::Key_Return);
    EXPECT_TRUE(editor->symbolPanel()->isVisible());
}

// The answer editor holds the keyboard as it opens, however the keyboard opened it: what is typed
// goes into the answer at once. The question's dialog on the way shows the focus on each stop.
TEST_F(KeyboardWalk, TheAnswerEditorTakesTheTypingAsItOpens)
{
    storeAttempt(essayOnlyExam({{QStringLiteral("Define inertia."), 5},
                                {QStringLiteral("State Ohm's law."), 5},
                                {QStringLiteral("Name a noble gas."), 5}}));
    TakeEssayPageLarge *overview = openOverview();
    struct Way
    {
        const char *name;
        std::function<void(int question)> open;
    };
    const Way ways[] = {
        {"Enter on Answer Question",
         [overview](int question) {
             ASSERT_TRUE(tabTo(overview->answerButton(question)));
             press(Qt::Key_Return);
         }},
        {"Space on Answer Question",
         [overview](int question) {
             ASSERT_TRUE(tabTo(overview->answerButton(question)));
             press(Qt::Key_Space);
         }},
        {"Answer Question in the question's dialog",
         [this, overview](int question) {
             ASSERT_TRUE(tabTo(overview->questionButton(question)));
             press(Qt::Key_Return);
             QWidget *dialog = m_navigator.currentWidget();
             auto *edit = dialog->findChild<QPushButton *>(QStringLiteral("edit"));
             ASSERT_NE(edit, nullptr);
             const QList<QWidget *> stops = tabRound();
             EXPECT_TRUE(stops.contains(edit));
             ASSERT_TRUE(tabTo(edit));
             press(Qt::Key_Return);
         }},
    };
    for (int question = 0; question < int(std::size(ways)); ++question) {
        SCOPED_TRACE(ways[question].name);
        overview->setFocus(Qt::OtherFocusReason); // the cards are made anew after each answer
        ways[question].open(question);
        auto *editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(focused(), editor->editor());
        QTest::keyClicks(focused(), QStringLiteral("Typed"));
        EXPECT_EQ(editor->editor()->toPlainText(), QStringLiteral("Typed"));
        m_navigator.removeRoute(editor);
        ManualTimers::settle();
    }
}

TEST_F(KeyboardWalk, TheSymbolTilesAreReachedByTabAndEnterTypesOne)
{
    storeAttempt(essayOnlyExam({{QStringLiteral("Define inertia."), 5}}));
    TakeEssayPageLarge *overview = openOverview();
    ASSERT_TRUE(tabTo(overview->answerButton(0)));
    press(Qt::Key_Enter);
    auto *editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(tabTo(editor->symbolsButton()));
    press(Qt::Key_Return);
    auto *palette = editor->symbolPanel()->findChild<SymbolPalette *>();
    ASSERT_NE(palette, nullptr);

    // The first group opened by Enter on its header: each of its tiles is a stop after it.
    auto *header = palette->findChild<QToolButton *>(QStringLiteral("symbolGroupHeader"));
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(tabTo(header));
    press(Qt::Key_Return);
    QList<QToolButton *> tiles;
    for (QToolButton *tile : palette->findChildren<QToolButton *>(QStringLiteral("symbolTile"))) {
        if (tile->isVisible()) {
            tiles << tile;
        }
    }
    ASSERT_FALSE(tiles.isEmpty());
    const QList<QWidget *> stops = tabRound();
    for (QToolButton *tile : tiles) {
        EXPECT_TRUE(stops.contains(tile)) << describe(tile).toStdString();
    }

    // Enter on a tile types its symbol into the answer, which takes the focus back.
    ASSERT_TRUE(tabTo(tiles.last()));
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), editor->editor());
    ASSERT_TRUE(tabTo(editor->saveButton()));
    press(Qt::Key_Return);
    const std::optional<TakenExam> attempt = stored();
    ASSERT_TRUE(attempt);
    EXPECT_EQ(json(attempt->essayAnswers->answers.at(0).answer), json(doc(tiles.last()->text())));
}

// The button of page whose text, tooltip or name is text.
QAbstractButton *buttonIn(QWidget *page, const QString &text)
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (button->text() == text || button->toolTip() == text || button->objectName() == text) {
            return button;
        }
    }
    return nullptr;
}

// However the student leaves the answer editor, the overview's cards are made anew with the
// answer, and the keyboard goes on from the question just answered.
TEST_F(KeyboardWalk, LeavingTheAnswerEditorFocusesTheQuestionJustAnswered)
{
    storeAttempt(essayOnlyExam({{QStringLiteral("Define inertia."), 5},
                                {QStringLiteral("State Ohm's law."), 5},
                                {QStringLiteral("Name a noble gas."), 5}}));
    TakeEssayPageLarge *overview = openOverview();
    const auto pressOn = [](QWidget *page, const QString &text) {
        QAbstractButton *button = buttonIn(page, text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        ASSERT_TRUE(tabTo(button)) << text.toStdString();
        press(Qt::Key_Return);
    };
    const auto save = [](TakeUnifiedEssayLarge *editor) {
        ASSERT_TRUE(tabTo(editor->saveButton()));
        press(Qt::Key_Return);
    };
    struct Way
    {
        const char *name;
        int question;
        bool fromDialog;
        std::function<void(TakeUnifiedEssayLarge *)> leave;
    };
    const Way ways[] = {
        {"Save, then the back arrow", 1, false,
         [&](TakeUnifiedEssayLarge *editor) {
             save(editor);
             pressOn(editor, QStringLiteral("Back"));
         }},
        {"the back arrow, then Save & Leave", 0, false,
         [&, this](TakeUnifiedEssayLarge *editor) {
             pressOn(editor, QStringLiteral("Back"));
             pressOn(m_navigator.currentWidget(), QStringLiteral("confirm")); // Save & Leave
         }},
        {"from the question's dialog, Save, then back", 2, true,
         [&](TakeUnifiedEssayLarge *editor) {
             save(editor);
             pressOn(editor, QStringLiteral("Back"));
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        overview->setFocus(Qt::OtherFocusReason);
        if (way.fromDialog) {
            ASSERT_TRUE(tabTo(overview->questionButton(way.question)));
            press(Qt::Key_Return);
            pressOn(m_navigator.currentWidget(), QStringLiteral("Answer Question"));
        } else {
            ASSERT_TRUE(tabTo(overview->answerButton(way.question)));
            press(Qt::Key_Return);
        }
        auto *editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(focused(), QStringLiteral("Answered"));
        way.leave(editor);
        ManualTimers::settle();
        ASSERT_EQ(m_navigator.currentWidget(), overview);
        QPushButton *answered = overview->answerButton(way.question);
        EXPECT_EQ(answered->text(), QStringLiteral("View Answer"));
        EXPECT_EQ(focused(), answered);
        EXPECT_TRUE(showsFocusRing(answered));
        // Tab goes on through the cards as they read.
        press(Qt::Key_Tab);
        QWidget *next = overview->questionButton(way.question + 1);
        if (next) {
            EXPECT_EQ(focused(), next);
        }
    }
}

// A question or option field of the exam and assignment editors: Tab goes on to the next
// control, as in every other field, and types nothing.
TEST(QuestionField, TabLeavesTheFieldForTheNextControl)
{
    const AppliedTheme theme;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    CustomQuillField::Fields fields;
    fields.label = QStringLiteral("Question");
    auto *field = new CustomQuillField(fields, &window);
    auto *next = new QPushButton(QStringLiteral("NEXT"), &window);
    column->addWidget(field);
    column->addWidget(next);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field->editor(), QStringLiteral("2 + 3"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), next);
    EXPECT_EQ(field->editor()->toPlainText(), QStringLiteral("2 + 3"));
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), field->editor());
}

class DashboardWalk : public KeyboardWalk, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        KeyboardWalk::SetUp();
        ServiceRegistry::instance().set<AppInfo>(
            QString::fromLatin1(AppInfo::serviceName),
            std::make_shared<FakeAppInfo>(QStringLiteral("1.5.0")));
        LoopbackServer::Response response;
        response.body = R"({"version": "1.5.0", "notes": ""})";
        m_server.setResponse(response);
        m_user.store<TakenExam>(UserStore::PendingObjSubmissions);
    }

    void TearDown() override
    {
        KeyboardWalk::TearDown();
        ServiceRegistry::instance().remove(QString::fromLatin1(AppInfo::serviceName));
    }

    LoopbackServer m_server;
};

TEST_P(DashboardWalk, EveryTileAndButtonIsReachedAndEnterOpensIt)
{
    UserStats stats = currentUserStats();
    stats.role = QString::fromLatin1(GetParam());
    stats.allowed = allowedForRole(stats.role);
    setCurrentUserStats(stats);
    auto *home = new HomeLarge(m_server.url(QStringLiteral("/latest.json")));
    QSignalSpy finished(home, &HomeLarge::updateCheckFinished);
    m_navigator.setRoot(home);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    home->setFocus(Qt::OtherFocusReason);

    const QList<QWidget *> stops = tabRound();
    const QStringList captions = home->visibleCaptions();
    ASSERT_FALSE(captions.isEmpty());
    for (const QString &caption : captions) {
        QWidget *tile = home->featureButton(caption)->button();
        EXPECT_TRUE(stops.contains(tile)) << caption.toStdString();
        // The ring shows whole around the tile, its bottom edge as well.
        EXPECT_EQ(ringSidesMissing(tile, home->optionsButton()).join(u',').toStdString(), "")
            << caption.toStdString();
    }
    EXPECT_TRUE(stops.contains(home->optionsButton()));
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](QWidget *w) {
        return qobject_cast<Avatar *>(w) != nullptr;
    })) << "the avatar";

    // Enter opens what the last tile opens.
    QWidget *last = home->featureButton(captions.last())->button();
    ASSERT_TRUE(tabTo(last));
    const int depth = m_navigator.depth();
    press(Qt::Key_Return);
    EXPECT_EQ(m_navigator.depth(), depth + 1);
}

// The options menu, opened by Enter on its button in the window's corner, opens beside the
// button and wholly inside the window, a window smaller than the screen.
TEST_P(DashboardWalk, TheOptionsMenuOpensInsideTheWindow)
{
    UserStats stats = currentUserStats();
    stats.role = QString::fromLatin1(GetParam());
    stats.allowed = allowedForRole(stats.role);
    setCurrentUserStats(stats);
    m_navigator.resize(600, 450);
    m_navigator.move(0, 0);
    auto *home = new HomeLarge(m_server.url(QStringLiteral("/latest.json")));
    m_navigator.setRoot(home);
    ManualTimers::settle();
    home->setFocus(Qt::OtherFocusReason);

    ASSERT_TRUE(tabTo(home->optionsButton()));
    press(Qt::Key_Return);
    QMenu *menu = home->optionsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QRect window = m_navigator.geometry();
    const QRect shown = menu->geometry();
    EXPECT_TRUE(window.contains(shown)) << "menu " << shown.x() << "," << shown.y() << " "
                                        << shown.width() << "x" << shown.height();
    const QRect button(home->optionsButton()->mapToGlobal(QPoint(0, 0)),
                       home->optionsButton()->size());
    EXPECT_FALSE(shown.contains(button.center())) << "the menu covers its button";
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(Roles, DashboardWalk, ::testing::Values("teacher", "student"));

// The student's empty Assignments page at the smallest window, walked by Tab: every button shows
// the application's ring and nothing more, its own face drawn the same with the focus as
// without (no focus rectangle of the style inside the ring).
TEST_F(KeyboardWalk, TheEmptyAssignmentsPageShowsOneFocusIndicationOnEachButton)
{
    m_navigator.resize(1000, 750);
    auto *page = new DownloadedAssignments;
    m_navigator.push(page);
    ManualTimers::settle();
    page->setFocus(Qt::OtherFocusReason);
    const QList<QWidget *> stops = roundFromFirst();
    QStringList buttons;
    for (QWidget *stop : stops) {
        auto *button = qobject_cast<QAbstractButton *>(stop);
        if (!button) {
            continue;
        }
        buttons << button->text();
        ASSERT_TRUE(tabTo(button));
        EXPECT_TRUE(showsFocusRing(button)) << describe(button).toStdString();
        const QImage focusedFace = button->grab().toImage();
        page->setFocus(Qt::OtherFocusReason);
        ManualTimers::settle();
        EXPECT_EQ(button->grab().toImage(), focusedFace)
            << "a second focus indication on " << describe(button).toStdString();
    }
    EXPECT_TRUE(buttons.contains(QStringLiteral("Download Assignments"))) << "the page's button";
}

// The student's downloaded exams at the application's smallest window, on a clock the test
// moves.
class DownloadedExamsWalk : public KeyboardWalk
{
protected:
    void SetUp() override
    {
        KeyboardWalk::SetUp();
        m_navigator.resize(1000, 750);
        // Starts at 10:00 and 11:00 on 5 March 2025.
        for (int hour : {10, 11}) {
            Exam exam;
            exam.id = QStringLiteral("e%1").arg(hour);
            exam.name = QStringLiteral("Exam at %1").arg(hour);
            exam.duration = 45;
            exam.pin = QStringLiteral("Pin-7");
            exam.startDate = at(hour, 0).toUtc();
            exam.latestTime = at(hour, 30).toUtc();
            exam.objResult = at(hour + 2, 0).toUtc();
            exam.questions = {Question{}};
            m_user.put(UserStore::DownloadedExams, *exam.id, exam);
        }
    }

    static DateTime at(int hour, int minute, int second = 0)
    {
        return DateTime::fromLocal(2025, 3, 5, hour, minute, second).value();
    }

    Downloadedtests *openDownloaded()
    {
        DownloadedtestsSetup setup;
        setup.now = [this] {
            return m_now;
        };
        setup.timers = m_timers.factory();
        setup.settings = SettingsLauncher{};
        auto *page = new Downloadedtests(setup);
        m_navigator.push(page);
        ManualTimers::settle();
        page->setFocus(Qt::OtherFocusReason);
        return page;
    }

    DateTime m_now = at(9, 59, 55);
    ManualTimers m_timers;
};

TEST_F(DownloadedExamsWalk, TabFollowsThePageAsItReads)
{
    Downloadedtests *page = openDownloaded();
    const QList<QWidget *> stops = roundFromFirst();
    expectReadingOrder(stops);
    QWidget *bar = page->scaffold()->topBar();
    for (const char *action : {"Exam Tips", "Download New Exams", "Select"}) {
        EXPECT_TRUE(stops.contains(bar->findChild<QWidget *>(QString::fromLatin1(action))))
            << action;
    }
    EXPECT_TRUE(stops.contains(page->scaffold()->searchBar()->findChild<QLineEdit *>()));
    for (const QString &key : page->cards()->keys()) {
        ExpandableCard *card = page->cards()->card(key);
        EXPECT_TRUE(stops.contains(card)) << key.toStdString();
        EXPECT_TRUE(
            stops.contains(card->header()->findChild<QWidget *>(QStringLiteral("Exam menu"))))
            << key.toStdString();
    }

    // Enter opens a card, whose button is the next stop; the bar's actions still come first.
    ExpandableCard *first = page->cards()->card(QStringLiteral("e10"));
    ASSERT_TRUE(tabTo(first));
    press(Qt::Key_Return);
    ASSERT_TRUE(first->isExpanded());
    const QList<QWidget *> opened = roundFromFirst();
    expectReadingOrder(opened);
    EXPECT_TRUE(opened.contains(first->body()->findChild<QWidget *>(QStringLiteral("mainButton"))));
}

// The list is made again every 10 seconds: a card whose exam turns available as the clock
// passes its start keeps the keyboard's focus on the same control, and Tab goes on from there.
TEST_F(DownloadedExamsWalk, TheFocusStaysOnACardMadeAnewAsItsExamTurnsAvailable)
{
    const auto headerMenu = [](ExpandableCard *card) {
        return card->header()->findChild<QWidget *>(QStringLiteral("Exam menu"));
    };
    const auto bodyButton = [](ExpandableCard *card) {
        return card->body() ? card->body()->findChild<QWidget *>(QStringLiteral("mainButton"))
                            : nullptr;
    };
    struct Case
    {
        const char *name;
        bool expanded;
        std::function<QWidget *(ExpandableCard *)> control;
    };
    const Case cases[] = {
        {"the card", false,
         [](ExpandableCard *card) {
             return card;
         }},
        {"its menu", false, headerMenu},
        {"its open body's button", true, bodyButton},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        m_now = at(9, 59, 55);
        Downloadedtests *page = openDownloaded();
        ExpandableCard *card = page->cards()->card(QStringLiteral("e10"));
        ASSERT_NE(card, nullptr);
        card->setExpanded(row.expanded);
        ASSERT_TRUE(tabTo(row.control(card)));

        m_now = at(10, 0, 5);
        m_timers.advance(Downloadedtests::refreshInterval);
        ASSERT_EQ(page->cards()->card(QStringLiteral("e10")), card);
        EXPECT_EQ(card->header()->findChild<QLabel *>(QStringLiteral("status"))->text(),
                  QStringLiteral("Available Now"));
        EXPECT_EQ(focused(), row.control(card));
        EXPECT_TRUE(showsFocusRing(focused()));
        press(Qt::Key_Tab);
        QWidget *next = row.control(card) == card ? headerMenu(card)
                                                  : page->cards()->card(QStringLiteral("e11"));
        EXPECT_EQ(focused(), next);
        m_navigator.removeRoute(page);
        ManualTimers::settle();
    }
}

// A card's menu opened by Enter stays open through the refresh, which waits for it to close: the
// student reads it to the end, and the focus comes back to the menu's button.
TEST_F(DownloadedExamsWalk, AnOpenCardMenuOutlastsTheRefresh)
{
    Downloadedtests *page = openDownloaded();
    ExpandableCard *card = page->cards()->card(QStringLiteral("e10"));
    const auto menuButton = [card] {
        return card->header()->findChild<QWidget *>(QStringLiteral("Exam menu"));
    };
    ASSERT_TRUE(tabTo(menuButton()));
    bool stayedOpen = false;
    QTimer::singleShot(0, &m_navigator, [&] {
        const QPointer<QWidget> menu = QApplication::activePopupWidget();
        m_now = at(10, 0, 5);
        m_timers.advance(Downloadedtests::refreshInterval);
        stayedOpen = menu && menu->isVisible();
        if (menu) {
            menu->close();
        }
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(focused(), menuButton());
    m_timers.advance(Downloadedtests::refreshInterval);
    EXPECT_EQ(card->header()->findChild<QLabel *>(QStringLiteral("status"))->text(),
              QStringLiteral("Available Now"));
    EXPECT_EQ(focused(), menuButton());
}

// The ⋮ menu of a card at the right edge of a window smaller than the screen, opened by Enter on
// its button, opens beside the button and wholly inside the window: the student's cards and the
// tiles of every other list.
TEST_F(DownloadedExamsWalk, ACardMenuAtTheRightEdgeOpensInsideTheWindow)
{
    m_navigator.resize(600, 450);
    m_navigator.move(0, 0);
    struct Case
    {
        const char *name;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"a downloaded exam's card",
         [this] {
             Downloadedtests *page = openDownloaded();
             return page->cards()
                 ->card(QStringLiteral("e10"))
                 ->header()
                 ->findChild<QWidget *>(QStringLiteral("Exam menu"));
         }},
        {"a list's tile",
         [this]() -> QWidget * {
             auto *page = new QWidget;
             auto *column = new QVBoxLayout(page);
             ListTileSpec spec;
             spec.title = QStringLiteral("Algebra");
             spec.color = Qt::darkBlue;
             spec.menu = {{QStringLiteral("Edit"),
                           [] {
                           }},
                          {QStringLiteral("Delete"), [] {
                           }}};
             auto *tile = new ListTile(spec, {}, {}, m_timers.factory(), page);
             column->addWidget(tile);
             column->addStretch(1);
             m_navigator.push(page);
             ManualTimers::settle();
             page->setFocus(Qt::OtherFocusReason);
             return tile->menuButton();
         }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The window is the active one again once the menu before has closed.
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
        QWidget *button = row.open();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(tabTo(button));
        // The menu runs its own loop while it shows.
        QRect shown;
        QTimer::singleShot(0, &m_navigator, [&shown] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                shown = menu->geometry();
                menu->close();
            }
        });
        press(Qt::Key_Return);
        ASSERT_FALSE(shown.isEmpty()) << "no menu";
        const QRect window = m_navigator.geometry();
        EXPECT_TRUE(window.contains(shown)) << "menu " << shown.x() << "," << shown.y() << " "
                                            << shown.width() << "x" << shown.height();
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(shown.intersects(at)) << "the menu covers its button";
        m_navigator.removeRoute(m_navigator.currentWidget());
        ManualTimers::settle();
    }
}

} // namespace
