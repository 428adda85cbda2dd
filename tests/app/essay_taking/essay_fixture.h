#pragma once

#include "../editor_kit/kit/kit_fixture.h"
#include "../exam_runner/runner_fixture.h"

#include "large_screens/taking_tests/essay_part.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/take_unified_essay_large.h"
#include "providers/essay_exam_provider.h"

#include "controls/custom_normal_button.h"
#include "richtext/editor.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>

// An essay exam of the given question texts and marks, 30 minutes.
inline Exam essayOnlyExam(const QList<std::pair<QString, double>> &questions,
                          const QString &id = QStringLiteral("exam-1"))
{
    Exam exam = downloadedExam({}, id);
    exam.hasEssay = true;
    Essay essay;
    essay.name = exam.name + QStringLiteral(" Essay");
    essay.duration = 30;
    for (const auto &[text, marks] : questions) {
        EssayQuestion question;
        question.question = doc(text);
        question.score = marks;
        question.iscomplete = true;
        essay.questions.append(question);
    }
    exam.essay = essay;
    return exam;
}

// The essay pages on a navigator over a signed-in student's stores, with their own session,
// the lock-down fakes, stepped timers and a fake submission.
class EssayTest : public RunnerTest
{
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_session.setServices(m_fakes.services(), m_fakes.localClock());
    }

    void TearDown() override
    {
        RunnerTest::TearDown();
        m_session.dispose();
    }

    EssaySetup essaySetup()
    {
        EssaySetup setup;
        setup.services = m_fakes.services();
        setup.now = m_fakes.localClock();
        setup.submit = m_submission.function();
        setup.session = &m_session;
        setup.formatTimers = m_format.factory();
        return setup;
    }

    // The attempt as the runner or the downloaded-exams list stores it.
    void storeAttempt(const Exam &exam)
    {
        TakenExam attempt = convertAttempt(exam, QStringLiteral("S-17"), QStringLiteral("Ada Obi"),
                                           m_fakes.localClock()());
        m_user.put(UserStore::PendingFullSubmissions, *exam.id, attempt);
    }

    TakeEssayPageLarge *openOverview(const QString &id = QStringLiteral("exam-1"))
    {
        m_overview = new TakeEssayPageLarge(id, essaySetup());
        m_navigator.push(m_overview, Routes::takeEssayPage);
        ManualTimers::settle();
        return m_overview;
    }

    // The overview's editor for question i, once open.
    TakeUnifiedEssayLarge *openEditor(int index)
    {
        m_overview->pickeditor(index);
        ManualTimers::settle();
        return qobject_cast<TakeUnifiedEssayLarge *>(m_navigator.currentWidget());
    }

    QAbstractButton *dialogButton(const QString &name) const
    {
        QWidget *dialog = m_navigator.currentWidget();
        return dialog ? dialog->findChild<QAbstractButton *>(name) : nullptr;
    }

    // Answers the dialog on top with its confirming button ("Yes").
    void confirm()
    {
        ManualTimers::settle();
        QAbstractButton *yes = dialogButton(QStringLiteral("confirm"));
        ASSERT_NE(yes, nullptr);
        yes->click();
        ManualTimers::settle();
    }

    void typeInto(TakeUnifiedEssayLarge *editor, const QString &text)
    {
        editor->editor()->setFocus();
        QTest::keyClicks(editor->editor(), text);
    }

    EssayExamProvider m_session;
    SteppedTimers m_format;
    QPointer<TakeEssayPageLarge> m_overview;
};
