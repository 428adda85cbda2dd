// A student's exam part, in a process of its own that the test kills (SIGKILL) while the exam
// window has lost the focus: the application's objective runner of a downloaded exam, or its
// essay overview of an essay-only attempt in progress, over the student's stores in a folder,
// with a window whose focus the process takes away itself. Prints "ready" once the page watches
// the window, then "lost" once the focus is gone, and waits to be killed.
//
//   exam_in_a_loss objective|essay FOLDER KEY_HEX STUDENT EXAM_ID

#include "../essay_drafts/typing_plan.h"

#include "large_screens/taking_tests/essay_part.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/taketest.h"
#include "providers/essay_exam_provider.h"
#include "routes.h"

#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"
#include "window/window_manager_fake.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: exam_in_a_loss objective|essay FOLDER KEY_HEX STUDENT "
                             "EXAM_ID\n");
        return 2;
    }
    const bool objective = args.at(1) == u"objective";
    const QString examId = args.at(5);
    typing::StudentStores stores(args.at(2), QByteArray::fromHex(args.at(3).toLatin1()),
                                 args.at(4));
    if (!stores.ok()) {
        std::fprintf(stderr, "the student's stores did not open\n");
        return 3;
    }
    UserStats stats;
    stats.userName = QStringLiteral("Ada Obi");
    stats.studentId = QStringLiteral("S-17");
    setCurrentUserStats(stats);

    FakeWindowManager window;
    FakeAppLifecycle lifecycle;
    FakeClipboard clipboard;
    ExamServices services;
    services.window = &window;
    services.lifecycle = &lifecycle;
    services.clipboard = &clipboard;
    EssayExamProvider session;
    session.setServices(services);

    Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setRoutes(appRoutes());
    navigator.setRoot(new QLabel(QStringLiteral("home")));
    navigator.show();
    FocusLossGuard *guard = nullptr;
    if (objective) {
        const std::optional<Exam> exam =
            lookupUserStore<Exam>(UserStore::DownloadedExams)->getAs<Exam>(examId);
        if (!exam) {
            std::fprintf(stderr, "the exam is not among the downloaded exams\n");
            return 4;
        }
        TaketestSetup setup;
        setup.services = services;
        auto *page = new Taketest(*exam, QStringLiteral("S-17"), setup);
        navigator.push(page, Routes::takeTest);
        guard = page->focusGuard();
    } else {
        EssaySetup setup;
        setup.services = services;
        setup.session = &session;
        auto *page = new TakeEssayPageLarge(examId, setup);
        navigator.push(page, Routes::takeEssayPage);
        guard = page->focusGuard();
    }
    if (!guard) {
        std::fprintf(stderr, "the page did not open\n");
        return 5;
    }
    QTimer::singleShot(0, &app, [&window, guard] {
        // The window has the focus: monitoring arms.
        window.simulateFocus();
        if (!guard->isArmed()) {
            std::fprintf(stderr, "monitoring did not arm\n");
            QCoreApplication::exit(6);
            return;
        }
        say("ready");
        QTimer::singleShot(300, guard, [&window, guard] {
            window.simulateBlur();
            if (!guard->isLossInProgress()) {
                std::fprintf(stderr, "the loss was not counted\n");
                QCoreApplication::exit(7);
                return;
            }
            say("lost");
        });
    });
    return app.exec();
}
