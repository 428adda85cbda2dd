/*
 * Checks the list of taken exams: when a result opens, how a score is counted, which review page
 * follows and how essay feedback is fetched. Some rules are called as static functions, others are
 * seen through a page opened on stored records, with m_now set past the 12:00 release first.
 * Feedback takes two reads, the flag that the essay is marked and then the marking itself; when
 * both succeed, the injected viewer runs and fills m_viewed. The backend client is reached through
 * a global pointer that TearDown clears.
 */
#include "student_lists_fixture.h"

#include "large_screens/review_and_preview/review_essay_list_page.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "lists/list_scaffold.h"
#include "lists/takentests.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

Answer answer(const QString &type, bool answered)
{
    Answer made;
    made.question.type = type;
    made.isanswered = answered;
    return made;
}

// Taken at 09:00, results released at 12:00 on 5 March 2025.
TakenExam takenExam(const QString &id, const QString &name = u"Algebra"_s)
{
    TakenExam taken;
    taken.examId = id;
    taken.examName = name;
    taken.studentName = u"Ada"_s;
    taken.daytaken = at(9, 0);
    taken.objResult = at(12, 0).toUtc();
    // One section heading and four normal questions, three of them answered. With a score of 2
    // this gives 4 in total, 3 attempted, 1 skipped and 2 / 4 = 50.0%.
    taken.answers = {answer(u"section"_s, false), answer(u"normal"_s, true),
                     answer(u"normal"_s, true), answer(u"normal"_s, false),
                     answer(u"normal"_s, true)};
    taken.score = 2;
    return taken;
}

// A count of 0 gives an essay part that is present but has no questions, a case the review has to
// treat like a record without an essay.
AnsweredEssayService essayAnswers(int count)
{
    AnsweredEssayService essay;
    essay.name = u"Essay"_s;
    essay.daytaken = at(9, 0);
    for (int i = 0; i < count; ++i) {
        essay.answers.append(AnsweredEssayquestion{});
    }
    return essay;
}

class TakenTest : public StudentListsTest
{
protected:
    void TearDown() override
    {
        // The client is a local object of the test body, so the global pointer to it must not stay
        // behind for the next test.
        setAppBackendClient(nullptr);
        StudentListsTest::TearDown();
    }
    Takentests *openTaken()
    {
        TakentestsSetup made;
        made.now = [this] {
            return m_now;
        };
        made.timers = m_timers.factory();
        // Keeps the marking it is given, so m_viewed tells both that the viewer was opened and
        // with which score.
        made.makeMarkedEssayViewer = [this](const MarkedEssay &marked) {
            m_viewed = marked;
            auto *page = new QWidget;
            page->setObjectName(u"markedEssay"_s);
            return page;
        };
        auto *page = new Takentests(made);
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }
    void putTaken(const TakenExam &taken)
    {
        m_user.put(UserStore::TakenExams, *taken.examId, taken);
    }
    std::optional<MarkedEssay> m_viewed;
};

// Units are rounded down: 80 minutes read as 1 hour and 47 hours as 1 day. Days take over at
// exactly 24 hours, and half an hour reads as 0 hours, not as "now".
TEST_F(TakenTest, TheCountdownNamesWholeHoursThenWholeDays)
{
    const DateTime release = at(12, 0);
    struct Row
    {
        qint64 secondsLeft;
        QString text;
    };
    const Row rows[] = {
        {30 * 60, u"Available in 0 hours"_s},
        {80 * 60, u"Available in 1 hour"_s},
        {23 * 3600 + 59 * 60, u"Available in 23 hours"_s},
        {24 * 3600, u"Available in 1 day"_s},
        {47 * 3600, u"Available in 1 day"_s},
        {48 * 3600, u"Available in 2 days"_s},
        {0, u"Available now"_s},
    };
    for (const Row &row : rows) {
        // The current time is derived from the time left: 80 minutes before the 12:00 release is
        // 10:40.
        EXPECT_EQ(Takentests::formatCountdown(release, release.addSecs(-row.secondsLeft)), row.text)
            << row.secondsLeft;
    }
    // With 999 milliseconds left there is no whole second to count, so the text already says
    // "now", although isReleased still answers no for the same moment below.
    EXPECT_EQ(Takentests::formatCountdown(release, release.addMSecs(-999)), u"Available now"_s);

    // Locked at the release instant itself, open once it has passed.
    const TakenExam taken = takenExam(u"e1"_s);
    EXPECT_FALSE(Takentests::isReleased(taken, release.addMSecs(-999)));
    EXPECT_FALSE(Takentests::isReleased(taken, release));
    // One microsecond past the release is enough, so the comparison is strict and works on the
    // full resolution of the time.
    EXPECT_TRUE(Takentests::isReleased(taken, release.addUSecs(1)));
}

TEST_F(TakenTest, CountsTakeOnlyNormalQuestions)
{
    TakenExam taken = takenExam(u"e1"_s);
    Takentests::Counts counts = Takentests::countsOf(taken);
    EXPECT_EQ(counts.total, 4);
    EXPECT_EQ(counts.attempted, 3);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.percentage, u"50.0%"_s);

    // With a section alone there is no normal question to divide by, so the percentage is "N/A"
    // instead of a division by zero.
    taken.answers = {answer(u"section"_s, false)};
    taken.score = 0;
    EXPECT_EQ(Takentests::countsOf(taken).percentage, u"N/A"_s);

    putTaken(takenExam(u"e1"_s));
    // One minute past the release, before the page is opened, so that the card may show its score.
    m_now = at(12, 1);
    Takentests *page = openTaken();
    ExpandableCard *card = page->cards()->card(u"e1"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(labelText(card->header(), u"chip"_s), u"Score: 2"_s);
    card->toggle();
    EXPECT_EQ(labelText(card->body(), u"Total Questions"_s), u"4"_s);
    EXPECT_EQ(labelText(card->body(), u"Score Achieved"_s), u"2 / 4"_s);
    EXPECT_EQ(labelText(card->body(), u"Percentage"_s), u"50.0%"_s);
}

// A record with both parts asks which one to review, one with an essay alone goes straight to the
// essay list, and one with neither falls back to the objective review.
TEST_F(TakenTest, TheReviewOpensWhatTheRecordHolds)
{
    TakenExam both = takenExam(u"both"_s, u"Both"_s);
    both.essayAnswers = essayAnswers(2);
    TakenExam essayOnly = takenExam(u"essay"_s, u"Essay only"_s);
    essayOnly.answers.clear();
    essayOnly.essayAnswers = essayAnswers(1);
    TakenExam neither = takenExam(u"none"_s, u"Neither"_s);
    neither.answers.clear();
    neither.essayAnswers = essayAnswers(0);
    for (const TakenExam &taken : {both, essayOnly, neither}) {
        putTaken(taken);
    }
    m_now = at(13, 0);
    Takentests *page = openTaken();

    ExpandableCard *card = page->cards()->card(u"none"_s);
    card->toggle();
    // The essay part of this record exists but is empty, so the button offers the objective review
    // while the essay count reads 0.
    EXPECT_EQ(card->body()->findChild<QPushButton *>(u"review"_s)->text(), u"Review Objective"_s);
    EXPECT_EQ(labelText(card->body(), u"Essay Questions"_s), u"0"_s);

    page->handleReviewNavigation(both);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(pressInDialog(u"Review Essay"_s));
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<ReviewEssayListPage *>(m_navigator.currentWidget()); }));
    // Taken off before the next step; otherwise the wait for the essay-only record would be met at
    // once by this same page.
    m_navigator.pop();
    QCoreApplication::processEvents();

    page->handleReviewNavigation(essayOnly);
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<ReviewEssayListPage *>(m_navigator.currentWidget()); }));
    m_navigator.pop();
    QCoreApplication::processEvents();

    page->handleReviewNavigation(neither);
    ASSERT_TRUE(processUntil(
        [this] { return qobject_cast<ReviewExamLarge *>(m_navigator.currentWidget()); }));
}

// Every button of a released tile can be read: its caption stands out from its fill.
TEST_F(TakenTest, TheTileButtonsCanBeRead)
{
    const AppliedTheme theme;
    TakenExam taken = takenExam(u"e1"_s);
    taken.essayAnswers = essayAnswers(1);
    putTaken(taken);
    // Past the release and with an essay question in the record, so that both buttons are there
    // and enabled when their contrast is measured.
    m_now = at(13, 0);
    Takentests *page = openTaken();
    ExpandableCard *card = page->cards()->card(u"e1"_s);
    ASSERT_TRUE(card);
    card->setExpanded(true);
    QCoreApplication::processEvents();
    for (const QString &name : {u"review"_s, u"essayFeedback"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto *button = card->body()->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        EXPECT_GE(drawnContrast(button), 3.0);
    }
}

// The marking opens only if the flag is true and a marking is there. The "not released" row has a
// marking behind a false flag, which shows that the flag decides.
TEST_F(TakenTest, EssayFeedbackShowsOnlyAReleasedMarking)
{
    FakeBackendClient client;
    client.addAccount(u"s@example.org"_s, u"password"_s);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"s@example.org"_s, u"password"_s)));
    setAppBackendClient(&client);

    MarkedEssay marking;
    marking.finalScore = 7.5;
    marking.markedEssayQuestions = {MarkedEssayQuestion{}};
    struct Row
    {
        const char *what;
        // The reply to a query for the essay_is_marked column; essayRow is the reply to a query
        // for other columns. A null value in place of an object means that no row was found.
        QJsonValue flagRow;
        QJsonValue essayRow;
        bool opens;
        QString last;
    };
    const QJsonObject flagTrue{{u"essay_is_marked"_s, true}};
    const QJsonObject flagFalse{{u"essay_is_marked"_s, false}};
    const QJsonObject withMarking{
        {u"marked_essay"_s, QJsonObject::fromVariantMap(marking.toMap())}};
    // Here the row exists but its column is null, unlike the "no row" case, where the whole reply
    // is null.
    const QJsonObject withoutMarking{{u"marked_essay"_s, QJsonValue()}};
    const Row rows[] = {
        {"no row", QJsonValue(), QJsonValue(), false, u"Essay not marked yet"_s},
        {"not released", flagFalse, withMarking, false, u"Essay not marked yet"_s},
        {"released without a marking", flagTrue, withoutMarking, false, u"Essay not marked yet"_s},
        {"released", flagTrue, withMarking, true, QString()},
    };
    TakenExam taken = takenExam(u"e1"_s);
    taken.essayAnswers = essayAnswers(1);
    putTaken(taken);
    m_now = at(13, 0);
    Takentests *page = openTaken();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        m_viewed.reset();
        // Starts true and is combined with each read, so one read without a visible overlay turns
        // it false for the rest of the row.
        bool overlaidDuringReads = true;
        client.setHandler([&](const Query &query) {
            overlaidDuringReads =
                overlaidDuringReads && page->isLoading() && page->loadingOverlay()->isVisible();
            QueryResponse response;
            response.data = query.columns() == u"essay_is_marked"_s ? row.flagRow : row.essayRow;
            return QueryResult(response);
        });
        // Returns when the whole check is over, so the overlay has to be gone again by the next
        // lines.
        QCoro::waitFor(page->startFeedback(taken));
        EXPECT_TRUE(overlaidDuringReads);
        EXPECT_FALSE(page->isLoading());
        EXPECT_FALSE(page->loadingOverlay()->isVisible());
        EXPECT_EQ(m_viewed.has_value(), row.opens);
        if (!row.opens) {
            EXPECT_EQ(m_snacks.lastMessage(), row.last);
        } else {
            EXPECT_EQ(m_viewed->finalScore, 7.5);
        }
    }

    // A server that cannot be asked is not a marking that is missing: the last word says that
    // the feedback could not be checked, and why.
    struct Failure
    {
        const char *what;
        BackendError error;
        bool flagRead; // the first read answers, only the second fails
        QString last;
    };
    const Failure failures[] = {
        {"offline", BackendError::socket(u"down"_s), false,
         u"Could not check the essay feedback: Network error. Please check your internet "
         "connection."_s},
        {"too slow", BackendError::timeout(u"slow"_s), false,
         u"Could not check the essay feedback: Network timeout. The server took too long to "
         "respond."_s},
        {"lost after the flag", BackendError::socket(u"down"_s), true,
         u"Could not check the essay feedback: Network error. Please check your internet "
         "connection."_s},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.what);
        // Without this, "Essay not marked yet" from the rows above would still be among the
        // messages and fail the check that it is absent.
        m_snacks.clear();
        m_viewed.reset();
        client.setHandler([&](const Query &query) {
            // In the third case the flag is read as true and the read of the marking then fails,
            // so the error has to be reported from the second step as well.
            if (failure.flagRead && query.columns() == u"essay_is_marked"_s) {
                return QueryResult(QueryResponse{flagTrue, {}, {}});
            }
            return QueryResult(failure.error);
        });
        QCoro::waitFor(page->startFeedback(taken));
        EXPECT_FALSE(m_viewed.has_value());
        EXPECT_EQ(m_snacks.lastMessage(), failure.last);
        EXPECT_FALSE(m_snacks.messages().contains(u"Essay not marked yet"_s));
        EXPECT_FALSE(page->isLoading());
    }
}

// "View Essay Feedback" chosen in the card's menu, as a click on the entry delivers it: the menu
// outlives its own activation (the list is built again while the check runs, and a menu
// destroyed under its activation writes into freed memory), and the marking opens after it.
TEST_F(TakenTest, TheFeedbackEntryOfTheMenuOpensTheMarkingOnceItsMenuIsDone)
{
    FakeBackendClient client;
    client.addAccount(u"s@example.org"_s, u"password"_s);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"s@example.org"_s, u"password"_s)));
    setAppBackendClient(&client);
    MarkedEssay marking;
    marking.finalScore = 8.5;
    marking.markedEssayQuestions = {MarkedEssayQuestion{}};
    // Both reads succeed, the flag as true and the marking with a score of 8.5, so nothing but the
    // way through the menu is being tested.
    client.setHandler([&](const Query &query) {
        QueryResponse response;
        response.data =
            query.columns() == u"essay_is_marked"_s
                ? QJsonObject{{u"essay_is_marked"_s, true}}
                : QJsonObject{{u"marked_essay"_s, QJsonObject::fromVariantMap(marking.toMap())}};
        return QueryResult(response);
    });
    TakenExam taken = takenExam(u"e1"_s);
    taken.answers.clear();
    taken.essayAnswers = essayAnswers(1);
    putTaken(taken);
    m_now = at(13, 0);
    Takentests *page = openTaken();

    // A QPointer turns null by itself when its object is destroyed, which is what the check after
    // the mouse release relies on.
    QPointer<QMenu> menu =
        page->cards()->card(u"e1"_s)->header()->findChild<QMenu *>(u"examMenu"_s);
    ASSERT_TRUE(menu);
    QAction *entry = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == u"View Essay Feedback"_s) {
            entry = action;
        }
    }
    ASSERT_TRUE(entry);
    // popup returns at once, unlike exec, so the test can go on to press and release on the entry.
    // Calling trigger() on the action would bypass the menu's own mouse handling, and with it the
    // activation that the menu has to survive.
    menu->popup(page->mapToGlobal(QPoint(100, 100)));
    const QPoint center = menu->actionGeometry(entry).center();
    QTest::mousePress(menu, Qt::LeftButton, {}, center);
    QTest::mouseRelease(menu, Qt::LeftButton, {}, center);
    EXPECT_TRUE(menu) << "the menu was destroyed under its own activation";

    // The marking is read after the click has returned, so the viewer is waited for and not
    // expected at once.
    ASSERT_TRUE(processUntil([this] { return m_viewed.has_value(); }));
    EXPECT_EQ(m_viewed->finalScore, 8.5);
    EXPECT_FALSE(page->isLoading());
}

} // namespace
