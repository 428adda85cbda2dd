/*
 * Exercises the embed builders for fractions, roots, tables, matrices and integrals from their
 * JSON text to a painted view. contextFor packs type, data and font size into the context that
 * build takes, and the view that comes back is judged by its class, its size or the pixels it
 * paints. Unreadable data must end in an ErrorEmbedView and one log line, which LogCapture
 * collects by standing in for Qt's message handler. The TeX of matrices and integrals is also
 * compared as exact text.
 */
#include "providers/math_embeds.h"

#include "providers/embed_builders.h"
#include "providers/table_embed.h"
#include "richtext/controller.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

using richtext::EmbedContext;
using richtext::EmbedView;
using richtext::ErrorEmbedView;

namespace {

// Collects debug-log lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // write to a static list. The handler it replaces is kept for the destructor to put back;
        // until then messages go to the list alone.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &,
                                               const QString &message) { s_lines << message; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // One list serves every instance and each constructor empties it, so two captures alive at
    // once would mix their lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

EmbedContext contextFor(const QString &type, const QString &dataText, int pixelSize = 16)
{
    EmbedContext context;
    context.embed = richtext::Embed(type, dataText);
    context.position = 0;
    context.font.setPixelSize(pixelSize);
    return context;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool isErrorView(const std::shared_ptr<EmbedView> &view)
{
    return std::dynamic_pointer_cast<ErrorEmbedView>(view) != nullptr;
}

// Paints a view and counts the pixels that are not white.
int inkOf(const std::shared_ptr<EmbedView> &view)
{
    // toSize() rounds to whole pixels; the two extra keep a fractional edge of the view inside the
    // image.
    const QSize size = view->size().toSize() + QSize(2, 2);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        view->paint(&painter, QRectF(QPointF(0, 0), view->size()));
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Partly covered edge pixels count as well, so callers compare the sum with a low
            // bound such as 20, not with an exact number.
            ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    }
    return ink;
}

struct ErrorCase
{
    const char *name;
    const char *type;
    const char *data;
};

class EmbedErrorTable : public testing::TestWithParam<ErrorCase>
{};

TEST_P(EmbedErrorTable, UnreadableDataGivesTheErrorViewAndOneLogLine)
{
    const ErrorCase &c = GetParam();
    const QString type = QString::fromLatin1(c.type);
    richtext::Controller controller;
    registerEmbedBuilders(&controller);
    const richtext::EmbedBuilder *builder = controller.embedBuilder(type);
    ASSERT_TRUE(builder);
    // Installed only after the builders are registered and looked up, so that the count below
    // covers the lines logged by build alone.
    LogCapture log;
    const auto view = builder->build(contextFor(type, QString::fromUtf8(c.data)));
    EXPECT_TRUE(isErrorView(view)) << c.data;
    const QString prefix = QStringLiteral("Error building embed (") + type + QStringLiteral("): ");
    // Only lines with this prefix are counted: other messages may appear beside it, but a second
    // report of the same failure fails the test.
    EXPECT_EQ(log.lines().filter(prefix).size(), 1) << log.lines().join(u'|').toStdString();
}

const ErrorCase errorCases[] = {
    {"FractionNotJson", "fraction", "not json"},
    {"FractionNotAnObject", "fraction", "[1, 2]"},
    {"RootNotJson", "root", "{"},
    {"MatrixTooFewEntries", "matrix",
     R"({"rows": 2, "cols": 3, "entries": ["1","2","3","4","5"]})"},
    {"MatrixHugeDimensions", "matrix", R"({"rows": 100000000, "cols": 100000000, "entries": []})"},
    {"MatrixBeyondTheCap", "matrix", R"({"rows": 51, "cols": 1, "entries": []})"},
    {"MatrixRowsWrittenAsReal", "matrix", R"({"rows": 2.0, "cols": 1, "entries": ["a", "b"]})"},
    {"IntegrationWithoutIntegrand", "integration",
     R"({"lower": null, "upper": null, "dvar": "x"})"},
    {"TableCellNotText", "table", R"({"rows": 1, "cols": 1, "cells": [[1]]})"},
    {"IntegrationNotJson", "integration", "<integral>"},
    {"TableHugeDimensions", "table", R"({"rows": 2000000000, "cols": 2000000000, "cells": []})"},
    {"TableNotAnObject", "table", "\"table\""},
};

INSTANTIATE_TEST_SUITE_P(Providers, EmbedErrorTable, testing::ValuesIn(errorCases),
                         [](const testing::TestParamInfo<ErrorCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(MathEmbeds, EveryControllerGetsTheBuildersWithTheirPlainTexts)
{
    richtext::Controller controller;
    registerEmbedBuilders(&controller);
    QStringList plain;
    for (const QString &key :
         {QStringLiteral("fraction"), QStringLiteral("root"), QStringLiteral("table"),
          QStringLiteral("matrix"), QStringLiteral("integration")}) {
        const richtext::EmbedBuilder *builder = controller.embedBuilder(key);
        ASSERT_NE(builder, nullptr) << key.toStdString();
        EXPECT_EQ(builder->key(), key);
        plain << builder->toPlainText(richtext::Embed(key, QStringLiteral("{}")));
    }
    // The indexes follow the order of the keys in the loop above, so a key added there belongs at
    // the end.
    EXPECT_EQ(plain.at(0), QStringLiteral("<fraction>"));
    EXPECT_EQ(plain.at(1), QString(richtext::kObjectReplacementChar)); // the component's default
    EXPECT_EQ(plain.at(2), QStringLiteral("<table>"));                 // {} is no table
    EXPECT_EQ(plain.at(3), QStringLiteral("<matrix>"));
    EXPECT_EQ(plain.at(4), QStringLiteral("<integration>"));
}

TEST(MathEmbeds, ReadableEmbedsDrawFormulas)
{
    const QString fraction = json({{QStringLiteral("latex"), QStringLiteral("\\frac{1}{2}")}});
    const auto view =
        FractionEmbedBuilder().build(contextFor(QStringLiteral("fraction"), fraction));
    ASSERT_FALSE(isErrorView(view));
    EXPECT_GT(view->size().height(), view->size().width()); // stacked
    EXPECT_GT(view->baseline(), 0);
    EXPECT_GT(inkOf(view), 20);

    // A fraction is drawn at 14 whatever the text around it; a root follows the text's size.
    const auto small =
        FractionEmbedBuilder().build(contextFor(QStringLiteral("fraction"), fraction, 10));
    EXPECT_EQ(small->size(), view->size());
    const QString root = json({{QStringLiteral("raw"), QStringLiteral("3sqrt27/4")}});
    const auto rootSmall = RootEmbedBuilder().build(contextFor(QStringLiteral("root"), root, 10));
    const auto rootLarge = RootEmbedBuilder().build(contextFor(QStringLiteral("root"), root, 30));
    ASSERT_FALSE(isErrorView(rootSmall));
    // The text grows threefold, from 10 to 30; asking for more than double shows that the root
    // scales and leaves room for rounding and fixed margins.
    EXPECT_GT(rootLarge->size().height(), 2 * rootSmall->size().height());

    // TeX the renderer cannot parse is the renderer's error display, not the error view.
    const QString broken = json({{QStringLiteral("latex"), QStringLiteral("\\frac{1}{")}});
    const auto brokenView =
        FractionEmbedBuilder().build(contextFor(QStringLiteral("fraction"), broken));
    // The JSON is readable and holds a latex string, so build has nothing to refuse; the brace
    // left open matters only to the TeX parser. The ink check makes sure that the reader sees
    // something in its place.
    EXPECT_FALSE(isErrorView(brokenView));
    EXPECT_GT(inkOf(brokenView), 20);
}

TEST(MathEmbeds, MatrixTexUsesTheFirstRowsTimesColsEntries)
{
    MatrixData matrix{
        2, 2, {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}};
    EXPECT_EQ(MatrixEmbedBuilder::toLatex(matrix),
              QStringLiteral("\\begin{pmatrix}1 & 0 \\\\ 0 & 1\\end{pmatrix}"));
    // One row of three columns uses three entries, so "extra" is dropped, and the empty cells
    // still keep their & separators. Surplus entries are accepted, as the build below confirms,
    // whereas too few give the error view.
    matrix = MatrixData{1, 3, {QString(), QStringLiteral("x"), QString(), QStringLiteral("extra")}};
    EXPECT_EQ(MatrixEmbedBuilder::toLatex(matrix),
              QStringLiteral("\\begin{pmatrix} & x & \\end{pmatrix}"));
    const auto view =
        MatrixEmbedBuilder().build(contextFor(QStringLiteral("matrix"), matrix.toJsonText()));
    EXPECT_FALSE(isErrorView(view));
}

TEST(MathEmbeds, IntegralHasLimitsOnlyWhenBothArePresent)
{
    QJsonObject data{{QStringLiteral("lower"), QStringLiteral("0")},
                     {QStringLiteral("upper"), QStringLiteral("1")},
                     {QStringLiteral("integrand"), QStringLiteral("x^{2}")},
                     {QStringLiteral("dvar"), QStringLiteral("x")}};
    EXPECT_EQ(IntegrationEmbedBuilder::toLatex(data), QStringLiteral("\\int_{0}^{1} x^{2} \\, dx"));
    // With one limit null the other is dropped too: the lower limit is still "0" here, yet the
    // expected TeX has neither.
    data[QStringLiteral("upper")] = QJsonValue::Null;
    EXPECT_EQ(IntegrationEmbedBuilder::toLatex(data), QStringLiteral("\\int x^{2} \\, dx"));
    // A null QString is stored in JSON as an empty string, not as null, so both limits count as
    // present and are written as empty groups.
    data[QStringLiteral("lower")] = QString();
    data[QStringLiteral("upper")] = QString();
    EXPECT_EQ(IntegrationEmbedBuilder::toLatex(data), QStringLiteral("\\int_{}^{} x^{2} \\, dx"));
    const auto view =
        IntegrationEmbedBuilder().build(contextFor(QStringLiteral("integration"), json(data)));
    EXPECT_FALSE(isErrorView(view));
}

} // namespace
