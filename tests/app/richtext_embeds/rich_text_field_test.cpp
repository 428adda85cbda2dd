#include "providers/embed_data.h"
#include "providers/rich_text_field.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Screen
{
    // The screen owns the controller and focus node; they outlive its widgets.
    richtext::Controller controller;
    richtext::FocusNode focusNode;
    QWidget window;
    CustomQuillField *field = nullptr;
    int focusCalls = 0;
    QList<int> keys;

    explicit Screen(const QString &label, bool autoFocus = false)
    {
        CustomQuillField::Fields fields;
        fields.controller = &controller;
        fields.focusNode = &focusNode;
        fields.onFocus = [this] {
            ++focusCalls;
        };
        fields.label = label;
        fields.placeholder = QStringLiteral("Type Question");
        fields.heightFactor = 0.5;
        fields.widthFactor = 0.5;
        fields.customStyleBuilder = richtext::superSubscriptStyle;
        fields.autoFocus = autoFocus;
        fields.onKeyPressed = [this](QKeyEvent *event) {
            keys.append(event->key());
        };
        auto *layout = new QVBoxLayout(&window);
        field = new CustomQuillField(fields, &window);
        layout->addWidget(field);
        layout->addWidget(new QLineEdit(&window));
        window.resize(800, 600);
    }
};

} // namespace

TEST(CustomQuillField, LabelStartsUpperCaseAndSizeFollowsTheWindow)
{
    Screen screen(QStringLiteral("option a"));
    EXPECT_EQ(screen.field->displayedLabel(), QStringLiteral("Option a"));
    screen.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
    EXPECT_EQ(screen.field->size(), QSize(400, 300));
    screen.window.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.field->size(), QSize(500, 350));
    EXPECT_EQ(screen.field->editor()->placeholderText(), QStringLiteral("Type Question"));
}

TEST(CustomQuillField, UsesTheCallersControllerHookAndBuilders)
{
    Screen screen(QStringLiteral("Question"));
    EXPECT_EQ(screen.field->editor()->controller(), &screen.controller);
    EXPECT_TRUE(screen.controller.embedBuilder(kImageEmbed));
    screen.controller.setDocument(
        richtext::Delta()
            .insert(QStringLiteral("x"))
            .insert(QStringLiteral("2"),
                    QJsonObject{{QStringLiteral("sup"), QStringLiteral("sup")}})
            .insert(QStringLiteral("\n")));
    QTextCursor cursor(screen.controller.textDocument());
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
}

TEST(CustomQuillField, HandsKeysToTheScreenAndReportsFocus)
{
    Screen screen(QStringLiteral("Question"), true);
    screen.window.show();
    screen.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window));
    EXPECT_TRUE(screen.focusNode.hasFocus()) << "auto focus";
    EXPECT_GE(screen.focusCalls, 1);
    QTest::keyClicks(screen.field->editor(), QStringLiteral("ab"));
    EXPECT_EQ(screen.keys, (QList<int>{Qt::Key_A, Qt::Key_B}));
    // The editor still handles every key.
    EXPECT_EQ(screen.controller.plainText(), QStringLiteral("ab\n"));

    const int calls = screen.focusCalls;
    screen.window.findChild<QLineEdit *>()->setFocus();
    EXPECT_FALSE(screen.focusNode.hasFocus());
    screen.focusNode.requestFocus();
    EXPECT_TRUE(screen.focusNode.hasFocus());
    EXPECT_EQ(screen.focusCalls, calls + 1);
}

TEST(CustomQuillField, CallerObjectsMayGoFirst)
{
    auto *controller = new richtext::Controller;
    auto *focusNode = new richtext::FocusNode;
    QWidget window;
    CustomQuillField::Fields fields;
    fields.controller = controller;
    fields.focusNode = focusNode;
    auto *field = new CustomQuillField(fields, &window);
    delete focusNode;
    delete controller;
    // The editor falls back to an empty document of its own.
    QTest::keyClicks(field->editor(), QStringLiteral("x"));
    EXPECT_EQ(field->editor()->controller()->plainText(), QStringLiteral("x\n"));
}

TEST(CustomQuillField, NeverDeletesTheCallersControllerOrFocusNode)
{
    auto *screen = new Screen(QStringLiteral("Question"));
    richtext::Controller *controller = &screen->controller;
    delete screen->field;
    controller->replaceText(0, 0, QStringLiteral("still here"));
    EXPECT_EQ(controller->plainText(), QStringLiteral("still here\n"));
    EXPECT_EQ(screen->focusNode.widget(), nullptr);
    delete screen;
}
