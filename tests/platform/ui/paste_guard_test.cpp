#include "paste_support.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "ui/paste_guard.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using richtext::Controller;
using richtext::Delta;

namespace {

// ---- What counts as something to paste ----

struct ContentRow
{
    const char *name;
    std::function<QMimeData *()> data; // null: no data at all
    bool holdsContent;
};

void PrintTo(const ContentRow &row, std::ostream *out)
{
    *out << row.name;
}

class HoldsContent : public testing::TestWithParam<ContentRow>
{};

TEST_P(HoldsContent, TellsDataThatAFieldCanPasteFromDataThatHoldsNothing)
{
    const std::unique_ptr<QMimeData> data(GetParam().data ? GetParam().data() : nullptr);
    EXPECT_EQ(PasteGuard::holdsContent(data.get()), GetParam().holdsContent);
}

QMimeData *withText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    PasteGuard, HoldsContent,
    testing::Values(ContentRow{"NoData", {}, false}, //
                    ContentRow{"NoFormats", [] { return new QMimeData; }, false},
                    ContentRow{"AnEmptyText", [] { return withText(QString()); }, false},
                    // What Qt lists for another X11 program that holds an empty text.
                    ContentRow{"AnEmptyTextBesideX11Targets",
                               [] {
                                   QMimeData *data = withText(QString());
                                   data->setData(QStringLiteral("TARGETS"), QByteArray("x"));
                                   return data;
                               },
                               false},
                    ContentRow{"AText", [] { return withText(QStringLiteral("answer")); }, true},
                    ContentRow{"Spaces", [] { return withText(QStringLiteral("  ")); }, true},
                    ContentRow{"HtmlWithAnEmptyText",
                               [] {
                                   QMimeData *data = withText(QString());
                                   data->setHtml(QStringLiteral("<b>x</b>"));
                                   return data;
                               },
                               true},
                    // The rich editor's copy of a picture alone: its document, and no text.
                    ContentRow{"ADocumentWithAnEmptyText",
                               [] {
                                   QMimeData *data = withText(QString());
                                   data->setData(
                                       QStringLiteral("application/x-tundro-richtext-delta"),
                                       QByteArray(R"([{"insert":{"image":"x"}}])"));
                                   return data;
                               },
                               true},
                    ContentRow{"APicture",
                               [] {
                                   auto *data = new QMimeData;
                                   QImage image(4, 4, QImage::Format_RGB32);
                                   image.fill(Qt::red);
                                   data->setImageData(image);
                                   return data;
                               },
                               true}),
    [](const testing::TestParamInfo<ContentRow> &info) { return std::string(info.param.name); });

// ---- Pastes into fields ----

enum class FieldKind { Line, PlainText, Text, RichText };

const char *describe(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Line:
        return "line edit";
    case FieldKind::PlainText:
        return "plain text edit";
    case FieldKind::Text:
        return "text edit";
    case FieldKind::RichText:
        return "rich-text editor";
    }
    return "";
}

constexpr FieldKind kFieldKinds[] = {FieldKind::Line, FieldKind::PlainText, FieldKind::Text,
                                     FieldKind::RichText};

// A shown field of kind in which "kept text" was typed and then selected.
std::unique_ptr<QWidget> typedField(FieldKind kind)
{
    std::unique_ptr<QWidget> field;
    switch (kind) {
    case FieldKind::Line:
        field = std::make_unique<QLineEdit>();
        break;
    case FieldKind::PlainText:
        field = std::make_unique<QPlainTextEdit>();
        break;
    case FieldKind::Text:
        field = std::make_unique<QTextEdit>();
        break;
    case FieldKind::RichText:
        field = std::make_unique<richtext::Editor>();
        break;
    }
    field->resize(300, 120);
    field->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(field.get()));
    QTest::keyClicks(field.get(), QStringLiteral("kept text"));
    selectAllIn(field.get());
    return field;
}

class PasteGuardTest : public testing::Test
{
protected:
    void SetUp() override { PasteGuard::install(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

// Ctrl+V, Shift+Insert, the context menu's Paste (the clipboard going while the menu is open) and,
// on X11, the middle button, into each kind of field, from a clipboard that nobody owns and from
// an emptied one: the program goes on and the field keeps its text (and, but for a click, its
// selection).
TEST_F(PasteGuardTest, APasteFromAnEmptyClipboardLeavesEveryKindOfFieldAsItWas)
{
    for (const FieldKind kind : kFieldKinds) {
        for (const EmptyClipboard state : {EmptyClipboard::Unowned, EmptyClipboard::EmptyText}) {
            for (const PasteWay way : pasteWays()) {
                SCOPED_TRACE(testing::Message()
                             << describe(kind) << ", " << describe(state) << ", " << describe(way));
                const std::unique_ptr<QWidget> field = typedField(kind);
                ASSERT_EQ(fieldText(field.get()), QStringLiteral("kept text"));
                const bool pasted = pasteInto(field.get(), way, [state](QClipboard::Mode mode) {
                    leaveClipboard(state, mode);
                    // The data that Qt 6.4's text edits cannot take: no formats at all.
                    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
                    if (state == EmptyClipboard::Unowned) {
                        ASSERT_NE(data, nullptr);
                        EXPECT_EQ(data->formats(), QStringList());
                    }
                });
                EXPECT_TRUE(pasted) << "the menu offers Paste";
                EXPECT_EQ(fieldText(field.get()), QStringLiteral("kept text"));
                if (way == PasteWay::MiddleClick) {
                    continue; // a press puts a line edit's caret where it lands, as any click
                }
                QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(field.get(), &typed);
                EXPECT_EQ(fieldText(field.get()), QStringLiteral("a")) << "the selection stays";
            }
        }
    }
}

// A paste with a text goes on as before, every way into every kind of field.
TEST_F(PasteGuardTest, APasteOfATextStillPastesEveryWay)
{
    for (const FieldKind kind : kFieldKinds) {
        for (const PasteWay way : pasteWays()) {
            SCOPED_TRACE(testing::Message() << describe(kind) << ", " << describe(way));
            const std::unique_ptr<QWidget> field = typedField(kind);
            ASSERT_TRUE(pasteInto(field.get(), way, [](QClipboard::Mode mode) {
                QGuiApplication::clipboard()->setText(QStringLiteral("pasted"), mode);
            }));
            EXPECT_TRUE(fieldText(field.get()).contains(QStringLiteral("pasted")))
                << fieldText(field.get()).toStdString();
        }
    }
}

// The rich editor's copy carries its document: pasted into another editor by the keys or the
// menu, the marks come along.
TEST_F(PasteGuardTest, TheRichEditorStillPastesItsDocument)
{
    const auto marked = Delta::fromJson(QStringLiteral(
        R"([{"insert":"a"},{"insert":"bc","attributes":{"bold":true}},{"insert":"\n"}])"));
    ASSERT_TRUE(marked);
    Controller copiedFrom(*marked);
    richtext::Editor source;
    source.setController(&copiedFrom);
    for (const PasteWay way : {PasteWay::ControlV, PasteWay::ContextMenu}) {
        SCOPED_TRACE(describe(way));
        Controller pastedInto;
        richtext::Editor target;
        target.setController(&pastedInto);
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        ASSERT_TRUE(pasteInto(&target, way, [&](QClipboard::Mode) {
            copiedFrom.setSelection({0, 3});
            source.copy();
        }));
        EXPECT_EQ(pastedInto.document(), *marked) << pastedInto.toJson().toStdString();
    }
}

// Without the guard, the condition the fixture makes is the one that ended the program: a paste
// into a plain text edit from a clipboard whose data lists no formats (what X11 gives when
// nobody owns the clipboard) is a segmentation fault in Qt 6.4's QWidgetTextControl.
TEST(PasteGuardDeathTest, WithoutTheGuardAPasteFromAnUnownedClipboardEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QPlainTextEdit field;
            leaveClipboard(EmptyClipboard::Unowned, QClipboard::Clipboard);
            QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        },
        "");
}

} // namespace
