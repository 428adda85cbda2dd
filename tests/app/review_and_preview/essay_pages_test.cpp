/*
 * Drives the essay pages the way a user would: the preview list, the review list and the page for
 * a single answer. A test pushes a page onto the fixture's navigator, finds its widgets by object
 * name or type, clicks or types, and reads back texts, sizes and controller contents. Clicks, pops
 * and scrolling are followed by settle() before the outcome is read, since the new top widget or
 * the closing of the old one may not be there at once. Small builders make the questions and
 * answers, so a test states just the text, score or picture it is about.
 */
#include "viewer_fixture.h"

#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "controls/optimized_memory_image.h"
#include "large_screens/review_and_preview/p_preview_essay_list.h"
#include "large_screens/review_and_preview/review_essay.h"
#include "large_screens/review_and_preview/review_essay_list_page.h"
#include "providers/question_panel.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The text goes through doc() to become a stored document, while the score and image are kept as
// given. Leaving the image out gives a question without a picture, which the pages treat
// differently from one that has it.
EssayQuestion essayQuestion(const QString &text, double score,
                            std::optional<QByteArray> image = std::nullopt)
{
    EssayQuestion q;
    q.question = doc(text);
    q.score = score;
    q.image = std::move(image);
    return q;
}

// The answer is stored untouched, so callers wrap it in doc() themselves or pass malformed text on
// purpose. Whether it counts as answered follows from the string alone: {} gives an unanswered
// question, while three blanks already count as answered.
AnsweredEssayquestion answered(const EssayQuestion &q, const QString &answer)
{
    AnsweredEssayquestion a;
    a.essayquestion = q;
    a.answer = answer;
    a.isanswered = !answer.isEmpty();
    return a;
}

// Cards that are not built yet come back as null and are left out, so the result can be shorter
// than count(). It suits short lists, where all the cards are in view. A built card must contain
// the marks label, because the lookup is used unchecked.
QStringList marksOf(const LazyCardList *cards)
{
    QStringList marks;
    for (int i = 0; i < cards->count(); ++i) {
        if (QWidget *card = cards->card(i)) {
            marks << card->findChild<QLabel *>(QStringLiteral("essayCardMarks"))->text();
        }
    }
    return marks;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EssayPages : public ViewerFixture
{};

} // namespace

TEST_F(EssayPages, CardsShowTheMarksWithAtLeastOneDecimal)
{
    // A whole score and a fractional one: 10 must gain a decimal and read 10.0, while 2.5 must
    // stay as it is.
    const QList<EssayQuestion> questions = {essayQuestion(QStringLiteral("one"), 10),
                                            essayQuestion(QStringLiteral("two"), 2.5)};
    auto *preview = push(new PPreviewEssayList(questions));
    EXPECT_EQ(marksOf(preview->cards()), (QStringList{"Total Marks: 10.0", "Total Marks: 2.5"}));
    // The preview's cards carry no number label. The review's do, counted from 1, so card 0 shows
    // "1" further down.
    EXPECT_EQ(preview->cards()->card(0)->findChild<QLabel *>(QStringLiteral("essayCardNumber")),
              nullptr);

    auto *review = push(new ReviewEssayListPage(
        {answered(questions.at(0), {}), answered(questions.at(1), doc(QStringLiteral("a")))}));
    EXPECT_EQ(marksOf(review->cards()), (QStringList{"Total Marks: 10.0", "Total Marks: 2.5"}));
    EXPECT_EQ(
        review->cards()->card(0)->findChild<QLabel *>(QStringLiteral("essayCardNumber"))->text(),
        QStringLiteral("1"));
    auto *strip =
        review->cards()->card(1)->findChild<richtext::Viewer *>(QStringLiteral("essayStrip"));
    ASSERT_NE(strip, nullptr);
    // Without a focus policy the strip cannot be reached by Tab or by a click, so it stays a
    // picture of the text and not a place to type.
    EXPECT_EQ(strip->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(strip->height(), 30);
    // The strip holds the question, not the answer: card 1 was given the answer "a", yet "two" is
    // expected.
    EXPECT_EQ(DOC_TEXT(strip->controller()), QStringLiteral("two"));
}

TEST_F(EssayPages, CardsAreBuiltAsTheyComeIntoView)
{
    QList<EssayQuestion> questions;
    // Far more cards than a window can hold, so building them all would break the upper limits
    // below by a wide margin.
    for (int i = 0; i < 300; ++i) {
        questions << essayQuestion(QStringLiteral("question %1").arg(i), 5);
    }
    auto *page = push(new PPreviewEssayList(questions));
    LazyCardList *cards = page->cards();
    // Limits stand in for an exact number, because how many cards fit depends on their height and
    // the window's.
    EXPECT_GT(cards->builtCount(), 0);
    EXPECT_LT(cards->builtCount(), 12);
    EXPECT_EQ(cards->card(299), nullptr);
    // Jumps to the end in one step. The cards passed over must stay unbuilt, which is why the
    // total is still held under 24, twice the first limit, and does not approach 300.
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
    settle();
    ASSERT_NE(cards->card(299), nullptr);
    EXPECT_TRUE(cards->card(299)->isVisible());
    EXPECT_LT(cards->builtCount(), 24);
}

TEST_F(EssayPages, TheDialogShowsTheQuestionOfItsCardAndChangesNothing)
{
    auto *page = push(
        new PPreviewEssayList({essayQuestion(QStringLiteral("first"), 4),
                               essayQuestion(QStringLiteral("second"), 6, pngBytes(900, 600))}));
    page->cards()->card(0)->findChild<QPushButton *>(QStringLiteral("essayCardButton"))->click();
    settle();
    ASSERT_TRUE(navigator().isDialogOpen());
    EXPECT_EQ(DOC_TEXT(page->dialogController()), QStringLiteral("first"));
    // The first question has no picture, so its dialog must not contain an image widget at all,
    // not even an empty one.
    EXPECT_EQ(top()->findChild<OptimizedMemoryImage *>(), nullptr);
    // The first dialog has to go before the second opens, so that top() and dialogController()
    // below refer to the new one.
    navigator().pop();
    settle();

    page->cards()->card(1)->findChild<QPushButton *>(QStringLiteral("essayCardButton"))->click();
    settle();
    EXPECT_EQ(DOC_TEXT(page->dialogController()), QStringLiteral("second"));
    auto *image = top()->findChild<OptimizedMemoryImage *>(QStringLiteral("fullQuestionImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height(), 150);
    // The picture is 900 pixels wide but is decoded at the width of the widget that draws it.
    EXPECT_EQ(image->image().width(), image->width());

    auto *view = top()->findChild<richtext::Viewer *>(QStringLiteral("fullQuestionView"));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    // Five letters against one Backspace: if the view accepted edits, four letters would remain,
    // so the two steps cannot cancel out and hide a change.
    QTest::keyClicks(view, QStringLiteral("typed"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(DOC_TEXT(page->dialogController()), QStringLiteral("second"));
    // The card's own text is checked as well, so an edit in the dialog cannot leak back into the
    // list behind it.
    EXPECT_EQ(DOC_TEXT(page->cardController(1)), QStringLiteral("second"));

    top()->findChild<QAbstractButton *>()->click(); // "Close"
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());
}

TEST_F(EssayPages, EmptyListsShowNothingHereAndBackCloses)
{
    struct Row
    {
        QWidget *page;
        QString title;
    };
    // Both pages are constructed when this list is, before the first is pushed; they are then
    // shown and closed one after the other.
    for (const Row &row : {Row{new PPreviewEssayList({}), QStringLiteral("Preview")},
                           Row{new ReviewEssayListPage({}), QStringLiteral("Review")}}) {
        // A QPointer turns null when its widget is destroyed, so the last check proves that the
        // page was deleted and not merely hidden. The empty state page is its descendant and must
        // not be used after the click.
        QPointer<QWidget> page = push(row.page);
        auto *empty = page->findChild<EmptyStatePage *>();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->title(), row.title);
        EXPECT_EQ(page->findChild<LazyCardList *>(), nullptr);
        empty->backButton()->click();
        settle();
        EXPECT_TRUE(page.isNull());
    }
}

TEST_F(EssayPages, UnreadableTextsGiveEmptyViewsWhileScoreAndInstructionShow)
{
    EssayQuestion q = essayQuestion(QStringLiteral("q"), 10);
    q.question = QStringLiteral("not json");
    q.instruction = QStringLiteral("Answer in full sentences.");
    // Five ways to have no readable answer: no text, blanks, words that are not JSON, a JSON
    // object where a list is needed, and a list whose items are numbers instead of operations.
    for (const QString &answer : {QString(), QStringLiteral("   "), QStringLiteral("plain words"),
                                  QStringLiteral("{\"insert\":\"x\"}"), QStringLiteral("[1,2]")}) {
        SCOPED_TRACE(answer.toStdString());
        auto *page = push(new ReviewEssay(answered(q, answer)));
        // An empty document still holds its closing line break, so "\n" is what a text without
        // content looks like here.
        EXPECT_EQ(page->answerController()->plainText(), QStringLiteral("\n"));
        EXPECT_EQ(page->questionPanel()->controller()->plainText(), QStringLiteral("\n"));
        EXPECT_EQ(page->questionPanel()->scoreText(), QStringLiteral("Score Possible: 10.0"));
        EXPECT_EQ(page->questionPanel()->instructionText(),
                  QStringLiteral("Answer in full sentences."));
        // Unreadable text is passed over silently: no message may appear for it.
        EXPECT_TRUE(m_snackBars.isEmpty());
        navigator().pop();
        settle();
    }
    auto *list = push(new ReviewEssayListPage({answered(q, {})}));
    EXPECT_EQ(list->cardController(0)->plainText(), QStringLiteral("\n"));
    EXPECT_EQ(marksOf(list->cards()), QStringList{"Total Marks: 10.0"});
}

TEST_F(EssayPages, ViewEssayOpensTheAnswerAndCloseReturnsToTheList)
{
    // Texts and scores differ between the two entries, so a page opened for the wrong card would
    // fail on the answer, the question or the score.
    const QList<AnsweredEssayquestion> answers = {
        answered(essayQuestion(QStringLiteral("first"), 3), doc(QStringLiteral("answer one"))),
        answered(essayQuestion(QStringLiteral("second"), 7), doc(QStringLiteral("answer two")))};
    auto *list = push(new ReviewEssayListPage(answers));
    list->cards()->card(1)->findChild<QPushButton *>(QStringLiteral("essayCardButton"))->click();
    settle();
    // The cast gives null when some other page is on top, which makes the next assertion a check
    // that the right kind of page opened.
    auto *essay = qobject_cast<ReviewEssay *>(top());
    ASSERT_NE(essay, nullptr);
    EXPECT_EQ(DOC_TEXT(essay->answerController()), QStringLiteral("answer two"));
    EXPECT_EQ(DOC_TEXT(essay->questionPanel()->controller()), QStringLiteral("second"));
    EXPECT_EQ(essay->questionPanel()->scoreText(), QStringLiteral("Score Possible: 7.0"));
    EXPECT_EQ(essay->questionPanel()->thumbnail(), nullptr);
    // The answer can take the keyboard focus; the question above it cannot.
    EXPECT_NE(essay->answerView()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(essay->questionPanel()->questionView()->focusPolicy(), Qt::NoFocus);

    const auto buttons = essay->findChildren<QAbstractButton *>();
    QAbstractButton *close = nullptr;
    for (QAbstractButton *button : buttons) {
        if (button->text() == QLatin1String("Close")) {
            close = button;
        }
    }
    ASSERT_NE(close, nullptr);
    close->click();
    settle();
    // Comparing pointers shows that the same list page is back on top, not a new one built in its
    // place.
    EXPECT_EQ(top(), list);
    EXPECT_EQ(marksOf(list->cards()), (QStringList{"Total Marks: 3.0", "Total Marks: 7.0"}));
}

// Lets the panel's cross-fade run to its end, however slowly this machine draws it.
static void waitForTheFade(QuestionPanel *panel)
{
    QElapsedTimer clock;
    clock.start();
    // The animations are looked up again on each call, so ones created or removed while waiting
    // are noticed. A paused animation counts as running too.
    const auto running = [panel] {
        const auto animations = panel->findChildren<QVariantAnimation *>();
        return std::any_of(animations.begin(), animations.end(), [](QVariantAnimation *a) {
            return a->state() != QAbstractAnimation::Stopped;
        });
    };
    // The event loop keeps turning between looks, which the animation needs to advance. The ten
    // second limit turns a fade that never ends into a failure instead of a hang.
    while (running() && clock.elapsed() < 10000) {
        QTest::qWait(20);
    }
    ASSERT_FALSE(running());
}

TEST_F(EssayPages, TheQuestionPanelExpandsAndCollapses)
{
    QString longText;
    for (int i = 0; i < 12; ++i) {
        // In the raw string the backslash and n stay two characters, the JSON escape for a line
        // break. Each piece ends in a comma.
        longText += QStringLiteral(R"({"insert":"line %1\n"},)").arg(i);
    }
    EssayQuestion q = essayQuestion(QStringLiteral("q"), 5);
    q.question = QStringLiteral("[") + longText.chopped(1) + QStringLiteral("]");
    auto *page = push(new ReviewEssay(answered(q, {})));
    QuestionPanel *panel = page->questionPanel();
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_EQ(panel->questionHeight(), 50);
    panel->expandButton()->click();
    // The state flips with the click itself, while the height is read only once the fade has
    // ended.
    EXPECT_TRUE(panel->isExpanded());
    waitForTheFade(panel);
    EXPECT_GT(panel->questionHeight(), 150);
    EXPECT_EQ(panel->questionHeight(), panel->targetQuestionHeight());
    panel->expandButton()->click();
    waitForTheFade(panel);
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_EQ(panel->questionHeight(), 50);
}

TEST_F(EssayPages, ImagesAreDecodedAtTheWidthsGivenAndNeverEnlarged)
{
    struct Row
    {
        QSize picture;
        int card;  // the list's 80 x 80 thumbnail
        int panel; // the panel's thumbnail
        int zoom;  // the panel's enlarged view
    };
    // The large picture is reduced to each place's width: 80, 320 and 1200. The small one is
    // narrower than all three and stays at its own 60 pixels throughout.
    for (const Row &row : {Row{QSize(2400, 1600), 80, 320, 1200}, Row{QSize(60, 40), 60, 60, 60}}) {
        SCOPED_TRACE(row.picture.width());
        const EssayQuestion q = essayQuestion(QStringLiteral("q"), 5,
                                              pngBytes(row.picture.width(), row.picture.height()));
        auto *list = push(new ReviewEssayListPage({answered(q, {})}));
        auto *card = list->cards()->card(0)->findChild<OptimizedMemoryImage *>(
            QStringLiteral("essayThumbnail"));
        ASSERT_NE(card, nullptr);
        // The box keeps its size even when the picture in it is only 60 by 40.
        EXPECT_EQ(card->size(), QSize(80, 80));
        EXPECT_EQ(card->image().width(), row.card);

        auto *essay = push(new ReviewEssay(answered(q, {})));
        OptimizedMemoryImage *thumbnail = essay->questionPanel()->thumbnail();
        ASSERT_NE(thumbnail, nullptr);
        // The decoded picture may be wider than the thumbnail: 320 pixels for a widget at most 70
        // wide.
        EXPECT_EQ(thumbnail->image().width(), row.panel);
        EXPECT_LE(thumbnail->width(), 70);
        EXPECT_LE(thumbnail->height(), 100);
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        settle();
        auto *zoom = qobject_cast<OptimizedMemoryImage *>(top());
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(zoom->image().width(), row.zoom);
        EXPECT_EQ(zoom->size(), QSize(600, 500));
        // Takes down the enlarged view, the essay page and the list together, so the next row
        // starts from the root page.
        navigator().popUntil(QStringLiteral("/"));
        settle();
    }
}
