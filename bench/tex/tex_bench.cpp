// Lays out and paints 1,000 formulas of the kinds the math embeds produce, beside the floor:
// painting the characters those formulas display (the same glyph runs, fonts and sizes) as
// plain text into the same image. Then lays out one formula at 1x, 10x and 100x its length and
// the 10,000-prime formula, and prints how layout time grows against linear. Never fails.
#include "../support/ratio_reporter.h"

#include "tex/tex_formula.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// Cycles through six shapes, so each shape gets 166 or 167 of the 1,000 formulas.
QStringList makeFormulas()
{
    QStringList list;
    for (int i = 0; i < 1000; ++i) {
        // a runs from 1 to 97 and b from 2 to 14. Since 97, 13 and 6 share no factor, shape and
        // numbers together repeat only after 7,566 steps, so no two of the 1,000 sources are
        // equal.
        const QString a = QString::number(i % 97 + 1);
        const QString b = QString::number(i % 13 + 2);
        switch (i % 6) {
        case 0:
            list << QStringLiteral("\\frac{%1}{%2}").arg(a, b);
            break;
        case 1:
            list << QStringLiteral("\\sqrt[%1]{\\frac{%2}{x}}").arg(b, a);
            break;
        case 2:
            list << QStringLiteral("\\begin{pmatrix}%1 & 0 \\\\ 0 & %2\\end{pmatrix}").arg(a, b);
            break;
        case 3:
            list << QStringLiteral("\\int_{0}^{%1} x^{%2}\\, \\, dx").arg(a, b);
            break;
        case 4:
            list << QStringLiteral("\\left(\\frac{\\alpha}{%1}\\right)^{%2} \\leq \\pi").arg(a, b);
            break;
        default:
            list << QStringLiteral("x^{%1}\\,+%2\\sqrt{y}\\,").arg(a, b);
            break;
        }
    }
    return list;
}

// The list is built on the first call and kept, so the layout benchmark and the floor work from
// the same sources in the same order.
const QStringList &formulas()
{
    static const QStringList list = makeFormulas();
    return list;
}

// Spreads the formulas over a grid of 8 columns and 10 rows that fills the 800 by 600 image.
// Formula 93 goes to column 5, row 11 % 10 = 1, which is (500, 60); formula 80 starts again at the
// top left, over formula 0.
QPointF placeOf(int i)
{
    return QPointF((i % 8) * 100, (i / 8 % 10) * 60);
}

// One run of displayed characters, ready to paint.
struct PlainRun
{
    // Index into DisplayedText::fonts, so runs of one kind and size share a single QFont.
    int font = 0;
    QString text;
    // Relative to the formula's own place; the floor adds placeOf() to it before drawing.
    QPointF origin;
};

// The characters each formula displays, with the font and place the renderer gives them.
struct DisplayedText
{
    // One font for each distinct pair of font kind and pixel size, in the order the pairs were
    // first met.
    std::vector<QFont> fonts;
    std::vector<std::vector<PlainRun>> runs; // per formula
};

// Lays out every formula once, with the same argument as the timed layout, and keeps only what is
// needed to draw its glyph runs as plain text. The result is kept for the whole process, so
// repeated runs of the floor do not lay out again.
const DisplayedText &displayedText()
{
    static const DisplayedText text = [] {
        DisplayedText made;
        std::map<std::pair<int, int>, int> fontIndex;
        for (const QString &source : formulas()) {
            std::vector<PlainRun> runs;
            for (const tex::GlyphRun &run : tex::Formula::layout(source, {16}).glyphRuns()) {
                const auto key = std::make_pair(static_cast<int>(run.font), run.pixelSize);
                auto found = fontIndex.find(key);
                if (found == fontIndex.end()) {
                    QFont font;
                    // Qt tries these families in order, so the font really drawn depends on which
                    // of them the machine has.
                    font.setFamilies({QStringLiteral("STIX Two Text"),
                                      QStringLiteral("Times New Roman"),
                                      QStringLiteral("DejaVu Serif")});
                    font.setPixelSize(run.pixelSize);
                    font.setItalic(run.font == tex::FontKind::Italic);
                    font.setBold(run.font == tex::FontKind::Bold);
                    // The index is the size of fonts before the push, so this line has to come
                    // before push_back; the other way round every index would be one too high.
                    found = fontIndex.emplace(key, int(made.fonts.size())).first;
                    made.fonts.push_back(font);
                }
                runs.push_back(PlainRun{found->second, run.text, run.origin});
            }
            made.runs.push_back(std::move(runs));
        }
        return made;
    }();
    return text;
}

// Times parsing, layout and drawing together, for all formulas in each iteration. The image is
// made once outside the loop and is not cleared, so later iterations paint over earlier ones, as
// the floor's do.
void layoutAndPaint(benchmark::State &state)
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int i = 0; i < formulas().size(); ++i) {
            const tex::Formula f = tex::Formula::layout(formulas()[i], {16});
            f.draw(painter, placeOf(i));
        }
    }
}

void displayedCharactersFloor(benchmark::State &state)
{
    // Fetched before the timed loop, so that the layouts behind it do not count towards the floor.
    const DisplayedText &text = displayedText();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        for (size_t i = 0; i < text.runs.size(); ++i) {
            const QPointF at = placeOf(int(i));
            for (const PlainRun &run : text.runs[i]) {
                // The font is set for every run, even when it equals the one before, so the floor
                // includes that cost.
                painter.setFont(text.fonts[size_t(run.font)]);
                painter.drawText(at + run.origin, run.text);
            }
        }
    }
}

// "\frac{a}{b}+x^{2}+" repeated: 10 times at 1x, 100 at 10x, 1,000 at 100x.
QString formulaOfLength(int times)
{
    // The closing "1" gives the last plus sign a right-hand side. The repeated piece has 18
    // characters, so the sources are 181, 1,801 and 18,001 characters long.
    return QStringLiteral("\\frac{a}{b}+x^{2}+").repeated(10 * times) + QStringLiteral("1");
}

void layoutLength(benchmark::State &state)
{
    const QString source = formulaOfLength(int(state.range(0)));
    for (auto _ : state) {
        // Using the width keeps the compiler from dropping a layout whose result nobody reads.
        benchmark::DoNotOptimize(tex::Formula::layout(source, {16}).width());
    }
}

void layoutPrimes(benchmark::State &state)
{
    const QString source = QStringLiteral("f") + QString(10000, QLatin1Char('\''));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tex::Formula::layout(source, {16}).width());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before the QGuiApplication is made, which picks its platform plugin then. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("tex/layout_and_paint_1000", layoutAndPaint)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tex/displayed_characters_floor_1000", displayedCharactersFloor)
        ->Unit(benchmark::kMillisecond);
    for (const int times : {1, 10, 100}) {
        // The library adds the argument to the name, so the 10x run is reported as
        // "tex/layout_length_10x/10"; the look-ups after the run depend on that form.
        benchmark::RegisterBenchmark(("tex/layout_length_" + std::to_string(times) + "x").c_str(),
                                     layoutLength)
            ->Arg(times)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("tex/layout_10000_primes", layoutPrimes)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A benchmark left out by a filter option has no entry, and the look-up then gives 0, which
    // printRatioAgainstAim() reports as not measured. Both times are in milliseconds, so their
    // ratio needs no conversion.
    const double tex = reporter.times["tex/layout_and_paint_1000"];
    const double floor = reporter.times["tex/displayed_characters_floor_1000"];
    printRatioAgainstAim("tex: layout and paint / painting the displayed characters", tex, floor,
                         5.0);
    const double once = reporter.times["tex/layout_length_1x/1"];
    // Without a 1x time there is nothing to divide by, so the growth lines are skipped.
    if (once > 0) {
        for (const int times : {10, 100}) {
            const double grown = reporter.times["tex/layout_length_" + std::to_string(times) +
                                                "x/" + std::to_string(times)] /
                                 once;
            // Up to half as much again as linear still counts as linear: for 10x, a growth of 14
            // passes and 16 does not.
            std::printf("tex: a formula %dx as long lays out in %.1fx the time (linear: %dx, "
                        "%s)\n",
                        times, grown, times,
                        grown <= 1.5 * times ? "linear" : "grows faster than linear");
        }
    }
    const double primes = reporter.times["tex/layout_10000_primes"];
    if (primes > 0) {
        // This benchmark is registered in microseconds, hence the division by 1,000.
        std::printf("tex: 10,000 primes lay out in %.2f ms\n", primes / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
