/*
 * Checks highlights with comments in rich text, from finding a commented run up to the marking and
 * viewing pages. A highlight is a pair of attributes, a background colour and a comment, on a
 * stretch of text. Neighbouring stretches with equal comment texts form one run even when their
 * colours differ, and that run is what a deletion removes. The first tests work on a bare
 * document, the next ones on a controller without a page, and the last ones click through the
 * pages and dialogs with a fake backend.
 */
#include "marking_support.h"

#include "marking/highlight_comments.h"
#include "marking/mark_essay.h"
#include "marking/view_marked_essay.h"
#include "providers/read_only_view.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "richtext/attribute_run.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using richtext::Delta;
using richtext::TextRange;

namespace {

// Serves both for building documents and for the expected values. The comparisons are on the whole
// object, so an attribute left over or missing makes them fail.
QJsonObject highlight(const QString &colour, const QString &comment)
{
    return {{u"background"_s, colour}, {u"comment"_s, comment}};
}

// Positions: "Plain " 0-6, "alpha" 6-11 and "beta" 11-15 (one comment, two colours), "gamma"
// 15-20 and an image 20-21 (another comment), "😀x" 21-24 (a surrogate pair), " tail\n" 24-30.
Delta runsDocument()
{
    // Lengths count UTF-16 units, as QString does: 6 + 5 + 4 + 5 + 1 + 3 + 6 = 30. The emoji takes
    // two units and the image one.
    return Delta()
        .insert(u"Plain "_s)
        .insert(u"alpha"_s, highlight(u"green"_s, u"Nice"_s))
        .insert(u"beta"_s, highlight(u"blue"_s, u"Nice"_s))
        .insert(u"gamma"_s, highlight(u"red"_s, u"Other"_s))
        .insert(richtext::Embed(u"image"_s, u"data:image/png;base64,AAAA"_s),
                highlight(u"red"_s, u"Other"_s))
        .insert(u"\U0001F600x"_s, highlight(u"blue"_s, u"Emoji"_s))
        .insert(u" tail\n"_s);
}

struct RunCase
{
    const char *name;
    int position;
    // The start is included and the end is not; an equal start and end mean that there is no
    // comment at that position.
    TextRange expected;
};

// GoogleTest finds this overload by the argument's type and prints the name of the case in its
// reports instead of the raw bytes of the struct.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class FindAttributeRange : public testing::TestWithParam<RunCase>
{};

TEST_P(FindAttributeRange, GivesTheRunOfEqualCommentTexts)
{
    const RunCase &c = GetParam();
    EXPECT_EQ(richtext::findAttributeRange(runsDocument().ops(), c.position, u"comment"_s),
              c.expected);
}

// A position stands for the character that begins there, so 15 belongs to the run starting at 15
// and not to the one ending there. Without a comment the answer is the empty range at the position
// asked for, and beyond the end that position is not pulled back: 400 gives {400, 400}.
INSTANTIATE_TEST_SUITE_P(Runs, FindAttributeRange,
                         testing::Values(RunCase{"EqualTextsAcrossColoursAreOneRun", 7, {6, 15}},
                                         RunCase{"TheRunsLastCharacter", 14, {6, 15}},
                                         RunCase{"AnotherTextIsARunOfItsOwn", 15, {15, 21}},
                                         RunCase{"AnEmbedCountsOne", 20, {15, 21}},
                                         RunCase{"SurrogatePairCountsTwoUnits", 21, {21, 24}},
                                         RunCase{"TheCharacterAfterThePair", 23, {21, 24}},
                                         RunCase{"PlainTextGivesTheEmptyRange", 2, {2, 2}},
                                         RunCase{"TextAfterARunGivesTheEmptyRange", 24, {24, 24}},
                                         RunCase{"TheFinalLineBreak", 29, {29, 29}},
                                         RunCase{"PastTheEnd", 30, {30, 30}},
                                         RunCase{"FarPastTheEnd", 400, {400, 400}}),
                         [](const testing::TestParamInfo<RunCase> &info) {
                             return std::string(info.param.name);
                         });

class HighlightEdits : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // The controller needs the base class set up first. It gets no parent here, which is why
        // TearDown deletes it.
        m_controller = makeViewerController(highlightCommentStyle(examCommentLook()), nullptr);
    }
    void TearDown() override
    {
        delete m_controller;
        ViewerFixture::TearDown();
    }

    // The attributes of the character that begins at the position.
    QJsonObject at(int position) const { return m_controller->attributesAt(position); }

    richtext::Controller *m_controller = nullptr;
};

TEST_F(HighlightEdits, AnOverlapTakesTheNewColourAndTheRestKeepsItsOwn)
{
    m_controller->setDocument(Delta().insert(u"The quick brown fox jumps\n"_s));
    addHighlightComment(*m_controller, {4, 15}, u"green"_s, u"A"_s); // "quick brown"
    // The second range overlaps the first on 10 to 15, the word "brown". There the new pair
    // replaces the old one as a whole: the colour and the comment both come from the later call.
    addHighlightComment(*m_controller, {10, 19}, u"red"_s, u"B"_s);  // "brown fox"
    EXPECT_EQ(at(4), highlight(u"green"_s, u"A"_s));
    EXPECT_EQ(at(9), highlight(u"green"_s, u"A"_s));
    EXPECT_EQ(at(10), highlight(u"red"_s, u"B"_s));
    EXPECT_EQ(at(18), highlight(u"red"_s, u"B"_s));
    // Position 19 is the space after "fox"; the end of a range is not highlighted.
    EXPECT_TRUE(at(19).isEmpty());
    // The first run has shrunk from {4, 15} to {4, 10}, so deleting it now would leave "brown fox"
    // alone.
    EXPECT_EQ(commentRunAt(*m_controller, 5), (TextRange{4, 10}));
    EXPECT_EQ(commentRunAt(*m_controller, 12), (TextRange{10, 19}));

    // An empty comment still highlights.
    addHighlightComment(*m_controller, {20, 25}, u"blue"_s, QString());
    EXPECT_EQ(at(22), highlight(u"blue"_s, QString()));
    // An empty comment is still an attribute with a value, so it forms a run that can be found and
    // deleted, unlike text without a comment.
    EXPECT_EQ(commentRunAt(*m_controller, 22), (TextRange{20, 25}));
}

TEST_F(HighlightEdits, DeleteRemovesBothAttributesOverExactlyTheRun)
{
    // The commented stretch sits in the third paragraph: two same-text neighbours in two
    // colours, then a stretch with another comment.
    m_controller->setDocument(Delta()
                                  .insert(u"First paragraph.\nSecond one.\nThird "_s)
                                  .insert(u"part"_s, highlight(u"green"_s, u"Same"_s))
                                  .insert(u" two"_s, highlight(u"red"_s, u"Same"_s))
                                  .insert(u" next"_s, highlight(u"blue"_s, u"Else"_s))
                                  .insert(u" end.\n"_s));
    // 17 + 12 + 6 = 35, with each line break counted as one position.
    const int third = int(u"First paragraph.\nSecond one.\nThird "_s.size());
    // A selection away from the commented text, to show that removing a comment does not move it.
    m_controller->setSelection({3, 8});
    // Position 40 lies in " two", the second colour. The run still begins with "part", so it
    // covers 35 to 43.
    const TextRange run = commentRunAt(*m_controller, third + 5);
    EXPECT_EQ(run, (TextRange{third, third + 8}));
    removeHighlightComment(*m_controller, run);
    for (int p = run.start; p < run.end; ++p) {
        EXPECT_TRUE(at(p).isEmpty()) << p;
    }
    // The next stretch begins at 43, right where the run ends. It has another comment and must
    // keep both of its attributes.
    EXPECT_EQ(at(third + 8), highlight(u"blue"_s, u"Else"_s));
    EXPECT_TRUE(at(third - 1).isEmpty());
    EXPECT_EQ(m_controller->selection(), (richtext::Selection{3, 8}));
    // An empty range changes nothing.
    const Delta before = m_controller->document();
    // Position 2 is plain text, so commentRunAt gives {2, 2}, and the removal has to accept that
    // range and leave the document equal.
    removeHighlightComment(*m_controller, commentRunAt(*m_controller, 2));
    EXPECT_EQ(m_controller->document(), before);
}

TEST_F(HighlightEdits, ADocumentRoundTripKeepsCommentsAndColourNames)
{
    m_controller->setDocument(runsDocument());
    // The comment holds quotes, a bar and tags, which would break the text if it were stored
    // without escaping or read as markup.
    addHighlightComment(*m_controller, {0, 5}, u"red"_s, u"Quote \"this\" | <b>that</b>"_s);
    const QString stored = m_controller->storedText();
    const richtext::StoredDocument read = richtext::readStoredDocument(stored);
    ASSERT_TRUE(read.readable);
    EXPECT_EQ(read.document, m_controller->document());
    // The highlight covers "Plain" without the space after it, so that word has become the first
    // op on its own.
    EXPECT_EQ(read.document.ops().first().attributes(),
              highlight(u"red"_s, u"Quote \"this\" | <b>that</b>"_s));

    // Shown again in a view, the document reads back unchanged from what the view holds.
    richtext::Controller *shown =
        makeViewerController(highlightCommentStyle(examCommentLook()), m_controller);
    // The second controller was made with m_controller as its parent, so it goes with it and needs
    // no deletion here.
    shown->loadStored(stored);
    EXPECT_EQ(shown->readTextDocument(), read.document);
}

TEST_F(HighlightEdits, TheStyleDrawsTheNamedColoursAndTheCommentLook)
{
    const richtext::StyleHook hook = highlightCommentStyle(examCommentLook());
    EXPECT_EQ(hook(u"background"_s, u"green"_s).background().color(), QColor(0xFF4CAF50));
    EXPECT_EQ(hook(u"background"_s, u"blue"_s).background().color(), QColor(0xFF2196F3));
    EXPECT_EQ(hook(u"background"_s, u"red"_s).background().color(), QColor(0xFFF44336));
    // The test asks for the property and not for a colour, because a format without a background
    // still returns a default brush with a colour.
    EXPECT_FALSE(hook(u"background"_s, u"#ffeeaa"_s).hasProperty(QTextFormat::BackgroundBrush));
    const QTextCharFormat comment = hook(u"comment"_s, QString());
    EXPECT_EQ(comment.fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(comment.fontItalic());
    EXPECT_EQ(comment.underlineStyle(), QTextCharFormat::WaveUnderline);
    // The shadow is kept under a property of richtext's own, as a QTextCharFormat has no setting
    // for it.
    EXPECT_EQ(comment.colorProperty(richtext::TextShadowProperty), QColor(0xFFC6E0FF));
    EXPECT_EQ(hook(u"sup"_s, u"sup"_s).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // The swatch is a lighter shade than the green drawn behind the text, and the name is matched
    // without regard to case. An unknown name gets the colour that the comment look uses for its
    // shadow.
    EXPECT_EQ(highlightSwatch(u"GREEN"_s), QColor(0xFF81C784));
    EXPECT_EQ(highlightSwatch(u"purple"_s), QColor(0xFFC6E0FF));
}

// The pages, with a backend that answers every update with one changed row.
class MarkingPages : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_backend.setHandler([](const Query &) { return QueryResult(QueryResponse{{}, 1, {}}); });
        // Set before a test pushes a page, so that what the page sends goes to the fake.
        setAppBackendClient(&m_backend);
    }
    void TearDown() override
    {
        // The client is a member of this fixture and is destroyed after TearDown, so the app must
        // let go of its pointer first.
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    // The marking page on the first of these answers.
    MarkEssay *markPage(const QString &answer, double worth = 10)
    {
        // Two answers are passed and the page is opened at index 0, so the edits in these tests
        // concern the first one.
        MarkedEssay marking =
            unmarked({answeredQuestion(essayQuestion(u"Question"_s, worth), answer),
                      answeredQuestion(essayQuestion(u"Other"_s, 5), doc(u"other"_s))});
        return push(new MarkEssay(marking, 0, u"student-1"_s, u"exam-1"_s));
    }

    // The viewport point of the character at position.
    static QPoint pointOf(richtext::Viewer *view, int position)
    {
        // Takes the middle between the caret before the character and the caret after it, since a
        // point near either edge could be taken for the neighbour. Position + 1 has to exist and
        // lie on the same line, or the middle would fall somewhere else.
        QTextCursor cursor(view->document());
        cursor.setPosition(position);
        const QRect before = view->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect after = view->cursorRect(cursor);
        return QPoint((before.left() + after.left()) / 2, before.center().y());
    }

    // Adds a highlight to the selection through the comment button and the dialog.
    void addThroughDialog(MarkEssay *page, richtext::Selection selection, const QString &colour,
                          const QString &comment)
    {
        page->answerController()->setSelection(selection);
        page->highlightAndComment();
        QWidget *dialog = openDialog(navigator(), u"addCommentDialog"_s);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"commentField"_s), comment);
        // The colour buttons are found by object name: "red" presses "colour_red".
        press(dialog, u"colour_"_s + colour);
        press(dialog, u"add"_s);
        settle();
    }

    FakeBackendClient m_backend;
};

TEST_F(MarkingPages, ARightToLeftSelectionHighlightsLikeALeftToRightOne)
{
    MarkEssay *forward = markPage(doc(u"The quick brown fox"_s));
    addThroughDialog(forward, {4, 15}, u"red"_s, u"  too vague  "_s);
    // The document made by the forward selection is kept as the measure for the backward one,
    // since its page is removed before the second is opened.
    const Delta expected = forward->answerController()->document();
    // The comment was typed with two spaces on each side and is stored without them.
    EXPECT_EQ(forward->answerController()->attributesAt(4), highlight(u"red"_s, u"too vague"_s));
    navigator().removeRoute(forward);
    settle();

    MarkEssay *backward = markPage(doc(u"The quick brown fox"_s));
    // The same characters with the ends swapped, as a drag from right to left leaves them. Used as
    // a range without putting the ends in order, it would start at 15 and end at 4.
    addThroughDialog(backward, {15, 4}, u"red"_s, u"  too vague  "_s);
    EXPECT_EQ(backward->answerController()->document(), expected);
}

TEST_F(MarkingPages, TheCommentButtonWithoutASelectionOrACancelChangesNothing)
{
    MarkEssay *page = markPage(doc(u"Some answer"_s));
    const Delta before = page->answerController()->document();
    // A caret is a selection without length, so there is nothing to highlight and the dialog must
    // not open.
    page->answerController()->setCaret(3);
    page->highlightAndComment();
    EXPECT_EQ(openDialog(navigator(), u"addCommentDialog"_s), nullptr);

    page->answerController()->setSelection({0, 4});
    page->highlightAndComment();
    QWidget *dialog = openDialog(navigator(), u"addCommentDialog"_s);
    ASSERT_NE(dialog, nullptr);
    press(dialog, u"colour_green"_s);
    // The click goes to the widget around the dialog, near its corner and so beside the dialog,
    // which cancels it. A colour is already chosen by then, which shows that choosing one does not
    // change the document yet.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());
    EXPECT_EQ(page->answerController()->document(), before);
}

TEST_F(MarkingPages, AClickOnCommentedTextOpensItsDialogAndDeleteRemovesTheRun)
{
    const QString answer = Delta()
                               .insert(u"One.\nTwo.\nThe "_s)
                               .insert(u"third"_s, highlight(u"green"_s, u"Well put"_s))
                               .insert(u" part"_s, highlight(u"blue"_s, u"Well put"_s))
                               .insert(u" here\n"_s)
                               .toJson();
    MarkEssay *page = markPage(answer);
    richtext::Viewer *view = page->answerView();
    // 5 + 5 + 6 = 16, the "i" of "third": a place inside the commented word and not at its edge.
    const int inRun = int(u"One.\nTwo.\nThe th"_s.size());

    // The end of a drag that selects text is no click.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointOf(view, 0));
    QTest::mouseMove(view->viewport(), pointOf(view, inRun));
    // The button is released on commented text, just as a click there would end, so the page has
    // to tell the two apart by the drag before it.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointOf(view, inRun));
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOf(view, inRun));
    settle();
    QWidget *dialog = openDialog(navigator(), u"commentDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"commentText"_s)->text(), u"Well put"_s);
    press(dialog, u"delete"_s);
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());
    // The click was on the green word, but the blue one with the same comment is cleared as well.
    // With equal attributes the pieces join again, so the document equals a single insert.
    EXPECT_EQ(page->answerController()->document(),
              Delta().insert(u"One.\nTwo.\nThe third part here\n"_s));
}

TEST_F(MarkingPages, TheViewersCommentDialogHasNoDelete)
{
    MarkedEssayQuestion entry{
        answeredQuestion(essayQuestion(u"Question"_s, 10),
                         Delta()
                             .insert(u"Look "_s)
                             .insert(u"here"_s, highlight(u"red"_s, u"<i>not</i> this"_s))
                             .insert(u"\n"_s)
                             .toJson()),
        u"Fine"_s, 7.5};
    auto *page = push(new ViewMarkedEssay(entry));
    // "Look " takes 0 to 5, so position 6 is the second letter of "here".
    QTest::mouseClick(page->answerView()->viewport(), Qt::LeftButton, {},
                      pointOf(page->answerView(), 6));
    settle();
    QWidget *dialog = openDialog(navigator(), u"commentDialog"_s);
    ASSERT_NE(dialog, nullptr);
    const auto *text = dialog->findChild<QLabel *>(u"commentText"_s);
    EXPECT_EQ(text->text(), u"<i>not</i> this"_s);
    // A QLabel left to guess the format would take the tags for rich text and show "not" in
    // italics instead of the comment as it was typed.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"delete"_s), nullptr);
    press(dialog, u"close"_s);
    settle();
    EXPECT_FALSE(navigator().isDialogOpen());
    // Op 1 is "here", after "Look ": opening and closing the dialog has left its highlight as it
    // was.
    EXPECT_EQ(page->answerController()->document().ops().at(1).attributes(),
              highlight(u"red"_s, u"<i>not</i> this"_s));
}

} // namespace
