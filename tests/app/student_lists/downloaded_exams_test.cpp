/*
 * Tests the list of downloaded exams: what a card shows, the timed refresh, removal one by one and
 * in bulk, and the search. A test stores exams with putDownload, sets the clock m_now and opens
 * the page. The outcome is then read from the cards, from the message or dialog that was raised,
 * or from the store itself. Clock and timers move separately, so the refresh test sets m_now first
 * and then advances m_timers.
 */
#include "student_lists_fixture.h"

#include "lists/list_scaffold.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Keeps the order of the menu. A header without the menu gives an empty list, so the caller sees a
// failed comparison instead of a null access.
QStringList menuEntries(ExpandableCard *card)
{
    QStringList entries;
    auto *menu = card->header()->findChild<QMenu *>(u"examMenu"_s);
    for (QAction *action : menu ? menu->actions() : QList<QAction *>{}) {
        entries << action->text();
    }
    return entries;
}

// Finds the entry by its exact text. False means that the menu or the entry is missing, so callers
// assert on the result before they look at the effect.
bool triggerMenu(ExpandableCard *card, const QString &entry)
{
    auto *menu = card->header()->findChild<QMenu *>(u"examMenu"_s);
    for (QAction *action : menu ? menu->actions() : QList<QAction *>{}) {
        if (action->text() == entry) {
            action->trigger();
            // Lets queued work of the handler run, so that the caller can look for a dialog
            // straight away. The loop is left right after, as the handler may have changed the
            // menu.
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// One moment of the clock with what the card has to show then. The exam starts at 10:00 in each
// row; the clock and the latest start vary.
struct StatusRow
{
    const char *what;
    DateTime now;
    DateTime latest; // the latest start
    QString status;
    QString button;
    bool enabled;
    QStringList menu;
};

TEST_F(StudentListsTest, TheCardFollowsTheClockThroughTheWindow)
{
    const QStringList withStart{u"Start Exam"_s, u"View Details"_s, u"Remove Download"_s};
    const QStringList early{u"Check Availability"_s, u"View Details"_s, u"Remove Download"_s};
    const QStringList late{u"View Details"_s, u"Remove Download"_s};
    // The window includes its start and excludes its end: with 10:00 to 10:30, 9:59:59 is
    // Upcoming, 10:00 is Available Now and 10:30 is already Expired. In the last row 9:45 is
    // before the start but past a latest start of 9:30, and there the latest start decides.
    const StatusRow rows[] = {
        {"a second before the start", at(9, 59, 59), at(10, 30), u"Upcoming"_s,
         u"Check Availability"_s, true, early},
        {"at the start", at(10, 0), at(10, 30), u"Available Now"_s, u"Start Exam Now"_s, true,
         withStart},
        {"at the latest start", at(10, 30), at(10, 30), u"Expired"_s, u"Exam Window Elapsed"_s,
         false, late},
        {"latest start before the start", at(9, 45), at(9, 30), u"Expired"_s,
         u"Exam Window Elapsed"_s, false, late},
    };
    for (const StatusRow &row : rows) {
        SCOPED_TRACE(row.what);
        Exam exam = downloadedExam(u"e1"_s);
        exam.latestTime = row.latest.toUtc();
        putDownload(exam);
        m_now = row.now;
        Downloadedtests *page = openDownloaded();
        ExpandableCard *card = page->cards()->card(u"e1"_s);
        ASSERT_TRUE(card);
        EXPECT_EQ(labelText(card->header(), u"status"_s), row.status);
        card->toggle();
        auto *button = card->body()->findChild<QPushButton *>(u"mainButton"_s);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), row.button);
        EXPECT_EQ(button->isEnabled(), row.enabled);
        EXPECT_EQ(menuEntries(card), row.menu);
        // Closes the page, so that the next row opens a new one with its own exam and clock.
        m_navigator.pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(StudentListsTest, TheRefreshUpdatesACardInPlaceKeepingItOpen)
{
    putDownload(downloadedExam(u"e1"_s));
    m_now = at(9, 59, 55);
    Downloadedtests *page = openDownloaded();
    ExpandableCard *card = page->cards()->card(u"e1"_s);
    ASSERT_TRUE(card);
    card->toggle();
    EXPECT_EQ(labelText(card->header(), u"status"_s), u"Upcoming"_s);

    m_now = at(10, 0, 5);
    // Setting m_now runs no timer. The card takes up the new time when the refresh fires, which
    // these ten seconds bring about.
    m_timers.advance(std::chrono::seconds(10));
    EXPECT_EQ(page->cards()->card(u"e1"_s), card) << "the same card, updated";
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(labelText(card->header(), u"status"_s), u"Available Now"_s);
    EXPECT_EQ(labelText(card->body(), u"Current Status"_s), u"Available Now"_s);

    // A download removed by other means goes at the next tick.
    ASSERT_TRUE(QCoro::waitFor(DbDownloadedExamsService().deleteKey(u"e1"_s)).ok());
    // m_now stays at 10:00:05 here: the tick itself makes the page notice that the store has
    // changed.
    m_timers.advance(std::chrono::seconds(10));
    EXPECT_TRUE(page->scaffold()->isShowingEmpty());
    EXPECT_EQ(page->scaffold()->emptyPage()->line(), u"Nothing here yet"_s);
}

TEST_F(StudentListsTest, ADownloadCanBeRemovedUntil24HoursAfterItsStart)
{
    putDownload(downloadedExam(u"e1"_s));
    Downloadedtests *page = openDownloaded();

    // 25 hours after the start is past the limit. The entry is still in the menu, but choosing it
    // gives a message and no dialog. The page was opened before the clock moved, so the limit is
    // judged when the entry is chosen.
    m_now = at(10, 0).addSecs(25 * 3600);
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"e1"_s), u"Remove Download"_s));
    EXPECT_EQ(m_snacks.lastMessage(), u"Too late to delete this download"_s);
    EXPECT_FALSE(dialog());

    m_now = at(10, 0).addSecs(23 * 3600);
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"e1"_s), u"Remove Download"_s));
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(pressInDialog(u"No"_s));
    // "No" must leave the download in the store; the second round then confirms the removal of the
    // same exam.
    EXPECT_TRUE(DbDownloadedExamsService().confirm(u"e1"_s));
    ASSERT_TRUE(triggerMenu(page->cards()->card(u"e1"_s), u"Remove Download"_s));
    EXPECT_TRUE(pressInDialog(u"Yes"_s));
    ASSERT_TRUE(processUntil([] { return !DbDownloadedExamsService().confirm(u"e1"_s); }));
}

TEST_F(StudentListsTest, BulkRemovalSkipsTooLateDownloadsAndTakesThoseTheSearchHides)
{
    Exam algebra = downloadedExam(u"a"_s, u"Algebra"_s);
    Exam biology = downloadedExam(u"b"_s, u"Biology"_s);
    Exam chemistry = downloadedExam(u"c"_s, u"Chemistry"_s);
    chemistry.startDate = at(10, 0, 0, 3).toUtc(); // two days before the clock
    chemistry.latestTime = chemistry.startDate.addSecs(1800);
    for (const Exam &exam : {algebra, biology, chemistry}) {
        putDownload(exam);
    }
    // Algebra and Biology started one hour ago, within the 24 hours. Chemistry started 49 hours
    // ago and is too late to remove.
    m_now = at(11, 0);
    Downloadedtests *page = openDownloaded();
    ListScaffold *scaffold = page->scaffold();
    scaffold->setSelecting(true);
    scaffold->selectAllVisible();
    EXPECT_EQ(scaffold->topBar()->title(), u"3 selected"_s);
    scaffold->setSearchText(u"alg"_s); // Biology and Chemistry are hidden, still selected
    ASSERT_EQ(page->filteredExams().size(), 1);

    // Works on the selection, not on the one exam the search leaves visible: of three selected,
    // two are removed and one is skipped.
    page->confirmAndBulkDelete();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(pressInDialog(u"Remove"_s));
    // The end of selection mode marks the end of the removal, so the message and the store are
    // checked after it.
    ASSERT_TRUE(processUntil([&] { return !scaffold->selection().isSelecting(); }));
    EXPECT_EQ(m_snacks.lastMessage(), u"Removed 2. Skipped 1 too-late item(s)."_s);
    EXPECT_FALSE(DbDownloadedExamsService().confirm(u"a"_s));
    EXPECT_FALSE(DbDownloadedExamsService().confirm(u"b"_s));
    EXPECT_TRUE(DbDownloadedExamsService().confirm(u"c"_s));
}

TEST_F(StudentListsTest, SearchAndCountsFollowTheExamsContent)
{
    Exam objective = downloadedExam(u"a"_s, u"Algebra"_s);
    objective.questions = {Question{}, Question{}, Question{}, Question{}, Question{}};
    Question section;
    section.type = u"section"_s;
    objective.questions.insert(0, section);
    // The first header has already moved the questions up by one, so the list is now header, two
    // questions, header, three questions: seven entries, of which five count.
    objective.questions.insert(3, section);
    Exam essayOnly = downloadedExam(u"b"_s, u"Poetry"_s);
    essayOnly.questions.clear();
    essayOnly.hasEssay = true;
    essayOnly.essay = Essay{};
    essayOnly.essay->questions = {EssayQuestion{}, EssayQuestion{}};
    essayOnly.essay->questions[0].score = 10;
    essayOnly.essay->questions[1].score = 7.5;
    putDownload(objective);
    putDownload(essayOnly);

    // The name is Poetry, so the match on "essay" comes from the exam's content. The start time
    // and the month can be searched too, while a leading space is not trimmed and prevents a
    // match.
    EXPECT_TRUE(Downloadedtests::examMatchesSearch(essayOnly, u"essay"_s));
    EXPECT_FALSE(Downloadedtests::examMatchesSearch(objective, u"essay"_s));
    EXPECT_TRUE(Downloadedtests::examMatchesSearch(objective, u"10:00 am"_s));
    EXPECT_TRUE(Downloadedtests::examMatchesSearch(objective, u"march"_s));
    EXPECT_FALSE(Downloadedtests::examMatchesSearch(objective, u" alg"_s));

    Downloadedtests *page = openDownloaded();
    page->scaffold()->setSearchText(u"ESSAY"_s);
    ASSERT_EQ(page->filteredExams().size(), 1);
    EXPECT_EQ(page->filteredExams().first().name, u"Poetry"_s);
    page->scaffold()->setSearchText(u"zzz"_s);
    ASSERT_TRUE(page->scaffold()->noResults());
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No exams found for \"zzz\""_s);
    page->scaffold()->clearSearch();

    ExpandableCard *card = page->cards()->card(u"a"_s);
    card->toggle();
    EXPECT_EQ(labelText(card->body(), u"Objective Questions"_s), u"5"_s);
    ExpandableCard *essayCard = page->cards()->card(u"b"_s);
    essayCard->toggle();
    // The scores add up to 10 + 7.5 = 17.5. The card shows the total without its fraction, while
    // the details dialog below shows 17.5.
    EXPECT_EQ(labelText(essayCard->body(), u"Essay Total Score"_s), u"17"_s);

    page->showExamDetailsDialog(objective);
    QStringList lines;
    for (QLabel *line : dialog()->findChildren<QLabel *>(u"detailLine"_s)) {
        lines << line->text();
    }
    // The card and the details count the same questions: the two section headers are no
    // questions.
    EXPECT_TRUE(lines.contains(u"Number of Obj Questions: 5"_s)) << lines.join(u'|').toStdString();
    // The first dialog has to be closed before the next opens, so that dialog() finds the details
    // of the essay exam.
    EXPECT_TRUE(pressInDialog(u"OK"_s));
    QCoreApplication::processEvents();
    page->showExamDetailsDialog(essayOnly);
    lines.clear();
    for (QLabel *line : dialog()->findChildren<QLabel *>(u"detailLine"_s)) {
        lines << line->text();
    }
    EXPECT_TRUE(lines.contains(u"Essay Score: 17.5"_s)) << lines.join(u'|').toStdString();
}

} // namespace
