#pragma once

#include "../editor_kit/kit/kit_fixture.h"
#include "../supabase_service/local_user.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "class_services/assignment_records.h"
#include "db_services/db_services.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// A teacher's made-assignments store in a fresh folder, a navigator of the window's size over a
// first screen, and the snack bars.
class AssignmentEditorTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_user.store<Assignment>(UserStore::Assignments);
        m_user.store<RecycledAssignment>(UserStore::RecycleAssignmentBin);
        m_navigator.resize(1200, 800);
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }

    void put(const Assignment &assignment)
    {
        m_user.put(UserStore::Assignments, assignment.name, assignment);
    }
    std::optional<Assignment> stored(const QString &name) const
    {
        return DbAssignmentService().get(name);
    }
    // The topmost dialog's content when its object name is name.
    QWidget *dialog(const QString &name) const
    {
        QWidget *top = m_navigator.currentWidget();
        return m_navigator.isDialogOpen() && top && top->objectName() == name ? top : nullptr;
    }
    // Clicks the enabled button named or reading text inside root.
    static bool click(QWidget *root, const QString &text)
    {
        if (!root) {
            return false;
        }
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
            if ((button->text() == text || button->objectName() == text) && button->isEnabled() &&
                button->isVisible()) {
                button->click();
                settle();
                return true;
            }
        }
        return false;
    }
    bool clickInDialog(const QString &text)
    {
        return m_navigator.isDialogOpen() && click(m_navigator.currentWidget(), text);
    }
    static void settle() { ManualTimers::settle(); }

    LocalUser m_user{QStringLiteral("teacher-1")};
    SnackCapture m_snacks;
    Navigator m_navigator;
};
