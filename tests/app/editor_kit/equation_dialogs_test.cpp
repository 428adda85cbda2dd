#include "providers/embed_data.h"
#include "providers/equation_dialog_frame.h"
#include "providers/equation_dialogs.h"
#include "providers/latex_conversion.h"
#include "providers/math_embeds.h"
#include "providers/matrix_dialog.h"
#include "providers/symbol_palette.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kDocument = QStringLiteral("abcdefghij");
constexpr int kCaret = 3;

using Opener = QCoro::Task<> (*)(EquationDialogHost);

// An editor screen on a navigator: one rich-text editor whose controller is the dialogs'
// target, a second controller to switch the target to, and the shared flag.
struct Screen
{
    richtext::Controller controller;
    richtext::Controller other;
    richtext::FocusNode focusNode;
    Navigator navigator;
    QWidget *page = nullptr;
    QWidget *hostWidget = nullptr;
    richtext::Editor *editor = nullptr;
    richtext::Controller *target = &controller;
    std::shared_ptr<bool> dialogOpen = std::make_shared<bool>(false);
    int refocusCalls = 0;
    // The flag as each change notification saw it.
    std::vector<bool> flagChanges;

    Screen()
    {
        navigator.resize(1200, 800);
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        hostWidget = new QWidget(page);
        layout->addWidget(hostWidget);
        editor = new richtext::Editor(page);
        editor->setController(&controller);
        focusNode.attach(editor);
        layout->addWidget(editor);
        navigator.setRoot(page);
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
        for (richtext::Controller *c : {&controller, &other}) {
            c->replaceText(0, 0, kDocument);
            c->setCaret(kCaret);
        }
    }

    EquationDialogHost host()
    {
        EquationDialogHost h;
        h.context = hostWidget;
        h.target = [this] {
            return target;
        };
        h.refocus = [this] {
            ++refocusCalls;
            focusNode.requestFocus();
        };
        h.dialogOpen = dialogOpen;
        h.dialogOpenChanged = [this] {
            flagChanges.push_back(*dialogOpen);
        };
        return h;
    }

    EquationDialog *dialog() const
    {
        return qobject_cast<EquationDialog *>(navigator.currentWidget());
    }

    EquationField *field(const QString &name) const
    {
        EquationDialog *d = dialog();
        return d ? d->findChild<EquationField *>(name) : nullptr;
    }

    QString focusedName() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    void click(const char *button) const
    {
        auto *b = dialog()->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The data of the embed at the caret offset, or an empty object when there is none.
    static QJsonObject embedAt(const richtext::Controller &c, int offset, QString *type)
    {
        const auto context = c.embedContext(offset);
        if (!context) {
            return {};
        }
        *type = context->embed.type;
        return decodeEmbedData(context->embed.dataText()).value_or(QJsonObject());
    }
};

void replaceText(QLineEdit *field, const QString &text)
{
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
}

QJsonObject matrixJson(int rows, int cols, const QStringList &entries)
{
    return QJsonObject{{QStringLiteral("rows"), rows},
                       {QStringLiteral("cols"), cols},
                       {QStringLiteral("entries"), QJsonArray::fromStringList(entries)}};
}

QJsonObject integralJson(const QJsonValue &lower, const QJsonValue &upper, const QString &integrand,
                         const QString &dvar)
{
    return QJsonObject{{QStringLiteral("lower"), lower},
                       {QStringLiteral("upper"), upper},
                       {QStringLiteral("integrand"), integrand},
                       {QStringLiteral("dvar"), dvar}};
}

struct DialogCase
{
    const char *name;
    Opener open;
    QString title;
    // The fields in Enter order, what each starts with, and what the tests type into them.
    QStringList fields;
    QStringList initial;
    QStringList typed;
    // What the embed holds after Enter in the last field (none: Enter never inserts) and after
    // the Insert button, for the typed texts.
    QString embedType;
    std::optional<QJsonObject> dataViaEnter;
    QJsonObject dataViaButton;
    // Where the focus is after a click on Reset.
    QString focusAfterReset;
    // The dialog's width as a share of the window's, or 0 for its own width.
    qreal widthShare;
    // Whether the dialog inserts into the field that was the target when it opened.
    bool targetFixedAtOpen;
};

std::vector<DialogCase> dialogCases()
{
    const QString x10 = QStringLiteral("x^10");
    const QString fractionTex = QStringLiteral("\\left(\\sqrt[3]{\\frac{x^{2}\\,}{y}}\\right)^{2}");
    const QJsonObject fraction{{QStringLiteral("latex"), fractionTex}};
    const QJsonObject root{{QStringLiteral("raw"), QStringLiteral("3sqrtx/y")}};
    const QJsonObject matrix = matrixJson(
        2, 2, {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("0")});
    return {
        {"fraction",
         &openFractionDialog,
         QStringLiteral("Insert Fraction"),
         {QStringLiteral("numerator"), QStringLiteral("denominator"), QStringLiteral("rootDegree"),
          QStringLiteral("exponent")},
         {QString(), QString(), QString(), QString()},
         {QStringLiteral("x^2"), QStringLiteral("y"), QStringLiteral(" 3 "), QStringLiteral("2")},
         kFractionEmbed,
         fraction,
         fraction,
         QStringLiteral("numerator"),
         0.8,
         false},
        {"root",
         &openRootBuilderDialog,
         QStringLiteral("Insert Root"),
         {QStringLiteral("degree"), QStringLiteral("radicand")},
         {QString(), QString()},
         {QStringLiteral("3"), QStringLiteral("x/y")},
         kRootEmbed,
         root,
         root,
         QStringLiteral("degree"),
         0.8,
         false},
        {"matrix",
         &openMatrixDialog,
         QStringLiteral("Insert Matrix/Vector"),
         {QStringLiteral("cell_0_0"), QStringLiteral("cell_0_1"), QStringLiteral("cell_1_0"),
          QStringLiteral("cell_1_1")},
         {QString(), QString(), QString(), QString()},
         {QStringLiteral("1"), QStringLiteral("  "), QStringLiteral("x"), QString()},
         kMatrixEmbed,
         std::nullopt,
         matrix,
         QStringLiteral("cell_0_0"),
         0,
         true},
        {"integral",
         &openIntegrationDialog,
         QStringLiteral("Insert Integral"),
         {QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("integrand"),
          QStringLiteral("variable")},
         {QString(), QString(), QString(), QStringLiteral("x")},
         {QStringLiteral(" 0 "), QString(), x10, QStringLiteral("t")},
         kIntegrationEmbed,
         integralJson(QStringLiteral("0"), QJsonValue::Null, convertToLatex(x10),
                      QStringLiteral("t")),
         integralJson(QStringLiteral("0"), QJsonValue::Null, x10, QStringLiteral("t")),
         // Reset leaves the focus where it is: on the button that was clicked.
         QStringLiteral("reset"),
         0,
         true},
    };
}

void PrintTo(const DialogCase &c, std::ostream *out)
{
    *out << c.name;
}

class EquationDialogTest : public testing::TestWithParam<DialogCase>
{};

TEST_P(EquationDialogTest, OpensEmptyWithTheFirstFieldFocusedAndCancelOrEscapeClosesIt)
{
    const DialogCase &c = GetParam();
    Screen screen;
    auto task = c.open(screen.host());
    EquationDialog *dialog = screen.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(*screen.dialogOpen);
    EXPECT_EQ(screen.flagChanges, std::vector<bool>{true});
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(), c.title);
    if (c.widthShare > 0) {
        EXPECT_EQ(dialog->width(), qRound(screen.navigator.width() * c.widthShare));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.focusedName(), c.fields.first());
    for (int i = 0; i < c.fields.size(); ++i) {
        EquationField *field = screen.field(c.fields[i]);
        ASSERT_NE(field, nullptr) << qPrintable(c.fields[i]);
        EXPECT_EQ(field->text(), c.initial[i]) << qPrintable(c.fields[i]);
        // The input method offers "next" on every field but the last, which offers "done".
        const int expectedKey = i == c.fields.size() - 1 ? Qt::EnterKeyDone : Qt::EnterKeyNext;
        EXPECT_EQ(field->inputMethodQuery(Qt::ImEnterKeyType).toInt(), expectedKey)
            << qPrintable(c.fields[i]);
    }
    screen.field(c.fields.first())->setText(QStringLiteral("typed"));
    // Tab reaches the actions after the fields.
    screen.field(c.fields.last())->setFocus();
    QTest::keyClick(screen.field(c.fields.last()), Qt::Key_Tab);
    EXPECT_EQ(screen.focusedName(), QStringLiteral("reset"));

    // A click beside the dialog keeps it open, and while it is open none of the four dialogs
    // opens again.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    const int depth = screen.navigator.depth();
    for (Opener open :
         {&openFractionDialog, &openRootBuilderDialog, &openMatrixDialog, &openIntegrationDialog}) {
        auto second = open(screen.host());
        EXPECT_TRUE(second.isReady());
    }
    EXPECT_EQ(screen.navigator.depth(), depth);
    EXPECT_EQ(screen.dialog(), dialog);

    // Escape closes it as Cancel does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoro::waitFor(task);
    EXPECT_FALSE(screen.navigator.isDialogOpen());
    EXPECT_FALSE(*screen.dialogOpen);
    EXPECT_EQ(screen.flagChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(screen.controller.plainText(), kDocument + QLatin1Char('\n'));
    EXPECT_EQ(screen.refocusCalls, 1);
    EXPECT_EQ(QApplication::focusWidget(), screen.editor);

    // The next opening starts afresh.
    auto again = c.open(screen.host());
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.field(c.fields.first())->text(), c.initial.first());
    screen.click("cancel");
    QCoro::waitFor(again);
}

TEST_P(EquationDialogTest, EnterWalksTheFieldsAndTheEmbedLandsAtTheCaret)
{
    const DialogCase &c = GetParam();
    Screen screen;
    auto task = c.open(screen.host());
    QCoreApplication::processEvents();
    for (int i = 0; i < c.fields.size(); ++i) {
        ASSERT_EQ(screen.focusedName(), c.fields[i]) << "before Enter " << i;
        replaceText(screen.field(c.fields[i]), c.typed[i]);
        const bool last = i == c.fields.size() - 1;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!last) {
            EXPECT_TRUE(screen.navigator.isDialogOpen()) << "Enter in " << qPrintable(c.fields[i]);
        }
    }
    if (!c.dataViaEnter) {
        // Enter in the last field goes round to the first and inserts nothing.
        EXPECT_TRUE(screen.navigator.isDialogOpen());
        EXPECT_EQ(screen.focusedName(), c.fields.first());
        screen.click("insert");
    }
    QCoro::waitFor(task);
    EXPECT_FALSE(screen.navigator.isDialogOpen());
    EXPECT_FALSE(*screen.dialogOpen);
    QString type;
    EXPECT_EQ(Screen::embedAt(screen.controller, kCaret, &type),
              c.dataViaEnter.value_or(c.dataViaButton));
    EXPECT_EQ(type, c.embedType);
    EXPECT_EQ(screen.controller.selection(), richtext::Selection::collapsed(kCaret + 1));
    EXPECT_EQ(screen.controller.plainText().length(), kDocument.length() + 2);
    EXPECT_EQ(QApplication::focusWidget(), screen.editor);
}

TEST_P(EquationDialogTest, InsertButtonKeepsTheSelectedTextAndInsertsAtItsBase)
{
    const DialogCase &c = GetParam();
    Screen screen;
    screen.controller.setSelection({7, 2});
    auto task = c.open(screen.host());
    for (int i = 0; i < c.fields.size(); ++i) {
        screen.field(c.fields[i])->setText(c.typed[i]);
    }
    screen.click("insert");
    QCoro::waitFor(task);
    QString type;
    EXPECT_EQ(Screen::embedAt(screen.controller, 7, &type), c.dataViaButton);
    EXPECT_EQ(type, c.embedType);
    EXPECT_EQ(screen.controller.plainText(),
              kDocument.left(7) + QChar(0xFFFC) + kDocument.mid(7) + QLatin1Char('\n'));
    EXPECT_EQ(screen.controller.selection(), richtext::Selection::collapsed(8));
    EXPECT_EQ(screen.refocusCalls, 1);
}

TEST_P(EquationDialogTest, ResetEmptiesTheFieldsAndKeepsTheDialogOpen)
{
    const DialogCase &c = GetParam();
    Screen screen;
    auto task = c.open(screen.host());
    for (int i = 0; i < c.fields.size(); ++i) {
        screen.field(c.fields[i])->setText(QStringLiteral("text %1").arg(i));
    }
    screen.field(c.fields.last())->setFocus();
    screen.click("reset");
    EXPECT_TRUE(screen.navigator.isDialogOpen());
    for (int i = 0; i < c.fields.size(); ++i) {
        ASSERT_NE(screen.field(c.fields[i]), nullptr) << qPrintable(c.fields[i]);
        EXPECT_EQ(screen.field(c.fields[i])->text(), c.initial[i]) << qPrintable(c.fields[i]);
    }
    EXPECT_EQ(screen.focusedName(), c.focusAfterReset);
    EXPECT_TRUE(*screen.dialogOpen);
    screen.click("cancel");
    QCoro::waitFor(task);
}

TEST_P(EquationDialogTest, TargetFieldIsTakenAtOpeningOrAtInsertion)
{
    const DialogCase &c = GetParam();
    Screen screen;
    auto task = c.open(screen.host());
    for (int i = 0; i < c.fields.size(); ++i) {
        screen.field(c.fields[i])->setText(c.typed[i]);
    }
    // The host's active field changes while the dialog is open.
    screen.target = &screen.other;
    screen.click("insert");
    QCoro::waitFor(task);
    richtext::Controller &expected = c.targetFixedAtOpen ? screen.controller : screen.other;
    richtext::Controller &untouched = c.targetFixedAtOpen ? screen.other : screen.controller;
    QString type;
    EXPECT_EQ(Screen::embedAt(expected, kCaret, &type), c.dataViaButton);
    EXPECT_EQ(untouched.plainText(), kDocument + QLatin1Char('\n'));
}

TEST_P(EquationDialogTest, ClosingAfterTheHostIsGoneInsertsNothing)
{
    const DialogCase &c = GetParam();
    Screen screen;
    auto task = c.open(screen.host());
    for (int i = 0; i < c.fields.size(); ++i) {
        screen.field(c.fields[i])->setText(c.typed[i]);
    }
    delete screen.hostWidget;
    screen.click("insert");
    QCoro::waitFor(task);
    EXPECT_FALSE(*screen.dialogOpen);
    EXPECT_EQ(screen.refocusCalls, 0);
    EXPECT_EQ(screen.flagChanges, std::vector<bool>{true});
    EXPECT_EQ(screen.controller.plainText(), kDocument + QLatin1Char('\n'));
    EXPECT_EQ(screen.other.plainText(), kDocument + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EquationDialogTest, testing::ValuesIn(dialogCases()),
                         [](const testing::TestParamInfo<DialogCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FractionDialog, MissingNumeratorOrDenominatorClosesWithoutInserting)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("1"), QString()},
        {QStringLiteral("1"), QStringLiteral("   ")},
        {QString(), QStringLiteral("2")},
    };
    for (const auto &[numerator, denominator] : rows) {
        SCOPED_TRACE(qPrintable(numerator + QLatin1Char('/') + denominator));
        Screen screen;
        auto task = openFractionDialog(screen.host());
        screen.field(QStringLiteral("numerator"))->setText(numerator);
        screen.field(QStringLiteral("denominator"))->setText(denominator);
        screen.field(QStringLiteral("rootDegree"))->setText(QStringLiteral("3"));
        screen.click("insert");
        QCoro::waitFor(task);
        EXPECT_FALSE(screen.navigator.isDialogOpen());
        EXPECT_FALSE(*screen.dialogOpen);
        EXPECT_EQ(screen.controller.plainText(), kDocument + QLatin1Char('\n'));
    }
}

TEST(EquationDialogs, OpeningTwiceInARowShowsOneDialog)
{
    Screen screen;
    auto first = openFractionDialog(screen.host());
    auto second = openFractionDialog(screen.host());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(screen.navigator.depth(), 2);
    screen.click("cancel");
    QCoro::waitFor(first);
    // After Cancel another dialog of the same host opens normally.
    auto root = openRootBuilderDialog(screen.host());
    EXPECT_EQ(screen.navigator.depth(), 2);
    EXPECT_NE(qobject_cast<EquationDialog *>(screen.navigator.currentWidget()), nullptr);
    screen.click("cancel");
    QCoro::waitFor(root);
}

// The symbol grid beside the fraction and root fields inserts into the field that last had
// the focus, replacing its selection, and leaves the focus where it is.
TEST(EquationDialogs, SymbolGridInsertsIntoTheLastFocusedField)
{
    const std::vector<std::tuple<Opener, QString, QString>> dialogs = {
        {&openFractionDialog, QStringLiteral("numerator"), QStringLiteral("denominator")},
        {&openRootBuilderDialog, QStringLiteral("degree"), QStringLiteral("radicand")},
    };
    for (const auto &[open, first, second] : dialogs) {
        SCOPED_TRACE(qPrintable(first));
        Screen screen;
        auto task = open(screen.host());
        QCoreApplication::processEvents();
        EquationDialog *dialog = screen.dialog();
        ASSERT_NE(dialog->symbolGrid(), nullptr);
        QToolButton *greek = nullptr;
        for (auto *header : dialog->symbolGrid()->findChildren<QToolButton *>(
                 QStringLiteral("symbolGroupHeader"))) {
            if (header->text() == QStringLiteral("Greek")) {
                greek = header;
            }
        }
        ASSERT_NE(greek, nullptr);
        // A group name with "&" is shown as it is, with no keyboard mnemonic made of it.
        for (auto *header : dialog->symbolGrid()->findChildren<QToolButton *>(
                 QStringLiteral("symbolGroupHeader"))) {
            EXPECT_TRUE(header->shortcut().isEmpty()) << qPrintable(header->text());
        }
        QTest::mouseClick(greek, Qt::LeftButton);
        QToolButton *pi = nullptr;
        for (auto *tile :
             dialog->symbolGrid()->findChildren<QToolButton *>(QStringLiteral("symbolTile"))) {
            if (tile->text() == QStringLiteral("\u03C0")) {
                pi = tile;
            }
        }
        ASSERT_NE(pi, nullptr);

        // The first field has the focus from the start.
        QTest::keyClicks(screen.field(first), QStringLiteral("ab"));
        screen.field(first)->setCursorPosition(1);
        QTest::mouseClick(pi, Qt::LeftButton);
        EXPECT_EQ(screen.field(first)->text(), QStringLiteral("a\u03C0b"));
        EXPECT_EQ(screen.field(first)->cursorPosition(), 2);

        // The tap takes no focus, so a selected range in the field is replaced.
        EXPECT_EQ(screen.focusedName(), first);
        QTest::keyClick(screen.field(first), Qt::Key_Return);
        QTest::keyClicks(screen.field(second), QStringLiteral("xy"));
        screen.field(second)->selectAll();
        QTest::mouseClick(pi, Qt::LeftButton);
        EXPECT_EQ(screen.field(second)->text(), QStringLiteral("\u03C0"));
        EXPECT_EQ(screen.field(second)->cursorPosition(), 1);

        // After the focus went on to a button the second field stays the target.
        dialog->findChild<QPushButton *>(QStringLiteral("insert"))->setFocus();
        QTest::mouseClick(pi, Qt::LeftButton);
        EXPECT_EQ(screen.field(second)->text(), QStringLiteral("\u03C0\u03C0"));
        EXPECT_EQ(screen.field(first)->text(), QStringLiteral("a\u03C0b"));
        EXPECT_EQ(screen.focusedName(), QStringLiteral("insert"));
        screen.click("cancel");
        QCoro::waitFor(task);
    }
}

// One of the matrix dialog's stepper buttons ("rowsPlus", "colsMinus", ...).
QToolButton *matrixStepper(MatrixDialog *dialog, const char *name)
{
    return dialog->findChild<QToolButton *>(QString::fromLatin1(name));
}

TEST(MatrixDialog, SteppersResizeTheGridAndKeepTheTexts)
{
    Screen screen;
    auto task = openMatrixDialog(screen.host());
    auto *dialog = qobject_cast<MatrixDialog *>(screen.dialog());
    ASSERT_NE(dialog, nullptr);
    const QStringList abcd = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("d")};
    for (int i = 0; i < 4; ++i) {
        dialog->cell(i / 2, i % 2)->setText(abcd[i]);
    }

    QTest::mouseClick(matrixStepper(dialog, "rowsPlus"), Qt::LeftButton);
    EXPECT_EQ(dialog->rows(), 3);
    EXPECT_EQ(dialog->cellTexts(), (abcd + QStringList{QString(), QString()}));
    EXPECT_EQ(screen.focusedName(), QStringLiteral("cell_0_0"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("rowsCount"))->text(),
              QStringLiteral("3"));
    // Only the bottom-right cell announces "done".
    EXPECT_EQ(dialog->cell(2, 1)->enterKeyType(), Qt::EnterKeyDone);
    EXPECT_EQ(dialog->cell(1, 1)->enterKeyType(), Qt::EnterKeyNext);

    QTest::mouseClick(matrixStepper(dialog, "rowsMinus"), Qt::LeftButton);
    QTest::mouseClick(matrixStepper(dialog, "rowsMinus"), Qt::LeftButton);
    EXPECT_EQ(dialog->rows(), 1);
    EXPECT_EQ(dialog->cellTexts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(matrixStepper(dialog, "rowsMinus")->isEnabled());
    EXPECT_TRUE(matrixStepper(dialog, "rowsPlus")->isEnabled());
    EXPECT_TRUE(matrixStepper(dialog, "colsMinus")->isEnabled());

    // Growing back shows the dropped row empty.
    QTest::mouseClick(matrixStepper(dialog, "rowsPlus"), Qt::LeftButton);
    EXPECT_EQ(dialog->cellTexts(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QString()}));

    // A row vector of three.
    QTest::mouseClick(matrixStepper(dialog, "rowsMinus"), Qt::LeftButton);
    QTest::mouseClick(matrixStepper(dialog, "colsPlus"), Qt::LeftButton);
    EXPECT_EQ(dialog->cellTexts(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    screen.click("insert");
    QCoro::waitFor(task);
    QString type;
    EXPECT_EQ(Screen::embedAt(screen.controller, kCaret, &type),
              matrixJson(1, 3, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("0")}));
}

TEST(MatrixDialog, EachColumnIsAsWideAsItsWidestCell)
{
    Screen screen;
    auto task = openMatrixDialog(screen.host());
    auto *dialog = qobject_cast<MatrixDialog *>(screen.dialog());
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    const int emptyWidth = dialog->cell(0, 1)->width();
    QTest::keyClicks(dialog->cell(0, 0), QStringLiteral("a_{11} + b_{11} + c_{11} + d_{11}"));
    QCoreApplication::processEvents();
    EXPECT_GT(dialog->cell(0, 0)->width(), emptyWidth);
    EXPECT_EQ(dialog->cell(1, 0)->width(), dialog->cell(0, 0)->width());
    EXPECT_EQ(dialog->cell(0, 1)->width(), emptyWidth);
    screen.click("cancel");
    QCoro::waitFor(task);
}

TEST(MatrixDialog, ResetGoesBackToAnEmptyTwoByTwoGrid)
{
    Screen screen;
    auto task = openMatrixDialog(screen.host());
    auto *dialog = qobject_cast<MatrixDialog *>(screen.dialog());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("colsPlus")), Qt::LeftButton);
    dialog->cell(0, 2)->setText(QStringLiteral("z"));
    screen.click("reset");
    EXPECT_EQ(dialog->rows(), 2);
    EXPECT_EQ(dialog->cols(), 2);
    EXPECT_EQ(dialog->cellTexts(), QStringList(4, QString()));
    EXPECT_EQ(screen.focusedName(), QStringLiteral("cell_0_0"));
    screen.click("cancel");
    QCoro::waitFor(task);
}

// The plus buttons stop at the table's limits, 50 rows and 20 columns, and a hint names them:
// a larger matrix would only ever draw as an error.
TEST(MatrixDialog, TheSteppersStopAtTheGridLimitsWithAHint)
{
    Screen screen;
    auto task = openMatrixDialog(screen.host());
    auto *dialog = qobject_cast<MatrixDialog *>(screen.dialog());
    ASSERT_NE(dialog, nullptr);
    auto *hint = dialog->findChild<QLabel *>(QStringLiteral("limitHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());

    for (int i = 0; i < 30; ++i) {
        QTest::mouseClick(matrixStepper(dialog, "colsPlus"), Qt::LeftButton);
    }
    EXPECT_EQ(dialog->cols(), 20);
    EXPECT_FALSE(matrixStepper(dialog, "colsPlus")->isEnabled());
    EXPECT_TRUE(matrixStepper(dialog, "rowsPlus")->isEnabled());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("A matrix has at most 50 rows and 20 columns."));

    for (int i = 0; i < 60; ++i) {
        QTest::mouseClick(matrixStepper(dialog, "rowsPlus"), Qt::LeftButton);
    }
    EXPECT_EQ(dialog->rows(), 50);
    EXPECT_FALSE(matrixStepper(dialog, "rowsPlus")->isEnabled());

    // One step back below both limits: the plus buttons work again and the hint goes.
    QTest::mouseClick(matrixStepper(dialog, "rowsMinus"), Qt::LeftButton);
    QTest::mouseClick(matrixStepper(dialog, "colsMinus"), Qt::LeftButton);
    EXPECT_TRUE(matrixStepper(dialog, "rowsPlus")->isEnabled());
    EXPECT_TRUE(matrixStepper(dialog, "colsPlus")->isEnabled());
    EXPECT_FALSE(hint->isVisible());
    QTest::mouseClick(matrixStepper(dialog, "rowsPlus"), Qt::LeftButton);
    QTest::mouseClick(matrixStepper(dialog, "colsPlus"), Qt::LeftButton);

    // The largest matrix the dialog makes draws as a matrix, not as the error view.
    screen.click("insert");
    QCoro::waitFor(task);
    QString type;
    const QJsonObject data = Screen::embedAt(screen.controller, kCaret, &type);
    EXPECT_EQ(data.value(QStringLiteral("rows")).toInt(), 50);
    EXPECT_EQ(data.value(QStringLiteral("cols")).toInt(), 20);
    richtext::EmbedContext context;
    context.embed = richtext::Embed(type, QString::fromUtf8(QJsonDocument(data).toJson()));
    context.font.setPixelSize(16);
    const auto view = MatrixEmbedBuilder().build(context);
    EXPECT_EQ(dynamic_cast<richtext::ErrorEmbedView *>(view.get()), nullptr);
}

} // namespace
