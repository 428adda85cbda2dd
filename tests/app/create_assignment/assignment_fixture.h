#pragma once

#include "../supabase_service/local_user.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "class_services/assignment_records.h"
#include "db_services/db_services.h"
#include "providers/live_formatting.h"

#include "richtext/delta.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A live-formatting timer that never fires: the screens' tests drive the fields themselves.
class HeldTimer final : public OneShotTimer
{
public:
    void start(std::chrono::milliseconds, std::function<void()> run) override
    {
        m_run = std::move(run);
    }
    void cancel() override { m_run = {}; }
    bool isPending() const override { return bool(m_run); }

private:
    std::function<void()> m_run;
};

inline OneShotTimerFactory heldTimers()
{
    return [] {
        return std::make_unique<HeldTimer>();
    };
}

// The stored text of a document of one plain line.
inline QString storedLine(const QString &text)
{
    return richtext::Delta().insert(text + QLatin1Char('\n')).toJson();
}

// An essay assignment whose questions hold these stored texts and marks.
inline Assignment essayAssignment(const QString &name,
                                  const QList<std::pair<QString, double>> &questions)
{
    Assignment assignment;
    assignment.name = name;
    assignment.type = QStringLiteral("essay");
    assignment.dueDate = DateTime::fromLocal(2031, 5, 6, 10, 0);
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    QList<AssignmentQuestion> list;
    for (const auto &[text, marks] : questions) {
        AssignmentQuestion question;
        question.question = text;
        question.marksAvailable = marks;
        question.iscomplete = marks > 0 && !text.isEmpty();
        list.append(question);
    }
    assignment.essayQuestions = list;
    return assignment;
}

// A teacher's stores in a fresh folder, a navigator of the window's size and the snack bars.
class AssignmentScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_user.store<Assignment>(UserStore::Assignments);
        m_user.store<RecycledAssignment>(UserStore::RecycleAssignmentBin);
        m_navigator.resize(1000, 750);
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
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
    // Clicks the button of the topmost dialog that reads text.
    bool pressInDialog(const QString &text)
    {
        QWidget *top = m_navigator.currentWidget();
        if (!m_navigator.isDialogOpen() || !top) {
            return false;
        }
        for (QPushButton *button : top->findChildren<QPushButton *>()) {
            if (button->text() == text && button->isEnabled()) {
                button->click();
                settle();
                return true;
            }
        }
        return false;
    }
    static void settle() { ManualTimers::settle(); }

    LocalUser m_user{QStringLiteral("teacher-1")};
    SnackCapture m_snacks;
    Navigator m_navigator;
};
