/*
 * Drives the rich-text editor and viewer widgets with simulated keys, clicks and clipboard calls
 * and compares the resulting document with an expected delta. Input goes in at the widget, and
 * results are read from the controller, its signals or the widget itself. In the editor tests the
 * controller is created by the test and declared before the editor, so it outlives it; a viewer is
 * loaded through showDocument. Tests that click wait for the window to be exposed first, because
 * pointAt takes its pixels from the laid-out text.
 */
#include "box_builder.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using richtext::ChangeSource;
using richtext::Controller;
using richtext::Delta;
using richtext::Editor;
using richtext::Selection;
using richtext::Viewer;

namespace {

// The literal has to be a valid delta, because value() unwraps the result with no branch for
// failure.
Delta parse(const char *json)
{
    return Delta::fromJson(QString::fromUtf8(json)).value();
}

QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The middle of the character at position, in viewport coordinates.
QPoint pointAt(richtext::TextArea &area, int position)
{
    QTextCursor cursor(area.document());
    cursor.setPosition(position);
    const QRect left = area.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = area.cursorRect(cursor);
    // The midpoint needs the next position on the same line and further right: left edges at 10
    // and 18 give 14. At a line end the next position is on another line, so the point falls 3
    // pixels right of the character's left edge instead.
    const int x = right.top() == left.top() && right.left() > left.left()
                      ? (left.left() + right.left()) / 2
                      : left.left() + 3;
    return {x, left.center().y()};
}

} // namespace

TEST(Editor, TypingIsReportedAfterTheCaretMoved)
{
    Controller controller;
    Editor editor;
    editor.setController(&controller);
    editor.resize(400, 200);
    editor.show();

    struct Seen
    {
        QString change;
        Selection selection;
        ChangeSource source;
    };
    QList<Seen> seen;
    QList<QString> order;
    QObject::connect(&controller, &Controller::documentChanged, &controller,
                     [&](const Delta &change, ChangeSource source) {
                         // The selection is read inside the handler: after "a" it must already be
                         // 1, although selectionChanged has not been emitted yet.
                         seen.append({change.toJson(), controller.selection(), source});
                         order.append(QStringLiteral("document"));
                     });
    QObject::connect(&controller, &Controller::selectionChanged, &controller,
                     [&] { order.append(QStringLiteral("selection")); });
    QObject::connect(&controller, &Controller::changed, &controller,
                     [&] { order.append(QStringLiteral("changed")); });

    QTest::keyClicks(&editor, QStringLiteral("ab"));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].change, QStringLiteral(R"([{"insert":"a"}])"));
    EXPECT_EQ(seen[0].selection, Selection::collapsed(1));
    EXPECT_EQ(seen[1].change, QStringLiteral(R"([{"retain":1},{"insert":"b"}])"));
    EXPECT_EQ(seen[1].selection, Selection::collapsed(2));
    EXPECT_EQ(seen[1].source, ChangeSource::User);
    // Only the signals of the first key are compared; the entries after them belong to "b".
    EXPECT_EQ(order.mid(0, 3),
              (QList<QString>{QStringLiteral("document"), QStringLiteral("selection"),
                              QStringLiteral("changed")}));

    // Shift+Enter makes a real line, like Enter.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&editor, QStringLiteral("c"));
    // The last newline belongs to the empty document and was there before typing; the one between
    // b and c came from the key.
    EXPECT_EQ(controller.plainText(), QStringLiteral("ab\nc\n"));
    EXPECT_EQ(controller.readTextDocument(), controller.document());
}

TEST(Editor, MarkingListenerSeesTheInsertedRangeBehindTheCaret)
{
    // The superscript typing mode marks the n characters before the caret on every change.
    Controller controller;
    Editor editor;
    editor.setController(&controller);
    editor.show();
    bool superscript = false;
    QObject::connect(&controller, &Controller::documentChanged, &controller,
                     [&](const Delta &change) {
                         if (!superscript) {
                             return;
                         }
                         // The change for "2" is a retain of 1 followed by the insert, so ops
                         // without inserted text are skipped. A pure formatting change has no text
                         // insert, so the formatText call below cannot set itself off again
                         // through this loop.
                         for (const richtext::Op &op : change.ops()) {
                             if (op.isText() && op.isInsert()) {
                                 const int n = int(op.text().size());
                                 const int caret = controller.selection().base;
                                 // With "x2" typed the caret is at 2 and n is 1, so the range
                                 // starts at 1 and covers just the "2".
                                 controller.formatText(caret - n, n, QStringLiteral("sup"),
                                                       QStringLiteral("sup"));
                                 return;
                             }
                         }
                     });
    QTest::keyClicks(&editor, QStringLiteral("x"));
    superscript = true;
    QTest::keyClicks(&editor, QStringLiteral("2"));
    superscript = false;
    // Ends the typing style, so that "+" does not take over the superscript of the character
    // before it. Being plain, it shares one op with the final newline.
    controller.removeAttribute(QStringLiteral("sup"));
    QTest::keyClicks(&editor, QStringLiteral("+"));
    EXPECT_EQ(
        controller.document(),
        parse(R"([{"insert":"x"},{"insert":"2","attributes":{"sup":"sup"}},{"insert":"+\n"}])"))
        << controller.toJson().toStdString();
}

TEST(Editor, PendingStyleAppliesToTypedText)
{
    Controller controller;
    Editor editor;
    editor.setController(&controller);
    editor.show();
    QTest::keyClicks(&editor, QStringLiteral("a"));
    // The caret is collapsed behind "a", so there is no text to format: the style is kept for what
    // is typed next, and "a" stays plain.
    controller.formatSelection(QStringLiteral("bold"), true);
    QTest::keyClicks(&editor, QStringLiteral("bc"));
    EXPECT_EQ(
        controller.document(),
        parse(R"([{"insert":"a"},{"insert":"bc","attributes":{"bold":true}},{"insert":"\n"}])"));
    EXPECT_EQ(controller.selectionStyle(), obj(R"({"bold":true})"));
}

TEST(Editor, UndoKeysAndAvailability)
{
    Controller controller;
    Editor editor;
    editor.setController(&controller);
    editor.show();
    QSignalSpy history(&controller, &Controller::historyChanged);
    EXPECT_FALSE(controller.hasUndo());
    QTest::keyClicks(&editor, QStringLiteral("abc"));
    EXPECT_TRUE(controller.hasUndo());
    EXPECT_GE(history.count(), 1);
    // One Ctrl+Z has to take back all three letters, so keys typed in a row count as a single
    // history step.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller.plainText(), QStringLiteral("\n"));
    EXPECT_EQ(controller.document(), controller.readTextDocument());
    EXPECT_TRUE(controller.hasRedo());
    controller.redo();
    EXPECT_EQ(controller.plainText(), QStringLiteral("abc\n"));
}

TEST(Editor, CopyAndPasteKeepEmbedsAndAttributes)
{
    BoxLog log;
    Controller controller(parse(
        R"([{"insert":"a"},{"insert":{"box":"7"},"attributes":{"bold":true}},{"insert":"b","attributes":{"italic":true}},{"insert":"\n"}])"));
    controller.registerEmbedBuilder(std::make_shared<BoxBuilder>(&log));
    Editor editor;
    editor.setController(&controller);
    editor.show();
    // Positions 0, 1 and 2 are the a, the box and the b, as an embed takes up one position. The
    // range stops at 3, before the final newline.
    controller.setSelection({0, 3});
    editor.copy();
    // The plain text shows the embed as <box>, without its value or any attributes. The paste
    // below has to restore both, so it cannot work from this text alone.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a<box>b"));
    controller.setCaret(3);
    editor.paste();
    EXPECT_EQ(
        controller.document(),
        parse(
            R"([{"insert":"a"},{"insert":{"box":"7"},"attributes":{"bold":true}},{"insert":"b","attributes":{"italic":true}},)"
            R"({"insert":"a"},{"insert":{"box":"7"},"attributes":{"bold":true}},{"insert":"b","attributes":{"italic":true}},{"insert":"\n"}])"))
        << controller.toJson().toStdString();
    EXPECT_EQ(controller.selection(), Selection::collapsed(6));
}

TEST(Viewer, ReportsTapsOnEmbedsAndRuns)
{
    BoxLog log;
    Viewer viewer;
    viewer.registerEmbedBuilder(std::make_shared<BoxBuilder>(&log));
    // "See " takes positions 0 to 3, "this part" 4 to 12, " and " 13 to 17 and the box 18. The
    // clicks and the expected run below rest on this count.
    viewer.showDocument(parse(
        R"([{"insert":"See "},{"insert":"this part","attributes":{"background":"#ffe0b2","comment":"Explain"}},)"
        R"({"insert":" and "},{"insert":{"box":"1"}},{"insert":"\n"}])"));
    viewer.resize(500, 200);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QSignalSpy embeds(&viewer, &Viewer::embedTapped);
    QSignalSpy texts(&viewer, &Viewer::textTapped);

    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, pointAt(viewer, 18));
    ASSERT_EQ(embeds.count(), 1);
    EXPECT_EQ(embeds.first().at(0).toInt(), 18);
    EXPECT_EQ(log.taps, QList<int>{18});
    EXPECT_GT(log.paints, 0);

    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, pointAt(viewer, 6));
    // The spy has been listening since before the click on the box, so a count of 1 also shows
    // that tapping an embed reports no text tap.
    ASSERT_EQ(texts.count(), 1);
    const auto tap = texts.first().at(0).value<richtext::TextTap>();
    EXPECT_EQ(tap.position, 6);
    EXPECT_EQ(tap.runStart, 4);
    EXPECT_EQ(tap.runLength, 9);
    EXPECT_EQ(tap.attributes.value(QLatin1String("comment")).toString(), QStringLiteral("Explain"));
    // The document of a viewer never changes through taps.
    EXPECT_FALSE(viewer.controller()->isModifiedSinceLoad());
}

TEST(Viewer, OpensOnlyWebAndMailLinksOnClick)
{
    Viewer viewer;
    // The second literal needs the j delimiter because its text has a closing parenthesis followed
    // by a quote, which would end a plain raw string early.
    viewer.showDocument(parse(
        R"([{"insert":"web","attributes":{"link":"https://example.org/a"}},{"insert":" "},)"
        R"j({"insert":"bad","attributes":{"link":"javascript:alert(1)"}},{"insert":" "},)j"
        R"({"insert":"file","attributes":{"link":"file:///etc/passwd"}},{"insert":" "},)"
        R"({"insert":"mail","attributes":{"link":"mailto:t@example.org"}},{"insert":"\n"}])"));
    QList<QUrl> opened;
    viewer.setLinkOpener([&](const QUrl &url) { opened.append(url); });
    viewer.resize(500, 200);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // One position inside each word: web is 0 to 2, bad 4 to 6, file 8 to 11 and mail 13 to 16.
    for (int position : {1, 5, 9, 14}) {
        QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, pointAt(viewer, position));
    }
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")),
                                   QUrl(QStringLiteral("mailto:t@example.org"))}));
}

TEST(Editor, LinksOpenOnlyWithControlClick)
{
    Controller controller(parse(
        R"([{"insert":"web","attributes":{"link":"https://example.org/"}},{"insert":"\n"}])"));
    Editor editor;
    editor.setController(&controller);
    QList<QUrl> opened;
    editor.setLinkOpener([&](const QUrl &url) { opened.append(url); });
    editor.resize(300, 100);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, pointAt(editor, 1));
    EXPECT_TRUE(opened.isEmpty());
    // The same spot again, so the modifier alone makes the difference.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(editor, 1));
    EXPECT_EQ(opened.size(), 1);
}

TEST(Viewer, AutoHeightFollowsTheDocument)
{
    Viewer viewer;
    viewer.setAutoHeight(true);
    viewer.resize(300, 50);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The height is read straight after showDocument, without running the event loop, so the
    // resize has to happen within that call.
    viewer.showDocument(parse(R"([{"insert":"one\n"}])"));
    const int oneLine = viewer.height();
    viewer.showDocument(parse(R"([{"insert":"one\ntwo\nthree\nfour\n"}])"));
    EXPECT_GT(viewer.height(), oneLine * 2);
    EXPECT_EQ(viewer.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(Editor, LoadingWhileShownMovesTheCaretToTheStart)
{
    Controller controller;
    Editor editor;
    editor.setController(&controller);
    editor.show();
    QTest::keyClicks(&editor, QStringLiteral("old"));
    // Attached after typing, so it counts just what loading emits: replacing the whole document is
    // not reported as a change.
    QSignalSpy changes(&controller, &Controller::documentChanged);
    controller.setDocument(
        parse(R"([{"insert":"new","attributes":{"italic":true}},{"insert":"\n"}])"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(editor.textCursor().position(), 0);
    EXPECT_FALSE(controller.hasUndo());
    // Text typed at the end of the loaded text takes its style.
    editor.moveCursor(QTextCursor::End);
    // The end is position 3, behind "new" and before the final newline, which has no attributes.
    // The "!" has to follow the letter on its left to join its op.
    QTest::keyClicks(&editor, QStringLiteral("!"));
    EXPECT_EQ(controller.document(),
              parse(R"([{"insert":"new!","attributes":{"italic":true}},{"insert":"\n"}])"))
        << controller.toJson().toStdString();
}
