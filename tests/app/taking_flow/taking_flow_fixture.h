#pragma once

// A teacher and a student on the local backend, the student's stores in a temporary folder and
// the real pages on the real navigator. Attempts start from the downloaded-exams list as the
// student starts them (checklist and pin); the runner and the essay pages get the lock-down
// fakes, stepped timers and monotonic clock, and a local clock an hour behind the server's that
// moves with the stepped timers. The essay session is the test's own.

#include "../editor_kit/kit/kit_fixture.h"
#include "../exam_runner/runner_fixture.h"
#include "../supabase_service/local_user.h"
#include "backend_test_env.h"
#include "ui_test_support.h"

#include "app_root.h"
#include "large_screens/taking_tests/essay_part.h"
#include "large_screens/taking_tests/submit_large.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/take_unified_essay_large.h"
#include "lists/downloadedtests.h"
#include "lists/exam_onboarding.h"
#include "providers/essay_exam_provider.h"
#include "richtext/editor.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include "core/service_registry.h"
#include "ui/snack_bar_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

#include <chrono>

class TakingFlowTest : public LocalBackendTest
{
protected:
    static inline const QString password = QStringLiteral("Secret-pass-123");
    static inline const QString pin = QStringLiteral("Pin-7");
    static constexpr std::chrono::seconds essayGrace{3};

    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ServiceRegistry &registry = ServiceRegistry::instance();
        registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), m_window);
        registry.set<AppLifecycle>(QString::fromLatin1(AppLifecycle::serviceName), m_lifecycle);
        registry.set<Clipboard>(QString::fromLatin1(Clipboard::serviceName), m_clipboard);
        m_anchor = DateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 3'600'000);
        m_session.setServices(services(), clock());
        m_session.setBlurGracePeriod(essayGrace);

        RouteTable routes = appRoutes();
        routes.add<TaketestArguments>(Routes::takeTest, [this](const TaketestArguments &args) {
            return new Taketest(args.exam, args.studentId, runnerSetup());
        });
        routes.add<QString>(Routes::takeEssayPage, [this](const QString &examId) {
            return new TakeEssayPageLarge(examId, essaySetup());
        });
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(routes);
        m_navigator.setRoot(new QLabel(QStringLiteral("home")));
        m_navigator.show();
        m_window->simulateFocus();
    }

    void TearDown() override
    {
        // The pages go before the stores they write to.
        m_navigator.setRoot(new QLabel(QStringLiteral("home")));
        ManualTimers::settle();
        m_session.dispose();
        m_student.reset();
        setAppBackendClient(nullptr);
        setSubmissionRequestTimeout(defaultSubmissionRequestTimeout);
        ServiceRegistry &registry = ServiceRegistry::instance();
        registry.remove(QString::fromLatin1(WindowManager::serviceName));
        registry.remove(QString::fromLatin1(AppLifecycle::serviceName));
        registry.remove(QString::fromLatin1(Clipboard::serviceName));
        setCurrentUserStats(UserStats{});
    }

    ExamServices services()
    {
        ExamServices made;
        made.window = m_window.get();
        made.lifecycle = m_lifecycle.get();
        made.clipboard = m_clipboard.get();
        made.timers = m_timers.factory();
        made.clock = [this] {
            return std::chrono::duration_cast<std::chrono::microseconds>(m_timers.now());
        };
        return made;
    }

    LocalClock clock()
    {
        return [this] {
            return m_anchor.addUSecs(
                std::chrono::duration_cast<std::chrono::microseconds>(m_timers.now()).count());
        };
    }

    TaketestSetup runnerSetup()
    {
        TaketestSetup setup;
        setup.services = services();
        setup.now = clock();
        return setup;
    }

    EssaySetup essaySetup()
    {
        EssaySetup setup;
        setup.services = services();
        setup.now = clock();
        setup.session = &m_session;
        setup.formatTimers = m_format.factory();
        return setup;
    }

    void advance(std::chrono::milliseconds by) { m_timers.advance(by); }

    // Uploaded by a new teacher under a fresh key, starting in 30 minutes with a window of an
    // hour; the server id. Call before the student signs in (the teacher has stores of their
    // own).
    QString publish(Exam exam)
    {
        exam.accessKey = QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
        exam.accessPassword = password;
        exam.pin = pin;
        exam.id.reset();
        exam.type = QStringLiteral("made");
        const DateTime start = DateTime::now().addUSecs(30LL * 60'000'000);
        exam.startDate = start;
        exam.latestTime = start.addUSecs(60LL * 60'000'000);
        exam.objResult = start.addUSecs(2LL * 60 * 60'000'000);
        QString teacherId;
        auto teacher = signInNewAccount(QStringLiteral("teacher"), password, &teacherId);
        setAppBackendClient(teacher.get());
        QString id;
        {
            LocalUser local(teacherId);
            const auto uploaded = QCoro::waitFor(uploadExam(exam));
            EXPECT_TRUE(uploaded.success) << uploaded.message.toStdString();
            const auto stored = local.store<Exam>(UserStore::Exams)->getAs<Exam>(exam.name);
            id = stored && stored->id ? *stored->id : QString();
        }
        setAppBackendClient(nullptr);
        m_keys.insert(id, exam.accessKey);
        return id;
    }

    // A new student signed in (at url, or the shared server) with stores of their own.
    void signInStudent(const QUrl &url = {})
    {
        m_studentClient = signInNewAccount(QStringLiteral("student"), password, &m_studentId, url);
        setAppBackendClient(m_studentClient.get());
        m_student = std::make_unique<LocalUser>(m_studentId);
        m_student->store<Exam>(UserStore::DownloadedExams);
        m_student->store<TakenExam>(UserStore::PendingFullSubmissions);
        m_student->store<TakenExam>(UserStore::TakenExams);
        m_student->store<TakenExam>(UserStore::PendingObjSubmissions);
        UserStats stats;
        stats.userName = QStringLiteral("Ada Obi");
        stats.studentId = QStringLiteral("S-17");
        setCurrentUserStats(stats);
    }

    // The student retrieves the exam by its key and password into the downloaded exams, as the
    // retrieval page does; then the exam begins on the server. The exam as stored.
    Exam retrieve(const QString &id)
    {
        const auto fetched = QCoro::waitFor(fetchExamByAccessKey(m_keys.value(id), password));
        EXPECT_TRUE(fetched.success) << fetched.message.toStdString();
        if (!fetched.data) {
            return {};
        }
        m_student->put(UserStore::DownloadedExams, id, *fetched.data);
        m_pg->exec(QStringLiteral("update public.exams set start_date = now() - interval '2 hours'"
                                  " where id = $1"),
                   {id});
        return downloaded(id).value_or(Exam{});
    }

    // Published, retrieved by a new student and started from the list; the server id.
    QString takeNew(const Exam &made)
    {
        const QString id = publish(made);
        EXPECT_FALSE(id.isEmpty());
        signInStudent();
        startFromList(retrieve(id));
        return id;
    }

    // The student opens the downloaded exams a minute into the exam's window, presses the
    // exam's start, ticks the checklist and enters the pin; the list hands over to the attempt.
    void startFromList(const Exam &exam)
    {
        DownloadedtestsSetup setup;
        const DateTime listTime = exam.startDate.addUSecs(60'000'000);
        setup.now = [listTime] {
            return listTime;
        };
        setup.timers = m_timers.factory();
        setup.settings = SettingsLauncher{};
        auto *list = new Downloadedtests(setup);
        m_navigator.push(list, Routes::downloadedTests);
        ManualTimers::settle();
        QCoro::Task<> started = list->check(exam);
        QWidget *top = m_navigator.currentWidget();
        auto *checklist = qobject_cast<ExamOnboardingContent *>(top);
        if (!checklist && top) {
            checklist = top->findChild<ExamOnboardingContent *>();
        }
        ASSERT_NE(checklist, nullptr) << (top ? top->metaObject()->className() : "no route");
        for (int i = 0; i < ExamOnboardingContent::itemCount; ++i) {
            checklist->checkBox(i)->setChecked(true);
        }
        checklist->closeButton()->click();
        QLineEdit *field = nullptr;
        ASSERT_TRUE(processUntil([this, &field] {
            field = m_navigator.currentWidget()
                        ? m_navigator.currentWidget()->findChild<QLineEdit *>(
                              QStringLiteral("password"))
                        : nullptr;
            return field != nullptr;
        }));
        field->setText(QStringLiteral("  ") + exam.pin + QStringLiteral(" "));
        QAbstractButton *submit = dialogButton("Submit");
        ASSERT_NE(submit, nullptr);
        submit->click();
        QCoro::waitFor(std::move(started));
        ManualTimers::settle();
    }

    template<class Page> Page *current() const
    {
        return qobject_cast<Page *>(m_navigator.currentWidget());
    }

    template<class Page> Page *waitFor(int ms = 40000)
    {
        EXPECT_TRUE(processUntil([this] { return current<Page>() != nullptr; }, ms))
            << "waiting for " << Page::staticMetaObject.className();
        settleStores();
        return current<Page>();
    }

    // Lets the student's open stores' queued writes reach the disk, round by round, so that what
    // a write waited for starts and lands in turn (a filing, then the removal it allows).
    void settleStores()
    {
        if (!m_student) {
            return;
        }
        for (int round = 0; round < 4; ++round) {
            ManualTimers::settle();
            for (const UserStore which :
                 {UserStore::PendingFullSubmissions, UserStore::PendingObjSubmissions,
                  UserStore::TakenExams, UserStore::DownloadedExams}) {
                if (Store *open = m_student->local().lookup<TakenExam>(currentStoreName(which))) {
                    EXPECT_TRUE(QCoro::waitFor(open->flush()).ok());
                }
            }
        }
    }

    QStringList routeClasses() const
    {
        QStringList names;
        for (QWidget *widget : m_navigator.routeWidgets()) {
            names << QString::fromLatin1(widget->metaObject()->className());
        }
        return names;
    }

    QAbstractButton *dialogButton(const char *name) const
    {
        QWidget *dialog = m_navigator.currentWidget();
        return dialog ? dialog->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    }

    void confirm()
    {
        ManualTimers::settle();
        QAbstractButton *yes = dialogButton("confirm");
        ASSERT_NE(yes, nullptr);
        yes->click();
        ManualTimers::settle();
    }

    // Answers A on the first question by key and C on the second by a click, and moves on.
    void answerAandC(Taketest *runner)
    {
        QTest::keyClick(runner->view(), Qt::Key_A);
        QTest::keyClick(runner->view(), Qt::Key_Right);
        ManualTimers::settle();
        QTest::mouseClick(runner->view()->optionRow(2), Qt::LeftButton);
        QTest::keyClick(runner->view(), Qt::Key_Right);
        ManualTimers::settle();
    }

    // "Done" on the last entry, and "Yes" to sending with questions left unanswered.
    void done(Taketest *runner)
    {
        static_cast<QAbstractButton *>(runner->view()->doneButton())->click();
        confirm();
    }

    // The runner in front answers A and C and finishes with q3 left unanswered.
    void answerAndFinish()
    {
        Taketest *runner = current<Taketest>();
        ASSERT_NE(runner, nullptr);
        answerAandC(runner);
        done(runner);
    }

    // The overview once its session has started.
    TakeEssayPageLarge *overview()
    {
        auto *page = waitFor<TakeEssayPageLarge>(10000);
        if (page) {
            EXPECT_TRUE(processUntil([page] { return page->isRunning(); }));
        }
        return page;
    }

    TakeUnifiedEssayLarge *openEditor(TakeEssayPageLarge *overview, int index)
    {
        overview->pickeditor(index);
        ManualTimers::settle();
        return current<TakeUnifiedEssayLarge>();
    }

    void typeInto(TakeUnifiedEssayLarge *editor, const QString &text)
    {
        editor->editor()->setFocus();
        QTest::keyClicks(editor->editor(), text);
    }

    // Types text into the answer of question index, saves it and goes back to the overview.
    void writeAnswer(TakeEssayPageLarge *overview, int index, const QString &text)
    {
        TakeUnifiedEssayLarge *editor = openEditor(overview, index);
        ASSERT_NE(editor, nullptr);
        typeInto(editor, text);
        editor->saveButton()->click();
        ASSERT_TRUE(processUntil([editor] { return editor->isSaved(); }));
        editor->warning();
        ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == overview; }));
    }

    // "Submit Essay" and "Yes".
    void submitEssay(TakeEssayPageLarge *overview)
    {
        overview->submitButton()->click();
        confirm();
    }

    // One column of the exam's submissions as text, in the order they were received.
    QStringList column(const QString &examId, const QString &expression)
    {
        QStringList values;
        for (const QStringList &row :
             m_pg->rows(QStringLiteral("select (%1)::text from public.submissions "
                                       "where exam_id = $1 order by received_at")
                            .arg(expression),
                        {examId})) {
            values << row.value(0);
        }
        return values;
    }

    std::optional<Exam> downloaded(const QString &id)
    {
        return m_student->store<Exam>(UserStore::DownloadedExams)->getAs<Exam>(id);
    }

    Store *store(UserStore which) { return m_student->store<TakenExam>(which); }
    bool holds(UserStore which, const QString &id) { return store(which)->containsKey(id); }

    std::shared_ptr<TestWindow> m_window = std::make_shared<TestWindow>();
    std::shared_ptr<SteppedLifecycle> m_lifecycle = std::make_shared<SteppedLifecycle>();
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    ManualTimers m_timers;
    SteppedTimers m_format;
    DateTime m_anchor;
    EssayExamProvider m_session;
    Navigator m_navigator;
    std::unique_ptr<HttpBackendClient> m_studentClient;
    std::unique_ptr<LocalUser> m_student;
    QString m_studentId;
    QHash<QString, QString> m_keys;
};

// A teacher beside the student, each with their own client, stores and profile; the
// application's client, stores and profile are one account's at a time.
class TeacherAndStudentTest : public TakingFlowTest
{
protected:
    void TearDown() override
    {
        TakingFlowTest::TearDown();
        m_teacherStores.reset();
    }

    // A new teacher signed in with stores of their own, and the application theirs.
    void signInTeacher()
    {
        m_teacher = signInNewAccount(QStringLiteral("teacher"), password, &m_teacherId);
        m_teacherStores = std::make_unique<LocalUser>(m_teacherId);
        becomeTeacher();
    }

    // The application's client, stores and profile become the account's.
    static void become(HttpBackendClient *client, const QString &userId, LocalUser &stores,
                       const QString &name, const QString &studentId = {})
    {
        setAppBackendClient(client);
        setCurrentStoreUser(userId);
        setAppLocalStore(&stores.local());
        UserStats stats;
        stats.userName = name;
        stats.studentId = studentId;
        setCurrentUserStats(stats);
    }
    void becomeTeacher()
    {
        become(m_teacher.get(), m_teacherId, *m_teacherStores, QStringLiteral("Mr Bell"));
    }
    void becomeStudent()
    {
        become(m_studentClient.get(), m_studentId, *m_student, QStringLiteral("Ada Obi"),
               QStringLiteral("S-17"));
    }

    // The dialog on top when its object name is name.
    QWidget *dialogNamed(const QString &name) const
    {
        QWidget *top = m_navigator.currentWidget();
        return m_navigator.isDialogOpen() && top && top->objectName() == name ? top : nullptr;
    }

    std::unique_ptr<HttpBackendClient> m_teacher;
    QString m_teacherId;
    std::unique_ptr<LocalUser> m_teacherStores;
};

// q1 key A, q2 key B, q3 key never set: the student answers A and C and leaves q3.
inline Exam objectiveExam(const QString &name = QStringLiteral("Physics 1"))
{
    Exam exam = downloadedExam({normalQuestion(QStringLiteral("q1"), QStringLiteral("A")),
                                normalQuestion(QStringLiteral("q2"), QStringLiteral("B")),
                                normalQuestion(QStringLiteral("q3"), QStringLiteral("F"))});
    exam.name = name;
    return exam;
}

// An essay part of the given questions (10 marks each), lasting minutes.
inline Exam withEssay(Exam exam, const QStringList &questions, int minutes = 5)
{
    exam.hasEssay = true;
    Essay essay;
    essay.name = exam.name + QStringLiteral(" Essay");
    essay.duration = minutes;
    for (const QString &text : questions) {
        EssayQuestion question;
        question.question = doc(text);
        question.score = 10;
        question.iscomplete = true;
        essay.questions.append(question);
    }
    exam.essay = essay;
    return exam;
}
