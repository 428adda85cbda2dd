// Loads and lays out a 100-question exam (text runs with attributes, lists, 200 embeds) from
// its stored JSON, beside QTextDocument laying out the same plain text (the floor). Prints the
// ratio; never fails.
#include "../support/ratio_reporter.h"

#include "richtext/controller.h"

#include <QApplication>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

class BoxView final : public richtext::EmbedView
{
public:
    QSizeF size() const override { return {48, 28}; }
    qreal baseline() const override { return 20; }
    void paint(QPainter *painter, const QRectF &rect) const override { painter->drawRect(rect); }
};

class BoxBuilder final : public richtext::EmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("fraction"); }
    std::shared_ptr<richtext::EmbedView> build(const richtext::EmbedContext &) const override
    {
        return std::make_shared<BoxView>();
    }
};

QStringList makeExam()
{
    QStringList questions;
    const QJsonObject bold{{QStringLiteral("bold"), true}};
    const QJsonObject sup{{QStringLiteral("sup"), QStringLiteral("sup")}};
    const QJsonObject bullet{{QStringLiteral("list"), QStringLiteral("bullet")}};
    const QJsonObject ordered{{QStringLiteral("list"), QStringLiteral("ordered")}};
    for (int q = 0; q < 100; ++q) {
        richtext::Delta d;
        d.insert(QStringLiteral("Question %1. ").arg(q + 1), bold);
        d.insert(QStringLiteral("A train leaves the station at a speed of %1 km/h and slows down "
                                "steadily. Given the distance x")
                     .arg(40 + q));
        d.insert(QStringLiteral("2"), sup);
        d.insert(QStringLiteral(" and the ratio "));
        d.insert(
            richtext::Embed(QStringLiteral("fraction"),
                            QStringLiteral(R"({"latex":"\\frac{%1}{%2}"})").arg(q).arg(q + 3)));
        d.insert(QStringLiteral(", work out the time it takes to stop.\nUse these facts:\n"));
        for (int i = 0; i < 3; ++i) {
            d.insert(QStringLiteral("Fact number %1 about the motion of the train").arg(i + 1));
            d.insert(QStringLiteral("\n"), bullet);
        }
        d.insert(QStringLiteral("Compare with "));
        d.insert(richtext::Embed(QStringLiteral("fraction"),
                                 QStringLiteral(R"({"latex":"\\frac{1}{%1}"})").arg(q + 2)));
        d.insert(QStringLiteral(" and choose:\n"));
        for (int i = 0; i < 5; ++i) {
            d.insert(QStringLiteral("Option %1: %2 minutes").arg(QChar(u'A' + i)).arg(q + i * 7));
            d.insert(QStringLiteral("\n"), ordered);
        }
        questions.append(d.toJson());
    }
    return questions;
}

const QStringList &exam()
{
    static const QStringList questions = makeExam();
    return questions;
}

const QStringList &plainTexts()
{
    static const QStringList texts = [] {
        QStringList list;
        for (const QString &json : exam()) {
            list.append(richtext::readStoredDocument(json).document.plainText());
        }
        return list;
    }();
    return texts;
}

void loadAndLayout(benchmark::State &state)
{
    const auto builder = std::make_shared<BoxBuilder>();
    for (auto _ : state) {
        for (const QString &json : exam()) {
            // As a field does: the width is known before the document is loaded.
            richtext::Controller controller;
            controller.textDocument()->setTextWidth(600);
            controller.registerEmbedBuilder(builder);
            controller.loadStored(json);
            benchmark::DoNotOptimize(controller.textDocument()->size());
        }
    }
}

void plainTextFloor(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &text : plainTexts()) {
            QTextDocument document;
            document.setTextWidth(600);
            document.setPlainText(text);
            benchmark::DoNotOptimize(document.size());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("richtext/load_and_layout_100_questions", loadAndLayout)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("richtext/plain_text_floor_100_questions", plainTextFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rich = reporter.times["richtext/load_and_layout_100_questions"];
    const double plain = reporter.times["richtext/plain_text_floor_100_questions"];
    if (plain > 0) {
        std::printf("richtext: load and layout / plain QTextDocument = %.2fx (aim: within 3x)\n",
                    rich / plain);
    }
    benchmark::Shutdown();
    return 0;
}
