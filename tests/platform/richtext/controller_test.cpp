/*
 * Checks that Controller keeps two forms of one document in step: the Delta and the QTextDocument
 * shown to the user. Tests load a Delta from JSON, edit through the controller or directly in the
 * QTextDocument, and compare document() with readTextDocument(), which reads the content back. The
 * deltas reported by documentChanged are checked as well, since listeners rely on them to follow
 * the document. Positions mean the same in both forms: a UTF-16 unit, a line break and an embed
 * each count as one.
 */
#include "box_builder.h"

#include "richtext/controller.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using richtext::ChangeSource;
using richtext::Controller;
using richtext::Delta;
using richtext::Embed;
using richtext::Selection;

namespace {

// Bad JSON marks the test as failed but lets it go on with an empty Delta, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Delta parse(const QString &json)
{
    const auto delta = Delta::fromJson(json);
    EXPECT_TRUE(delta.has_value()) << json.toStdString();
    return delta.value_or(Delta());
}

// Text that is not a JSON object gives an empty object without an error, so a typing mistake shows
// up only in the comparison that uses it.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

struct RoundTrip
{
    // Also serves as the test name once its blanks are replaced, so it must stay unique after
    // that.
    const char *name;
    const char *json;
};

// The order matters: DamagedStoredDocumentsLoadSafely takes entries 2 and 4 by index, for their
// attributes and embeds. Each document ends with a line break, because the length check matches it
// with the end of the last block in the QTextDocument.
const RoundTrip kRoundTrips[] = {
    {"plain", R"([{"insert":"Hello\n"}])"},
    {"empty lines", R"([{"insert":"\n\n\n"}])"},
    {"every inline attribute",
     R"([{"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},)"
     R"({"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},)"
     R"({"insert":"c","attributes":{"color":"#f44336"}},{"insert":"g","attributes":{"background":"#fff9c4"}},)"
     R"({"insert":"z","attributes":{"size":"huge"}},{"insert":"2","attributes":{"sup":"sup"}},)"
     R"({"insert":"3","attributes":{"sub":"sub"}},)"
     R"({"insert":"note","attributes":{"background":"#ffe0b2","comment":"Check this"}},)"
     R"({"insert":"k","attributes":{"link":"https://example.org"}},)"
     R"({"insert":"u","attributes":{"x-unknown":{"deep":[1,2]}}},{"insert":"\n"}])"},
    {"line attributes",
     R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},)"
     R"({"insert":"two"},{"insert":"\n","attributes":{"list":"bullet"}},)"
     R"({"insert":"first"},{"insert":"\n","attributes":{"list":"ordered"}},)"
     R"({"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},)"
     R"({"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
     R"({"insert":"quote"},{"insert":"\n","attributes":{"blockquote":true}},)"
     R"({"insert":"odd"},{"insert":"\n","attributes":{"list":"dashed","align":"center"}}])"},
    {"embeds",
     R"([{"insert":{"box":"{\"a\":1}"}},{"insert":"x"},{"insert":{"box":"{\"a\":1}"}},)"
     R"({"insert":{"fraction":"{\"latex\":\"\\\\frac{1}{2}\"}"},"attributes":{"bold":true}},)"
     R"({"insert":"\n"},{"insert":{"image":"{\"url\":\"data:image/png;base64,AA==\",\"alt\":null}"}},)"
     R"({"insert":"\n"},{"insert":{"video":{"src":"v"}}},{"insert":"\n"}])"},
    {"surrogate pairs",
     R"([{"insert":"😀a"},{"insert":"𝑥²","attributes":{"italic":true}},{"insert":"\n🎉\n"}])"},
    {"characters QTextDocument breaks on", "[{\"insert\":\"a\\rb\\u2029c\\ufdd0\\n\"}]"},
};

} // namespace

class ControllerRoundTrip : public ::testing::TestWithParam<RoundTrip>
{};

TEST_P(ControllerRoundTrip, DocumentSurvivesQTextDocumentWithEqualPositions)
{
    const Delta document = parse(QString::fromUtf8(GetParam().json));
    Controller controller(document);
    EXPECT_EQ(controller.document(), document);
    // document() could match just by holding on to the loaded value. Here the content has to be
    // won back from the QTextDocument, including attributes and embed types that it has no notion
    // of.
    EXPECT_EQ(controller.readTextDocument(), document)
        << controller.readTextDocument().toJson().toStdString();
    EXPECT_EQ(controller.toJson(), document.toJson());
    // QTextDocument counts the end of its last block as one character, just as the Delta counts
    // its final line break: "Hello\n" is 6 in both.
    EXPECT_EQ(controller.textDocument()->characterCount(), document.length());
    // Every embed sits at its Delta position as one object character.
    int position = 0;
    // Adding up the op lengths gives the position where each op starts. In the "embeds" entry the
    // first box is at 0, "x" at 1, the second box at 2 and the fraction at 3.
    for (const richtext::Op &op : document.ops()) {
        if (op.isEmbed()) {
            EXPECT_EQ(controller.textDocument()->characterAt(position), QChar(0xFFFC));
            EXPECT_EQ(controller.embedContext(position)->embed, op.embed());
        }
        position += op.length();
    }
    EXPECT_EQ(controller.plainText(), document.plainText());
}

INSTANTIATE_TEST_SUITE_P(Documents, ControllerRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative char values. "surrogate pairs" becomes
                                 // "surrogate_pairs", which gtest accepts as a name.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(Controller, LoadingIsNotAChangeAndClearsHistory)
{
    Controller controller;
    // Gives the controller a history first, so that its clearing can be seen. The spies are made
    // after this edit and therefore start from zero.
    controller.replaceText(0, 0, QStringLiteral("abc"));
    EXPECT_TRUE(controller.hasUndo());
    QSignalSpy changes(&controller, &Controller::documentChanged);
    QSignalSpy loaded(&controller, &Controller::documentLoaded);
    controller.setDocument(parse(QStringLiteral(R"([{"insert":"new\n"}])")));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(controller.hasUndo());
    EXPECT_EQ(controller.selection(), Selection::collapsed(0));
}

TEST(Controller, UnreadableStoredTextIsKeptUntilChanged)
{
    // Cut off inside a string, so it cannot be parsed as JSON.
    const QString damaged = QStringLiteral("[{\"insert\":\"Answer");
    Controller controller;
    EXPECT_FALSE(controller.loadStored(damaged));
    // The editor gets one empty line to work with, while storedText() still returns the damaged
    // text. Saving without an edit therefore loses nothing of the original.
    EXPECT_EQ(controller.plainText(), QStringLiteral("\n"));
    EXPECT_EQ(controller.storedText(), damaged);
    controller.setCaret(0);
    EXPECT_EQ(controller.storedText(), damaged) << "moving the caret is no change";
    // The first real change gives up the original: from here on the stored text is the JSON of the
    // current document.
    controller.replaceText(0, 0, QStringLiteral("x"));
    EXPECT_EQ(controller.storedText(), QStringLiteral(R"([{"insert":"x\n"}])"));

    // A readable load also has to clear the unreadable state that an earlier load may have left.
    EXPECT_TRUE(controller.loadStored(QStringLiteral(R"([{"insert":"ok\n"}])")));
    EXPECT_FALSE(controller.hasUnreadableOriginal());
    EXPECT_EQ(controller.storedText(), QStringLiteral(R"([{"insert":"ok\n"}])"));
}

TEST(Controller, ReplaceTextReportsItsChangeAfterTheCaretMoved)
{
    Controller controller(
        parse(QStringLiteral(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])")));
    controller.setCaret(1);
    QList<QString> seen;
    QObject::connect(&controller, &Controller::documentChanged, &controller,
                     [&](const Delta &change, ChangeSource source) {
                         seen.append(change.toJson());
                         EXPECT_EQ(source, ChangeSource::Api);
                         // The caret already stands behind the inserted text.
                         EXPECT_EQ(controller.selection(), Selection::collapsed(3));
                         EXPECT_EQ(controller.plainText(), QStringLiteral("axyb\n"));
                     });
    // No style is passed for "xy", so it must come from the "a" at position 0. The caret is asked
    // for at 1 + 2 = 3, just behind the inserted text.
    controller.replaceText(1, 0, QStringLiteral("xy"), Selection::collapsed(3));
    // Also proves that the slot ran exactly once. The expectations inside it would be skipped
    // silently if the signal did not come.
    ASSERT_EQ(seen.size(), 1);
    // The inserted text takes the style of the text before it.
    EXPECT_EQ(seen.first(),
              QStringLiteral(R"([{"retain":1},{"insert":"xy","attributes":{"bold":true}}])"));
    // The inherited bold must have reached the QTextDocument too, not just the reported change.
    EXPECT_EQ(controller.readTextDocument(), controller.document());
}

TEST(Controller, FormatAndRemoveByKey)
{
    Controller controller(parse(QStringLiteral(R"([{"insert":"ab\ncd\n"}])")));
    QList<QString> seen;
    QObject::connect(&controller, &Controller::documentChanged, &controller,
                     [&](const Delta &change) { seen.append(change.toJson()); });
    // The range 1 to 4 covers "b", the line break and "c".
    controller.formatText(1, 3, QStringLiteral("comment"), QStringLiteral("why?"));
    // Inline attributes skip the line break.
    EXPECT_EQ(
        seen.last(),
        QStringLiteral(
            R"([{"retain":1},{"retain":1,"attributes":{"comment":"why?"}},{"retain":1},{"retain":1,"attributes":{"comment":"why?"}}])"));
    // The range covers just "a", but a line attribute belongs to the line: it lands on the line
    // break at position 2, as the expected document shows.
    controller.formatText(0, 1, QStringLiteral("list"), QStringLiteral("ordered"));
    // A null value removes the attribute. The range 0 to 5 reaches both commented letters, so no
    // trace of the comment may be left.
    controller.formatText(0, 5, QStringLiteral("comment"), QJsonValue::Null);
    const Delta expected = parse(QStringLiteral(
        R"([{"insert":"ab"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"cd\n"}])"));
    EXPECT_EQ(controller.document(), expected) << controller.toJson().toStdString();
    EXPECT_EQ(controller.readTextDocument(), expected);
    EXPECT_TRUE(controller.textDocument()->findBlock(0).textList());

    // Removing the list takes the line out of the QTextList too.
    controller.setCaret(1);
    // The caret is collapsed, yet the list goes at once. An inline attribute removed like this
    // would change only the style of the text typed next.
    controller.removeAttribute(QStringLiteral("list"));
    EXPECT_FALSE(controller.textDocument()->findBlock(0).textList());
    EXPECT_EQ(controller.document(), parse(QStringLiteral(R"([{"insert":"ab\ncd\n"}])")));
}

TEST(Controller, SelectionStyleAndPendingStyle)
{
    Controller controller(parse(QStringLiteral(
        R"([{"insert":"ab","attributes":{"bold":true,"italic":true}},{"insert":"c","attributes":{"bold":true}},)"
        R"({"insert":"\n","attributes":{"list":"bullet"}}])")));
    // A selection reports the inline attributes shared by all of its text: "c" lacks italic, so
    // bold alone remains. The list comes from the line.
    controller.setSelection({0, 3});
    EXPECT_EQ(controller.selectionStyle(), obj(R"({"bold":true,"list":"bullet"})"));
    // Between "b" and "c" the caret takes the style of the character before it, so italic is back.
    controller.setCaret(2);
    EXPECT_EQ(controller.selectionStyle(), obj(R"({"bold":true,"italic":true,"list":"bullet"})"));

    // A format at a collapsed caret styles the text typed next, not the document.
    QSignalSpy changes(&controller, &Controller::documentChanged);
    controller.formatSelection(QStringLiteral("sup"), QStringLiteral("sup"));
    controller.removeAttribute(QStringLiteral("bold"));
    // Both calls above changed the pending style alone: sup was added and bold taken away, without
    // a change to the document. The list is still reported because it belongs to the line.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(controller.selectionStyle(), obj(R"({"italic":true,"sup":"sup","list":"bullet"})"));
    // The inserted text uses up the pending style instead of copying the bold italic "b" before
    // it.
    controller.replaceText(2, 0, QStringLiteral("2"), Selection::collapsed(3));
    EXPECT_EQ(controller.attributesAt(2), obj(R"({"italic":true,"sup":"sup"})"));
    // Moving the caret drops the pending style.
    controller.setCaret(1);
    controller.setCaret(2);
    // Position 2 follows "b" again, so bold is back and sup is gone.
    EXPECT_EQ(controller.selectionStyle(), obj(R"({"bold":true,"italic":true,"list":"bullet"})"));
}

TEST(Controller, UndoRedoAvailability)
{
    Controller controller;
    QSignalSpy history(&controller, &Controller::historyChanged);
    EXPECT_FALSE(controller.hasUndo());
    controller.undo(); // nothing to undo: nothing happens
    controller.replaceText(0, 0, QStringLiteral("abc"), Selection::collapsed(3));
    // A step of its own in the history: the first undo below takes back the bold, the second the
    // typed text.
    controller.formatText(0, 3, QStringLiteral("bold"), true);
    EXPECT_TRUE(controller.hasUndo());
    EXPECT_FALSE(controller.hasRedo());
    EXPECT_GE(history.count(), 1);

    // Connected after the two edits, so that it collects just the changes made by undo and redo.
    QList<QString> seen;
    QObject::connect(&controller, &Controller::documentChanged, &controller,
                     [&](const Delta &change) { seen.append(change.toJson()); });
    controller.undo();
    // Undo reports the inverse change like any other edit, so a listener that composes changes
    // stays right. The null takes the attribute away.
    EXPECT_EQ(seen.last(), QStringLiteral(R"([{"retain":3,"attributes":{"bold":null}}])"));
    EXPECT_EQ(controller.document(), parse(QStringLiteral(R"([{"insert":"abc\n"}])")));
    controller.undo();
    EXPECT_EQ(controller.document(), Delta::emptyDocument());
    EXPECT_FALSE(controller.hasUndo());
    EXPECT_TRUE(controller.hasRedo());
    // One redo brings back one step, the typed text; the bold would need another.
    controller.redo();
    EXPECT_EQ(controller.plainText(), QStringLiteral("abc\n"));
}

TEST(Controller, EmbedsAndPlainTexts)
{
    BoxLog log;
    Controller controller;
    controller.registerEmbedBuilder(std::make_shared<BoxBuilder>(&log));
    controller.replaceText(0, 0, QStringLiteral("a b"));
    // Positions count earlier embeds: this box turns "a b" into "a", box, blank, "b", so the
    // second box goes in at 3, in front of "b".
    controller.replaceText(1, 0, Embed(QStringLiteral("box"), QStringLiteral("{}")),
                           Selection::collapsed(2));
    controller.replaceText(3, 0, Embed(QStringLiteral("box"), QStringLiteral("{}")));
    EXPECT_EQ(controller.plainText(), QString(QStringLiteral("a")) + QChar(0xFFFC) +
                                          QStringLiteral(" ") + QChar(0xFFFC) +
                                          QStringLiteral("b\n"));
    EXPECT_EQ(controller.plainTextWithEmbeds(), QStringLiteral("a<box> <box>b\n"));
    // The layout needs the size of the embeds, which makes the controller ask the builder for
    // their views.
    controller.textDocument()->size(); // lays the document out
    EXPECT_EQ(log.builds, 1) << "equal embeds share one view";
    ASSERT_TRUE(controller.embedView(1));
    // Position 0 holds the letter "a", and a position without an embed has no view.
    EXPECT_FALSE(controller.embedView(0));

    // A builder that throws gives the error view, not a crash.
    controller.replaceText(0, 0, Embed(QStringLiteral("box"), QStringLiteral("throw")));
    // Inserted at 0, this box pushes the earlier content one place on, so position 0 now means the
    // failing one.
    const auto view = controller.embedView(0);
    ASSERT_TRUE(view);
    EXPECT_TRUE(dynamic_cast<richtext::ErrorEmbedView *>(view.get()));
}

TEST(Controller, StyleHookDrawsSupAndSubWithVerticalAlignment)
{
    Controller controller(parse(QStringLiteral(
        R"([{"insert":"x"},{"insert":"2","attributes":{"sup":"sup"}},{"insert":"H"},{"insert":"2","attributes":{"sub":"sub"}},{"insert":"\n"}])")));
    auto formatAt = [&](int position) {
        QTextCursor cursor(controller.textDocument());
        // charFormat() describes the character before the cursor, so the cursor must stand one
        // place behind the character asked for.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    // Without a hook the sup attribute is kept in the document but has no effect on how the text
    // is drawn.
    EXPECT_EQ(formatAt(1).verticalAlignment(), QTextCharFormat::AlignNormal);
    // Setting the hook must also restyle text that is already loaded.
    controller.setStyleHook(richtext::superSubscriptStyle);
    EXPECT_EQ(formatAt(1).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(formatAt(3).verticalAlignment(), QTextCharFormat::AlignSubScript);
    // The alignment is there for drawing only. If it were read back as an attribute, the two forms
    // would drift apart.
    EXPECT_EQ(controller.readTextDocument(), controller.document());
    // Text formatted later gets the hook's style too.
    controller.formatText(0, 1, QStringLiteral("sub"), QStringLiteral("sub"));
    EXPECT_EQ(formatAt(0).verticalAlignment(), QTextCharFormat::AlignSubScript);
}

// Edits made directly in the QTextDocument (as the editor widget makes them) and edits of the
// controller keep the Delta in step, and the reported changes add up to the document.
TEST(Controller, DocumentStaysInStepWithNativeAndControllerEdits)
{
    // Fixed seeds make a failure repeatable: the seed, step and operation in its message lead back
    // to the same edit.
    for (const quint32 seed : {7u, 11u, 2024u}) {
        Controller controller(parse(QStringLiteral(
            R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"},)"
            R"({"insert":{"box":"1"}},{"insert":"list"},{"insert":"\n","attributes":{"list":"bullet"}}])")));
        QRandomGenerator random(seed);
        // Copied once and from then on changed only by the reported deltas, so a missing, doubled
        // or wrong report makes it differ from the document.
        Delta shadow = controller.document();
        QObject::connect(&controller, &Controller::documentChanged, &controller,
                         [&](const Delta &change) { shadow = shadow.compose(change); });
        for (int step = 0; step < 200; ++step) {
            const int length = controller.length();
            const int a = random.bounded(length);
            // Keeps the end of the range in front of the final line break, which must stay. With a
            // length of 10 and a = 8, b is at most 9, so the break at 9 is left out.
            const int b = std::min(length - 1, a + random.bounded(4));
            QTextCursor cursor(controller.textDocument());
            cursor.setPosition(a);
            const int operation = random.bounded(7);
            // Cases 0 to 2 edit the QTextDocument behind the controller's back, cases 3 to 6 go
            // through the controller. Mixing them shows that neither path leaves stale state for
            // the other.
            switch (operation) {
            case 0:
                cursor.insertText(QStringLiteral("xy"));
                break;
            case 1:
                cursor.setPosition(b, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 2:
                cursor.insertBlock();
                break;
            case 3:
                controller.formatText(a, b - a, QStringLiteral("italic"), true);
                break;
            case 4:
                // Mixes a one-unit letter, a surrogate pair and a line break, so the five UTF-16
                // units inserted differ from both the byte count and the number of visible
                // characters.
                controller.replaceText(a, b - a, QString::fromUtf8("é😀\nz"));
                break;
            case 5:
                // The range is empty, as a line attribute is aimed at the line around a. Half of
                // the time the null value takes the list off instead.
                controller.formatText(a, 0, QStringLiteral("list"),
                                      random.bounded(2) ? QJsonValue(QStringLiteral("ordered"))
                                                        : QJsonValue(QJsonValue::Null));
                break;
            case 6:
                controller.replaceText(a, b - a, Embed(QStringLiteral("box"), QStringLiteral("2")));
                break;
            }
            // Checked before the event loop runs: the Delta must follow a native edit at once,
            // even though the report of it comes later.
            ASSERT_EQ(controller.document(), controller.readTextDocument())
                << "seed " << seed << " step " << step << " operation " << operation;
            // Native edits outside an editor are reported on the next turn of the event loop.
            QCoreApplication::processEvents();
            ASSERT_EQ(shadow, controller.document())
                << "seed " << seed << " step " << step << " operation " << operation;
        }
    }
}

namespace {

// A drawing 40 wide with its baseline 60 below its top and 10 more below the baseline.
class TallView final : public richtext::EmbedView
{
public:
    // The height is 60 above the baseline plus 10 below it, so it has to change together with
    // baseline().
    QSizeF size() const override { return {40, 70}; }
    qreal baseline() const override { return 60; }
    void paint(QPainter *, const QRectF &) const override {}
};

class TallBuilder final : public richtext::EmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("tall"); }
    std::shared_ptr<richtext::EmbedView> build(const richtext::EmbedContext &) const override
    {
        return std::make_shared<TallView>();
    }
};

} // namespace

// An embed with a baseline sits with that baseline on the text's baseline: the line is at
// least 60 above its baseline and 10 below it.
TEST(Controller, EmbedBaselineSitsOnTheTextBaseline)
{
    Controller controller(
        parse(QStringLiteral(R"([{"insert":"x"},{"insert":{"tall":""}},{"insert":"\n"}])")));
    // Registered after the document was loaded, so the embed already in place must still get its
    // view and size from this builder.
    controller.registerEmbedBuilder(std::make_shared<TallBuilder>());
    // Wide enough for the letter and the 40 wide drawing to share one line, so lineAt(0) holds
    // both.
    controller.textDocument()->setTextWidth(500);
    // Forces the layout; before it, the block has no lines to measure.
    controller.textDocument()->size();
    const QTextLine line = controller.textDocument()->firstBlock().layout()->lineAt(0);
    // Centred objects get ascent (H + x) / 2; the padding makes that exactly the baseline.
    EXPECT_NEAR(line.ascent(), 60, 1);
    // Just a lower bound, because the padding that lifts the ascent to 60 may leave more than 10
    // below the baseline. The half allows for rounding.
    EXPECT_GE(line.descent(), 10 - 0.5);
}

// Damaged stored documents (cut, bytes changed) load as something readable or as an empty
// document, and never leave the controller out of step with its QTextDocument.
TEST(Controller, DamagedStoredDocumentsLoadSafely)
{
    // A supply of fragments for the insert case below. Two arrays put together are not valid JSON,
    // which does no harm because only short pieces are cut from it.
    const QString stored =
        QString::fromUtf8(kRoundTrips[2].json) + QString::fromUtf8(kRoundTrips[4].json);
    // Characters with a meaning in JSON, ones that QTextDocument treats as a block end or an embed
    // (U+2029, U+FFFC), half a surrogate pair (U+D800) and two plain ones.
    static const char16_t kNoise[] = {u'"',  u'{',  u'}',   u'[',   u']',   u',', u':', u'\\',
                                      u'\n', u'\r', 0x2029, 0xFFFC, 0xD800, u'a', u'1'};
    QRandomGenerator random(99);
    // Shared by all rounds, so that anything left over from an earlier load would show up in a
    // later one.
    Controller controller;
    for (int round = 0; round < 400; ++round) {
        QString text = QString::fromUtf8(kRoundTrips[round % std::size(kRoundTrips)].json);
        const int edits = 1 + random.bounded(3);
        // Stops when a cut at position 0 has emptied the text, since there is then no position
        // left to draw.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = random.bounded(int(text.size()));
            switch (random.bounded(3)) {
            case 0:
                text.truncate(at);
                break;
            case 1:
                text[at] = QChar(kNoise[random.bounded(int(std::size(kNoise)))]);
                break;
            case 2:
                // Takes up to 12 characters, fewer near the end of the supply, so broken pieces of
                // attributes and embeds end up in the middle of other text.
                text.insert(at, stored.mid(random.bounded(int(stored.size())), 12));
                break;
            }
        }
        const bool readable = controller.loadStored(text);
        ASSERT_EQ(controller.document(), controller.readTextDocument()) << text.toStdString();
        // Damage may still leave valid text, so both outcomes are accepted. A readable text is
        // stored in the controller's own JSON form, an unreadable one comes back unchanged.
        ASSERT_EQ(controller.storedText(), readable ? controller.toJson() : text);
        // The document must end with a line break even when the damage took the last one away.
        ASSERT_TRUE(controller.plainText().endsWith(QLatin1Char('\n')));
    }
}
