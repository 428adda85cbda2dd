// Lays out and paints 1,000 formulas of the kinds the math embeds produce, beside painting the
// same characters as plain text into the same image. Prints the ratio; never fails.
#include "../support/ratio_reporter.h"

#include "tex/tex_formula.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

QStringList makeFormulas()
{
    QStringList list;
    for (int i = 0; i < 1000; ++i) {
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

const QStringList &formulas()
{
    static const QStringList list = makeFormulas();
    return list;
}

void layoutAndPaint(benchmark::State &state)
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int i = 0; i < formulas().size(); ++i) {
            const tex::Formula f = tex::Formula::layout(formulas()[i], {16});
            f.draw(painter, QPointF((i % 8) * 100, (i / 8 % 10) * 60));
        }
    }
}

void plainText(benchmark::State &state)
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    QFont font;
    font.setPixelSize(16);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        for (int i = 0; i < formulas().size(); ++i) {
            painter.drawText(QPointF((i % 8) * 100, (i / 8 % 10) * 60 + 16), formulas()[i]);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("tex/layout_and_paint_1000", layoutAndPaint)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tex/plain_text_1000", plainText)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tex = reporter.times["tex/layout_and_paint_1000"];
    const double plain = reporter.times["tex/plain_text_1000"];
    if (plain > 0) {
        std::printf("tex: layout and paint / plain text = %.2fx (aim: within 5x)\n", tex / plain);
    }
    benchmark::Shutdown();
    return 0;
}
