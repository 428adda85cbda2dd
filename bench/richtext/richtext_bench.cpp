// Loads and lays out a 100-question exam from its stored JSON into the fields' controller with
// the application's own embed builders (fractions, roots, integrals and matrices drawn by the
// TeX renderer, tables, pictures from data URLs), beside QTextDocument laying out the text the
// exam shows as plain text: its runs, each formula's displayed characters and each table's
// cells (the floor). Prints the ratio against the aim; never fails.
#include "../support/ratio_reporter.h"

#include "providers/embed_builders.h"
#include "providers/embed_data.h"
#include "providers/math_embeds.h"
#include "richtext/controller.h"
#include "tex/tex_formula.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

// The two lists run in parallel: the same index in both is the same question, and makeExam appends
// to both once per question.
struct Exam
{
    QStringList stored; // one document per question, as stored
    QStringList floor;  // the text each question shows, as plain text
};

// The characters a formula displays, as the renderer lays them out.
QString displayedCharacters(const QString &latex)
{
    QString text;
    // The runs' text is joined in the order the layout gives them, so the floor gets the
    // characters drawn and not the LaTeX source.
    for (const tex::GlyphRun &run : tex::Formula::layout(latex, {16}).glyphRuns()) {
        text += run.text;
    }
    return text;
}

// The picture is drawn, encoded as PNG in memory and returned as a base64 data URL, so no file is
// involved.
QString pictureUrl(int seed)
{
    QImage image(96, 64, QImage::Format_RGB32);
    // The modulo keeps the hue within the 0 to 359 that fromHsv accepts: seed 20 gives 740 % 360 =
    // 20.
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 220));
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&image).drawEllipse(10, 10, 40 + seed % 20, 30);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

Exam makeExam()
{
    Exam exam;
    const QJsonObject bold{{QStringLiteral("bold"), true}};
    const QJsonObject sup{{QStringLiteral("sup"), QStringLiteral("sup")}};
    const QJsonObject bullet{{QStringLiteral("list"), QStringLiteral("bullet")}};
    const QJsonObject ordered{{QStringLiteral("list"), QStringLiteral("ordered")}};
    for (int q = 0; q < 100; ++q) {
        richtext::Delta d;
        QString floor;
        // Both lambdas write to the stored document and to the floor together, which keeps the two
        // sides equal in content. Text added to d alone would make the comparison uneven. The
        // attributes go only to the document, as the floor has no formatting.
        auto text = [&](const QString &t, const QJsonObject &attributes = {}) {
            d.insert(t, attributes);
            floor += t;
        };
        // The caller passes the formula twice, as the embed's data and as LaTeX, and both must
        // describe the same formula. The floor grows by what the LaTeX displays.
        auto formula = [&](const QString &type, const QJsonObject &data, const QString &latex) {
            d.insert(CustomBlockEmbed::fromData(type, data));
            floor += displayedCharacters(latex);
        };

        text(QStringLiteral("Question %1. ").arg(q + 1), bold);
        text(QStringLiteral("A train leaves the station at a speed of %1 km/h and slows down "
                            "steadily. Given the distance x")
                 .arg(40 + q));
        text(QStringLiteral("2"), sup);
        text(QStringLiteral(" and the ratio "));
        const QString fraction = QStringLiteral("\\frac{%1}{%2}").arg(q + 1).arg(q + 3);
        formula(kFractionEmbed, FractionData{fraction}.toJson(), fraction);
        text(QStringLiteral(" with "));
        // The root is written in a short form, "3rt9" for q = 4 (4 % 3 + 2 and 4 + 5), and toLatex
        // turns it into the LaTeX that the floor needs.
        const QString root = QStringLiteral("%1rt%2").arg(q % 3 + 2).arg(q + 5);
        formula(kRootEmbed, RootData{root}.toJson(), RootEmbedBuilder::toLatex(root));
        text(QStringLiteral(", work out the time it takes to stop.\nUse these facts:\n"));
        for (int i = 0; i < 3; ++i) {
            text(QStringLiteral("Fact number %1 about the motion of the train").arg(i + 1));
            // In a Delta the list attribute belongs to the newline that ends the line, so the
            // item's text is inserted without it.
            text(QStringLiteral("\n"), bullet);
        }
        // True for 25 of the 100 questions, which get an integral and a matrix besides their
        // fraction and root.
        if (q % 4 == 0) {
            const IntegrationData integral{QStringLiteral("0"), QString::number(q + 1),
                                           QStringLiteral("x^{2}+%1").arg(q), QStringLiteral("x")};
            formula(kIntegrationEmbed, integral.toJson(),
                    IntegrationEmbedBuilder::toLatex(integral.toJson()));
            text(QStringLiteral(" and "));
            const MatrixData matrix{2,
                                    2,
                                    {QString::number(q), QStringLiteral("1"), QStringLiteral("0"),
                                     QString::number(q + 2)}};
            formula(kMatrixEmbed, matrix.toJson(), MatrixEmbedBuilder::toLatex(matrix));
            text(QStringLiteral("\n"));
        }
        if (q % 10 == 0) {
            TableData table;
            table.rows = 3;
            table.cols = 3;
            // Each turn appends one row of three cells; for q = 10 the last is "t = 20 s", "v =
            // 12", "a = 1".
            for (int r = 0; r < 3; ++r) {
                table.cells.append({QStringLiteral("t = %1 s").arg(r * 10),
                                    QStringLiteral("v = %1").arg(q + r),
                                    QStringLiteral("a = %1").arg(r - 1)});
            }
            // Inserted directly and not through the formula lambda, since a table's share of the
            // floor is its plain text and not LaTeX.
            d.insert(TableEmbed(table.toJsonText()));
            floor += table.plainText();
            text(QStringLiteral("\n"));
        }
        if (q % 20 == 0) {
            // Questions 0, 20, 40, 60 and 80 get a picture. It has no characters, so only the
            // newline after it reaches the floor.
            d.insert(richtext::Embed(kImageEmbed, ImageData{pictureUrl(q), {}}.toJsonText()));
            text(QStringLiteral("\n"));
        }
        text(QStringLiteral("Choose:\n"));
        for (int i = 0; i < 5; ++i) {
            // The letters run from A to E and the minutes rise by 7: q = 0 ends with "Option E: 28
            // minutes".
            text(QStringLiteral("Option %1: %2 minutes").arg(QChar(u'A' + i)).arg(q + i * 7));
            text(QStringLiteral("\n"), ordered);
        }
        exam.stored.append(d.toJson());
        exam.floor.append(floor);
    }
    return exam;
}

const Exam &exam()
{
    // Made once, at the first call, and then shared by both benchmarks. Being local to the
    // function, it is not built before main has created the QApplication.
    static const Exam e = makeExam();
    return e;
}

void loadAndLayout(benchmark::State &state)
{
    // One turn covers all 100 questions, so the time reported is for the whole exam and not for
    // one document.
    for (auto _ : state) {
        for (const QString &json : exam().stored) {
            // As a field does: the width is known before the document is loaded.
            richtext::Controller controller;
            controller.textDocument()->setTextWidth(600);
            registerEmbedBuilders(&controller);
            controller.loadStored(json);
            // Asking for the size makes QTextDocument finish its layout, which it may otherwise
            // put off; without this call the layout could go unmeasured.
            benchmark::DoNotOptimize(controller.textDocument()->size());
        }
    }
}

void plainTextFloor(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &text : exam().floor) {
            QTextDocument document;
            // The same width as in loadAndLayout, so that both sides wrap their lines to the same
            // measure. Change the two together.
            document.setTextWidth(600);
            document.setPlainText(text);
            benchmark::DoNotOptimize(document.size());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first. A value
    // already set in the environment is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("richtext/load_and_layout_100_questions", loadAndLayout)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("richtext/plain_text_floor_100_questions", plainTextFloor)
        ->Unit(benchmark::kMillisecond);
    // Runs after QApplication has taken Qt's own options out of argv, and then removes those of
    // the benchmark library.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both times are looked up by name, so a renamed benchmark must be renamed here too.
    printRatioAgainstAim("richtext: load and layout with the real embeds / plain layout",
                         reporter.times["richtext/load_and_layout_100_questions"],
                         reporter.times["richtext/plain_text_floor_100_questions"], 3);
    benchmark::Shutdown();
    return 0;
}
