#pragma once

#include "providers/embed_data.h"
#include "richtext/embed_builder.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// What a builder throws when an embed's data cannot be drawn; the base shows the error view.
struct EmbedBuildError
{
    QString message;
};

// The common base of the system's embed builders: reads an embed's data text as a JSON object
// and turns every failure of a builder into the error view (which also logs
// "Error building embed (<key>): <error>"). build() never throws.
class BaseEmbedBuilder : public richtext::EmbedBuilder
{
public:
    std::shared_ptr<richtext::EmbedView> build(const richtext::EmbedContext &context) const final;

protected:
    // The data map of the embed: its data text decoded as a JSON object.
    static QJsonObject readDataMap(const richtext::Embed &embed);
    // The drawing, given the embed's data map; throws EmbedBuildError.
    virtual std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                           const QJsonObject &data) const = 0;
};

// Draws TeX with the TeX renderer; its baseline sits on the line's baseline.
std::shared_ptr<richtext::EmbedView> makeTexView(const QString &tex, qreal fontSize,
                                                 const QColor &color);

// The font size of the text around an embed in logical pixels; none when the style has none.
std::optional<qreal> surroundingFontSize(const richtext::EmbedContext &context);

class FractionEmbedBuilder final : public BaseEmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("fraction"); }
    QString toPlainText(const richtext::Embed &) const override
    {
        return QStringLiteral("<fraction>");
    }

protected:
    std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                   const QJsonObject &data) const override;
};

class RootEmbedBuilder final : public BaseEmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("root"); }
    // The root shorthand as TeX (see rootShorthandToLatex).
    static QString toLatex(const QString &raw);

protected:
    std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                   const QJsonObject &data) const override;
};

class MatrixEmbedBuilder final : public BaseEmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("matrix"); }
    QString toPlainText(const richtext::Embed &) const override
    {
        return QStringLiteral("<matrix>");
    }
    // The pmatrix TeX of a matrix; throws EmbedBuildError for too few entries or dimensions
    // beyond the grid limits. Entries beyond rows x cols are ignored.
    static QString toLatex(const MatrixData &matrix);

protected:
    std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                   const QJsonObject &data) const override;
};

class IntegrationEmbedBuilder final : public BaseEmbedBuilder
{
public:
    QString key() const override { return QStringLiteral("integration"); }
    QString toPlainText(const richtext::Embed &) const override
    {
        return QStringLiteral("<integration>");
    }
    static QString toLatex(const QJsonObject &data);

protected:
    std::shared_ptr<richtext::EmbedView> buildView(const richtext::EmbedContext &context,
                                                   const QJsonObject &data) const override;
};
