// One keystroke in a student's essay assignment answer of 5,000 words with 50 formulas, typed
// into the answer editor page over a real downloaded-assignments store: the key press handled by
// the editor, the change notification, the saved-flag comparison with the stored answer and the
// restart of the first formatting stage. Beside it, in the same run, serialising the same answer
// to its JSON once. Prints the keystroke's time (aim: under 16 ms) and its ratio to the
// serialisation (aim: within 2x); never fails.

#include "../support/long_answer.h"
#include "../support/ratio_reporter.h"
#include "../support/signed_in_stores.h"

#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "class_services/assignment_records.h"
#include "db_services/app_local_store.h"
#include "db_services/db_services.h"
#include "providers/embed_builders.h"
#include "richtext/controller.h"
#include "richtext/editor.h"

#include <QApplication>
#include <QKeyEvent>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWords = 5000;
constexpr int kEmbeds = 50;
const QString kId = QStringLiteral("essay-bench");

// The stored answer's text: the long answer as the component writes it.
QString longAnswerJson()
{
    richtext::Controller controller;
    registerEmbedBuilders(&controller);
    fillLongAnswer(controller, kWords, kEmbeds);
    return controller.toJson();
}

// Types on as a student does: words and spaces, a new paragraph after every 50 words, so that
// the paragraph being typed stays as long as the answer's own.
void keystroke(benchmark::State &state, TakeNormalAssLargePage *page)
{
    static const QString word = QStringLiteral("momentum ");
    richtext::Editor *editor = page->editor();
    const int before = page->controller()->length();
    qint64 typed = 0;
    for (auto _ : state) {
        const QChar next = word.at(typed % word.size());
        const bool endOfParagraph = typed % (50 * word.size()) == 50 * word.size() - 1;
        const int key = endOfParagraph             ? Qt::Key_Return
                        : next == QLatin1Char(' ') ? Qt::Key_Space
                                                   : Qt::Key_A + (next.unicode() - 'a');
        const QString text = endOfParagraph ? QStringLiteral("\r") : QString(next);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
        ++typed;
    }
    if (page->controller()->length() != before + typed || page->isSaved()) {
        state.SkipWithError("the key presses did not reach the answer");
    }
}

void serialise(benchmark::State &state, TakeNormalAssLargePage *page)
{
    const richtext::Delta document = page->controller()->document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.toJson());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // A signed-in student's stores in a folder of their own.
    const std::unique_ptr<SignedInStores> stores =
        openSignedInStores("essay_answering", QStringLiteral("bench-student"));
    if (!stores) {
        return 1;
    }

    AssignmentQuestion question;
    question.question = QStringLiteral("[{\"insert\":\"Explain conservation of momentum.\\n\"}]");
    question.marksAvailable = 10;
    question.iscomplete = true;
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion = question;
    answer.answer = longAnswerJson();
    answer.isanswered = true;
    AnsweredAssignment assignment;
    assignment.assignmentId = kId;
    assignment.name = QStringLiteral("physics essay");
    assignment.type = QStringLiteral("essay");
    assignment.essayAnswers = {answer};
    if (!QCoro::waitFor(DbDassignmentService().add(kId, assignment))) {
        std::printf("essay_answering: the assignment was not stored\n");
        return 1;
    }

    auto page = std::make_unique<TakeNormalAssLargePage>(0, kId);
    page->resize(1200, 800);
    page->show();
    QApplication::processEvents();
    if (!page->controller() || !page->isSaved()) {
        std::printf("essay_answering: the answer did not open\n");
        return 1;
    }
    page->controller()->setCaret(page->controller()->length() / 2);

    benchmark::RegisterBenchmark("essay_answering/keystroke", keystroke, page.get())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("essay_answering/serialise_answer", serialise, page.get())
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double keystrokeTime = reporter.times["essay_answering/keystroke"];
    printTimeAgainstAim("essay_answering: one keystroke in a 5,000-word answer",
                        keystrokeTime / 1000.0, 16);
    printRatioAgainstAim("essay_answering: one keystroke / serialising the answer", keystrokeTime,
                         reporter.times["essay_answering/serialise_answer"], 2);
    benchmark::Shutdown();

    page.reset();
    setAppLocalStore(nullptr);
    return 0;
}
