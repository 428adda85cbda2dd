/*
 * Turns the data of fraction, root, matrix and integration embeds into drawn formulas. A build
 * decodes the embed's data text to a JSON object, hands it to the builder's own buildView, which
 * reads a typed record from it, makes TeX and passes that to makeTexView with a font size and the
 * text's colour. Steps that find bad data throw EmbedBuildError instead of returning a half-made
 * view, and the base's build turns what they throw into the error view. The builders here keep no
 * state between calls.
 */
#include "providers/math_embeds.h"

#include "providers/embed_data.h"
#include "providers/grid_limits.h"
#include "providers/latex_conversion.h"
#include "tex/tex_formula.h"

#include <QFontInfo>
#include <QJsonDocument>
#include <QPainter>

#include <exception>

namespace {

// The formula is laid out once, in the constructor, and size, baseline and painting all read that
// one layout, so they cannot disagree with each other.
class TexEmbedView final : public richtext::EmbedView
{
public:
    TexEmbedView(const QString &tex, qreal fontSize, const QColor &color)
        : m_formula(tex::Formula::layout(tex, tex::TexStyle{fontSize, color}))
    {}

    // The 4 extra units are a margin of 2 on each side: a 30 x 12 formula asks for 34 x 16. The 2
    // added in baseline() is the top margin, so the two numbers must change together.
    QSizeF size() const override { return m_formula.size() + QSizeF(4, 4); }
    qreal baseline() const override { return m_formula.ascent() + 2; }
    void paint(QPainter *painter, const QRectF &rect) const override
    {
        // Centring in a rect of the size given by size() leaves (34 - 30) / 2 = 2 units on the
        // left, and the same above, which puts the drawn baseline where baseline() reports it.
        const QSizeF s = m_formula.size();
        m_formula.draw(*painter, QPointF(rect.left() + (rect.width() - s.width()) / 2,
                                         rect.top() + (rect.height() - s.height()) / 2));
    }

private:
    tex::Formula m_formula;
};

// Unwraps a parsed record or throws. The error comes by reference because callers fill it through
// a pointer while evaluating the first argument; a copy could be taken before the text is written.
template<typename Record> Record readRecord(std::optional<Record> record, const QString &error)
{
    if (!record) {
        throw EmbedBuildError{error};
    }
    return std::move(*record);
}

// A format without a foreground property still returns a brush with a colour, so the property is
// tested as well before the colour is used; otherwise the formula is black.
QColor textColor(const richtext::EmbedContext &context)
{
    const QColor color = context.format.foreground().color();
    return context.format.hasProperty(QTextFormat::ForegroundBrush) && color.isValid()
               ? color
               : QColor(Qt::black);
}

} // namespace

// ---- base ----------------------------------------------------------------------------------

std::shared_ptr<richtext::EmbedView>
BaseEmbedBuilder::build(const richtext::EmbedContext &context) const
{
    // EmbedBuildError does not derive from std::exception, so it needs a handler of its own to
    // keep its message; without it the last handler would report only "unknown error".
    try {
        return buildView(context, readDataMap(context.embed));
    } catch (const EmbedBuildError &error) {
        return errorView(context, error.message);
    } catch (const std::exception &error) {
        return errorView(context, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return errorView(context, QStringLiteral("unknown error"));
    }
}

QJsonObject BaseEmbedBuilder::readDataMap(const richtext::Embed &embed)
{
    QString error;
    std::optional<QJsonObject> data = decodeEmbedData(embed.dataText(), &error);
    if (!data) {
        throw EmbedBuildError{error};
    }
    return *data;
}

std::shared_ptr<richtext::EmbedView> makeTexView(const QString &tex, qreal fontSize,
                                                 const QColor &color)
{
    return std::make_shared<TexEmbedView>(tex, fontSize, color);
}

std::optional<qreal> surroundingFontSize(const richtext::EmbedContext &context)
{
    // A QFont holds its size either in pixels or in points and reports -1 for the other, so both
    // are tried; a point size is resolved to pixels through QFontInfo.
    const QFont &font = context.font;
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    if (font.pointSizeF() > 0) {
        return QFontInfo(font).pixelSize();
    }
    return std::nullopt;
}

// ---- fraction ------------------------------------------------------------------------------

std::shared_ptr<richtext::EmbedView>
FractionEmbedBuilder::buildView(const richtext::EmbedContext &context,
                                const QJsonObject &data) const
{
    QString error;
    const FractionData fraction = readRecord(FractionData::fromJson(data, &error), error);
    return makeTexView(fraction.latex, 14, textColor(context));
}

// ---- root ----------------------------------------------------------------------------------

QString RootEmbedBuilder::toLatex(const QString &raw)
{
    return rootShorthandToLatex(raw);
}

std::shared_ptr<richtext::EmbedView>
RootEmbedBuilder::buildView(const richtext::EmbedContext &context, const QJsonObject &data) const
{
    QString error;
    const RootData root = readRecord(RootData::fromJson(data, &error), error);
    const std::optional<qreal> size = surroundingFontSize(context);
    if (!size) {
        throw EmbedBuildError{QStringLiteral("the text style has no font size")};
    }
    // The root follows the text around it at 95 percent of its size, so 20 pixel text gives 19,
    // while the other builders use fixed sizes.
    return makeTexView(toLatex(root.raw), *size * 0.95, textColor(context));
}

// ---- matrix --------------------------------------------------------------------------------

QString MatrixEmbedBuilder::toLatex(const MatrixData &matrix)
{
    // Both dimensions are bounded before they are multiplied or looped over.
    if (matrix.rows < 1 || matrix.cols < 1 || matrix.rows > maxGridRows ||
        matrix.cols > maxGridCols) {
        throw EmbedBuildError{
            QStringLiteral("a %1 x %2 matrix is not supported").arg(matrix.rows).arg(matrix.cols)};
    }
    const qsizetype needed = qsizetype(matrix.rows) * matrix.cols;
    // Entries are stored row by row. A 2 x 3 matrix needs 6: with 5 it is refused here, as the
    // loop below would read past the end; with 7 the last is left out.
    if (matrix.entries.size() < needed) {
        throw EmbedBuildError{QStringLiteral("RangeError: %1 entries for a %2 x %3 matrix")
                                  .arg(matrix.entries.size())
                                  .arg(matrix.rows)
                                  .arg(matrix.cols)};
    }
    QString tex = QStringLiteral("\\begin{pmatrix}");
    for (int r = 0; r < matrix.rows; ++r) {
        if (r > 0) {
            tex += QStringLiteral(" \\\\ ");
        }
        for (int c = 0; c < matrix.cols; ++c) {
            if (c > 0) {
                tex += QStringLiteral(" & ");
            }
            tex += matrix.entries.at(r * matrix.cols + c);
        }
    }
    tex += QStringLiteral("\\end{pmatrix}");
    return tex;
}

std::shared_ptr<richtext::EmbedView>
MatrixEmbedBuilder::buildView(const richtext::EmbedContext &context, const QJsonObject &data) const
{
    // The dimensions are checked before anything is built from them; the text form is read
    // so that dimensions written as reals (2.0) are refused.
    if (const QString problem = checkGridSize(data); !problem.isEmpty()) {
        throw EmbedBuildError{problem};
    }
    QString error;
    const MatrixData matrix =
        readRecord(MatrixData::fromJsonText(context.embed.dataText(), &error), error);
    return makeTexView(toLatex(matrix), 16, textColor(context));
}

// ---- integration ---------------------------------------------------------------------------

QString IntegrationEmbedBuilder::toLatex(const QJsonObject &data)
{
    QString error;
    const IntegrationData integral = readRecord(IntegrationData::fromJson(data, &error), error);
    QString tex;
    // Limits are written only as a pair; with just one of them the integral is drawn without
    // limits. Lower 0, upper 1, integrand x and variable x give "\int_{0}^{1} x \, dx".
    if (integral.lower && integral.upper) {
        tex = QStringLiteral("\\int_{") + *integral.lower + QStringLiteral("}^{") +
              *integral.upper + QStringLiteral("} ");
    } else {
        tex = QStringLiteral("\\int ");
    }
    return tex + integral.integrand + QStringLiteral(" \\, d") + integral.dvar;
}

std::shared_ptr<richtext::EmbedView>
IntegrationEmbedBuilder::buildView(const richtext::EmbedContext &context,
                                   const QJsonObject &data) const
{
    return makeTexView(toLatex(data), 16, textColor(context));
}
