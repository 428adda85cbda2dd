#include "lists/results_export.h"

#include "class_services/record_time.h"

#include "core/c_numeric_locale.h"
#include "core/date_format.h"
#include "core/shared_library.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace ResultsExport {

namespace {

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return value.toString();
}

QString integerText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && value.typeId() != QMetaType::QString) {
        return QString::number(qint64(number));
    }
    return value.toString();
}

QString realText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) {
        return value.toString();
    }
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') &&
        !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

// The functions of libxlsxwriter that the export uses, taken from the library at the first
// export. Each entry has the type and the name of the function that xlsxwriter.h declares.
struct XlsxLibrary
{
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

void resolveXlsx(SharedLibrary &library, XlsxLibrary &xlsx)
{
#define TUNDRO_RESOLVE(name) library.resolve(xlsx.name, #name)
    TUNDRO_RESOLVE(workbook_new);
    TUNDRO_RESOLVE(workbook_add_worksheet);
    TUNDRO_RESOLVE(workbook_close);
    TUNDRO_RESOLVE(worksheet_write_string);
    TUNDRO_RESOLVE(lxw_strerror);
#undef TUNDRO_RESOLVE
}

// Loaded by the first export and kept for the process; null when libxlsxwriter or one of its
// functions cannot be loaded, and then error says why.
const XlsxLibrary *xlsxLibrary(QString *error)
{
    static const LibraryFunctions<XlsxLibrary> loaded =
        loadLibraryFunctions<XlsxLibrary>(TUNDRO_LIBXLSXWRITER_SONAME, resolveXlsx);
    return loaded.tableOr(error);
}

QVariant nested(const QVariantMap &row, const QString &map, const QString &key)
{
    const QVariant value = row.value(map);
    if (value.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    return value.toMap().value(key);
}

} // namespace

QStringList excelHeaders()
{
    return {QStringLiteral("Student ID"),   QStringLiteral("Student Name"),
            QStringLiteral("Obj Score"),    QStringLiteral("Suspicion"),
            QStringLiteral("Submitted At"), QStringLiteral("Essay Score")};
}

QStringList pdfHeaders()
{
    return {QStringLiteral("ID"),        QStringLiteral("Name"), QStringLiteral("Obj Score"),
            QStringLiteral("Suspicion"), QStringLiteral("Time"), QStringLiteral("Essay Score")};
}

namespace {

QString shownTime(const QVariant &stored)
{
    const QString text = valueText(stored);
    const std::optional<DateTime> time =
        text.isEmpty() ? std::nullopt : RecordTime::tryParseIso(text);
    if (!time) {
        return text; // what cannot be read is shown as it came
    }
    return DateFormat::format(RecordTime::toLocal(*time), u"EEE, MMM d, y h:mm a");
}

} // namespace

QStringList pdfCells(const QVariantMap &row)
{
    QStringList shown = cells(row);
    shown[4] = shownTime(row.value(QStringLiteral("submitted_at")));
    return shown;
}

QList<qreal> columnWidths(const QList<QStringList> &rows, const QFont &headerFont,
                          const QFont &bodyFont, qreal pageWidth, qreal padding)
{
    const qsizetype columns = rows.isEmpty() ? 0 : rows.first().size();
    QList<qreal> widths(columns, 0);
    const QFontMetricsF header(headerFont);
    const QFontMetricsF body(bodyFont);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QFontMetricsF &metrics = r == 0 ? header : body;
        for (qsizetype c = 0; c < columns; ++c) {
            widths[c] = std::max(
                widths[c], std::ceil(metrics.horizontalAdvance(rows.at(r).value(c))) + 2 * padding);
        }
    }
    const qreal total = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
    if (total <= 0) {
        return QList<qreal>(columns, columns > 0 ? pageWidth / qreal(columns) : 0);
    }
    if (total <= pageWidth) {
        // Room to spare: every column grows by its share.
        for (qreal &width : widths) {
            width *= pageWidth / total;
        }
        return widths;
    }
    // Too wide: the name column gives way first (its text wraps at its blanks), down to the
    // width of its header; only then do all columns shrink alike.
    constexpr qsizetype nameColumn = 1;
    if (nameColumn < columns) {
        const qreal least =
            std::ceil(header.horizontalAdvance(rows.first().at(nameColumn))) + 2 * padding;
        widths[nameColumn] = std::max(least, widths[nameColumn] - (total - pageWidth));
    }
    const qreal squeezed = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
    if (squeezed > pageWidth) {
        for (qreal &width : widths) {
            width *= pageWidth / squeezed;
        }
    }
    return widths;
}

QStringList cells(const QVariantMap &row)
{
    return {
        valueText(row.value(QStringLiteral("student_id"))),
        valueText(row.value(QStringLiteral("student_name"))),
        integerText(row.value(QStringLiteral("score"))),
        valueText(nested(row, QStringLiteral("obj_suspicion"), QStringLiteral("suspicion_level"))),
        valueText(row.value(QStringLiteral("submitted_at"))),
        realText(nested(row, QStringLiteral("marked_essay"), QStringLiteral("finalScore")))};
}

QString writeExcel(const QString &path, const QList<QStringList> &rows)
{
    // The writer only writes to a file of its own: the workbook is built in a private folder
    // and then saved over the target as the PDF is, so that the file gets the mode that a new
    // file gets (or the mode of the file it replaces).
    QString unloaded;
    const XlsxLibrary *xlsx = xlsxLibrary(&unloaded);
    if (!xlsx) {
        return QStringLiteral("the workbook writer cannot be used: ") + unloaded;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return folder.errorString();
    }
    const QString builtPath = folder.filePath(QStringLiteral("exam_scores.xlsx"));
    const QByteArray builtName = QFile::encodeName(builtPath);
    // The writer puts numbers (page margins, row heights) into its XML with printf, which
    // follows the user's locale: "0,7" would make the workbook damaged.
    const CNumericLocale cNumbers;
    lxw_workbook *workbook = xlsx->workbook_new(builtName.constData());
    if (!workbook) {
        return QStringLiteral("the workbook could not be created");
    }
    lxw_worksheet *sheet = xlsx->workbook_add_worksheet(workbook, "Scores");
    if (!sheet) {
        xlsx->workbook_close(workbook);
        return QStringLiteral("the sheet could not be created");
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row.at(c).isEmpty()) {
                continue;
            }
            const QByteArray text = row.at(c).toUtf8();
            const lxw_error written = xlsx->worksheet_write_string(
                sheet, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr);
            if (written != LXW_NO_ERROR) {
                xlsx->workbook_close(workbook);
                return QString::fromUtf8(xlsx->lxw_strerror(written));
            }
        }
    }
    const lxw_error closed = xlsx->workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        return QString::fromUtf8(xlsx->lxw_strerror(closed));
    }
    QFile built(builtPath);
    if (!built.open(QIODevice::ReadOnly)) {
        return built.errorString();
    }
    const QByteArray bytes = built.readAll();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return QString();
}

QString writePdf(const QString &path, const QList<QStringList> &rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("Tundro"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return QStringLiteral("the PDF could not be started");
        }
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        QFont bodyFont = painter.font();
        bodyFont.setPointSizeF(9);
        QFont headerFont = bodyFont;
        headerFont.setBold(true);
        constexpr qreal pad = 3;
        const QList<qreal> widths = columnWidths(rows, headerFont, bodyFont, page.width(), pad);
        const auto rowHeight = [&](const QStringList &cells, const QFont &font) {
            const QFontMetricsF metrics(font);
            qreal height = metrics.height();
            for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c) {
                const QRectF box =
                    metrics.boundingRect(QRectF(0, 0, widths.at(c) - 2 * pad, 1e6),
                                         Qt::TextWordWrap | Qt::AlignLeft, cells.at(c));
                height = std::max(height, box.height());
            }
            return height + 2 * pad;
        };
        const auto drawRow = [&](const QStringList &cells, const QFont &font, qreal y,
                                 qreal height) {
            painter.setFont(font);
            qreal x = 0;
            for (qsizetype c = 0; c < widths.size(); ++c) {
                const QRectF cell(x, y, widths.at(c), height);
                painter.drawRect(cell);
                painter.drawText(cell.adjusted(pad, pad, -pad, -pad),
                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, cells.value(c));
                x += widths.at(c);
            }
        };
        const QStringList header = rows.value(0);
        const qreal headerHeight = rowHeight(header, headerFont);
        qreal y = 0;
        drawRow(header, headerFont, y, headerHeight);
        y += headerHeight;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const qreal height = rowHeight(rows.at(r), bodyFont);
            if (y + height > page.height() && y > headerHeight) {
                writer.newPage();
                y = 0;
                drawRow(header, headerFont, y, headerHeight);
                y += headerHeight;
            }
            drawRow(rows.at(r), bodyFont, y, height);
            y += height;
        }
        painter.end();
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

} // namespace ResultsExport
