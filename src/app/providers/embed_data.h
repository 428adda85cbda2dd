#pragma once

#include "richtext/delta.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the system stores inside rich-text documents: the data records of the six block embeds
// (each with fromJson from a decoded map and toJson to a map; toJsonText writes the members in
// their fixed order), the embeds to insert, and the system's own inline attributes.
//
// fromJson fails (nullopt, with the reason in error) on a missing required member or a member
// of the wrong kind; nothing is repaired beyond the documented defaults.

// Decodes an embed's data text: it must be the JSON text of an object.
std::optional<QJsonObject> decodeEmbedData(const QString &dataText, QString *error = nullptr);

struct FractionData
{
    QString latex;

    static std::optional<FractionData> fromJson(const QJsonObject &map, QString *error = nullptr);
    static std::optional<FractionData> fromJsonText(const QString &text, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
};

struct RootData
{
    QString raw;

    static std::optional<RootData> fromJson(const QJsonObject &map, QString *error = nullptr);
    static std::optional<RootData> fromJsonText(const QString &text, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
};

struct MatrixData
{
    int rows = 0;
    int cols = 0;
    // Row-major: entry (r, c) at r * cols + c; each a TeX fragment.
    QStringList entries;

    static std::optional<MatrixData> fromJson(const QJsonObject &map, QString *error = nullptr);
    // Also refuses "rows" or "cols" written as real numbers (2.0), which a map cannot show.
    static std::optional<MatrixData> fromJsonText(const QString &text, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
};

struct IntegrationData
{
    std::optional<QString> lower;
    std::optional<QString> upper;
    QString integrand;
    QString dvar;

    static std::optional<IntegrationData> fromJson(const QJsonObject &map,
                                                   QString *error = nullptr);
    static std::optional<IntegrationData> fromJsonText(const QString &text,
                                                       QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
};

enum class TextAlign { Left, Right, Center, Justify, Start, End };

struct CellStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    double fontSize = 14;
    TextAlign align = TextAlign::Left;

    struct Changes
    {
        std::optional<bool> bold = std::nullopt;
        std::optional<bool> italic = std::nullopt;
        std::optional<bool> underline = std::nullopt;
        std::optional<double> fontSize = std::nullopt;
        std::optional<TextAlign> align = std::nullopt;
    };
    // A copy with the given fields replaced: style.copyWith({.bold = true}).
    CellStyle copyWith(const Changes &changes) const;

    static std::optional<CellStyle> fromJson(const QJsonObject &map, QString *error = nullptr);
    QJsonObject toJson() const;
    // {"bold":false,"italic":false,"underline":false,"fontSize":14.0,"align":"TextAlign.left"}
    QString toJsonText() const;

    friend bool operator==(const CellStyle &, const CellStyle &) = default;
};

// "TextAlign.left" ... "TextAlign.end"; any other text (a bare "center" too) reads as left.
QString textAlignName(TextAlign align);
TextAlign textAlignFromString(const QString &name);

struct TableData
{
    int rows = 0;
    int cols = 0;
    QList<QStringList> cells;
    QList<QList<CellStyle>> styles;

    // Without "styles", every cell has the default style.
    static std::optional<TableData> fromJson(const QJsonObject &map, QString *error = nullptr);
    static std::optional<TableData> fromJsonText(const QString &text, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
    // Cells joined by tabs, rows by line feeds; tabs and line breaks in a cell become spaces.
    QString plainText() const;
};

struct ImageData
{
    QString url;
    std::optional<QString> alt;

    static std::optional<ImageData> fromJson(const QJsonObject &map, QString *error = nullptr);
    static std::optional<ImageData> fromJsonText(const QString &text, QString *error = nullptr);
    QJsonObject toJson() const;
    QString toJsonText() const;
};

// Embed types.
inline const QString kFractionEmbed = QStringLiteral("fraction");
inline const QString kRootEmbed = QStringLiteral("root");
inline const QString kMatrixEmbed = QStringLiteral("matrix");
inline const QString kIntegrationEmbed = QStringLiteral("integration");
inline const QString kTableEmbed = QStringLiteral("table");
inline const QString kImageEmbed = QStringLiteral("image");

// The embed of a fraction, root, matrix or integration: a type and its data text.
struct CustomBlockEmbed : richtext::Embed
{
    CustomBlockEmbed(const QString &type, const QString &dataText)
        : richtext::Embed(type, dataText)
    {}
    // JSON-encodes the map (members in key order) as the data text.
    static CustomBlockEmbed fromData(const QString &type, const QJsonObject &data);
};

// A table embed: type "table" and the JSON text of a TableData map.
struct TableEmbed : richtext::Embed
{
    explicit TableEmbed(const QString &dataText)
        : richtext::Embed(kTableEmbed, dataText)
    {}
};

// An inline attribute of the system's own ("sup", "sub", "comment"). With a value it marks a
// range; with none it removes the mark (the same key without a value).
struct CustomAttribute
{
    QString key;
    std::optional<QString> value;

    // The value as a controller formats with it: the text, or null to remove.
    QJsonValue jsonValue() const
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    }

    static CustomAttribute superscript() { return {QStringLiteral("sup"), QStringLiteral("sup")}; }
    static CustomAttribute subscript() { return {QStringLiteral("sub"), QStringLiteral("sub")}; }
    // The comment of a highlighted stretch of a marked answer (none removes it).
    static CustomAttribute comment(std::optional<QString> text)
    {
        return {QStringLiteral("comment"), std::move(text)};
    }
};
