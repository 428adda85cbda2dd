// The results export of 1,000 submissions to .xlsx and to PDF, each beside its floor in the same
// run: the same cells written as CSV text to a file.
#include "../support/ratio_reporter.h"

#include "lists/results_export.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The heading row comes from ResultsExport and 1,000 rows of six cells follow, so the list holds
// 1,001 rows. The modulos vary the cells: i = 61 gives "S61", "Student number 61", "11", "low",
// "2025-03-05T10:01:00" and "15.5", the minute padded to two digits.
QList<QStringList> table()
{
    QList<QStringList> rows{ResultsExport::excelHeaders()};
    for (int i = 0; i < 1000; ++i) {
        rows.append({QStringLiteral("S%1").arg(i), QStringLiteral("Student number %1").arg(i),
                     QString::number(i % 50), QStringLiteral("low"),
                     QStringLiteral("2025-03-05T10:%1:00").arg(i % 60, 2, 10, QChar(u'0')),
                     QStringLiteral("15.5")});
    }
    return rows;
}

void csvFloor(benchmark::State &state)
{
    // Built before the timed loop, so that making the rows is not counted as writing them.
    const QList<QStringList> rows = table();
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each turn reuses the name, and WriteOnly empties the file first, so it never grows
        // beyond one table.
        QFile file(dir.filePath(QStringLiteral("scores.csv")));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the CSV file");
            break;
        }
        for (const QStringList &row : rows) {
            file.write(row.join(u',').toUtf8());
            file.write("\n");
        }
        // Closing flushes QFile's buffer within the timed turn.
        file.close();
    }
}

void excel(benchmark::State &state)
{
    const QList<QStringList> rows = table();
    QTemporaryDir dir;
    for (auto _ : state) {
        // An empty result counts as success; any text marks the benchmark as failed.
        if (!ResultsExport::writeExcel(dir.filePath(QStringLiteral("scores.xlsx")), rows)
                 .isEmpty()) {
            state.SkipWithError("the workbook was not written");
        }
    }
}

void pdf(benchmark::State &state)
{
    const QList<QStringList> rows = table();
    QTemporaryDir dir;
    for (auto _ : state) {
        if (!ResultsExport::writePdf(dir.filePath(QStringLiteral("scores.pdf")), rows).isEmpty()) {
            state.SkipWithError("the PDF was not written");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("export/floor_csv_1000_rows", csvFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export/xlsx_1000_rows", excel)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export/pdf_1000_rows", pdf)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names looked up here and in the loop below must match the registered ones exactly.
    const double floor = reporter.times["export/floor_csv_1000_rows"];
    for (const char *name : {"export/xlsx_1000_rows", "export/pdf_1000_rows"}) {
        const double work = reporter.times[name];
        // Guards the division when the floor has no time. With 2 ms for the floor and 40 ms of
        // work the line ends in 20.0x.
        if (floor > 0) {
            std::printf("%s / CSV of the same cells = %.1fx\n", name, work / floor);
        }
        printTimeAgainstAim(name, work, 1000);
    }
    benchmark::Shutdown();
    return 0;
}
