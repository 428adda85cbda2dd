/*
 * Converts the JSON data of math, table and image embeds into typed records and back. Reading runs
 * from fromJsonText through a parse into a JSON object to fromJson, which checks the members one
 * after another; the first failure puts its reason in the caller's error text and ends the read
 * without a record. Records with row and column counts also have their raw text checked, because a
 * parsed number does not reliably show how it was written. Writing offers a Qt JSON object or a
 * text assembled member by member.
 */
#include "providers/embed_data.h"

#include "providers/grid_limits.h"
#include "richtext/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace json = richtext::json;

namespace {

// Callers that need no reason pass a null error, so failures are reported through here rather than
// by writing to the pointer directly.
void fail(QString *error, const QString &reason)
{
    if (error) {
        *error = reason;
    }
}

bool isInteger(const QJsonValue &value)
{
    // Qt turns a JSON number held as an integer into a LongLong variant and one with a fraction,
    // such as 2.5, into a double, so the variant's type tells them apart.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// A required text member.
std::optional<QString> requiredText(const QJsonObject &map, const QString &key, QString *error)
{
    const QJsonValue value = map.value(key);
    if (!value.isString()) {
        // Undefined means the key is absent. A key with a null value is present and gets the
        // second message. An empty text is accepted.
        fail(error, value.isUndefined() ? QStringLiteral("missing \"%1\"").arg(key)
                                        : QStringLiteral("\"%1\" is not a text").arg(key));
        return std::nullopt;
    }
    return value.toString();
}

// An optional text member: missing or null is none; another kind fails.
bool optionalText(const QJsonObject &map, const QString &key, std::optional<QString> *out,
                  QString *error)
{
    const QJsonValue value = map.value(key);
    // Both cases clear the target, so a value it held before does not survive a read that finds
    // none.
    if (value.isUndefined() || value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isString()) {
        fail(error, QStringLiteral("\"%1\" is not a text").arg(key));
        return false;
    }
    *out = value.toString();
    return true;
}

std::optional<int> requiredInteger(const QJsonObject &map, const QString &key, QString *error)
{
    const QJsonValue value = map.value(key);
    if (!isInteger(value)) {
        fail(error, value.isUndefined() ? QStringLiteral("missing \"%1\"").arg(key)
                                        : QStringLiteral("\"%1\" is not an integer").arg(key));
        return std::nullopt;
    }
    const qint64 n = value.toInteger();
    // Checked on the 64-bit value before the cast, which would otherwise change the number:
    // 3000000000 is an integer, but it is above the int limit of 2147483647 and is refused.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        fail(error, QStringLiteral("\"%1\" is out of range").arg(key));
        return std::nullopt;
    }
    return int(n);
}

// Reads a whole list or nothing: one element that is no text discards those read before it. An
// empty list is valid and gives an empty result. The argument "what" is only the name used in the
// error text.
std::optional<QStringList> textList(const QJsonValue &value, const QString &what, QString *error)
{
    if (!value.isArray()) {
        fail(error, QStringLiteral("%1 is not a list").arg(what));
        return std::nullopt;
    }
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString()) {
            fail(error, QStringLiteral("an element of %1 is not a text").arg(what));
            return std::nullopt;
        }
        texts.append(item.toString());
    }
    return texts;
}

// The decoded map of a data text, refusing the members that must be integers but are written
// as real numbers.
std::optional<QJsonObject> decodeWithIntegers(const QString &text, const QStringList &integers,
                                              QString *error)
{
    // Parsing comes first, so broken JSON is reported as such and the scan below runs only on text
    // that parsed.
    const std::optional<QJsonObject> map = decodeEmbedData(text, error);
    if (!map) {
        return std::nullopt;
    }
    // The scan works on the text itself, as a count written 2.0 can look like the integer 2 once
    // parsed.
    const QSet<QString> reals = json::realNumberMembers(text);
    for (const QString &key : integers) {
        if (reals.contains(key)) {
            fail(error, QStringLiteral("\"%1\" is not an integer").arg(key));
            return std::nullopt;
        }
    }
    return map;
}

// Joins the quoted texts by hand, with a comma before each element but the first: a and b become
// ["a","b"], and an empty list becomes [].
QString textArray(const QStringList &texts)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
        }
        out += json::quote(texts.at(i));
    }
    return out + QLatin1Char(']');
}

QJsonValue optionalValue(const std::optional<QString> &text)
{
    // A missing text is written as null instead of being left out; optionalText reads null as
    // none, so the value survives a round trip.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<QJsonObject> decodeEmbedData(const QString &dataText, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(dataText.toUtf8(), &parseError);
    // The parser's own description becomes the reason. Valid JSON of another shape, such as a list
    // at the top, is refused by the next check instead.
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        fail(error, QStringLiteral("the data is not a JSON object"));
        return std::nullopt;
    }
    return document.object();
}

// ---- FractionData ----

std::optional<FractionData> FractionData::fromJson(const QJsonObject &map, QString *error)
{
    // Only this member is read. Others in the map cause no failure, but they are lost when the
    // record is written again, and the same holds for the other records below.
    const auto latex = requiredText(map, QStringLiteral("latex"), error);
    if (!latex) {
        return std::nullopt;
    }
    return FractionData{*latex};
}

std::optional<FractionData> FractionData::fromJsonText(const QString &text, QString *error)
{
    const auto map = decodeEmbedData(text, error);
    // The second stage runs only on a parsed map, so at most one of the two stages writes the
    // error.
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject FractionData::toJson() const
{
    return {{QStringLiteral("latex"), latex}};
}

QString FractionData::toJsonText() const
{
    return json::ObjectWriter().add(QStringLiteral("latex"), latex).text();
}

// ---- RootData ----

std::optional<RootData> RootData::fromJson(const QJsonObject &map, QString *error)
{
    // Only the kind of the member is checked; the text is taken as it stands, without looking into
    // its notation.
    const auto raw = requiredText(map, QStringLiteral("raw"), error);
    if (!raw) {
        return std::nullopt;
    }
    return RootData{*raw};
}

std::optional<RootData> RootData::fromJsonText(const QString &text, QString *error)
{
    const auto map = decodeEmbedData(text, error);
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject RootData::toJson() const
{
    return {{QStringLiteral("raw"), raw}};
}

QString RootData::toJsonText() const
{
    return json::ObjectWriter().add(QStringLiteral("raw"), raw).text();
}

// ---- MatrixData ----

std::optional<MatrixData> MatrixData::fromJson(const QJsonObject &map, QString *error)
{
    const auto rows = requiredInteger(map, QStringLiteral("rows"), error);
    // Read only when rows was good. With both members missing, the error then stays at "rows" and
    // is not overwritten by the one for "cols".
    const auto cols = rows ? requiredInteger(map, QStringLiteral("cols"), error) : std::nullopt;
    if (!rows || !cols) {
        return std::nullopt;
    }
    // Tested apart from the list check, which would report an absent member as "not a list".
    if (!map.contains(QLatin1String("entries"))) {
        fail(error, QStringLiteral("missing \"entries\""));
        return std::nullopt;
    }
    const auto entries =
        textList(map.value(QLatin1String("entries")), QStringLiteral("\"entries\""), error);
    if (!entries) {
        return std::nullopt;
    }
    return MatrixData{*rows, *cols, *entries};
}

std::optional<MatrixData> MatrixData::fromJsonText(const QString &text, QString *error)
{
    // These names must match the integer members that fromJson requires; a count added there
    // belongs in this list too.
    const auto map =
        decodeWithIntegers(text, {QStringLiteral("rows"), QStringLiteral("cols")}, error);
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject MatrixData::toJson() const
{
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("cols"), cols},
            {QStringLiteral("entries"), QJsonArray::fromStringList(entries)}};
}

QString MatrixData::toJsonText() const
{
    // The entries are already JSON text, so they go in raw; added as an ordinary text they would
    // end up as one quoted string.
    return json::ObjectWriter()
        .add(QStringLiteral("rows"), rows)
        .add(QStringLiteral("cols"), cols)
        .addRaw(QStringLiteral("entries"), textArray(entries))
        .text();
}

// ---- IntegrationData ----

std::optional<IntegrationData> IntegrationData::fromJson(const QJsonObject &map, QString *error)
{
    IntegrationData data;
    // The limits may be absent, unlike the two members after them. The test stops at the first bad
    // limit, so its message is the one kept.
    if (!optionalText(map, QStringLiteral("lower"), &data.lower, error) ||
        !optionalText(map, QStringLiteral("upper"), &data.upper, error)) {
        return std::nullopt;
    }
    const auto integrand = requiredText(map, QStringLiteral("integrand"), error);
    const auto dvar = integrand ? requiredText(map, QStringLiteral("dvar"), error) : std::nullopt;
    if (!integrand || !dvar) {
        return std::nullopt;
    }
    data.integrand = *integrand;
    data.dvar = *dvar;
    return data;
}

std::optional<IntegrationData> IntegrationData::fromJsonText(const QString &text, QString *error)
{
    const auto map = decodeEmbedData(text, error);
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject IntegrationData::toJson() const
{
    return {{QStringLiteral("lower"), optionalValue(lower)},
            {QStringLiteral("upper"), optionalValue(upper)},
            {QStringLiteral("integrand"), integrand},
            {QStringLiteral("dvar"), dvar}};
}

QString IntegrationData::toJsonText() const
{
    // An absent limit still appears in the text, as null, so the written data has the same four
    // members in each case.
    return json::ObjectWriter()
        .add(QStringLiteral("lower"), optionalValue(lower))
        .add(QStringLiteral("upper"), optionalValue(upper))
        .add(QStringLiteral("integrand"), integrand)
        .add(QStringLiteral("dvar"), dvar)
        .text();
}

// ---- CellStyle ----

QString textAlignName(TextAlign align)
{
    // Without a default branch, compilers can warn when an enumerator is added but gets no name
    // here. The return after the switch covers a value that is none of the enumerators.
    switch (align) {
    case TextAlign::Left:
        return QStringLiteral("TextAlign.left");
    case TextAlign::Right:
        return QStringLiteral("TextAlign.right");
    case TextAlign::Center:
        return QStringLiteral("TextAlign.center");
    case TextAlign::Justify:
        return QStringLiteral("TextAlign.justify");
    case TextAlign::Start:
        return QStringLiteral("TextAlign.start");
    case TextAlign::End:
        return QStringLiteral("TextAlign.end");
    }
    return QStringLiteral("TextAlign.left");
}

TextAlign textAlignFromString(const QString &name)
{
    // Searches by the names the writer uses, so the two directions cannot drift apart. A new
    // enumerator must be added to this list as well, or its name is read back as Left.
    for (TextAlign align : {TextAlign::Left, TextAlign::Right, TextAlign::Center,
                            TextAlign::Justify, TextAlign::Start, TextAlign::End}) {
        if (textAlignName(align) == name) {
            return align;
        }
    }
    // An unknown name is no error: "TextAlign.middle", or a known name in other letter case, gives
    // Left.
    return TextAlign::Left;
}

CellStyle CellStyle::copyWith(const Changes &changes) const
{
    CellStyle copy = *this;
    // An unset change keeps the current value, while a change set to false counts as set. With
    // only italic given, a bold style stays bold; with bold given as false, it does not.
    copy.bold = changes.bold.value_or(bold);
    copy.italic = changes.italic.value_or(italic);
    copy.underline = changes.underline.value_or(underline);
    copy.fontSize = changes.fontSize.value_or(fontSize);
    copy.align = changes.align.value_or(align);
    return copy;
}

std::optional<CellStyle> CellStyle::fromJson(const QJsonObject &map, QString *error)
{
    CellStyle style;
    // A missing or null flag is false. The lambda returns whether reading may go on, not the
    // flag's value, which goes to the target.
    const auto flag = [&](const char *key, bool *out) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            *out = false;
            return true;
        }
        if (!value.isBool()) {
            fail(error, QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
            return false;
        }
        *out = value.toBool();
        return true;
    };
    if (!flag("bold", &style.bold) || !flag("italic", &style.italic) ||
        !flag("underline", &style.underline)) {
        return std::nullopt;
    }
    // A missing or null size keeps the value a new CellStyle starts with; whole and fractional
    // numbers are both accepted.
    const QJsonValue size = map.value(QLatin1String("fontSize"));
    if (size.isDouble()) {
        style.fontSize = size.toDouble();
    } else if (!size.isUndefined() && !size.isNull()) {
        fail(error, QStringLiteral("\"fontSize\" is not a number"));
        return std::nullopt;
    }
    const QJsonValue align = map.value(QLatin1String("align"));
    // A text is always accepted here, since the lookup falls back to Left; only a value of another
    // kind, such as a number, fails the style.
    if (align.isString()) {
        style.align = textAlignFromString(align.toString());
    } else if (!align.isUndefined() && !align.isNull()) {
        fail(error, QStringLiteral("\"align\" is not a text"));
        return std::nullopt;
    }
    return style;
}

QJsonObject CellStyle::toJson() const
{
    return {{QStringLiteral("bold"), bold},
            {QStringLiteral("italic"), italic},
            {QStringLiteral("underline"), underline},
            {QStringLiteral("fontSize"), fontSize},
            {QStringLiteral("align"), textAlignName(align)}};
}

QString CellStyle::toJsonText() const
{
    // The size is formatted by json::real and inserted raw, so it stays a JSON number; the
    // alignment is an ordinary text and is quoted.
    return json::ObjectWriter()
        .add(QStringLiteral("bold"), bold)
        .add(QStringLiteral("italic"), italic)
        .add(QStringLiteral("underline"), underline)
        .addRaw(QStringLiteral("fontSize"), json::real(fontSize))
        .add(QStringLiteral("align"), textAlignName(align))
        .text();
}

// ---- TableData ----

std::optional<TableData> TableData::fromJson(const QJsonObject &map, QString *error)
{
    const auto rows = requiredInteger(map, QStringLiteral("rows"), error);
    // As for a matrix, cols is read only after a good rows, which keeps the first error.
    const auto cols = rows ? requiredInteger(map, QStringLiteral("cols"), error) : std::nullopt;
    if (!rows || !cols) {
        return std::nullopt;
    }
    TableData data;
    data.rows = *rows;
    data.cols = *cols;
    const QJsonValue cells = map.value(QLatin1String("cells"));
    if (!cells.isArray()) {
        fail(error, cells.isUndefined() ? QStringLiteral("missing \"cells\"")
                                        : QStringLiteral("\"cells\" is not a list"));
        return std::nullopt;
    }
    for (const QJsonValue &row : cells.toArray()) {
        // Each row is read on its own, and one bad row refuses the whole table. The message says
        // that a row was wrong, not which one.
        const auto texts = textList(row, QStringLiteral("a row of \"cells\""), error);
        if (!texts) {
            return std::nullopt;
        }
        data.cells.append(*texts);
    }
    const QJsonValue styles = map.value(QLatin1String("styles"));
    // Only an absent member leads to default styles. A null is refused below as not a list, unlike
    // the optional members of the other records.
    if (styles.isUndefined()) {
        // Default styles for rows x cols cells: the size is checked before allocating.
        const QString tooLarge = checkGridSize(map);
        if (!tooLarge.isEmpty()) {
            fail(error, tooLarge);
            return std::nullopt;
        }
        // With rows 2 and cols 3 this gives two lists of three default styles. The size comes from
        // the counts, not from the cells that were read.
        data.styles = QList<QList<CellStyle>>(data.rows, QList<CellStyle>(data.cols));
        return data;
    }
    if (!styles.isArray()) {
        fail(error, QStringLiteral("\"styles\" is not a list"));
        return std::nullopt;
    }
    for (const QJsonValue &row : styles.toArray()) {
        if (!row.isArray()) {
            fail(error, QStringLiteral("a row of \"styles\" is not a list"));
            return std::nullopt;
        }
        QList<CellStyle> styleRow;
        for (const QJsonValue &cell : row.toArray()) {
            if (!cell.isObject()) {
                fail(error, QStringLiteral("a style is not an object"));
                return std::nullopt;
            }
            // The style's own reader has already set the reason, so a failure is simply passed on.
            const auto style = CellStyle::fromJson(cell.toObject(), error);
            if (!style) {
                return std::nullopt;
            }
            styleRow.append(*style);
        }
        data.styles.append(styleRow);
    }
    return data;
}

std::optional<TableData> TableData::fromJsonText(const QString &text, QString *error)
{
    const auto map =
        decodeWithIntegers(text, {QStringLiteral("rows"), QStringLiteral("cols")}, error);
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject TableData::toJson() const
{
    QJsonArray cellRows;
    for (const QStringList &row : cells) {
        cellRows.append(QJsonArray::fromStringList(row));
    }
    QJsonArray styleRows;
    // The styles are written even when they are all defaults, so reading the result back takes the
    // list branch of fromJson and not the one that creates them.
    for (const QList<CellStyle> &row : styles) {
        QJsonArray styleRow;
        for (const CellStyle &style : row) {
            styleRow.append(style.toJson());
        }
        styleRows.append(styleRow);
    }
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("cols"), cols},
            {QStringLiteral("cells"), cellRows},
            {QStringLiteral("styles"), styleRows}};
}

QString TableData::toJsonText() const
{
    QString cellText = QStringLiteral("[");
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // The comma goes before each row but the first: a row with a and b followed by a row with
        // c gives [["a","b"],["c"]].
        cellText += (i > 0 ? QStringLiteral(",") : QString()) + textArray(cells.at(i));
    }
    cellText += QLatin1Char(']');
    QString styleText = QStringLiteral("[");
    for (qsizetype i = 0; i < styles.size(); ++i) {
        // Opens the row's own list, with the separating comma in front from the second row on. A
        // row without styles becomes [], so the rows keep their positions.
        styleText += i > 0 ? QStringLiteral(",[") : QStringLiteral("[");
        for (qsizetype j = 0; j < styles.at(i).size(); ++j) {
            styleText +=
                (j > 0 ? QStringLiteral(",") : QString()) + styles.at(i).at(j).toJsonText();
        }
        styleText += QLatin1Char(']');
    }
    styleText += QLatin1Char(']');
    // Both grids were assembled as JSON above and must go in raw.
    return json::ObjectWriter()
        .add(QStringLiteral("rows"), rows)
        .add(QStringLiteral("cols"), cols)
        .addRaw(QStringLiteral("cells"), cellText)
        .addRaw(QStringLiteral("styles"), styleText)
        .text();
}

QString TableData::plainText() const
{
    QStringList lines;
    for (const QStringList &row : cells) {
        QStringList escaped;
        // Taken by value, so the replacements change a copy and the table keeps its line breaks.
        // Tabs and line breaks separate cells and rows in the result, and one left inside a cell
        // would look like an extra column or row. A cell holding a, a line break and b comes out
        // as "a b"; a carriage return with a line feed gives two spaces.
        for (QString cell : row) {
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            escaped.append(cell);
        }
        lines.append(escaped.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- ImageData ----

std::optional<ImageData> ImageData::fromJson(const QJsonObject &map, QString *error)
{
    const auto url = requiredText(map, QStringLiteral("url"), error);
    if (!url) {
        return std::nullopt;
    }
    ImageData data;
    data.url = *url;
    // The alternative text may be missing or null, but one of another kind fails the whole image,
    // even though its URL was good.
    if (!optionalText(map, QStringLiteral("alt"), &data.alt, error)) {
        return std::nullopt;
    }
    return data;
}

std::optional<ImageData> ImageData::fromJsonText(const QString &text, QString *error)
{
    const auto map = decodeEmbedData(text, error);
    return map ? fromJson(*map, error) : std::nullopt;
}

QJsonObject ImageData::toJson() const
{
    // An image without alternative text is written with a null one, which reads back as none.
    return {{QStringLiteral("url"), url}, {QStringLiteral("alt"), optionalValue(alt)}};
}

QString ImageData::toJsonText() const
{
    // The URL written straight from its text: a picture's URL holds megabytes, which a JSON
    // value would copy twice over.
    json::ObjectWriter writer;
    writer.addText(QStringLiteral("url"), url).add(QStringLiteral("alt"), optionalValue(alt));
    return std::move(writer).text();
}

// ---- embeds ----

CustomBlockEmbed CustomBlockEmbed::fromData(const QString &type, const QJsonObject &data)
{
    // The type is passed on as given and is not compared with the data, so the caller has to pair
    // them correctly.
    return CustomBlockEmbed(type, json::value(data));
}
