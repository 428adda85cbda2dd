// The objective question editor used by the keyboard alone: Tab stops only where the focus can
// be seen, the palette's headers among them.
#include "authoring_fixture.h"
#include "kit_fixture.h"

#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "providers/rich_text_field.h"
#include "providers/symbol_palette.h"
#include "richtext/editor.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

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

    // Tab from the focus of now until it comes round again: the stops, starting with the one
    // that had the focus.
    static QList<QPointer<QWidget>> tabRound()
    {
        QList<QPointer<QWidget>> stops{QApplication::focusWidget()};
        for (int i = 0; i < 300; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            QWidget *now = QApplication::focusWidget();
            if (!now || stops.contains(now)) {
                break;
            }
            stops << now;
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

    const AppliedTheme m_theme;
    SteppedTimers m_timers;
};

TEST_F(AuthoringKeyboard, EveryStopOfTheQuestionEditorShowsTheFocus)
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

} // namespace
