#pragma once

// The application's exam pages (the objective runner, the essay overview and the answer editor
// over it) in a real window on a display with a real window manager (under_wm.sh): the window
// manager over a main window, the lifecycle, the system clipboard and the event loop's timers,
// the paste guard as the host installs it, over a student's stores in a folder of their own,
// with a submission that the test answers.

#include "x_display.h"

#include "../essay_taking/essay_fixture.h"

#include "large_screens/taking_tests/exam_window_lock.h"

#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "ui/paste_guard.h"
#include "window/window_manager_qt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

class ExamPagesUnderWm : public ::testing::Test
{
public:
    quint64 id() const { return quint64(m_window->windowHandle()->winId()); }

protected:
    ExamPagesUnderWm()
        : m_user(QStringLiteral("student-1"))
    {}

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "runs on an X display with a window manager: through under_wm.sh";
        ASSERT_FALSE(xdisplay::windowManagerName().isEmpty()) << "no window manager on the display";
        PasteGuard::install();
        UserStats stats;
        stats.userName = QStringLiteral("Ada Obi");
        stats.studentId = QStringLiteral("S-17");
        setCurrentUserStats(stats);
        m_user.store<TakenExam>(UserStore::PendingFullSubmissions);
        m_user.store<Exam>(UserStore::DownloadedExams);
        m_user.store<TakenExam>(UserStore::TakenExams);
        m_user.store<TakenExam>(UserStore::PendingObjSubmissions);

        m_window = std::make_unique<QMainWindow>();
        m_window->setWindowTitle(QStringLiteral("Tundro exam window"));
        m_window->resize(1200, 800);
        m_manager = std::make_unique<QtWindowManager>(m_window.get());
        m_lifecycle = std::make_unique<QtAppLifecycle>(m_manager.get());
        m_navigator = new Navigator;
        m_navigator->setRoutes(appRoutes());
        m_navigator->setRoot(new QLabel(QStringLiteral("home")));
        m_manager->setContent(m_navigator);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_session.setServices(services());
        // Long enough that no test reaches it.
        m_session.setBlurGracePeriod(std::chrono::minutes(10));
    }

    void TearDown() override
    {
        // The pages go before the stores they write to.
        if (m_navigator) {
            m_navigator->setRoot(new QLabel(QStringLiteral("home")));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ExamWindowLock::release(m_manager.get());
        m_session.dispose();
        setCurrentUserStats(UserStats{});
    }

    ExamServices services()
    {
        ExamServices made;
        made.window = m_manager.get();
        made.lifecycle = m_lifecycle.get();
        made.clipboard = &m_clipboard;
        return made;
    }

    EssaySetup essaySetup()
    {
        EssaySetup setup;
        setup.services = services();
        setup.submit = m_submission.function();
        setup.session = &m_session;
        return setup;
    }

    // The window as the X server shows the lock: full screen over the whole screen, on top.
    bool locked() const
    {
        const xdisplay::XWindow now = xdisplay::xWindow(id());
        return now.viewable && now.has("FULLSCREEN") && now.has("ABOVE") &&
               now.geometry == m_window->screen()->geometry();
    }

    // Waits until the window stands locked and the page's monitoring has armed without a loss.
    void settleLocked(FocusLossGuard *guard)
    {
        ASSERT_NE(guard, nullptr);
        ASSERT_TRUE(xdisplay::waitFor([this] { return locked(); }))
            << xdisplay::xWindow(id()).describe();
        ASSERT_TRUE(xdisplay::waitFor([guard] { return guard->isArmed(); }));
        QTest::qWait(300);
        ASSERT_TRUE(xdisplay::waitFor([guard] { return !guard->isLossInProgress(); }));
    }

    // The objective runner of a downloaded exam of two questions, locked.
    Taketest *openRunner()
    {
        const Exam exam =
            downloadedExam({normalQuestion(QStringLiteral("Q1"), QStringLiteral("A")),
                            normalQuestion(QStringLiteral("Q2"), QStringLiteral("B"))});
        m_user.put(UserStore::DownloadedExams, *exam.id, exam);
        TaketestSetup setup;
        setup.services = services();
        setup.submit = m_submission.function();
        auto *page = new Taketest(exam, QStringLiteral("S-17"), setup);
        m_navigator->push(page, Routes::takeTest);
        settleLocked(page->focusGuard());
        return page;
    }

    // The essay overview of an essay-only exam of one question, locked.
    TakeEssayPageLarge *openOverview()
    {
        const Exam exam = essayOnlyExam({{QStringLiteral("Explain inertia."), 10}});
        const TakenExam attempt =
            convertAttempt(exam, QStringLiteral("S-17"), QStringLiteral("Ada Obi"), localNow());
        m_user.put(UserStore::PendingFullSubmissions, *exam.id, attempt);
        m_overview = new TakeEssayPageLarge(*exam.id, essaySetup());
        m_navigator->push(m_overview, Routes::takeEssayPage);
        settleLocked(m_overview->focusGuard());
        return m_overview;
    }

    // The answer editor over the overview, with the keyboard in its answer.
    TakeUnifiedEssayLarge *openEditor()
    {
        if (!openOverview()) {
            return nullptr;
        }
        m_overview->pickeditor(0);
        TakeUnifiedEssayLarge *editor = nullptr;
        EXPECT_TRUE(xdisplay::waitFor([this, &editor] {
            editor = qobject_cast<TakeUnifiedEssayLarge *>(m_navigator->currentWidget());
            return editor && editor->focusGuard()->isArmed();
        }));
        if (!editor) {
            return nullptr;
        }
        EXPECT_TRUE(xdisplay::waitFor([editor] {
            return QGuiApplication::focusObject() == editor->editor();
        })) << "the answer does not hold the keyboard";
        return editor;
    }

    LocalUser m_user;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
    std::unique_ptr<QtAppLifecycle> m_lifecycle;
    SystemClipboard m_clipboard;
    QPointer<Navigator> m_navigator;
    EssayExamProvider m_session;
    FakeSubmission m_submission;
    QPointer<TakeEssayPageLarge> m_overview;
};
