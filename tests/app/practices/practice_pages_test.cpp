/*
 * Exercises the practice lists, the attempt history and the publishing page at two levels. The
 * static rules for search, score colour and surviving attempts are run first over plain values in
 * tables. The later tests push real pages onto the navigation of the fixture, click their buttons
 * and menus, answer the dialog on top, and then compare three things: what the page shows, which
 * snack bars came, and what the local store holds. Data has to be stored before a page is pushed,
 * because the tests look at its rows right after the push. Write failures are injected into the
 * store itself.
 */
#include "../walkers/walkers_fixture.h"
#include "ui_test_support.h"

#include "controls/credentials_upload_form.h"
#include "controls/empty_state_page.h"
#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "db_services/practice_attempts.h"
#include "db_services/variant_values.h"
#include "lists/list_toolkit.h"
#include "practices/downloaded_practices.h"
#include "practices/practice_history_page.h"
#include "practices/upload_practice_page.h"
#include "practices/uploaded_practices_page.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Attempts are stored under this id, and the history pages are opened for a practice carrying it.
// The two must agree, or a page would look up a different history from the one prepared.
const QString kId = u"pr-7"_s;

// Fills in only the id, the name, the type and one question. Every other field keeps its default,
// so a test that cares about a due date or a total sets it on the result.
Assignment practiceNamed(const QString &id, const QString &name)
{
    Assignment practice;
    practice.id = id;
    practice.name = name;
    practice.type = u"objective"_s;
    practice.objectiveQuestions = QList<ObjAssignmentQuestion>{objQuestion(u"Q1"_s, u"A"_s)};
    return practice;
}

// An attempt with `correct` of `total`, made on the given day of March 2025 (the 5th is a
// Wednesday) at 9:30.
PracticeAttemptEntry attempt(qint64 correct, qint64 total, int day = 5)
{
    // The only inputs are the score and the day, so two calls with equal arguments give entries
    // that compare equal. The tests on duplicate attempts depend on that.
    PracticeAttemptEntry entry;
    // The result is dereferenced without a check, so day has to be a real day of March, 1 to 31.
    entry.timestamp = *DateTime::fromLocal(2025, 3, day, 9, 30);
    entry.correct = correct;
    entry.total = total;
    // The one answer is the same whatever the score says; correct and total are not derived from
    // it.
    entry.answers = {answerTo(objQuestion(u"Q1"_s, u"A"_s), u"A"_s, true)};
    return entry;
}

// Presses the confirming or the cancelling button of the dialog on top.
void answerDialog(QWidget *dialog, bool confirm)
{
    // Buttons are found by object name, at any depth below the dialog. ASSERT_NE leaves only this
    // helper, which is why it returns void; the calling test runs on after a missing button and
    // fails at a later check.
    auto *button = dialog->findChild<QAbstractButton *>(confirm ? u"confirm"_s : u"cancel"_s);
    ASSERT_NE(button, nullptr) << dialog->objectName().toStdString();
    button->click();
}

// Whether a label of dialog shows text.
bool dialogSays(QWidget *dialog, const QString &text)
{
    // The whole text of a label has to be equal, not just a part of it, so the counts inside
    // dialog texts are checked too. Labels that are currently hidden are searched as well.
    const auto labels = dialog->findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(),
                       [&text](const QLabel *label) { return label->text() == text; });
}

} // namespace

// Search rules of the two practice lists: a name part, or a part of "objective" or "practice".
TEST(PracticeSearch, NamePartsAndTheTwoWords)
{
    const Assignment algebra = practiceNamed(u"1"_s, u"Algebra"_s);
    const Assignment biology = practiceNamed(u"2"_s, u"Biology"_s);
    struct Row
    {
        QString query;
        bool algebra;
        bool biology;
    };
    // "ice" finds both because it is a part of "practice", and "OBJ" shows that case is ignored.
    // "gebra " with its trailing blank finds nothing although "Algebra" contains "gebra": the
    // query is compared untrimmed. An empty query lets everything through.
    const Row rows[] = {
        {u""_s, true, true},     {u"alg"_s, true, false},     {u"xyz"_s, false, false},
        {u"ice"_s, true, true},  {u"OBJ"_s, true, true},      {u"prac"_s, true, true},
        {u"BIO"_s, false, true}, {u"gebra "_s, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query.toStdString());
        // Both lists go through the same table, so a rule changed in one of them alone fails here.
        EXPECT_EQ(DownloadedPractices::practiceMatchesSearch(algebra, row.query), row.algebra);
        EXPECT_EQ(DownloadedPractices::practiceMatchesSearch(biology, row.query), row.biology);
        EXPECT_EQ(UploadedPracticesPage::practiceMatchesSearch(algebra, row.query), row.algebra);
        EXPECT_EQ(UploadedPracticesPage::practiceMatchesSearch(biology, row.query), row.biology);
    }
}

// An attempt is found by the name of its practice, by its score written as "7/10", or by its date.
// The name is passed in separately because an entry does not carry it.
TEST(PracticeHistorySearch, NameScoreAndWeekday)
{
    const PracticeAttemptEntry wednesday = attempt(7, 10, 5);
    const PracticeAttemptEntry thursday = attempt(3, 10, 6);
    struct Row
    {
        QString text;
        bool wednesday;
        bool thursday;
    };
    // "7/1" is a part of "7/10" and so finds only the first attempt. Full weekday names match
    // although a row shows just "Wed", so the searched text is wider than the visible one. "mar 6"
    // finds the date of the second attempt, and "friday" belongs to neither.
    const Row rows[] = {
        {u"alg"_s, true, true},        {u"7/1"_s, true, false},      {u"3/10"_s, false, true},
        {u"WEDNESDAY"_s, true, false}, {u"thursday"_s, false, true}, {u"mar 6"_s, false, true},
        {u"friday"_s, false, false},   {u""_s, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(PracticeHistoryPage::attemptMatchesSearch(u"Algebra"_s, wednesday, row.text),
                  row.wednesday);
        EXPECT_EQ(PracticeHistoryPage::attemptMatchesSearch(u"Algebra"_s, thursday, row.text),
                  row.thursday);
    }
}

TEST(PracticeHistoryScore, HalfOrMoreIsGreen)
{
    // The two reference colours are taken from a perfect and a failed score, so the test does not
    // depend on the exact shades. They must differ, or the comparisons below would prove nothing.
    const QColor green = PracticeHistoryPage::scoreColor(1, 1);
    const QColor red = PracticeHistoryPage::scoreColor(0, 1);
    EXPECT_NE(green, red);
    // The limit is inclusive: 5 of 10 is exactly half and green, 4 of 10 is just below and red. A
    // total of zero has no ratio and counts as green.
    EXPECT_EQ(PracticeHistoryPage::scoreColor(5, 10), green);
    EXPECT_EQ(PracticeHistoryPage::scoreColor(4, 10), red);
    EXPECT_EQ(PracticeHistoryPage::scoreColor(0, 0), green);
}

// Survivors of a deletion by ticked positions of the list as shown; equal attempts are told
// apart by position.
TEST(PracticeHistorySurvivors, TickedPositionsOnly)
{
    const PracticeAttemptEntry a = attempt(1, 10);
    const PracticeAttemptEntry b = attempt(2, 10);
    const QList<PracticeAttemptEntry> stored{a, b, a, b, a};
    struct Row
    {
        const char *label;
        // Positions in the stored list, in the order of the rows on screen.
        QList<qsizetype> shown;
        // Row numbers on screen as decimal text, which are indexes into shown and not into the
        // stored list.
        QStringList ticked;
        QList<PracticeAttemptEntry> kept;
    };
    // In the second case the rows on screen are stored positions 0, 2 and 4. Ticking row 1 means
    // position 2, so only the middle a goes and a, b, b, a remain; a removal by content would take
    // all three. In the third case two rows are shown, so rows 2 and 5 do not exist and the list
    // stays whole.
    const Row rows[] = {
        {"second and fourth of all", {0, 1, 2, 3, 4}, {u"1"_s, u"3"_s}, {a, a, a}},
        {"equal contents, one position", {0, 2, 4}, {u"1"_s}, {a, b, b, a}},
        {"beyond the list shown", {0, 2}, {u"2"_s, u"5"_s}, stored},
        {"nothing ticked", {0, 1}, {}, stored},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(PracticeHistoryPage::survivors(stored, row.shown, row.ticked), row.kept);
    }
}

// Fixture for the page tests: a signed-in user, a fake clipboard that can be read back, and
// helpers that write straight to the local stores. The helpers block until the write is done, so a
// page pushed afterwards finds the data.
class PracticePages : public WalkersTest
{
protected:
    // The base is set up first, since signing in builds on it. A failed sign-in is fatal here, and
    // GoogleTest then skips the test body.
    void SetUp() override
    {
        WalkersTest::SetUp();
        ASSERT_TRUE(signIn(u"u-1"_s).ok());
        ServiceRegistry::instance().set<Clipboard>(QString::fromLatin1(Clipboard::serviceName),
                                                   m_clipboard);
    }
    // The registry is shared by the whole process, so the fake is taken out again before the base
    // is torn down; otherwise the next test would still find it.
    void TearDown() override
    {
        ServiceRegistry::instance().remove(QString::fromLatin1(Clipboard::serviceName));
        WalkersTest::TearDown();
    }

    // Gives the store beneath the typed service. Tests use it to make writes fail, to count
    // changes, and to put in values that the service itself would not produce.
    static Store *attemptsStore() { return lookupUntypedUserStore(UserStore::PracticeAttempts); }

    static void storeAttempts(const QList<PracticeAttemptEntry> &entries)
    {
        ASSERT_TRUE(QCoro::waitFor(DbPracticeAttemptsService::replace(kId, entries)).ok());
    }

    // The id doubles as the key and is dereferenced, so the practice must have one.
    static void storePractice(const Assignment &practice)
    {
        ASSERT_TRUE(QCoro::waitFor(DbPracticeAssignmentService().add(*practice.id, practice)).ok());
    }

    // Shared with the registry; this handle lets a test read what a page copied.
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
};

TEST_F(PracticePages, UploadPageCopiesItsCodesAndSendsAPracticeWithoutDueDate)
{
    // The source is given both things a practice must lose, namely the due date, the essay
    // questions and the essay type, and things it must keep, such as the total and the finished
    // flag.
    Assignment source = practiceNamed(u"a-9"_s, u"Algebra"_s);
    source.dueDate = *DateTime::fromLocal(2025, 4, 1, 12, 0);
    source.essayQuestions = QList<AssignmentQuestion>{};
    source.type = u"essay"_s;
    source.totalPossibleScore = 12;
    source.isFinished = true;
    auto *page = push(new UploadPracticePage(source));
    CredentialsUploadForm *form = page->form();
    // The codes exist as soon as the page is open, before anything is uploaded.
    const AccessCredentials codes = form->credentials().value();
    EXPECT_EQ(form->noteText(), u"Practice has no due date. Students can retry anytime."_s);

    form->copyAllButton()->click();
    EXPECT_EQ(m_clipboard->text(), u"Access Key: "_s + codes.accessKey + u"\nAccess Password: "_s +
                                       codes.accessPassword);
    // The button of a single field copies the bare value without its label, unlike the button for
    // both codes.
    form->copyButton(u"Password"_s)->click();
    EXPECT_EQ(m_clipboard->text(), codes.accessPassword);
    EXPECT_EQ(m_snackBars, (QStringList{u"All credentials copied to clipboard"_s,
                                        u"Password copied to clipboard"_s}));

    // The conversion is called directly, so nothing is sent here. It takes the codes from the page
    // and the rest from the source.
    const Assignment sent = UploadPracticePage::practiceFor(source, codes);
    EXPECT_EQ(sent.type, u"objective"_s);
    EXPECT_FALSE(sent.dueDate.has_value());
    EXPECT_FALSE(sent.essayQuestions.has_value());
    EXPECT_EQ(sent.id, source.id);
    EXPECT_EQ(sent.objectiveQuestions, source.objectiveQuestions);
    EXPECT_EQ(sent.totalPossibleScore, 12);
    EXPECT_TRUE(sent.isFinished);
    EXPECT_EQ(sent.accessKey, codes.accessKey);
    EXPECT_EQ(sent.accessPassword, codes.accessPassword);
}

// The selection is kept by practice id and not by row, so it outlives a change of the search.
// Deleting then covers everything ticked, including rows that are no longer shown.
TEST_F(PracticePages, DownloadedListSelectsWhatIsShownAndDeletesEverySelected)
{
    storePractice(practiceNamed(u"1"_s, u"Algebra"_s));
    storePractice(practiceNamed(u"2"_s, u"Biology"_s));
    storePractice(practiceNamed(u"3"_s, u"Algebra II"_s));
    auto *page = push(new DownloadedPractices);
    ListScaffold *scaffold = page->scaffold();
    ASSERT_EQ(page->filteredPractices().size(), 3);
    EXPECT_EQ(scaffold->tile(0)->subtitle(), u"Practice • Objective"_s);

    scaffold->setSearchText(u"alg"_s);
    scaffold->setSelecting(true);
    scaffold->selectAllVisible();
    // "alg" shows Algebra and Algebra II, so selecting all visible rows takes ids 1 and 3 and
    // leaves Biology out.
    EXPECT_EQ(scaffold->selection().keys(), (QStringList{u"1"_s, u"3"_s}));
    EXPECT_EQ(scaffold->topBar()->title(), u"2 selected"_s);
    // Now only Biology is visible and neither ticked practice is, yet the dialog and the snack bar
    // still have to count 2.
    scaffold->setSearchText(u"bio"_s);
    scaffold->topBar()->action(u"Delete selected"_s)->click();
    settle();
    EXPECT_TRUE(dialogSays(top(), u"This removes 2 practice(s) locally."_s));
    answerDialog(top(), true);
    // The page leaves selection mode when the deletion is through, which makes this the moment to
    // look at the store.
    ASSERT_TRUE(waitUntil([&] { return !scaffold->selection().isSelecting(); }));
    EXPECT_EQ(m_snackBars, QStringList{u"Deleted 2 practice(s)"_s});
    const auto left = DbPracticeAssignmentService().entries();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).first, u"2"_s);

    // The last one by its menu: the page becomes the empty state.
    ASSERT_TRUE(scaffold->tile(0)->triggerMenu(u"Delete"_s));
    settle();
    // The dialog of a single deletion names its button "Yes", so answerDialog, which looks for
    // "confirm", does not fit here.
    auto *yes = top()->findChild<QPushButton *>(u"Yes"_s);
    ASSERT_NE(yes, nullptr);
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return scaffold->isShowingEmpty(); }));
    EXPECT_EQ(scaffold->emptyPage()->line(), u"Nothing here yet"_s);
    EXPECT_TRUE(DbPracticeAssignmentService().entries().isEmpty());
}

TEST_F(PracticePages, AFailedLocalDeletionIsToldAndKeepsThePractice)
{
    storePractice(practiceNamed(u"1"_s, u"Algebra"_s));
    auto *page = push(new DownloadedPractices);
    // Set only after the practice was stored, so the write that fails is the deletion and not the
    // preparation.
    DbPracticeAssignmentService().store()->setFailWritesForTesting(1);
    ASSERT_TRUE(page->scaffold()->tile(0)->triggerMenu(u"Delete"_s));
    settle();
    top()->findChild<QPushButton *>(u"Yes"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !m_snackBars.isEmpty(); }));
    EXPECT_TRUE(m_snackBars.at(0).startsWith(u"❌ "_s)) << m_snackBars.at(0).toStdString();
    // The page and the store are checked separately: a row that vanished while its entry stayed
    // would be just as wrong as the reverse.
    EXPECT_EQ(page->filteredPractices().size(), 1);
    EXPECT_TRUE(DbPracticeAssignmentService().confirm(u"1"_s));
}

// Ticking rows 2 and 4 of a filtered list removes exactly those in one write and keeps the
// others in order; ticks left beyond a narrower list delete nothing.
TEST_F(PracticePages, HistoryDeletesTheTickedRowsOfTheListAsShownInOneWrite)
{
    // Wednesdays (the 5th and 12th) and Thursdays (6th) interleaved; equal contents twice.
    const QList<PracticeAttemptEntry> stored{attempt(1, 10, 5),  attempt(2, 10, 6),
                                             attempt(3, 10, 12), attempt(4, 10, 6),
                                             attempt(5, 10, 5),  attempt(5, 10, 5)};
    storeAttempts(stored);
    auto *page = push(new PracticeHistoryPage(practiceNamed(kId, u"Algebra"_s)));
    ListScaffold *scaffold = page->scaffold();
    scaffold->setSearchText(u"wednesday"_s);
    // The search leaves the stored positions 0, 2, 4 and 5, so row 1 on screen is position 2, the
    // attempt with 3 of 10 on the 12th.
    ASSERT_EQ(page->filteredPositions(), (QList<qsizetype>{0, 2, 4, 5}));
    EXPECT_EQ(scaffold->tile(1)->subtitle(), u"3/10\nWed, Mar 12 2025 • 9:30 AM"_s);
    EXPECT_EQ(scaffold->tile(0)->color(), PracticeHistoryPage::scoreColor(1, 10));

    scaffold->setSelecting(true);
    // Rows 1 and 3 stand for the stored positions 2 and 5. The attempt at 5 equals the one at 4,
    // which must stay.
    scaffold->toggleSelected(u"1"_s);
    scaffold->toggleSelected(u"3"_s);
    EXPECT_EQ(scaffold->topBar()->title(), u"2 selected"_s);
    // The spy starts after the preparation, so it counts the writes of the deletion alone.
    QSignalSpy writes(attemptsStore(), &Store::entryChanged);
    scaffold->topBar()->action(u"Delete selected"_s)->click();
    settle();
    EXPECT_TRUE(dialogSays(top(), u"This removes 2 attempt(s) from history."_s));
    answerDialog(top(), true);
    ASSERT_TRUE(waitUntil([&] { return !scaffold->selection().isSelecting(); }));
    // Another round of events gives a second write the chance to arrive before the count is
    // checked.
    settle();
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(DbPracticeAttemptsService::list(kId).entries,
              (QList<PracticeAttemptEntry>{stored[0], stored[1], stored[3], stored[4]}));

    // Positions 2 and 3 ticked, then a search that shows two rows: nothing goes.
    scaffold->setSearchText(QString());
    scaffold->setSelecting(true);
    scaffold->toggleSelected(u"2"_s);
    scaffold->toggleSelected(u"3"_s);
    // What is left is Wednesday, Thursday, Thursday, Wednesday, so this search shows rows 0 and 1.
    // The ticks on 2 and 3 stay but point past the end; they must not be taken for stored
    // positions.
    scaffold->setSearchText(u"thursday"_s);
    writes.clear();
    scaffold->topBar()->action(u"Delete selected"_s)->click();
    settle();
    answerDialog(top(), true);
    ASSERT_TRUE(waitUntil([&] { return !scaffold->selection().isSelecting(); }));
    settle();
    // No write at all is expected, which is stricter than finding the list unchanged.
    EXPECT_EQ(writes.size(), 0);
    EXPECT_EQ(DbPracticeAttemptsService::list(kId).entries.size(), 4);
}

TEST_F(PracticePages, HistoryWithoutAttemptsAndItsClearing)
{
    auto *page = push(new PracticeHistoryPage(practiceNamed(kId, u"Algebra"_s)));
    // Without attempts there is nothing to clear, so that button is off, while "Select" stays
    // available.
    EXPECT_FALSE(page->clearHistoryButton()->isEnabled());
    EXPECT_TRUE(page->scaffold()->topBar()->action(u"Select"_s)->isEnabled());
    // The first page is closed and a new one opened after storing, so the second page starts from
    // the stored attempts.
    closeAll();

    storeAttempts({attempt(1, 2), attempt(2, 2)});
    page = push(new PracticeHistoryPage(practiceNamed(kId, u"Algebra"_s)));
    ASSERT_TRUE(page->clearHistoryButton()->isEnabled());
    // A failed clearing is told and keeps the attempts.
    attemptsStore()->setFailWritesForTesting(1);
    page->clearHistoryButton()->click();
    settle();
    answerDialog(top(), true);
    ASSERT_TRUE(waitUntil([&] { return !m_snackBars.isEmpty(); }));
    EXPECT_TRUE(m_snackBars.at(0).startsWith(u"Failed to save: "_s));
    EXPECT_EQ(page->attempts().entries.size(), 2);

    // The page must still be usable after the failure, so the retry happens on the same page and
    // not on a new one.
    page->clearHistoryButton()->click();
    settle();
    answerDialog(top(), true);
    ASSERT_TRUE(waitUntil([&] { return page->attempts().entries.isEmpty(); }));
    EXPECT_TRUE(DbPracticeAttemptsService::list(kId).entries.isEmpty());
    EXPECT_FALSE(page->clearHistoryButton()->isEnabled());
}

// A stored list that cannot be read shows its error, refuses an appended attempt, keeps its
// bytes, and goes only through "Clear History".
TEST_F(PracticePages, AnUnreadableHistoryStaysAsItIsUntilCleared)
{
    QString error;
    const std::optional<StoreValue> broken =
        storeValueFromVariant(QVariantList{QVariantMap{{u"total"_s, u"ten"_s}}}, &error);
    ASSERT_TRUE(broken.has_value()) << error.toStdString();
    // Written past the typed service, which takes only proper entries.
    ASSERT_TRUE(QCoro::waitFor(attemptsStore()->put(StoreKey(kId), *broken)).ok());

    auto *page = push(new PracticeHistoryPage(practiceNamed(kId, u"Algebra"_s)));
    ListScaffold *scaffold = page->scaffold();
    ASSERT_FALSE(page->attempts().ok());
    ASSERT_NE(scaffold->failureView(), nullptr);
    // isVisibleTo asks whether the view would show once the page does, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(scaffold->failureView()->isVisibleTo(page));
    const auto *line = scaffold->failureView()->findChild<QLabel *>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), page->attempts().error);
    // An unreadable list must not pass for an empty one, or the user would believe there never
    // were any attempts.
    EXPECT_NE(line->text(), u"No attempts yet"_s);

    scaffold->setSelecting(true);
    scaffold->selectAllVisible();
    // There are no rows to tick, so a deletion of selected rows cannot touch the stored value
    // either.
    EXPECT_TRUE(scaffold->selection().isEmpty());

    // Adding to a list that cannot be read would mean replacing it, so the service has to refuse,
    // and the stored value is compared whole afterwards.
    const StoreResult added = QCoro::waitFor(DbPracticeAttemptsService::add(kId, attempt(1, 1)));
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(attemptsStore()->get(StoreKey(kId)), *broken);

    ASSERT_TRUE(page->clearHistoryButton()->isEnabled());
    page->clearHistoryButton()->click();
    settle();
    answerDialog(top(), true);
    // Once the value is gone the history reads as a proper empty list, so ok() turning true marks
    // the end of the clearing.
    ASSERT_TRUE(waitUntil([&] { return page->attempts().ok(); }));
    EXPECT_TRUE(attemptsStore()->get(StoreKey(kId)).isNull());
}

// A teacher's practice name that looks like markup shows as typed in rows, tooltips and the
// no-results line.
TEST_F(PracticePages, NamesFromTeachersArePlainText)
{
    // A QLabel left at its default format guesses from the text and would render these tags
    // instead of showing them.
    const QString name = u"<b>Bold</b> <img src=x>"_s;
    storePractice(practiceNamed(u"1"_s, name));
    // Gives the history page below a row, whose tooltip is checked too.
    storeAttempts({attempt(1, 2)});
    auto *list = push(new DownloadedPractices);
    ListTile *tile = list->scaffold()->tile(0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(shownToolTip(tile->toolTip()), name);
    const auto labels = tile->findChildren<QLabel *>();
    // Labels without text are let off, since their format cannot change what is shown.
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->text().isEmpty() || label->textFormat() == Qt::PlainText;
    }));
    // The query is quoted in the no-results line, so what the user types needs the same care as a
    // stored name.
    list->scaffold()->setSearchText(u"<i>none</i>"_s);
    ASSERT_NE(list->scaffold()->noResults(), nullptr);
    EXPECT_EQ(list->scaffold()->noResults()->line(), u"No practices found for \"<i>none</i>\""_s);
    const auto lines = list->scaffold()->noResults()->findChildren<QLabel *>();
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const QLabel *label) {
        return label->text().isEmpty() || label->textFormat() == Qt::PlainText;
    }));

    auto *history = push(new PracticeHistoryPage(practiceNamed(kId, name)));
    ASSERT_NE(history->scaffold()->tile(0), nullptr);
    EXPECT_EQ(shownToolTip(history->scaffold()->tile(0)->toolTip()), name);
}
