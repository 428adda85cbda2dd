// Both Word importers on a generated 200-question document with a small picture per question,
// each beside its floor in the same run: inflating every entry the importers read (the main
// part, the relationships and the 200 pictures) and reading both XML parts with
// QXmlStreamReader, building nothing. Then both importers on a document of 1.9 million one-line
// paragraphs (a small file within every size limit), which they refuse: the time and the memory
// that takes. Prints the figures against the aims; never fails.

#include "../support/ratio_reporter.h"
#include "../support/resident_memory.h"

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

using namespace DocxFixture;

namespace {

// Built once, on the first call, so the floor and both importers read the very same bytes.
// floorRead keeps pointers into the static array, which must therefore stay unchanged for the
// whole run.
const QByteArray &document()
{
    static const QByteArray bytes = [] {
        QString body = para(QStringLiteral("Biology End of Term Examination")) +
                       para(QStringLiteral("Answer all questions. Time allowed: 2 hours."));
        QString rels;
        QList<Entry> media;
        for (int q = 1; q <= 200; ++q) {
            // The ids run from rId11 to rId210. The drawing in the body and the relationship added
            // below must carry the same id, since that id is the link from a question to its
            // picture.
            const QString id = QStringLiteral("rId%1").arg(q + 10);
            body += paragraph(run(QStringLiteral("Q%1) ").arg(q)) +
                              run(QStringLiteral("A cell placed in a solution of concentration "
                                                 "%1 mol/L loses water. Which process explains "
                                                 "this observation best?")
                                      .arg(q)) +
                              drawing(id));
            // The flag is true on exactly one option of each question and moves with q: question 1
            // sets it on B, question 3 on D and question 4 on A.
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
                // A repeating pattern stands in for image data. As 251 is prime, the start value q
                // * 13 % 251 differs for each of the 200 questions, so no two pictures are equal:
                // question 1 starts 13, 20, 27, question 2 starts 26, 33, 40.
                picture[i] = char((i * 7 + q * 13) % 251);
            }
            media.append({QStringLiteral("word/media/image%1.png").arg(q), picture});
        }
        return docxFile(body, rels, media);
    }();
    return bytes;
}

// Every entry of the archive that the importers read, inflated.
QByteArray inflated(zip_t *archive, const char *name)
{
    zip_file_t *entry = zip_fopen(archive, name, 0);
    QByteArray bytes;
    char chunk[65536];
    // zip_fread gives the number of bytes read, 0 at the end of the entry and a negative number on
    // an error, so either of the last two ends the loop.
    for (zip_int64_t n; (n = zip_fread(entry, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, n);
    }
    zip_fclose(entry);
    return bytes;
}

qint64 tokensOf(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    // Without namespace processing the reader does not resolve prefixes, which keeps the floor
    // down to plain tokenising.
    reader.setNamespaceProcessing(false);
    qint64 tokens = 0;
    // atEnd() also becomes true after a parse error, so malformed XML ends the count early instead
    // of looping forever.
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return tokens;
}

// The floor: the main part, the relationships and every picture inflated, and every token of
// both XML parts read.
void floorRead(benchmark::State &state)
{
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which belongs to the static array in
        // document().
        zip_source_t *source = zip_source_buffer_create(document().constData(),
                                                        zip_uint64_t(document().size()), 0, &error);
        // Once opened, the archive owns the source, so zip_discard below releases both; being
        // read-only, there is nothing to write back.
        zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        const QByteArray xml = inflated(archive, "word/document.xml");
        const QByteArray rels = inflated(archive, "word/_rels/document.xml.rels");
        qint64 pictureBytes = 0;
        for (int q = 1; q <= 200; ++q) {
            const QByteArray name = "word/media/image" + QByteArray::number(q) + ".png";
            pictureBytes += inflated(archive, name.constData()).size();
        }
        zip_discard(archive);
        // The sum depends on every read above, so the compiler cannot drop any of that work.
        benchmark::DoNotOptimize(tokensOf(xml) + tokensOf(rels) + pictureBytes);
        zip_error_fini(&error);
    }
}

// 1.9 million paragraphs of one short line each: about 64 MB of XML in a file of a few hundred
// KB.
const QByteArray &manyParagraphs()
{
    static const QByteArray bytes = [] {
        QByteArray body;
        // One paragraph is 34 bytes: 15 of opening tags, 1 letter and 18 of closing tags.
        // Reserving the full 64.6 million bytes avoids regrowing the array on the way.
        body.reserve(1'900'000 * 34);
        for (int i = 0; i < 1'900'000; ++i) {
            body += "<w:p><w:r><w:t>";
            body += char('a' + i % 26);
            body += "</w:t></w:r></w:p>";
        }
        // The placeholder marks where the body goes. The XML is cut there, at + 2 skipping its two
        // characters, and the body is joined in as UTF-8 bytes, so the large text is never held as
        // a UTF-16 QString of twice the size.
        const QString xml = documentXml(QStringLiteral("%1"));
        const qsizetype at = xml.indexOf(QStringLiteral("%1"));
        const QByteArray part = xml.left(at).toUtf8() + body + xml.mid(at + 2).toUtf8();
        return zipArchive({{QStringLiteral("word/document.xml"), part}});
    }();
    return bytes;
}

struct ManyParagraphsFigures
{
    double slowestMs = 0;
    double peakExtraMb = -1; // resident memory added at the peak; negative: not measured
};
// Carries the figures from the benchmark runs to the printing in main; both sides must use the
// same keys, "objective" and "essay".
std::map<std::string, ManyParagraphsFigures> manyParagraphsFigures;

template<typename Importer> void manyParagraphsImport(benchmark::State &state, const char *key)
{
    // Fetched before the loop so that building the document counts towards neither the time nor
    // the memory.
    const QByteArray &bytes = manyParagraphs();
    ManyParagraphsFigures figures;
    for (auto _ : state) {
        // The order matters: the peak is reset first, then the current memory is read, then the
        // import runs. Without the reset, VmHWM could still hold an earlier, higher peak, such as
        // that of building the document.
        const bool reset = resetPeakMemory();
        const qint64 before = statusKilobytes("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = Importer().parseDocx(bytes);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        const qint64 peak = statusKilobytes("VmHWM");
        figures.slowestMs = std::max(figures.slowestMs, ms);
        if (reset && before >= 0 && peak >= 0) {
            // Both readings are in KB: 200,000 before and 302,400 at the peak give 100 MB. The
            // largest iteration is kept.
            figures.peakExtraMb = std::max(figures.peakExtraMb, double(peak - before) / 1024);
        }
        benchmark::DoNotOptimize(outcome);
    }
    // The library may call this function several times while it settles the iteration count; each
    // call replaces the figures, so those of the last one are printed.
    manyParagraphsFigures[key] = figures;
}

void printManyParagraphs(const char *key, const char *what)
{
    // If a filter left the benchmark out, the lookup creates default figures: a time of 0 and
    // memory reported as not measured.
    const ManyParagraphsFigures figures = manyParagraphsFigures[key];
    const std::string time = std::string(what) + ", slowest";
    printTimeAgainstAim(time.c_str(), figures.slowestMs, 2000);
    if (figures.peakExtraMb < 0) {
        std::printf("%s, memory: not measured (no /proc/self/clear_refs)\n", what);
        return;
    }
    std::printf("%s, memory at the peak = %.0f MB (aim: under 300 MB) %s\n", what,
                figures.peakExtraMb, figures.peakExtraMb < 300 ? "met" : "MISSED");
}

void examImport(benchmark::State &state)
{
    for (auto _ : state) {
        const auto outcome = WordExamImporter().parseDocx(document());
        // Checking the count keeps a failed or partial import from passing as a fast one.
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
        // The expected count is one more than the 200 questions that the objective importer must
        // give for the same document.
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
    benchmark::RegisterBenchmark("docx/floor_inflate_all_read_xml", floorRead)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("docx/objective_import_200_questions", examImport)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("docx/essay_import_200_questions", essayImport)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "docx/objective_import_1.9M_one_line_paragraphs",
        [](benchmark::State &state) { manyParagraphsImport<WordExamImporter>(state, "objective"); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "docx/essay_import_1.9M_one_line_paragraphs",
        [](benchmark::State &state) { manyParagraphsImport<WordEssayImporter>(state, "essay"); })
        ->Unit(benchmark::kMillisecond);
    // Takes the library's own flags, such as a filter, out of argv, so it must come before the
    // run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are looked up by registered name, so these strings must match the registrations above
    // exactly.
    const double floor = reporter.times["docx/floor_inflate_all_read_xml"];
    // The aim of 2 allows an import twice the floor's time: 35 ms over a floor of 20 ms is 1.75
    // and meets it.
    printRatioAgainstAim("docx: objective import / inflate every entry read and read the XML",
                         reporter.times["docx/objective_import_200_questions"], floor, 2);
    printRatioAgainstAim("docx: essay import / inflate every entry read and read the XML",
                         reporter.times["docx/essay_import_200_questions"], floor, 2);
    // Returns the bytes already built, or builds them now if neither large import ran.
    std::printf("docx: the 1.9-million-paragraph document is %lld KB\n",
                static_cast<long long>(manyParagraphs().size() / 1024));
    printManyParagraphs("objective", "docx: objective import of 1.9 million paragraphs");
    printManyParagraphs("essay", "docx: essay import of 1.9 million paragraphs");
    benchmark::Shutdown();
    return 0;
}
