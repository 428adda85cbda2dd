// Both Word importers on a generated 200-question document with a small picture per question,
// each beside its floor in the same run: unzipping the main part and reading it with
// QXmlStreamReader, building nothing. The importers also read the relationships and inflate the
// 200 pictures, which the floor does not. Prints the ratios against the aim; never fails.

#include "../support/ratio_reporter.h"

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <zip.h>

using namespace DocxFixture;

namespace {

const QByteArray &document()
{
    static const QByteArray bytes = [] {
        QString body = para(QStringLiteral("Biology End of Term Examination")) +
                       para(QStringLiteral("Answer all questions. Time allowed: 2 hours."));
        QString rels;
        QList<Entry> media;
        for (int q = 1; q <= 200; ++q) {
            const QString id = QStringLiteral("rId%1").arg(q + 10);
            body += paragraph(run(QStringLiteral("Q%1) ").arg(q)) +
                              run(QStringLiteral("A cell placed in a solution of concentration "
                                                 "%1 mol/L loses water. Which process explains "
                                                 "this observation best?")
                                      .arg(q)) +
                              drawing(id));
            body += para(QStringLiteral("A) Osmosis through the membrane"), q % 4 == 0) +
                    para(QStringLiteral("B) Diffusion of the solute"), q % 4 == 1) +
                    para(QStringLiteral("C) Active transport against the gradient"), q % 4 == 2) +
                    para(QStringLiteral("D) Endocytosis of the solution"), q % 4 == 3);
            if (q % 5 == 0) {
                body += para(QStringLiteral("Answer: A"));
            }
            rels += relationship(id, QStringLiteral("media/image%1.png").arg(q));
            QByteArray picture(2048, '\0');
            for (qsizetype i = 0; i < picture.size(); ++i) {
                picture[i] = char((i * 7 + q * 13) % 251);
            }
            media.append({QStringLiteral("word/media/image%1.png").arg(q), picture});
        }
        return docxFile(body, rels, media);
    }();
    return bytes;
}

// The floor: the main part inflated and every token of it read.
void floorRead(benchmark::State &state)
{
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(document().constData(),
                                                        zip_uint64_t(document().size()), 0, &error);
        zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_file_t *entry = zip_fopen(archive, "word/document.xml", 0);
        QByteArray xml;
        char chunk[65536];
        for (zip_int64_t n; (n = zip_fread(entry, chunk, sizeof chunk)) > 0;) {
            xml.append(chunk, n);
        }
        zip_fclose(entry);
        zip_discard(archive);
        QXmlStreamReader reader(xml);
        reader.setNamespaceProcessing(false);
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        zip_error_fini(&error);
    }
}

void examImport(benchmark::State &state)
{
    for (auto _ : state) {
        const auto outcome = WordExamImporter().parseDocx(document());
        if (!outcome.ok() || outcome.result().questions.size() != 200) {
            state.SkipWithError("the document did not give 200 questions");
        }
        benchmark::DoNotOptimize(outcome);
    }
}

void essayImport(benchmark::State &state)
{
    for (auto _ : state) {
        const auto outcome = WordEssayImporter().parseDocx(document());
        if (!outcome.ok() || outcome.result().items.size() != 201) {
            state.SkipWithError("the document did not give 201 items");
        }
        benchmark::DoNotOptimize(outcome);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("docx/floor_unzip_and_read_xml", floorRead)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("docx/objective_import_200_questions", examImport)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("docx/essay_import_200_questions", essayImport)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.times["docx/floor_unzip_and_read_xml"];
    printRatioAgainstAim("docx: objective import / unzip and read the main part",
                         reporter.times["docx/objective_import_200_questions"], floor, 2);
    printRatioAgainstAim("docx: essay import / unzip and read the main part",
                         reporter.times["docx/essay_import_200_questions"], floor, 2);
    benchmark::Shutdown();
    return 0;
}
