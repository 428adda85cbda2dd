// The application's exam pages in the locked window under a real window manager (Openbox or
// Fluxbox, started by under_wm.sh), beside another program of the student's desktop:
//  - text that another program puts on the clipboard or in the primary selection (xclip) is not
//    pasted into an essay answer, by the paste keys, the context menu or the middle button,
//    while what the student copies or selects in the answer pastes as ever;
//  - the window manager's close of the locked window (Alt+F4, a close request as a taskbar sends
//    it) opens the exit warning of the page in front, whose "Cancel" keeps the attempt going and
//    whose "Yes" submits it as the exam's own exit does.
// Keys and clicks go through the X server (xdotool).

#include "exam_pages_wm_fixture.h"

#include "large_screens/taking_tests/submit_large.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace std::chrono_literals;
using namespace xdisplay;

namespace {

const QString kExitWarning = QStringLiteral("Exiting will submit this test immediately ");

// The answer's text without the document's last line break.
QString answerText(TakeUnifiedEssayLarge *editor)
{
    QString text = editor->controller()->plainText();
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text;
}

// Keys pressed on the X server's keyboard, to the window with the input focus.
void keys(const QString &sequence)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), sequence});
}

// Text typed on the X server's keyboard.
void type(const QString &text)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// Another program takes the X selection (the clipboard or the primary selection) with text and
// serves it from then on, as xclip does.
void putOnSelection(const char *selection, const QString &text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QString::fromLatin1(selection)});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    // xclip leaves a process of its own behind to serve the selection, and ends.
    ASSERT_TRUE(xclip.waitForFinished(10000));
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    // The application no longer holds it once the X server has told it so.
    const QClipboard::Mode mode =
        qstrcmp(selection, "primary") == 0 ? QClipboard::Selection : QClipboard::Clipboard;
    ASSERT_TRUE(waitFor([mode] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return !(mode == QClipboard::Selection ? clipboard->ownsSelection()
                                               : clipboard->ownsClipboard());
    })) << "the application still holds the "
        << selection << " selection";
}

// One way of pasting into the answer.
struct PasteWay
{
    const char *name;
    std::function<void(TakeUnifiedEssayLarge *)> paste;
};

void PrintTo(const PasteWay &way, std::ostream *os)
{
    *os << way.name;
}

// The end of the answer's last line, in the editor's viewport.
QPoint endOfAnswer(TakeUnifiedEssayLarge *page)
{
    richtext::Editor *editor = page->editor();
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    return editor->cursorRect(cursor).center() + QPoint(4, 0);
}

void pasteFromTheMenu(TakeUnifiedEssayLarge *page)
{
    QWidget *viewport = page->editor()->viewport();
    const QPoint at = endOfAnswer(page);
    const QPoint global = viewport->mapToGlobal(at);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
         QStringLiteral("click"), QStringLiteral("3")});
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&menu] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "the answer's context menu did not open";
    QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    ASSERT_NE(paste, nullptr) << "no Paste entry";
    QTest::qWait(100);
    if (!paste->isEnabled()) {
        // Greyed out: a click on it does nothing, and the menu stays until Escape.
        click(menu, menu->actionGeometry(paste).center());
        QTest::qWait(200);
        keys(QStringLiteral("Escape"));
    } else {
        click(menu, menu->actionGeometry(paste).center());
    }
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

void pasteWithTheMiddleButton(TakeUnifiedEssayLarge *page)
{
    click(page->editor()->viewport(), endOfAnswer(page));
    QWidget *viewport = page->editor()->viewport();
    const QPoint global = viewport->mapToGlobal(endOfAnswer(page));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
         QStringLiteral("click"), QStringLiteral("2")});
}

class PasteIntoTheLockedAnswer : public ExamPagesUnderWm,
                                 public ::testing::WithParamInterface<PasteWay>
{};

TEST_P(PasteIntoTheLockedAnswer, TakesOnlyWhatTheStudentCopiedInTheExam)
{
    TakeUnifiedEssayLarge *page = openEditor();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    const qsizetype lossesBefore = m_session.blurMonitor().blurTimestamps().size();
    type(QStringLiteral("word"));
    ASSERT_TRUE(waitFor([page] { return answerText(page) == QStringLiteral("word"); }))
        << answerText(page).toStdString();

    // Another program's text, in both selections, after the page emptied the clipboard.
    ASSERT_NO_FATAL_FAILURE(putOnSelection("clipboard", QStringLiteral("OUTSIDE CLIPBOARD")));
    ASSERT_NO_FATAL_FAILURE(putOnSelection("primary", QStringLiteral("OUTSIDE SELECTION")));
    ASSERT_NO_FATAL_FAILURE(GetParam().paste(page));
    QTest::qWait(500);
    EXPECT_EQ(answerText(page), QStringLiteral("word")) << "another program's text was pasted";

    // What the student copies (and so selects) in the answer pastes.
    page->editor()->setFocus(Qt::OtherFocusReason);
    keys(QStringLiteral("ctrl+a"));
    keys(QStringLiteral("ctrl+c"));
    ASSERT_TRUE(waitFor([] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard->ownsClipboard() && clipboard->text() == QStringLiteral("word");
    })) << "the copy did not reach the clipboard";
    keys(QStringLiteral("ctrl+End"));
    ASSERT_NO_FATAL_FAILURE(GetParam().paste(page));
    EXPECT_TRUE(waitFor([page] { return answerText(page) == QStringLiteral("wordword"); }))
        << "the student's own copy did not paste: " << answerText(page).toStdString();

    // No focus loss on the way.
    EXPECT_EQ(m_session.blurMonitor().blurTimestamps().size(), lossesBefore);
    EXPECT_FALSE(page->focusGuard()->isLossInProgress());
}

INSTANTIATE_TEST_SUITE_P(Wm, PasteIntoTheLockedAnswer,
                         ::testing::Values(PasteWay{"CtrlV",
                                                    [](TakeUnifiedEssayLarge *) {
                                                        keys(QStringLiteral("ctrl+v"));
                                                    }},
                                           PasteWay{"ShiftInsert",
                                                    [](TakeUnifiedEssayLarge *) {
                                                        keys(QStringLiteral("shift+Insert"));
                                                    }},
                                           PasteWay{"ContextMenu", pasteFromTheMenu},
                                           PasteWay{"MiddleButton", pasteWithTheMiddleButton}),
                         [](const ::testing::TestParamInfo<PasteWay> &info) {
                             return std::string(info.param.name);
                         });

// The exam page in front when the window manager is asked to close the window.
enum class Page { ObjectiveRunner, EssayOverview, EssayEditor };

struct CloseCase
{
    const char *name;
    Page page;
    // Alt+F4, or a request to close the window as a taskbar sends it (wmctrl -c).
    bool byKey;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowManagersClose : public ExamPagesUnderWm, public ::testing::WithParamInterface<CloseCase>
{
protected:
    void closeWindow()
    {
        if (GetParam().byKey) {
            keys(QStringLiteral("alt+F4"));
        } else {
            run(QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-c"), hexId(id())});
        }
    }

    // The exit warning on top, once shown.
    QWidget *exitWarning()
    {
        QWidget *shown = nullptr;
        waitFor([this, &shown] {
            QWidget *top = m_navigator->currentWidget();
            const QList<QLabel *> labels = top ? top->findChildren<QLabel *>() : QList<QLabel *>{};
            for (const QLabel *label : labels) {
                if (label->text() == kExitWarning && label->isVisible()) {
                    shown = top;
                }
            }
            return shown != nullptr;
        });
        return shown;
    }

    void answer(QWidget *warning, const char *button)
    {
        auto *pressed = warning->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_NE(pressed, nullptr) << button;
        click(pressed, pressed->rect().center());
    }
};

TEST_P(WindowManagersClose, OpensTheExitWarningWhoseYesSubmits)
{
    const CloseCase &param = GetParam();
    QPointer<QWidget> page;
    FocusLossGuard *guard = nullptr;
    QString typed;
    switch (param.page) {
    case Page::ObjectiveRunner: {
        Taketest *runner = openRunner();
        page = runner;
        guard = runner ? runner->focusGuard() : nullptr;
        break;
    }
    case Page::EssayOverview:
        page = openOverview();
        guard = m_overview ? m_overview->focusGuard() : nullptr;
        break;
    case Page::EssayEditor: {
        TakeUnifiedEssayLarge *editor = openEditor();
        page = editor;
        guard = editor ? editor->focusGuard() : nullptr;
        // Typed, not saved: "Yes" sends it with the attempt.
        type(QStringLiteral("kept"));
        typed = QStringLiteral("kept");
        EXPECT_TRUE(waitFor([editor] { return answerText(editor) == QStringLiteral("kept"); }));
        break;
    }
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(page && guard);

    // Refused, and the exit warning says why; "Cancel" keeps the attempt going.
    closeWindow();
    QWidget *warning = exitWarning();
    ASSERT_NE(warning, nullptr) << "the close showed nothing";
    EXPECT_TRUE(locked()) << "the window closed or left its lock";
    ASSERT_NO_FATAL_FAILURE(answer(warning, "cancel"));
    EXPECT_TRUE(waitFor([this, page] { return m_navigator->currentWidget() == page; }));
    EXPECT_TRUE(m_submission.sent.isEmpty());
    // A second close while the warning is open shows one warning.
    closeWindow();
    warning = exitWarning();
    ASSERT_NE(warning, nullptr) << "the second close showed nothing";
    closeWindow();
    QTest::qWait(500);
    EXPECT_EQ(m_navigator->currentWidget(), warning) << "a second warning over the first";
    EXPECT_EQ(guard->isLossInProgress(), false) << "the close counted as a focus loss";

    // "Yes" submits the attempt, as the exam's own exit does.
    ASSERT_NO_FATAL_FAILURE(answer(warning, "confirm"));
    ASSERT_TRUE(waitFor([this] { return m_submission.sent.size() == 1; }))
        << "the attempt was not submitted";
    const TakenExam &sent = m_submission.sent.first();
    const std::optional<SuspicionReport> &report =
        param.page == Page::ObjectiveRunner ? sent.objSuspicion : sent.essaySuspicion;
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exitReason, QStringLiteral("timeout"));
    if (!typed.isEmpty()) {
        ASSERT_TRUE(sent.essayAnswers);
        EXPECT_TRUE(sent.essayAnswers->answers.first().answer.contains(typed))
            << "the answer as typed went with it";
    }
    EXPECT_TRUE(waitFor([this] {
        return qobject_cast<SubmitLarge *>(m_navigator->currentWidget()) != nullptr;
    })) << "the result page did not follow";
    EXPECT_TRUE(waitFor([this] { return !xWindow(id()).has("FULLSCREEN"); }))
        << "the window stays locked after the submission";
    EXPECT_TRUE(m_window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Wm, WindowManagersClose,
    ::testing::Values(CloseCase{"RunnerAltF4", Page::ObjectiveRunner, true},
                      CloseCase{"RunnerCloseRequest", Page::ObjectiveRunner, false},
                      CloseCase{"OverviewAltF4", Page::EssayOverview, true},
                      CloseCase{"OverviewCloseRequest", Page::EssayOverview, false},
                      CloseCase{"EditorAltF4", Page::EssayEditor, true},
                      CloseCase{"EditorCloseRequest", Page::EssayEditor, false}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

} // namespace
