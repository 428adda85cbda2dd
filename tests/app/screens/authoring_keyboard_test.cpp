// The authoring screens used by the keyboard alone: Tab stops only where the focus can be seen,
// in the order the page reads, and the ring around a stop is whole.
#include "authoring_fixture.h"
#include "docx_fixture.h"
#include "focus_ring_checks.h"
#include "kit_fixture.h"

#include "controls/app_bar.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/editor_toolbar.h"
#include "controls/keyboard_focus.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "lists/list_widgets.h"
#include "providers/equation_dialog_frame.h"
#include "providers/rich_text_field.h"
#include "providers/symbol_palette.h"
#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

class AuthoringKeyboard : public AuthoringTest
{
protected:
    void SetUp() override
    {
        AuthoringTest::SetUp();
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }

    // Tab from the focus of now until it comes round again: the stops, each once in the order
    // first reached, starting with the one that had the focus. (A stop may come more than once
    // in a round: the editor's toolbar follows each field it formats.)
    static QList<QPointer<QWidget>> tabRound()
    {
        QList<QPointer<QWidget>> stops{QApplication::focusWidget()};
        for (int i = 0; i < 300; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            QWidget *now = QApplication::focusWidget();
            if (!now || now == stops.constFirst()) {
                break;
            }
            if (!stops.contains(now)) {
                stops << now;
            }
        }
        return stops;
    }

    // Where landmark (or a control inside it) first comes in stops, or -1.
    static qsizetype indexIn(const QList<QPointer<QWidget>> &stops, const QWidget *landmark)
    {
        for (qsizetype i = 0; i < stops.size(); ++i) {
            if (landmark && (stops.at(i) == landmark || landmark->isAncestorOf(stops.at(i)))) {
                return i;
            }
        }
        return -1;
    }

    // My Exams with one stored exam of one empty question, its tile shown; null when no tile
    // came.
    QWidget *openMyExams()
    {
        Exam exam = madeExam(QStringLiteral("Biology"));
        exam.questions = {emptyItem(QStringLiteral("normal"))};
        store(exam);
        m_navigator.pushNamed(Routes::myTests);
        QWidget *list = top();
        if (!processUntil([list] { return list->findChild<ListTile *>() != nullptr; }, 5000)) {
            return nullptr;
        }
        settle();
        return list;
    }

    // The question editor of a stored exam of one empty question, its form shown.
    CreateQuestionsLarge *openQuestionEditor()
    {
        Exam exam = madeExam(QStringLiteral("Biology"));
        exam.questions = {emptyItem(QStringLiteral("normal"))};
        store(exam);
        auto *screen = new CreateQuestionsLarge(exam, m_timers.factory());
        m_navigator.push(screen, Routes::createQuestions);
        settle();
        closeNavigation();
        if (!screen->findChild<QWidget *>(QStringLiteral("questionForm"))) {
            press(screen, QStringLiteral("next"));
        }
        return screen;
    }

    const AppliedTheme m_theme;
    SteppedTimers m_timers;
};

TEST_F(AuthoringKeyboard, EveryStopOfTheQuestionEditorShowsTheFocus)
{
    CreateQuestionsLarge *screen = openQuestionEditor();
    auto *question = screen->findChild<CustomQuillField *>(QStringLiteral("questionField"));
    ASSERT_NE(question, nullptr);
    question->editor()->setFocus(Qt::TabFocusReason);
    settle();

    // A scroll area that holds controls is no stop of its own: it shows no focus, and Tab
    // would seem to have gone nowhere.
    const QList<QPointer<QWidget>> stops = tabRound();
    ASSERT_GT(stops.size(), 10);
    for (const QPointer<QWidget> &stop : stops) {
        // The toolbar remakes its buttons as the focus moves.
        if (stop.isNull()) {
            continue;
        }
        EXPECT_EQ(qobject_cast<QScrollArea *>(stop.data()), nullptr)
            << "a stop in " << stop->parentWidget()->metaObject()->className();
    }
    EXPECT_GE(indexIn(stops, screen->findChild<SymbolPalette *>()), 0);
}

// Tab goes through the question editor as it reads: the back arrow, then from left to right the
// palette, the form (question, options, answer letters) and the side column from BACK to FINISH;
// the toolbar, one stop, comes right after the field it formats; and it still does once the
// focus has moved to another field, which gives the toolbar that field's state, and once the
// answer letters are made anew.
TEST_F(AuthoringKeyboard, TheQuestionEditorIsTabbedInReadingOrder)
{
    CreateQuestionsLarge *screen = openQuestionEditor();
    const auto child = [screen](const char *name) {
        return screen->findChild<QWidget *>(QString::fromLatin1(name));
    };
    // Found anew each time: the answer letters are made anew with every pick.
    const auto landmarks = [screen, child] {
        return std::vector<std::pair<const char *, QWidget *>>{
            {"back arrow", screen->findChild<AppBar *>()},
            {"palette", screen->findChild<SymbolPalette *>()},
            {"question", child("questionField")},
            {"toolbar", screen->findChild<CustomQuillToolbar *>()},
            {"option A", child("optionA")},
            {"option B", child("optionB")},
            {"option C", child("optionC")},
            {"option D", child("optionD")},
            {"answer A", child("answerA")},
            {"answer D", child("answerD")},
            {"show questions", child("showQuestions")},
            {"BACK", child("back")},
            {"NEXT", child("next")},
            {"SAVE", child("save")},
            {"FINISH", child("finish")},
        };
    };
    const auto expectReadingOrder = [&landmarks] {
        // From the back arrow round to it again.
        const QList<QPointer<QWidget>> stops = tabRound();
        qsizetype previous = -1;
        const char *previousName = "the start";
        for (const auto &[name, landmark] : landmarks()) {
            const qsizetype at = indexIn(stops, landmark);
            EXPECT_GT(at, previous) << name << " does not come after " << previousName;
            previous = std::max(previous, at);
            previousName = name;
        }
    };
    const auto focusBackArrow = [screen] {
        QWidget *bar = screen->findChild<AppBar *>();
        for (QWidget *w = bar->nextInFocusChain(); w != bar; w = w->nextInFocusChain()) {
            if (bar->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        settle();
    };

    {
        SCOPED_TRACE("as the editor opens");
        focusBackArrow();
        expectReadingOrder();
    }
    {
        SCOPED_TRACE("after the focus went to option C");
        screen->findChild<CustomQuillField *>(QStringLiteral("optionC"))
            ->editor()
            ->setFocus(Qt::TabFocusReason);
        settle();
        focusBackArrow();
        expectReadingOrder();
    }
    {
        SCOPED_TRACE("after an answer was picked");
        press(screen, QStringLiteral("answerB"));
        focusBackArrow();
        expectReadingOrder();
    }

    // The navigation dialog opens on a tile and Tab goes round its tiles and CLOSE alone.
    press(screen, QStringLiteral("showQuestions"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("navigationDialog"));
    for (const QPointer<QWidget> &stop : tabRound()) {
        EXPECT_NE(qobject_cast<QAbstractButton *>(stop.data()), nullptr)
            << stop->metaObject()->className();
    }
}

// The essay question editor's navigation dialog, open as the editor shows, is gone round by Tab
// on its tiles and CLOSE alone.
TEST_F(AuthoringKeyboard, TheEssayEditorsNavigationStopsOnlyAtItsButtons)
{
    Exam exam = madeExam(QStringLiteral("History"));
    exam.hasEssay = true;
    Essay essay;
    essay.name = QStringLiteral("History Essay");
    essay.duration = 60;
    essay.questions = {EssayQuestion{}, EssayQuestion{}};
    exam.essay = essay;
    store(exam);
    m_navigator.push(new CreateEssayQuestionsLarge(exam));
    settle();
    ASSERT_EQ(top()->objectName(), QStringLiteral("navigationDialog"));
    for (const QPointer<QWidget> &stop : tabRound()) {
        EXPECT_NE(qobject_cast<QAbstractButton *>(stop.data()), nullptr)
            << stop->metaObject()->className();
    }
}

// Create Exam by the keyboard: the first stop of the page after its back arrow is the exam's
// name (nothing unseen before it), and the ring around each of its buttons is whole. Its import
// preview's stops show the ring too.
TEST_F(AuthoringKeyboard, CreateExamAndItsImportPreviewShowEveryStop)
{
    m_navigator.pushNamed(Routes::createExam);
    settle();
    auto *screen = topAs<CreateExamLarge>();
    ASSERT_NE(screen, nullptr);
    QWidget *bar = screen->findChild<AppBar *>();
    const QList<QPointer<QWidget>> stops = [&] {
        screen->nameField()->editor()->setFocus(Qt::TabFocusReason);
        settle();
        return tabRound();
    }();
    ASSERT_GT(stops.size(), 2);
    // The round from the name comes back to it through the back arrow.
    const qsizetype last = stops.size() - 1;
    EXPECT_TRUE(bar->isAncestorOf(stops.at(last)))
        << "before the name: " << stops.at(last)->metaObject()->className();
    for (const QPointer<QWidget> &stop : stops) {
        EXPECT_EQ(qobject_cast<QScrollArea *>(stop.data()), nullptr);
    }
    for (CustomNormalButton *button : screen->findChildren<CustomNormalButton *>()) {
        if (button->isVisible() && button->button()->isEnabled()) {
            EXPECT_EQ(ringSidesMissing(button->button(), screen->nameField()->editor())
                          .join(u',')
                          .toStdString(),
                      "")
                << button->objectName().toStdString();
        }
    }

    screen->nameField()->editor()->setPlainText(QStringLiteral("Geography"));
    QString question = DocxFixture::para(QStringLiteral("Q1) Capital of Chad?"));
    for (const char *option : {"A) Abuja", "B) N'Djamena", "C) Niamey", "D) Bamako"}) {
        question += DocxFixture::para(QString::fromLatin1(option));
    }
    chooseFile(DocxFixture::docxFile(question));
    startImport(screen);
    QWidget *preview = top();
    ASSERT_EQ(preview->objectName(), QStringLiteral("importPreview"));
    for (const char *name : {"close", "import"}) {
        SCOPED_TRACE(name);
        auto *button = preview->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        QWidget *other = preview->findChild<QAbstractButton *>(
            QString::fromLatin1(name == std::string("close") ? "import" : "close"));
        EXPECT_EQ(ringSidesMissing(button, other).join(u',').toStdString(), "");
    }
    // The preview opens on a stop that shows, and Tab goes round its buttons and its text,
    // which scrolls.
    const QList<QPointer<QWidget>> previewStops = tabRound();
    for (const QPointer<QWidget> &stop : previewStops) {
        EXPECT_TRUE(qobject_cast<QAbstractButton *>(stop.data()) ||
                    qobject_cast<QScrollArea *>(stop.data()))
            << stop->metaObject()->className();
    }
}

// The essay import's preview by the keyboard: it opens on "Import", which shows the focus, Tab
// goes round its buttons and comes back, and Enter on "Import" takes the questions; the keyboard
// goes on in the editor that follows: Tab moves in its navigation dialog, and what is typed after
// Escape goes into the question.
TEST_F(AuthoringKeyboard, TheEssayImportPreviewOpensOnItsButtonAndTheKeyboardGoesOn)
{
    m_navigator.pushNamed(Routes::createEssayOnlyTest);
    settle();
    QWidget *screen = top();
    const QList<CustomTextField *> fields = screen->findChildren<CustomTextField *>();
    ASSERT_FALSE(fields.isEmpty());
    fields.at(0)->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(fields.at(0)->editor(), QStringLiteral("History"));
    chooseFile(DocxFixture::docxFile(DocxFixture::para(QStringLiteral("Q1) Discuss the war.")) +
                                     DocxFixture::para(QStringLiteral("Q2) Define osmosis."))));
    startImport(screen);
    QWidget *preview = top();
    ASSERT_EQ(preview->objectName(), QStringLiteral("importPreview"));
    auto *import = preview->findChild<QAbstractButton *>(QStringLiteral("import"));
    auto *close = preview->findChild<QAbstractButton *>(QStringLiteral("close"));
    ASSERT_TRUE(import && close);
    EXPECT_EQ(QApplication::focusWidget(), import);
    EXPECT_TRUE(showsFocusRing(import));
    const QList<QPointer<QWidget>> stops = tabRound();
    EXPECT_GE(indexIn(stops, close), 0);
    ASSERT_EQ(QApplication::focusWidget(), import);

    QTest::keyClick(import, Qt::Key_Return);
    ASSERT_TRUE(processUntil(
        [this] { return top()->objectName() == QStringLiteral("navigationDialog"); }, 5000));
    settle();
    QWidget *before = QApplication::focusWidget();
    ASSERT_TRUE(before && top()->isAncestorOf(before));
    QTest::keyClick(before, Qt::Key_Tab);
    settle();
    EXPECT_NE(QApplication::focusWidget(), before) << "Tab moved nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    auto *editor = qobject_cast<QTextEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral(" Explain."));
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("Explain.")))
        << "typing went nowhere";
}

// The tips shown before a Word import, in the smallest window, are read to their last line by
// the keyboard: their text is a Tab stop that shows the ring and scrolls by its keys.
TEST_F(AuthoringKeyboard, TheImportTipsAreReadToTheirEndByTheKeyboard)
{
    m_navigator.resize(1000, 750);
    m_navigator.pushNamed(Routes::createExam);
    settle();
    press(top(), QStringLiteral("import"));
    QWidget *tips = top();
    ASSERT_EQ(tips->objectName(), QStringLiteral("docxTips"));
    auto *text = tips->findChild<QScrollArea *>();
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->verticalScrollBar()->maximum(), 0) << "the tips fit; nothing to scroll";
    const QList<QPointer<QWidget>> stops = tabRound();
    EXPECT_GE(indexIn(stops, text), 0);
    auto *close = tips->findChild<QAbstractButton *>(QStringLiteral("close"));
    EXPECT_EQ(ringSidesMissing(text, close).join(u',').toStdString(), "");
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(text, Qt::Key_PageDown);
    }
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
}

// By the keyboard the toolbar acts on the field it is reached from: Tab from the question reaches
// it before any option (and takes the question's state along), the arrows go from button to
// button, and a root made in the √ dialog goes into the question; from option C the next Tab
// reaches it as well, for option C.
TEST_F(AuthoringKeyboard, TheToolbarActsOnTheFieldItIsReachedFrom)
{
    CreateQuestionsLarge *screen = openQuestionEditor();
    auto *toolbar = screen->findChild<CustomQuillToolbar *>();
    ASSERT_NE(toolbar, nullptr);
    QToolButton *root = toolbar->button(QStringLiteral("Root (Ctrl+Shift+?)"));
    QToolButton *bold = toolbar->button(QStringLiteral("Bold (Ctrl+B)"));
    ASSERT_TRUE(root && bold);
    const auto typeIn = [](const QString &text) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
        settle();
    };
    const auto tabToToolbar = [toolbar] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QWidget *focus = QApplication::focusWidget();
        return focus && toolbar->isAncestorOf(focus);
    };
    const auto arrowTo = [](QToolButton *button) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != button; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            settle();
        }
        return QApplication::focusWidget() == button;
    };

    screen->findChild<CustomQuillField *>(QStringLiteral("questionField"))
        ->editor()
        ->setFocus(Qt::TabFocusReason);
    settle();
    typeIn(QStringLiteral("Simplify "));
    ASSERT_TRUE(tabToToolbar()) << "Tab from the question went elsewhere";
    ASSERT_TRUE(arrowTo(root));
    QTest::keyClick(root, Qt::Key_Return);
    settle();
    auto *dialog = qobject_cast<EquationDialog *>(top());
    ASSERT_NE(dialog, nullptr);
    for (const char *field : {"degree", "radicand"}) {
        auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("2"));
    }
    press(dialog, QStringLiteral("insert"));
    settle();
    EXPECT_TRUE(screen->questionController()->toJson().contains(QLatin1String("\"root\"")))
        << screen->questionController()->toJson().toStdString();
    for (int option = 0; option < 4; ++option) {
        EXPECT_FALSE(screen->optionController(option)->toJson().contains(QLatin1String("\"root\"")))
            << "the root went into option " << option;
    }

    // From option C, Tab reaches the toolbar again, which acts on option C; it comes back to the
    // button it was left on.
    screen->findChild<CustomQuillField *>(QStringLiteral("optionC"))
        ->editor()
        ->setFocus(Qt::TabFocusReason);
    settle();
    typeIn(QStringLiteral("heavy"));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectStartOfLine);
    settle();
    ASSERT_TRUE(tabToToolbar()) << "Tab from option C went elsewhere";
    EXPECT_EQ(QApplication::focusWidget(), root);
    ASSERT_TRUE(arrowTo(bold));
    QTest::keyClick(bold, Qt::Key_Space);
    settle();
    EXPECT_TRUE(screen->optionController(2)->toJson().contains(QLatin1String("\"bold\"")))
        << screen->optionController(2)->toJson().toStdString();
    EXPECT_FALSE(screen->questionController()->toJson().contains(QLatin1String("\"bold\"")));
}

// Escape closes each dialog of the authoring pages from the control it opened on, as its
// cancel button does, also where a click beside it keeps it open.
TEST_F(AuthoringKeyboard, EscapeClosesTheDialogsOfTheAuthoringPages)
{
    struct Case
    {
        const char *name;
        std::function<QWidget *()> open;
    };
    const auto formPicker = [this](const char *row) {
        return [this, row]() -> QWidget * {
            m_navigator.pushNamed(Routes::createExam);
            settle();
            press(top(), QString::fromLatin1(row));
            return top();
        };
    };
    const Case cases[] = {
        {"the exam's day", formPicker("Date Of Exam:")},
        {"the exam's start time", formPicker("Exam Start Time:")},
        {"the exam's duration", formPicker("Duration: ")},
        {"a root in the question",
         [this]() -> QWidget * {
             CreateQuestionsLarge *screen = openQuestionEditor();
             screen->findChild<CustomQuillField *>(QStringLiteral("questionField"))
                 ->editor()
                 ->setFocus(Qt::TabFocusReason);
             settle();
             screen->findChild<CustomQuillToolbar *>()
                 ->button(QStringLiteral("Root (Ctrl+Shift+?)"))
                 ->click();
             settle();
             return qobject_cast<EquationDialog *>(top());
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QPointer<QWidget> dialog = each.open();
        ASSERT_NE(dialog, nullptr);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && dialog->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible())
            << "still open, from " << focus->metaObject()->className();
        while (m_navigator.routeWidgets().size() > 1) {
            m_navigator.removeRoute(top());
            settle();
        }
    }
}

// The date picker opens on its days, a stop of its own: the ring shows around them.
TEST_F(AuthoringKeyboard, TheDatePickersDaysShowTheFocus)
{
    m_navigator.pushNamed(Routes::createExam);
    settle();
    press(top(), QStringLiteral("Date Of Exam:"));
    auto *picker = topAs<DatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    auto *days = picker->findChild<QAbstractItemView *>();
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), days);
    auto *cancel = picker->findChild<QAbstractButton *>(QStringLiteral("pickerCancel"));
    EXPECT_EQ(ringSidesMissing(days, cancel).join(u',').toStdString(), "");
}

// Create Essay by Tab: the instructions pass Tab on to the buttons below them, typing no tab.
TEST_F(AuthoringKeyboard, CreateEssaysInstructionsPassTabOn)
{
    m_navigator.push(new CreateEssayLarge(madeExam(QStringLiteral("History"))));
    settle();
    auto *instructions = top()->findChild<QPlainTextEdit *>(QStringLiteral("instructions"));
    ASSERT_NE(instructions, nullptr);
    instructions->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(instructions, Qt::Key_Tab);
    settle();
    EXPECT_EQ(instructions->toPlainText(), QString());
    auto *create = top()->findChild<QWidget *>(QStringLiteral("create"));
    ASSERT_NE(create, nullptr);
    const QList<QPointer<QWidget>> stops = tabRound();
    EXPECT_GE(indexIn(stops, create), 0);
    EXPECT_EQ(instructions->toPlainText(), QString());
}

// Create Essay-Only Exam is tabbed as it reads: the name, the instructions under it, then the
// schedule's rows from the start day down.
TEST_F(AuthoringKeyboard, CreateEssayOnlyIsTabbedInReadingOrder)
{
    m_navigator.pushNamed(Routes::createEssayOnlyTest);
    settle();
    QWidget *screen = top();
    // The name's field, then the instructions'.
    const QList<CustomTextField *> fields = screen->findChildren<CustomTextField *>();
    ASSERT_EQ(fields.size(), 2);
    fields.at(0)->editor()->setFocus(Qt::TabFocusReason);
    settle();
    const QList<QPointer<QWidget>> stops = tabRound();
    const std::pair<const char *, QWidget *> landmarks[] = {
        {"instructions", fields.at(1)},
        {"start day", screen->findChild<QWidget *>(QStringLiteral("Start Day:"))},
        {"start time", screen->findChild<QWidget *>(QStringLiteral("Start Time:"))},
        {"latest start", screen->findChild<QWidget *>(QStringLiteral("Latest Start Time:"))},
        {"duration", screen->findChild<QWidget *>(QStringLiteral("Duration: "))},
        {"Create Essay", screen->findChild<QWidget *>(QStringLiteral("create"))},
    };
    qsizetype previous = 0;
    for (const auto &[name, control] : landmarks) {
        const qsizetype at = indexIn(stops, control);
        EXPECT_GT(at, previous) << name;
        previous = std::max(previous, at);
    }
}

// An answer letter picked by Enter keeps the focus, with its ring, as the letters are made anew:
// the next Tab or a second pick starts from it.
TEST_F(AuthoringKeyboard, APickedAnswerLetterKeepsTheFocus)
{
    CreateQuestionsLarge *screen = openQuestionEditor();
    for (const char *letter : {"answerB", "answerD"}) {
        SCOPED_TRACE(letter);
        auto *button = screen->findChild<QAbstractButton *>(QString::fromLatin1(letter));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        settle();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName().toStdString(), letter);
        EXPECT_TRUE(focus->isVisible());
    }
}

// My Exams by the keyboard: an exam's tile is a Tab stop before its menu, with its ring, and
// Enter on it opens the exam as a tap does.
TEST_F(AuthoringKeyboard, MyExamsOpensAnExamFromItsTile)
{
    QWidget *list = openMyExams();
    ASSERT_NE(list, nullptr);
    auto *tile = list->findChild<ListTile *>();
    ASSERT_NE(tile->menuButton(), nullptr);
    EXPECT_EQ(ringSidesMissing(tile, tile->menuButton()).join(u',').toStdString(), "");
    const QList<QPointer<QWidget>> stops = tabRound();
    EXPECT_GE(indexIn(stops, tile), 0);
    EXPECT_LT(stops.indexOf(tile), stops.indexOf(tile->menuButton()));

    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key_Return);
    settle();
    EXPECT_NE(top(), list) << "Enter on the tile opened nothing";
}

// Enter held down on "Edit Objective" of an exam's chooser opens the editor once: its repeats
// and its release do not reach the question field that the editor opens on (no line break typed
// into the question, no second editor).
TEST_F(AuthoringKeyboard, EnterHeldOnWhatOpensAPageIsNotTypedIntoIt)
{
    QWidget *list = openMyExams();
    ASSERT_NE(list, nullptr);
    auto *tile = list->findChild<ListTile *>();
    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key_Return);
    settle();
    ASSERT_EQ(top()->objectName(), QStringLiteral("chooserDialog"));
    QWidget *edit = top()->findChild<QWidget *>(QStringLiteral("Edit Objective"));
    ASSERT_NE(edit, nullptr);
    auto *button = edit->findChild<QAbstractButton *>();
    button = button ? button : qobject_cast<QAbstractButton *>(edit);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    settle();

    const auto send = [](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        settle();
    };
    send(QEvent::KeyPress, false);
    ASSERT_TRUE(processUntil([this] { return qobject_cast<CreateQuestionsLarge *>(top()); }));
    auto *editor = static_cast<CreateQuestionsLarge *>(top());
    const int depth = m_navigator.depth();
    const QString question = editor->questionController()->plainText();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(m_navigator.depth(), depth);
    EXPECT_EQ(editor->questionController()->plainText(), question);

    // Released, Enter counts again: in the question it is a line break.
    QWidget *field =
        editor->findChild<CustomQuillField *>(QStringLiteral("questionField"))->editor();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_NE(editor->questionController()->plainText(), question);
}

} // namespace
