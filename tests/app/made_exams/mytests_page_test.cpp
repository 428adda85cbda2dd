/*
 * Drives the My Exams page through its widgets and checks what ends up in the store, the recycle
 * bin, the snack bars, the navigator and the copy slots. Exams go into the store through putExam,
 * open() pushes the page and keeps it in m_page, and the other helpers of the fixture go through
 * that pointer, so open() has to come first. The fixture supplies clock and timers, so a test sets
 * the time by changing m_now or advancing m_timers instead of waiting. Snack bars and questions
 * from a tile's menu are checked straight after menu(), while store changes and route changes are
 * waited for with processUntil.
 */
#include "lists_fixture.h"

#include "constants/colors.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "lists/list_toolkit.h"
#include "lists/mytests.h"
#include "providers/copied_table.h"
#include "providers/copy_slots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

class MytestsTest : public ListsTest
{
protected:
    void TearDown() override
    {
        // The slots are reached through free functions and belong neither to the page nor to the
        // fixture, so what one test copies would still be there for the next one in the same
        // process.
        copiedExam().reset();
        copiedEssay().reset();
        copiedQuestion().reset();
        copiedTable().reset();
        ListsTest::TearDown();
    }

    Mytests *open()
    {
        // The page takes its time from the fixture: the upload gate is measured against m_now, and
        // a long press fires when m_timers is advanced.
        auto *page = push(new Mytests(clock(), m_timers.factory()));
        m_page = page;
        return page;
    }

    // Names in the order the page lists them, after search and sorting. They come from the page's
    // data and not from the tiles, so the answer does not depend on which tiles are built.
    QStringList listed() const
    {
        QStringList names;
        for (const Exam &exam : m_page->filteredExams()) {
            names << exam.name;
        }
        return names;
    }
    // The text goes in through the line edit, as typing would. Tests read the filtered list right
    // after this call without running the event loop.
    void search(const QString &text) { m_page->scaffold()->searchBar()->lineEdit()->setText(text); }
    QString title() const { return m_page->scaffold()->topBar()->title(); }
    // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test goes
    // on after the failure is recorded.
    void press(const QString &tooltip)
    {
        QToolButton *action = m_page->scaffold()->topBar()->action(tooltip);
        ASSERT_NE(action, nullptr) << tooltip.toStdString();
        // isVisibleTo asks whether the button would show if the page did, so it works without a
        // window on the screen. It matters because the bar's actions change with selection mode.
        ASSERT_TRUE(action->isVisibleTo(m_page)) << tooltip.toStdString();
        action->click();
    }
    // The built tile of the exam named name.
    ListTile *tile(const QString &name) const
    {
        // Keys and tiles share one index, so the place of the name among the visible keys finds
        // its tile. A name that is not listed gives null, which a test can also use to wait for a
        // new exam to appear.
        const qsizetype index = m_page->scaffold()->visibleKeys().indexOf(name);
        return index < 0 ? nullptr : m_page->scaffold()->tile(int(index));
    }
    // Runs the tile's menu entry and lets the page react.
    void menu(const QString &name, const QString &entry)
    {
        ListTile *shown = tile(name);
        ASSERT_NE(shown, nullptr) << name.toStdString();
        // triggerMenu returns false when the menu has no entry with this text, so a wrong wording
        // fails here and not in a later check.
        ASSERT_TRUE(shown->triggerMenu(entry)) << entry.toStdString();
        QCoreApplication::processEvents();
    }

    // Turns null by itself once the page is deleted, so a test can still ask about the page after
    // its route was replaced.
    QPointer<Mytests> m_page;
};

TEST_F(MytestsTest, EmptyStoreShowsItsEmptyPageAndCreateExamReplacesTheList)
{
    Mytests *page = open();
    ASSERT_TRUE(page->scaffold()->isShowingEmpty());
    EmptyStatePage *empty = page->scaffold()->emptyPage();
    EXPECT_EQ(empty->title(), u"MY EXAMS"_s);
    EXPECT_EQ(empty->line(), u"No Exams Created Yet"_s);
    EXPECT_EQ(empty->backButton()->text(), u"Create Exam"_s);

    // The depth tells a replaced route from a pushed one: a push would leave it one higher, a
    // replacement leaves it equal.
    const int depth = m_navigator.depth();
    empty->backButton()->click();
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == u"/createexam"; }));
    EXPECT_EQ(m_navigator.depth(), depth);
    // The replaced page may be deleted already or still be waiting for its deletion, so either
    // state counts as closed. The null check comes first so that isOpen is asked about a living
    // page.
    EXPECT_TRUE(m_page.isNull() || !Navigator::isOpen(m_page));
}

TEST_F(MytestsTest, NoResultsViewNamesTheSearchAndClearSearchLeavesTheBox)
{
    putExam(exam(u"Algebra"_s, 1));
    putExam(exam(u"Biology"_s, 2));
    Mytests *page = open();
    // Biology was made with 2 and Algebra with 1: before the sort menu is used, the higher number
    // comes first, which here is the reverse of the order by name.
    EXPECT_EQ(listed(), (QStringList{u"Biology"_s, u"Algebra"_s}));

    search(u"chem"_s);
    NoResultsView *none = page->scaffold()->noResults();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->line(), u"No exams found for \"chem\""_s);
    EXPECT_TRUE(listed().isEmpty());

    none->clearButton()->click();
    EXPECT_EQ(listed(), (QStringList{u"Biology"_s, u"Algebra"_s}));
    // Clearing drops the filter the page works with but not the text in the box, so the two differ
    // until the text is edited again.
    EXPECT_EQ(page->scaffold()->searchText(), QString());
    EXPECT_EQ(page->scaffold()->searchBar()->lineEdit()->text(), u"chem"_s);

    // An empty store shows the empty page whatever the search says.
    search(u"zzz"_s);
    // waitFor runs the event loop until the deletion has finished, so both exams are gone from the
    // store before the empty page is expected.
    ASSERT_TRUE(QCoro::waitFor(exams().deleteKey(u"Algebra"_s)).ok());
    ASSERT_TRUE(QCoro::waitFor(exams().deleteKey(u"Biology"_s)).ok());
    ASSERT_TRUE(processUntil([page] { return page->scaffold()->isShowingEmpty(); }));
}

TEST_F(MytestsTest, TilesShowStartTypeAndCompleteness)
{
    // The third argument becomes the day of the start date: 19 is shown below as "Wed, Mar 19,
    // 2025".
    Exam incomplete = exam(u"Draft"_s, 1, 19);
    incomplete.isComplete = false;
    putExam(incomplete);
    putExam(exam(u"Final"_s, 2, 20));
    open();
    ListTile *draft = tile(u"Draft"_s);
    ListTile *done = tile(u"Final"_s);
    ASSERT_TRUE(draft && done);
    EXPECT_EQ(draft->subtitle(), u"Starts: Wed, Mar 19, 2025 | Objective Only Exam"_s);
    EXPECT_EQ(draft->toolTip(), u"Draft"_s);
    EXPECT_EQ(done->color(), Colors::secondary);
    // rgb() leaves the alpha out, so the colour is compared exactly and the opacity separately.
    // The opacity needs a tolerance because QColor stores it as an integer, which cannot hold 0.7
    // exactly.
    EXPECT_EQ(draft->color().rgb(), Colors::accent.rgb());
    EXPECT_NEAR(draft->color().alphaF(), 0.7, 0.01);

    // The sort menu switches to names.
    QToolButton *sort = m_page->scaffold()->topBar()->action(u"Sort"_s);
    ASSERT_NE(sort, nullptr);
    ASSERT_EQ(sort->menu()->actions().size(), 2);
    // The order before the switch has to differ from the order by name, or triggering the entry
    // would prove nothing.
    EXPECT_EQ(listed(), (QStringList{u"Final"_s, u"Draft"_s}));
    sort->menu()->actions().at(1)->trigger();
    // The menu's entry runs once the menu is done with the click.
    EXPECT_TRUE(processUntil([this] { return listed() == QStringList{u"Draft"_s, u"Final"_s}; }));
}

// One row of the upload gate: an exam's start and completeness, and the refusal they lead to.
struct UploadCase
{
    const char *name;
    // Counted from m_now, so a negative value is an exam that has already started.
    qint64 startSecsFromNow;
    bool complete;
    const char16_t *snack; // none: the upload page replaces the list
};

class MytestsUpload : public MytestsTest, public ::testing::WithParamInterface<UploadCase>
{};

// The start date is judged before completeness. An exam 3600 seconds ahead and incomplete fails
// both tests and gets the message about the date; at 3601 seconds the date passes and the same
// exam is refused as incomplete.
TEST_P(MytestsUpload, GatesOnStartThenCompleteness)
{
    const UploadCase &c = GetParam();
    Exam made = exam(u"Algebra"_s);
    made.startDate = m_now.addSecs(c.startSecsFromNow).toUtc();
    made.isComplete = c.complete;
    putExam(made);
    open();
    const int depth = m_navigator.depth();
    menu(u"Algebra"_s, u"Upload"_s);
    // A refusal is finished when menu() returns, so it is checked without waiting, and the list
    // must still be the current widget.
    if (c.snack) {
        EXPECT_EQ(m_snacks.lastMessage(), QString::fromUtf16(c.snack));
        EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
        return;
    }
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == u"uploadexam"; }));
    // An unchanged depth means that the upload page took the place of the list and was not put on
    // top of it.
    EXPECT_EQ(m_navigator.depth(), depth);
    EXPECT_TRUE(m_snacks.messages().isEmpty());
}

// 3600 and 3601 lie on the two sides of the limit: exactly one hour ahead is still too close, one
// second more is enough. The row names become parts of the test names, so they must be unique and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MytestsUpload,
    ::testing::Values(
        UploadCase{"ExactlyOneHourAheadEvenIncomplete", 3600, false,
                   u"The exam start date is too close. Set start date at least 1 hour from now"},
        UploadCase{"AlreadyStarted", -60, true,
                   u"The exam start date is too close. Set start date at least 1 hour from now"},
        UploadCase{"LaterButIncomplete", 3601, false, u"Exam is not complete"},
        UploadCase{"LaterAndComplete", 3601, true, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MytestsTest, EssayActionsAndCopySlots)
{
    Exam poems = exam(u"Poems"_s, 1);
    // With no objective questions and an essay, Poems is what the page treats as an essay-only
    // exam; removing the essay would leave nothing in it.
    poems.questions.clear();
    poems.essay = Essay{u"Part B"_s, {EssayQuestion{}}, 30, {}};
    // The flag and the essay are separate fields and have to be set together; the check after the
    // removal expects both to be cleared together too.
    poems.hasEssay = true;
    Exam algebra = exam(u"Algebra"_s, 2);
    Exam mixed = exam(u"Mixed"_s, 3);
    // The essay is present but its list of questions is empty, which is the edge case for "Copy
    // Essay" further down.
    mixed.essay = Essay{u"Part B"_s, {}, 20, {}};
    mixed.hasEssay = true;
    for (const Exam &made : {poems, algebra, mixed}) {
        putExam(made);
    }
    open();

    menu(u"Poems"_s, u"Remove essay"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"You cant perform this action for essay only examss"_s);
    EXPECT_EQ(dialog(), nullptr);
    // Comparing the whole exam shows that the refused action wrote nothing.
    EXPECT_EQ(exams().get(u"Poems"_s), poems);

    menu(u"Algebra"_s, u"Copy Essay"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"No Essay Available"_s);
    // Without an essay the slot has to stay without a value; an empty essay in it would count as
    // something to paste.
    EXPECT_FALSE(copiedEssay().has_value());
    menu(u"Algebra"_s, u"Copy"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam copied successfuly"_s);
    EXPECT_EQ(copiedExam(), algebra);
    // An essay part without questions is still an essay to copy.
    menu(u"Mixed"_s, u"Copy Essay"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Essay copied successfuly"_s);
    EXPECT_EQ(copiedEssay(), mixed.essay);

    // Removing the essay keeps the completion flag and writes the exam back under its name.
    menu(u"Mixed"_s, u"Remove essay"_s);
    ASSERT_NE(dialog(), nullptr);
    tryToDismiss();
    // The question is still open after the attempt to dismiss it, so the "Yes" below answers this
    // same dialog.
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    ASSERT_TRUE(processUntil([this] { return !exams().get(u"Mixed"_s)->hasEssay; }));
    // The expected exam is the original with just the two essay fields changed, so the comparison
    // would also catch a lost question, duration or completion flag.
    Exam expected = mixed;
    expected.hasEssay = false;
    expected.essay.reset();
    EXPECT_EQ(exams().get(u"Mixed"_s), expected);

    // The menu's wording follows has_essay; the refusals of the two view entries.
    Exam draft = exam(u"Draft"_s, 4);
    draft.isComplete = false;
    putExam(draft);
    // The page hears of the new exam through the event loop, so its tile is not there yet when
    // putExam returns.
    ASSERT_TRUE(processUntil([this] { return tile(u"Draft"_s) != nullptr; }));
    // False means that the entry is missing: Draft has no essay, so its menu offers nothing to
    // remove.
    EXPECT_FALSE(tile(u"Draft"_s)->triggerMenu(u"Remove essay"_s));
    menu(u"Draft"_s, u"View/Edit"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam isn’t Completed"_s);
    menu(u"Draft"_s, u"View/Edit Essay"_s);
    // Draft is incomplete and also has no essay; for the essay entry the missing essay is the
    // reason given.
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam has no essay"_s);
}

// What one teacher copies is that teacher's: once another account signs in on this computer,
// the create-exam screen has nothing to paste (not the exam with its answer key), and the essay,
// question and table slots are empty too. The new account's own copies work as before.
TEST_F(MytestsTest, AnotherAccountSigningInFindsNothingToPaste)
{
    Exam algebra = exam(u"Algebra"_s, 2);
    algebra.questions.first().correctanswer = u"C"_s;
    algebra.essay = Essay{u"Part B"_s, {EssayQuestion{}}, 20, {}};
    algebra.hasEssay = true;
    putExam(algebra);
    open();
    menu(u"Algebra"_s, u"Copy"_s);
    menu(u"Algebra"_s, u"Copy Essay"_s);
    // Both slots must be filled at this point, otherwise finding them empty after the change of
    // account would prove nothing.
    ASSERT_EQ(copiedExam(), algebra);
    ASSERT_EQ(copiedEssay(), algebra.essay);
    // What the question and table editors put aside for this teacher.
    copiedQuestion() = algebra.questions.first();
    copiedTable() = TableData{1, 1, {{u"answer key"_s}}, {}};

    // teacher-1 signs out and teacher-2 signs in: the sign-in opens teacher-2's stores.
    m_navigator.setRoot(new QWidget);
    // Widgets released with deleteLater live on until the event loop reaches them. Sending these
    // events now removes teacher-1's page before the store user changes, so it cannot react to
    // teacher-2's stores.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setCurrentStoreUser(u"teacher-2"_s);
    // The returned store is not used; the call is made because it opens the store. It has to
    // follow setCurrentStoreUser, which decides whose store that is.
    m_user.store<Exam>(UserStore::Exams);
    m_navigator.pushNamed(Routes::createExam);
    QCoreApplication::processEvents();
    auto *create = qobject_cast<CreateExamLarge *>(m_navigator.currentWidget());
    ASSERT_NE(create, nullptr);
    QWidget *holder = create->findChild<QWidget *>(u"paste"_s);
    ASSERT_NE(holder, nullptr);
    auto *paste = qobject_cast<QAbstractButton *>(holder);
    // The name "paste" may belong to the button itself or to a widget around it, so the search
    // goes one step further when the cast gives null.
    if (!paste) {
        paste = holder->findChild<QAbstractButton *>();
    }
    ASSERT_NE(paste, nullptr);
    paste->click();
    QCoreApplication::processEvents();
    // With something to paste a dialog would offer it; with empty slots there is just the message.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(m_snacks.lastMessage(), u"No Paste options Availiable"_s);
    EXPECT_FALSE(copiedExam().has_value());
    EXPECT_FALSE(copiedEssay().has_value());
    EXPECT_FALSE(copiedQuestion().has_value());
    EXPECT_FALSE(copiedTable().has_value());

    // teacher-2 copies an exam of teacher-2's own: it is there to paste.
    m_navigator.setRoot(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Exam physics = exam(u"Physics"_s, 5);
    putExam(physics);
    open();
    menu(u"Physics"_s, u"Copy"_s);
    EXPECT_EQ(copiedExam(), physics);
}

struct ChooserCase
{
    const char *name;
    bool objective;
    // No value means that the exam has no essay at all, while 0 means an essay without questions.
    // The page has to offer the same buttons for both.
    std::optional<int> essayQuestions;
    QStringList buttons;
};

class MytestsChooser : public MytestsTest, public ::testing::WithParamInterface<ChooserCase>
{};

TEST_P(MytestsChooser, ButtonsFollowTheExamsContent)
{
    const ChooserCase &c = GetParam();
    Exam made = exam(u"Algebra"_s);
    if (!c.objective) {
        made.questions.clear();
    }
    if (c.essayQuestions) {
        made.essay = Essay{};
        // resize fills the list with default questions; the chooser is tested on their number, not
        // on their content.
        made.essay->questions.resize(*c.essayQuestions);
        made.hasEssay = true;
    }
    putExam(made);
    open();
    QTest::mouseClick(tile(u"Algebra"_s), Qt::LeftButton);
    ASSERT_TRUE(processUntil([this] { return dialog() != nullptr; }));
    QStringList offered;
    // The complete list of texts is compared, so an extra button, a missing one or another order
    // fails the test.
    for (QAbstractButton *button : dialog()->findChildren<QAbstractButton *>()) {
        offered << button->text();
    }
    EXPECT_EQ(offered, c.buttons);
    tryToDismiss();
    EXPECT_NE(dialog(), nullptr);
}

// For the chooser an essay counts once it has a question, unlike for "Copy Essay", which accepts
// an empty one. With 0 essay questions and no objective part nothing can be opened, and "Close" is
// the one button left.
INSTANTIATE_TEST_SUITE_P(
    Table, MytestsChooser,
    ::testing::Values(
        ChooserCase{
            "ObjectiveOnly", true, std::nullopt, {u"Preview Objective"_s, u"Edit Objective"_s}},
        ChooserCase{
            "Both",
            true,
            1,
            {u"Preview Objective"_s, u"Edit Objective"_s, u"Preview Essay"_s, u"Edit Essay"_s}},
        ChooserCase{"EssayOnly", false, 2, {u"Preview Essay"_s, u"Edit Essay"_s}},
        ChooserCase{
            "EssayWithoutQuestions", true, 0, {u"Preview Objective"_s, u"Edit Objective"_s}},
        ChooserCase{"NothingToOpen", false, 0, {u"Close"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MytestsTest, ChooserClosesBeforeOpeningItsScreen)
{
    Exam made = exam(u"Algebra"_s);
    made.essay = Essay{u"Part B"_s, {EssayQuestion{}}, 30, {}};
    made.hasEssay = true;
    putExam(made);
    open();
    QTest::mouseClick(tile(u"Algebra"_s), Qt::LeftButton);
    ASSERT_TRUE(processUntil([this] { return dialog() != nullptr; }));
    // Read while the chooser is up. The same depth with the preview shown, and no dialog open,
    // means that the chooser did not stay underneath the new screen.
    const int depth = m_navigator.depth();
    ASSERT_TRUE(pressInDialog(u"Preview Objective"_s));
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentRouteName() == u"/preview"; }));
    EXPECT_EQ(m_navigator.depth(), depth);
    EXPECT_FALSE(m_navigator.isDialogOpen());
}

TEST_F(MytestsTest, DeleteMovesTheExamToTheBinWithItsDeletionTime)
{
    putExam(exam(u"Algebra"_s));
    putExam(exam(u"Biology"_s));
    open();
    menu(u"Algebra"_s, u"Delete"_s);
    ASSERT_NE(dialog(), nullptr);
    tryToDismiss();
    // This press works because the attempt to dismiss the question before it had no effect.
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    ASSERT_TRUE(processUntil([this] { return listed() == QStringList{u"Biology"_s}; }));
    EXPECT_FALSE(exams().confirm(u"Algebra"_s));
    const std::optional<RecycledExam> binned = examBin().get(u"Algebra"_s);
    ASSERT_TRUE(binned.has_value());
    EXPECT_EQ(binned->exam, exam(u"Algebra"_s));
    EXPECT_EQ(binned->previousKey, u"Algebra"_s);
    // The deletion time comes from the fixture's clock, so it can be compared exactly.
    // isAtSameMomentAs compares the instant, whatever time zone either value is kept in.
    EXPECT_TRUE(binned->deletedAt.isAtSameMomentAs(m_now));
    // Deleting one exam shows no message, while the bulk delete reports a count.
    EXPECT_TRUE(m_snacks.messages().isEmpty());

    // "No" keeps the exam.
    menu(u"Biology"_s, u"Delete"_s);
    ASSERT_TRUE(pressInDialog(u"No"_s));
    EXPECT_TRUE(exams().confirm(u"Biology"_s));
}

TEST_F(MytestsTest, BulkDeleteTakesTheWholeSelectionInOrder)
{
    for (const QString &name : {u"Algebra"_s, u"Biology"_s, u"Chemistry"_s, u"Drama"_s}) {
        putExam(exam(name));
    }
    Mytests *page = open();
    // "Delete selected" with nothing selected does nothing.
    press(u"Select"_s);
    EXPECT_EQ(title(), u"0 selected"_s);
    press(u"Delete selected"_s);
    EXPECT_EQ(dialog(), nullptr);

    // The keys are selected in another order than the exams were stored in, and through the page
    // itself, since this test is about the deletion and not about tapping.
    page->toggleSelected(u"Chemistry"_s);
    page->toggleSelected(u"Algebra"_s);
    page->toggleSelected(u"Biology"_s);
    EXPECT_EQ(title(), u"3 selected"_s);
    // Biology is hidden by the search but stays selected; Chemistry goes elsewhere meanwhile.
    search(u"alg"_s);
    ASSERT_TRUE(QCoro::waitFor(exams().deleteKey(u"Chemistry"_s)).ok());
    // The clock moves on after Chemistry is gone, so the times checked at the end must be those of
    // the bulk delete and not of the moment the page was opened.
    m_now = m_now.addSecs(60);

    press(u"Delete selected"_s);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->findChild<QLabel *>() != nullptr);
    QStringList texts;
    for (QLabel *label : dialog()->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(u"Delete selected exams?"_s));
    // The count is the size of the selection: Algebra, the hidden Biology and Chemistry, which has
    // already left the store.
    EXPECT_TRUE(texts.contains(
        u"You're about to remove 3 exam(s). They can be restored from Recycle Bin."_s));
    // Any close but "Delete" is Cancel: nothing moves and the selection stays.
    tryToDismiss();
    // This dialog can be dismissed, unlike the question asked for a single exam, so its closing
    // has to be waited for.
    ASSERT_TRUE(processUntil([this] { return dialog() == nullptr; }));
    EXPECT_EQ(title(), u"3 selected"_s);
    EXPECT_TRUE(exams().confirm(u"Algebra"_s));

    press(u"Delete selected"_s);
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(processUntil([this] { return !m_snacks.messages().isEmpty(); }));
    // The message counts the selected keys, 3, although just Algebra and Biology are still in the
    // store to be moved.
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Deleted 3 exam(s)"_s});
    EXPECT_EQ(title(), u"MY EXAMS"_s);
    EXPECT_TRUE(page->scaffold()->selection().isEmpty());
    // The message is not taken as proof that the store is done, so the two exams are waited for
    // separately.
    ASSERT_TRUE(processUntil(
        [this] { return !exams().confirm(u"Algebra"_s) && !exams().confirm(u"Biology"_s); }));
    EXPECT_TRUE(exams().confirm(u"Drama"_s));
    for (const QString &name : {u"Algebra"_s, u"Biology"_s}) {
        const std::optional<RecycledExam> binned = examBin().get(name);
        ASSERT_TRUE(binned.has_value()) << name.toStdString();
        EXPECT_TRUE(binned->deletedAt.isAtSameMomentAs(m_now));
    }
}

TEST_F(MytestsTest, SelectionModeByLongPressSelectAllAndCancel)
{
    for (const QString &name : {u"Algebra"_s, u"Algorithms"_s, u"Biology"_s}) {
        putExam(exam(name));
    }
    Mytests *page = open();
    ListTile *biology = tile(u"Biology"_s);
    ASSERT_NE(biology, nullptr);
    ASSERT_TRUE(biology->menuButton()->isVisibleTo(biology));

    // A long press turns selection mode on with the pressed exam selected.
    QTest::mousePress(biology, Qt::LeftButton);
    // Advancing by exactly the delay fires the long press without real waiting. It must happen
    // between press and release, or the gesture would be a plain tap.
    m_timers.advance(ListTile::longPressDelay);
    QTest::mouseRelease(biology, Qt::LeftButton);
    EXPECT_EQ(page->scaffold()->selection().keys(), QStringList{u"Biology"_s});
    EXPECT_EQ(title(), u"1 selected"_s);
    EXPECT_TRUE(biology->checkBox()->isChecked());
    EXPECT_FALSE(biology->menuButton()->isVisibleTo(biology));
    // The release that ends a long press must not count as a tap as well: it would deselect
    // Biology again or open the chooser.
    EXPECT_FALSE(m_navigator.isDialogOpen());

    // In selection mode a tap toggles and a long press does nothing more.
    QTest::mouseClick(tile(u"Algebra"_s), Qt::LeftButton);
    EXPECT_EQ(title(), u"2 selected"_s);
    QTest::mousePress(biology, Qt::LeftButton);
    m_timers.advance(ListTile::longPressDelay);
    QTest::mouseRelease(biology, Qt::LeftButton);
    // Holding Biology acts as one tap: it was selected, so it drops out, and Algebra from the step
    // before is left.
    EXPECT_EQ(page->scaffold()->selection().keys(), QStringList{u"Algebra"_s});

    // "Select all" takes what the search lists now.
    search(u"algo"_s);
    press(u"Select all"_s);
    // Algebra was selected and does not match "algo". It is gone from the selection now, so
    // "Select all" replaces the selection and does not add to it.
    EXPECT_EQ(page->scaffold()->selection().keys(), QStringList{u"Algorithms"_s});

    // Cancel forgets the selection; entering the mode again starts empty.
    press(u"Cancel"_s);
    EXPECT_EQ(title(), u"MY EXAMS"_s);
    EXPECT_TRUE(page->scaffold()->selection().isEmpty());
    press(u"Select"_s);
    EXPECT_EQ(title(), u"0 selected"_s);
    // The search still lists Algorithms, so its tile is there to show that the check box follows
    // the emptied selection.
    EXPECT_FALSE(tile(u"Algorithms"_s)->checkBox()->isChecked());
}

TEST_F(MytestsTest, ListFollowsTheStoreAndComesBackReadingItAgain)
{
    putExam(exam(u"Algebra"_s, 1));
    open();
    // A change made elsewhere while the list is shown.
    putExam(exam(u"Biology"_s, 2));
    ASSERT_TRUE(processUntil([this] { return listed().size() == 2; }));

    // "Add essay" opens the essay set-up with the exam as the store holds it then.
    Exam renamed = exam(u"Algebra"_s, 1);
    // The name, and so the key, stays the same; the changed duration is what tells the newer exam
    // from the one the page had listed.
    renamed.duration = 90;
    menu(u"Algebra"_s, u"Add essay"_s);
    // The change is stored between the question and its answer. An exam taken when the menu was
    // opened would lack the duration of 90 and fail the comparison below.
    putExam(renamed);
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    ASSERT_TRUE(
        processUntil([this] { return m_navigator.currentRouteName() == u"/create_essay"; }));
    auto *essay = qobject_cast<CreateEssayLarge *>(m_navigator.currentWidget());
    ASSERT_NE(essay, nullptr);
    EXPECT_EQ(essay->exam(), renamed);
    m_navigator.pop();
    // The page pushed at the start is current again after the pop, so "Add essay" puts its screen
    // on top of the list and does not replace it.
    ASSERT_TRUE(processUntil([this] { return m_navigator.currentWidget() == m_page.data(); }));
    EXPECT_EQ(listed().size(), 2);
}

} // namespace
