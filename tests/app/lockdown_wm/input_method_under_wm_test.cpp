// A student types an essay answer through an input method in the locked exam window, under a
// real window manager (under_wm.sh --input-method ibus|fcitx5, which starts the input method
// with a Cangjie table on the display's own session bus): the input method's candidate list
// shows over the exam window, stays there while the student picks a candidate, and counts as no
// focus loss; the text picked arrives in the answer and in an equation field of the answer. The
// input method's windows are found on the X server by the name their program gives them.

#include "exam_pages_wm_fixture.h"

#include "providers/fraction_dialog.h"
#include "providers/math_input_kit.h"

#include "richtext/controller.h"
#include "richtext/editor.h"
#include "window/input_method.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace std::chrono_literals;
using namespace xdisplay;

namespace {

// The WM_CLASS instance of the input method's candidate window.
QString candidateWindowInstance(InputMethod::Framework framework)
{
    switch (framework) {
    case InputMethod::Framework::IBus:
        return QStringLiteral("ibus-ui-gtk3");
    case InputMethod::Framework::Fcitx5:
        return QStringLiteral("fcitx");
    case InputMethod::Framework::None:
        break;
    }
    return {};
}

QString instanceOf(quint64 window)
{
    static const QRegularExpression wmClass(QStringLiteral("WM_CLASS\\(STRING\\) = \"([^\"]*)\""));
    return wmClass
        .match(query(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), hexId(window), QStringLiteral("WM_CLASS")}))
        .captured(1);
}

// The input method's windows that the X server shows over window, the topmost first.
QList<quint64> inputMethodWindowsOver(quint64 window, const QString &instance)
{
    QList<quint64> found;
    const quint64 frame = topLevelOf(window);
    for (const quint64 top : stackingTopFirst()) {
        if (top == frame) {
            break;
        }
        if (instanceOf(top) == instance && xWindow(top).viewable) {
            found.append(top);
        }
    }
    return found;
}

// Where the student types: the answer itself, or a field of an equation dialog opened from the
// answer's toolbar.
struct TypingTarget
{
    const char *name;
    std::function<QWidget *(TakeUnifiedEssayLarge *)> open;
    std::function<QString(QWidget *)> text;
};

void PrintTo(const TypingTarget &target, std::ostream *os)
{
    *os << target.name;
}

QString answerText(QWidget *editor)
{
    QString text = static_cast<richtext::Editor *>(editor)->toPlainText();
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text;
}

class TypingThroughAnInputMethod : public ExamPagesUnderWm,
                                   public ::testing::WithParamInterface<TypingTarget>
{
protected:
    // A key on the X server's keyboard.
    static void key(const char *name)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(name)});
    }
};

TEST_P(TypingThroughAnInputMethod, TheCandidatesShowOverTheExamAndNothingIsLost)
{
    const InputMethod::Framework framework = InputMethod::ofQt();
    ASSERT_NE(framework, InputMethod::Framework::None)
        << "QT_IM_MODULE names no input method: run through under_wm.sh --input-method";
    const QString instance = candidateWindowInstance(framework);
    TakeUnifiedEssayLarge *page = openEditor();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    FocusLossGuard *guard = page->focusGuard();
    QWidget *target = GetParam().open(page);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(waitFor([target] { return QGuiApplication::focusObject() == target; }))
        << "the field does not hold the keyboard";
    QTest::qWait(300);
    const qsizetype lossesBefore = m_session.blurMonitor().blurTimestamps().size();
    if (framework == InputMethod::Framework::Fcitx5) {
        // fcitx5 starts each field with its keyboard layout: the student switches to the table
        // with fcitx5's key for it, Ctrl+Space.
        const auto active = [] {
            return query(QStringLiteral("fcitx5-remote"), {}).trimmed() == QStringLiteral("2");
        };
        // A busy machine can take a while to switch: each press gets its time, as a second
        // press before the switch would only switch back.
        for (int press = 0; press < 4 && !active(); ++press) {
            key("ctrl+space");
            waitFor(active, 3s);
        }
        ASSERT_TRUE(active()) << "fcitx5 did not switch to its table";
    }

    // Cangjie: "a" is 日 and "b" is 月, each the first candidate, which Space picks.
    const struct
    {
        const char *key;
        QString picked;
    } strokes[] = {{"a", QStringLiteral("日")}, {"b", QStringLiteral("日月")}};
    for (const auto &stroke : strokes) {
        SCOPED_TRACE(stroke.key);
        key(stroke.key);
        ASSERT_TRUE(waitFor([this, &instance] {
            return !inputMethodWindowsOver(id(), instance).isEmpty();
        })) << "no candidate window of "
            << instance.toStdString() << " over the exam window; the field reads \""
            << GetParam().text(target).toStdString() << "\"";
        // Long enough for the window to have taken back what another program's window takes.
        QTest::qWait(700);
        EXPECT_FALSE(inputMethodWindowsOver(id(), instance).isEmpty())
            << "the candidate window was pushed under the exam window";
        EXPECT_FALSE(guard->isLossInProgress()) << "the candidate window counted as a loss";
        EXPECT_TRUE(m_manager->isFocused());
        key("space");
        EXPECT_TRUE(waitFor([&] { return GetParam().text(target) == stroke.picked; }))
            << "typed: " << GetParam().text(target).toStdString();
    }
    QTest::qWait(300);
    EXPECT_EQ(m_session.blurMonitor().blurTimestamps().size(), lossesBefore);
    EXPECT_FALSE(guard->isLossInProgress());
    EXPECT_TRUE(locked()) << xWindow(id()).describe();
}

INSTANTIATE_TEST_SUITE_P(
    Wm, TypingThroughAnInputMethod,
    ::testing::Values(TypingTarget{"EssayAnswer",
                                   [](TakeUnifiedEssayLarge *page) -> QWidget * {
                                       return page->editor();
                                   },
                                   answerText},
                      TypingTarget{"EquationFieldOfTheAnswer",
                                   [](TakeUnifiedEssayLarge *page) -> QWidget * {
                                       page->kit()->openFractionDialog();
                                       FractionDialog *dialog = nullptr;
                                       waitFor([page, &dialog] {
                                           dialog = page->window()->findChild<FractionDialog *>();
                                           return dialog && dialog->isVisible();
                                       });
                                       if (!dialog) {
                                           ADD_FAILURE() << "the fraction dialog did not open";
                                           return nullptr;
                                       }
                                       dialog->numerator()->setFocus(Qt::OtherFocusReason);
                                       return dialog->numerator();
                                   },
                                   [](QWidget *field) {
                                       return static_cast<QLineEdit *>(field)->text();
                                   }}),
    [](const ::testing::TestParamInfo<TypingTarget> &info) {
        return std::string(info.param.name);
    });

} // namespace
