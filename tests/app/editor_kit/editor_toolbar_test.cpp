/*
 * Presses the toolbar's buttons in a shown window and checks what reaches the controller and the
 * host. Action buttons run callbacks that the host supplies, and the focus then has to be back in
 * the text field. Style toggles change the controller directly and take their highlight from the
 * style at its selection. Superscript mode and auto-format are the host's own state, which the
 * toolbar learns through setFields. Buttons are looked up by tooltip, so a changed tooltip makes a
 * button unfindable under its old one.
 */
#include "controls/editor_toolbar.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A small host for the toolbar, with a line edit in the editor's place. Its callbacks only log
// their names in calls, and they hold this object's address, so it has to stay where it was built.
struct Host
{
    // Declared before the window so that they outlive it: members are destroyed in reverse order,
    // and the toolbar, a child of the window, was given the addresses of both.
    richtext::Controller controller;
    richtext::FocusNode focusNode;
    QWidget window;
    QLineEdit *field = nullptr;
    CustomQuillToolbar *toolbar = nullptr;
    QStringList calls;

    explicit Host(bool withUndo = false, bool withImage = true)
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        // Focus that the toolbar gives back through the node arrives in this field, where the
        // tests look for it.
        focusNode.attach(field);
        CustomQuillToolbar::Fields fields = makeFields(withUndo, withImage, false);
        toolbar = new CustomQuillToolbar(fields, &window);
        layout->addWidget(toolbar);
        layout->addWidget(field);
        window.resize(1600, 200);
        window.show();
        // A widget has the keyboard focus only while its window is active, so the hasFocus()
        // checks need this.
        window.activateWindow();
        // The first line fills offsets 0 to 9, the line break is at 10 and the second line starts
        // at 11; the tests' offsets count on this.
        controller.replaceText(0, 0, QStringLiteral("first line\nsecond line"));
    }

    CustomQuillToolbar::Fields makeFields(bool withUndo, bool withImage, bool autoFormat)
    {
        CustomQuillToolbar::Fields f;
        f.controller = &controller;
        f.focusNode = &focusNode;
        // Makes a callback that logs the given name. Only the pointer is kept, so the name has to
        // last as long as the callback; string literals do.
        auto record = [this](const char *name) {
            return [this, name] {
                calls.append(QString::fromLatin1(name));
            };
        };
        f.onFraction = record("fraction");
        f.onRoot = record("root");
        f.onMatrix = record("matrix");
        f.onIntegral = record("integral");
        f.onSuperscript = record("superscript");
        f.onSubscript = record("subscript");
        f.onInsertTable = record("table");
        // Leaving a callback unset tells the toolbar that the host lacks the action. Without this
        // one the image button is not there at all, while unset undo and redo leave their buttons
        // in place but disabled.
        if (withImage) {
            f.onInsertImage = record("image");
        }
        f.onToggleAutoFormat = record("autoformat");
        f.autoFormat = autoFormat;
        f.onTextColor = record("color");
        f.onBackgroundColor = record("background");
        f.onFontSize = record("size");
        if (withUndo) {
            f.onUndo = record("undo");
            f.onRedo = record("redo");
        }
        return f;
    }

    // The whole tooltip is needed, shortcut included. The tests take a null result to mean that
    // there is no such button.
    QToolButton *button(const char *tooltip) const
    {
        return toolbar->button(QString::fromUtf8(tooltip));
    }
};

TEST(EditorToolbar, ActionButtonsCallBackAndReturnFocus)
{
    // Undo has to be supplied here, or the first two rows would find disabled buttons.
    Host host(true);
    const std::vector<std::pair<const char *, const char *>> rows = {
        {"Undo (Ctrl+Z)", "undo"},
        {"Redo (Ctrl+Y)", "redo"},
        {"Text Color", "color"},
        {"Background Color", "background"},
        {"Font Size", "size"},
        {"Superscript (Ctrl+.)", "superscript"},
        {"Subscript (Ctrl+,)", "subscript"},
        {"Fraction (Ctrl+/)", "fraction"},
        {"Root (Ctrl+Shift+?)", "root"},
        {"Integral (Ctrl+Shift+I)", "integral"},
        {"Matrix (Ctrl+M)", "matrix"},
        {"Insert Table", "table"},
        {"Insert Image", "image"},
        {"Auto-format OFF", "autoformat"},
    };
    for (const auto &[tooltip, call] : rows) {
        SCOPED_TRACE(tooltip);
        QToolButton *button = host.button(tooltip);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        host.calls.clear();
        // Takes the focus away from the field first. Otherwise the check below would pass even if
        // the toolbar never gave it back.
        host.window.setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        // Comparing the whole list shows that the button ran its own callback once and no other.
        EXPECT_EQ(host.calls, QStringList{QString::fromLatin1(call)});
        EXPECT_TRUE(host.field->hasFocus());
    }
}

TEST(EditorToolbar, MissingUndoRedoAreGreyAndInertAndMissingImageIsAbsent)
{
    Host host(false, false);
    for (const char *tooltip : {"Undo (Ctrl+Z)", "Redo (Ctrl+Y)"}) {
        SCOPED_TRACE(tooltip);
        QToolButton *button = host.button(tooltip);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(host.calls.isEmpty());
    }
    EXPECT_EQ(host.button("Insert Image"), nullptr);
    // The counterpart to the line above: the table button is still found, so it is the image
    // button alone that the missing callback removed.
    EXPECT_NE(host.button("Insert Table"), nullptr);
}

TEST(EditorToolbar, TogglesFollowSelectionStyleAndRemoveOnSecondPress)
{
    struct Row
    {
        const char *tooltip;
        QString key;
        QJsonValue value; // what the first press sets
    };
    const std::vector<Row> rows = {
        {"Bold (Ctrl+B)", QStringLiteral("bold"), true},
        {"Italic (Ctrl+I)", QStringLiteral("italic"), true},
        {"Underline (Ctrl+U)", QStringLiteral("underline"), true},
        {"Strikethrough", QStringLiteral("strike"), true},
        {"Bullet List (Ctrl+Shift+8)", QStringLiteral("list"), QStringLiteral("bullet")},
        {"Numbered List (Ctrl+Shift+7)", QStringLiteral("list"), QStringLiteral("ordered")},
        {"Checklist", QStringLiteral("list"), QStringLiteral("unchecked")},
        {"Quote", QStringLiteral("blockquote"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tooltip);
        // A new host for each row, as three of them set the same "list" key and would otherwise
        // start from the previous row's format.
        Host host;
        // Selects "first", so the toggles act on a range and not on a caret.
        host.controller.setSelection({0, 5});
        QToolButton *button = host.button(row.tooltip);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(CustomQuillToolbar::isHighlighted(button));

        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(host.controller.selectionStyle().value(row.key), row.value);
        EXPECT_TRUE(CustomQuillToolbar::isHighlighted(button));

        QTest::mouseClick(button, Qt::LeftButton);
        // The second press has to remove the key altogether; a value of false left behind would
        // fail here.
        EXPECT_FALSE(host.controller.selectionStyle().contains(row.key));
        EXPECT_FALSE(CustomQuillToolbar::isHighlighted(button));
    }
}

TEST(EditorToolbar, ToggleStateFollowsTheCaret)
{
    Host host;
    // A checked checklist line lights the checklist toggle; a press removes the list.
    host.controller.formatText(0, 1, QStringLiteral("list"), QStringLiteral("checked"));
    host.controller.formatText(0, 5, QStringLiteral("bold"), true);
    // Offset 2 lies in the bold range 0 to 5 and on the checklist line, so both toggles should
    // light.
    host.controller.setCaret(2);
    QToolButton *checklist = host.button("Checklist");
    QToolButton *bullet = host.button("Bullet List (Ctrl+Shift+8)");
    QToolButton *bold = host.button("Bold (Ctrl+B)");
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(checklist));
    // Bullets and checklists share the "list" key, so the highlight has to depend on its value and
    // not on its mere presence.
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(bullet));
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(bold));

    host.controller.setCaret(15); // second line: plain
    // Moving the caret is enough to redraw the toggles; the host does not call setFields in
    // between.
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(checklist));
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(bold));

    host.controller.setCaret(2);
    QTest::mouseClick(checklist, Qt::LeftButton);
    EXPECT_FALSE(host.controller.selectionStyle().contains(QStringLiteral("list")));
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(checklist));
}

TEST(EditorToolbar, HostStateRedrawsModesAndAutoFormat)
{
    Host host;
    CustomQuillToolbar::Fields fields = host.makeFields(false, true, true);
    // Set by the host and not by formatting: no text in the controller is superscript here, yet
    // the button lights.
    fields.isSuperscript = true;
    host.toolbar->setFields(fields);
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(host.button("Superscript (Ctrl+.)")));
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(host.button("Subscript (Ctrl+,)")));
    EXPECT_TRUE(CustomQuillToolbar::isHighlighted(host.button("Auto-format ON")));
    // The state is part of the tooltip, so only one of the two names can be found at a time.
    EXPECT_EQ(host.button("Auto-format OFF"), nullptr);

    fields.autoFormat = false;
    host.toolbar->setFields(fields);
    // Looked up again after setFields, because turning auto-format off has changed the name to
    // search for.
    QToolButton *off = host.button("Auto-format OFF");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(CustomQuillToolbar::isHighlighted(off));
    EXPECT_EQ(host.button("Auto-format ON"), nullptr);
}

TEST(EditorToolbar, HostMayRedrawFromInsideACallback)
{
    Host host;
    CustomQuillToolbar::Fields fields = host.makeFields(false, true, false);
    // The callback hands the toolbar new fields while the toolbar is still in the middle of
    // calling it, so setFields has to cope with being entered from a click.
    fields.onToggleAutoFormat = [&host, &fields] {
        fields.autoFormat = !fields.autoFormat;
        host.toolbar->setFields(fields);
    };
    // Puts the callback above in place of the host's logging one; without this the click would
    // only add a name to calls.
    host.toolbar->setFields(fields);
    QTest::mouseClick(host.button("Auto-format OFF"), Qt::LeftButton);
    QApplication::processEvents();
    // The click turned autoFormat from false to true, so the button now goes by its ON name, and
    // the focus still has to return after the redraw.
    ASSERT_NE(host.button("Auto-format ON"), nullptr);
    EXPECT_TRUE(host.field->hasFocus());
}

} // namespace
