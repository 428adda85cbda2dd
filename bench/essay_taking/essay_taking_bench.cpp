// Typing into a 5,000-word essay answer with 20 formulas: the answer editor's saved-indicator
// check after each keystroke (the whole answer compared with the saved one; equal, so nothing
// stops the comparison early) beside the editor's own insertion of the typed character in the
// same run. Prints the check's time and its ratio to the insertion against the aims; never
// fails.

#include "../support/long_answer.h"
#include "../support/ratio_reporter.h"

#include "providers/embed_builders.h"
#include "richtext/controller.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWords = 5000;
constexpr int kEmbeds = 20;

void insertion(benchmark::State &state)
{
    richtext::Controller controller;
    registerEmbedBuilders(&controller);
    fillLongAnswer(controller, kWords, kEmbeds);
    const int middle = controller.length() / 2;
    for (auto _ : state) {
        controller.replaceText(middle, 0, QStringLiteral("a"));
        state.PauseTiming();
        controller.replaceText(middle, 1, QString());
        state.ResumeTiming();
    }
}

void savedCheck(benchmark::State &state)
{
    richtext::Controller controller;
    registerEmbedBuilders(&controller);
    fillLongAnswer(controller, kWords, kEmbeds);
    // The answer as saved before the student typed and removed a character: equal, but held
    // apart, as the page's copy is.
    richtext::Controller earlier;
    registerEmbedBuilders(&earlier);
    fillLongAnswer(earlier, kWords, kEmbeds);
    const richtext::Delta saved = earlier.document();
    if (!(controller.document() == saved)) {
        state.SkipWithError("the two answers differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.document() == saved);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("essay_taking/insert_one_character", insertion)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("essay_taking/saved_indicator_check", savedCheck)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double check = reporter.times["essay_taking/saved_indicator_check"];
    printTimeAgainstAim("essay_taking: saved-indicator check of a 5,000-word answer",
                        check / 1000.0, 2);
    printRatioAgainstAim("essay_taking: saved-indicator check / inserting the character", check,
                         reporter.times["essay_taking/insert_one_character"], 3);
    benchmark::Shutdown();
    return 0;
}
