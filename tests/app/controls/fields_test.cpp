/*
 * Drives the text input controls with synthetic keys and clicks, then reads back their text,
 * height, error and focus. The text field cases hand the field a QTextDocument that the test owns,
 * so text can change from either end: through the document or through the editor. The search bar
 * cases share a fixture that shows the bar in a window beside a second line edit and records what
 * the bar's callback receives. The last case walks the retrieval form by keyboard and counts its
 * submitted signal.
 */
#include "controls/auth_fields.h"
#include "controls/custom_search_bar.h"
#include "controls/custom_text_field.h"
#include "controls/retrieval_form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(CustomTextField, GrowsToFourLinesThenScrolls)
{
    // Declared before the field that is given its address: locals are destroyed in reverse order,
    // so the document outlives the field.
    QTextDocument controller;
    CustomTextField field(&controller, std::nullopt, {}, QStringLiteral("Exam Name"));
    field.resize(400, 300);
    field.show();
    EXPECT_EQ(field.visibleLines(), 1);
    // Heights are only compared with one another, so the case does not depend on the platform's
    // font.
    const int oneLine = field.editor()->height();

    controller.setPlainText(QStringLiteral("a\nb"));
    EXPECT_EQ(field.visibleLines(), 2);
    EXPECT_GT(field.editor()->height(), oneLine);

    controller.setPlainText(QStringLiteral("1\n2\n3\n4"));
    const int fourLines = field.editor()->height();
    // The fifth line must change neither visibleLines() nor the height. It shows up as scroll
    // range instead, and text() confirms that nothing was cut off.
    controller.setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(field.visibleLines(), 4);
    EXPECT_EQ(field.editor()->height(), fourLines);
    EXPECT_GT(field.editor()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(field.text(), QStringLiteral("1\n2\n3\n4\n5"));

    // Enter inserts a line break.
    controller.clear();
    field.editor()->setFocus();
    QTest::keyClicks(field.editor(), QStringLiteral("x"));
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QTest::keyClicks(field.editor(), QStringLiteral("y"));
    // toPlainText() gives the break between two blocks as '\n', so "x", Return, "y" reads as
    // "x\ny".
    EXPECT_EQ(controller.toPlainText(), QStringLiteral("x\ny"));
}

TEST(CustomTextField, ValidatorRunsInTheForm)
{
    QTextDocument name;
    QTextDocument instruction;
    // A validator returns the message for a bad text and nullopt for a good one. The text is
    // trimmed first, so a name of blanks alone counts as missing.
    CustomTextField nameField(&name, true, [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) {
            return QStringLiteral("Please enter a name");
        }
        return std::nullopt;
    });
    CustomTextField instructionField(&instruction);
    // Both texts are empty, but the failure comes from nameField alone: instructionField has no
    // validator and still passes in the second call, where it is just as empty.
    EXPECT_FALSE(validateFields({&nameField, &instructionField}));
    EXPECT_EQ(nameField.errorText(), QStringLiteral("Please enter a name"));
    name.setPlainText(QStringLiteral("Physics"));
    EXPECT_TRUE(validateFields({&nameField, &instructionField}));
    EXPECT_TRUE(nameField.errorText().isEmpty());
}

// An error shown on a press goes as soon as the text is valid, without a second press; the
// field keeps the error's room, so nothing below it moves when it shows or goes.
TEST(CustomTextField, AnErrorGoesWhenTheFieldIsFixedAndTheLayoutStaysStill)
{
    QTextDocument name;
    CustomTextField field(&name, true, [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) {
            return QStringLiteral("Please enter a name");
        }
        return std::nullopt;
    });
    field.resize(400, 200);
    field.show();
    // The height hint before any error is the reference for the two later checks, with the error
    // shown and with it gone.
    const int quiet = field.sizeHint().height();
    EXPECT_FALSE(field.validate());
    EXPECT_EQ(field.errorText(), QStringLiteral("Please enter a name"));
    EXPECT_EQ(field.sizeHint().height(), quiet);
    field.editor()->setFocus();
    // One letter is enough: the trimmed text is no longer empty, the validator returns nullopt,
    // and the message must go although validate() is not called again.
    QTest::keyClicks(field.editor(), QStringLiteral("P"));
    EXPECT_TRUE(field.errorText().isEmpty()) << "fixed by typing, without another press";
    EXPECT_EQ(field.sizeHint().height(), quiet);
    // Cleared again: the error waits for the next press.
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_TRUE(field.errorText().isEmpty());
    EXPECT_FALSE(field.validate());
    EXPECT_FALSE(field.errorText().isEmpty());
}

// A name field stays one line high, whatever the length of the name, and takes no line break.
TEST(CustomTextField, ASingleLineFieldKeepsItsHeight)
{
    QTextDocument name;
    CustomTextField field(&name, std::nullopt, {}, QStringLiteral("Exam Name"));
    field.setSingleLine(true);
    field.resize(300, 200);
    field.show();
    const int oneLine = field.editor()->height();
    field.editor()->setFocus();
    // 120 wide letters are far more than 300 pixels hold at ordinary font sizes, so an editor that
    // wrapped its text would need more lines and grow.
    QTest::keyClicks(field.editor(), QString(120, QLatin1Char('w')) + QStringLiteral(" long name"));
    EXPECT_EQ(field.visibleLines(), 1);
    EXPECT_EQ(field.editor()->height(), oneLine);
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QTest::keyClicks(field.editor(), QStringLiteral("!"));
    // Had Return been taken, a '\n' would stand before the "!"; the text must run on as "long
    // name!" instead.
    EXPECT_FALSE(field.text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(field.text().endsWith(QStringLiteral("long name!")));
    EXPECT_EQ(field.editor()->height(), oneLine);
}

// The two tests start from the same shown window, with an empty bar below another line edit. The
// callback appends to m_received, so a test can check both the number and the order of the
// reports.
class SearchBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&m_screen);
        m_other = new QLineEdit(&m_screen);
        layout->addWidget(m_other);
        // Built without a parent; addWidget() on the layout of m_screen makes it a child of that
        // window.
        m_bar = new CustomSearchBar(QStringLiteral("Search exams by name, type, or date..."),
                                    [this](const QString &text) { m_received << text; });
        layout->addWidget(m_bar);
        m_screen.show();
        // hasFocus() is true only in the active window, so activation is requested before a test
        // sets the focus.
        m_screen.activateWindow();
    }

    // Owns both widgets below through Qt's parent link and deletes them with itself, so the raw
    // pointers need no delete.
    QWidget m_screen;
    QLineEdit *m_other = nullptr;
    CustomSearchBar *m_bar = nullptr;
    QStringList m_received;
};

TEST_F(SearchBarTest, ClearButtonFollowsTheText)
{
    EXPECT_EQ(m_bar->lineEdit()->placeholderText(),
              QStringLiteral("Search exams by name, type, or date..."));
    // isVisibleTo() asks whether the button would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(m_bar->clearButton()->isVisibleTo(&m_screen));
    m_bar->lineEdit()->setFocus();
    QTest::keyClicks(m_bar->lineEdit(), QStringLiteral("p"));
    EXPECT_TRUE(m_bar->clearButton()->isVisibleTo(&m_screen));
    EXPECT_EQ(m_received, QStringList{QStringLiteral("p")});
    QTest::keyClick(m_bar->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(m_bar->clearButton()->isVisibleTo(&m_screen));
    // Removing the only letter is reported too, as an empty string. The parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(m_received, (QStringList{QStringLiteral("p"), QString()}));
}

TEST_F(SearchBarTest, ClearSearchEmptiesTheBoxAndDropsTheFocus)
{
    m_bar->lineEdit()->setFocus();
    QTest::keyClicks(m_bar->lineEdit(), QStringLiteral("ph"));
    EXPECT_EQ(m_bar->clearButton()->toolTip(), QStringLiteral("Clear search"));
    // Typing has already sent its own reports; they are dropped so that the list holds only what
    // the click causes.
    m_received.clear();
    QTest::mouseClick(m_bar->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(m_bar->lineEdit()->text().isEmpty());
    EXPECT_EQ(m_received, QStringList{QString()});
    EXPECT_FALSE(m_bar->clearButton()->isVisibleTo(&m_screen));
    // The focus must be given up, not passed on, so neither line edit may have it.
    EXPECT_FALSE(m_bar->lineEdit()->hasFocus());
    EXPECT_FALSE(m_other->hasFocus());
}

} // namespace

namespace {

// The retrieval form is filled and sent from the keyboard: Enter in the key moves to the
// password, Enter in the password sends, and so does Enter on the focused button.
TEST(RetrievalForm, EnterMovesToThePasswordAndSends)
{
    RetrievalForm form(
        {QStringLiteral("Enter exam key"), IconKind::Key, true, QStringLiteral("Download Exam")});
    form.show();
    int sent = 0;
    // Counts the signals instead of setting a flag, so a key press that sent the form twice would
    // be noticed.
    QObject::connect(&form, &RetrievalForm::submitted, &form, [&sent] { ++sent; });

    QLineEdit *key = form.keyField()->lineEdit();
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("AB12CD34"));
    QTest::keyClick(key, Qt::Key_Return);
    // focusWidget() names the child that holds the focus within the form, and unlike hasFocus() it
    // does not need an active window.
    EXPECT_EQ(form.focusWidget(), form.passwordField()->lineEdit());
    EXPECT_EQ(sent, 0);

    QTest::keyClicks(form.passwordField()->lineEdit(), QStringLiteral("pass123456"));
    QTest::keyClick(form.passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sent, 1);

    form.button()->setFocus();
    // Key_Enter is the key on the number pad and Key_Return the main one; each must press the
    // button once.
    QTest::keyClick(form.button(), Qt::Key_Enter);
    EXPECT_EQ(sent, 2);
    QTest::keyClick(form.button(), Qt::Key_Return);
    EXPECT_EQ(sent, 3);

    // Nothing is sent again while a retrieval runs.
    form.setBusy(true);
    QTest::keyClick(form.passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sent, 3);
}

} // namespace
