#pragma once

// The authoring screens' fixture with the teacher's assignment store and recycle bins open too,
// and the steps the edge tests share.

#include "../create_exam/authoring_fixture.h"

#include "controls/custom_normal_button.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

class EdgesAuthoringTest : public AuthoringTest
{
protected:
    void SetUp() override
    {
        AuthoringTest::SetUp();
        ASSERT_TRUE(
            QCoro::waitFor(m_local->open<Assignment>(currentStoreName(UserStore::Assignments)))
                .ok());
        ASSERT_TRUE(
            QCoro::waitFor(m_local->open<RecycledExam>(currentStoreName(UserStore::RecycleExamBin)))
                .ok());
        ASSERT_TRUE(QCoro::waitFor(m_local->open<RecycledAssignment>(
                                       currentStoreName(UserStore::RecycleAssignmentBin)))
                        .ok());
    }

    // The question editors' navigation dialog opens 50 ms after they are shown: it is closed.
    void waitAndCloseNavigation()
    {
        ASSERT_TRUE(processUntil([this] { return m_navigator.isDialogOpen(); }, 5000));
        ASSERT_EQ(top()->objectName(), QStringLiteral("navigationDialog"));
        // "CLOSE" of the essay editor's dialog, "navigationClose" of the objective editor's.
        const bool objective = top()->findChild<QWidget *>(QStringLiteral("navigationClose"));
        answer(objective ? QStringLiteral("navigationClose") : QStringLiteral("CLOSE"));
    }

    // Presses the form button (CustomNormalButton) reading label.
    static void pressLabelled(QWidget *screen, const QString &label)
    {
        for (auto *button : screen->findChildren<CustomNormalButton *>()) {
            if (button->label() == label && button->isVisible()) {
                button->button()->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }

    static QStringList texts(QWidget *widget)
    {
        QStringList out;
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            out << label->text();
        }
        return out;
    }

    // How many routes are pages of this kind.
    template<class Page> int opened() const
    {
        int count = 0;
        for (QWidget *route : m_navigator.routeWidgets()) {
            count += qobject_cast<Page *>(route) ? 1 : 0;
        }
        return count;
    }
};

} // namespace
