#include "class_services/map_fields.h"

#include "richtext/json_text.h"

#include <cmath>
#include <limits>

namespace MapFields {

namespace {

QString describe(const QVariant &value)
{
    if (isNull(value)) {
        return QStringLiteral("null");
    }
    return QString::fromLatin1(value.metaType().name());
}

[[noreturn]] void wrongKind(const QVariant &value, const QString &what, const char *expected)
{
    throw RecordTypeError(QStringLiteral("Expected %1 for \"%2\", found %3")
                              .arg(QLatin1String(expected), what, describe(value)));
}

} // namespace

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    case QMetaType::ULongLong:
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Whole and within the range of a 64-bit integer.
        return std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
               d < 9223372036854775808.0;
    }
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString asText(const QVariant &value, const QString &what)
{
    if (!isText(value)) {
        wrongKind(value, what, "text");
    }
    return value.toString();
}

qint64 asInteger(const QVariant &value, const QString &what)
{
    if (!isInteger(value)) {
        wrongKind(value, what, "an integer");
    }
    if (value.typeId() == QMetaType::Double) {
        return static_cast<qint64>(value.toDouble());
    }
    return value.toLongLong();
}

double asNumber(const QVariant &value, const QString &what)
{
    if (!isNumber(value)) {
        wrongKind(value, what, "a number");
    }
    return value.toDouble();
}

bool asBool(const QVariant &value, const QString &what)
{
    if (!isBool(value)) {
        wrongKind(value, what, "a boolean");
    }
    return value.toBool();
}

QVariantMap asMap(const QVariant &value, const QString &what)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        wrongKind(value, what, "a map");
    }
    return value.toMap();
}

QVariantList asList(const QVariant &value, const QString &what)
{
    if (value.typeId() != QMetaType::QVariantList) {
        wrongKind(value, what, "a list");
    }
    return value.toList();
}

QByteArray asBase64Bytes(const QVariant &value, const QString &what)
{
    const QString text = asText(value, what);
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters beyond Latin-1 into '?', which the decoder refuses.
    if (!decoded) {
        throw RecordFormatError(QStringLiteral("Invalid base64 text for \"%1\"").arg(what));
    }
    return *decoded;
}

QString text(const QVariantMap &map, const QString &key)
{
    return asText(map.value(key), key);
}

qint64 integer(const QVariantMap &map, const QString &key)
{
    return asInteger(map.value(key), key);
}

double number(const QVariantMap &map, const QString &key)
{
    return asNumber(map.value(key), key);
}

bool boolean(const QVariantMap &map, const QString &key)
{
    return asBool(map.value(key), key);
}

QVariantMap map(const QVariantMap &map, const QString &key)
{
    return asMap(map.value(key), key);
}

QVariantList list(const QVariantMap &map, const QString &key)
{
    return asList(map.value(key), key);
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asText(value, key);
}

std::optional<qint64> optionalInteger(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asInteger(value, key);
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asNumber(value, key);
}

std::optional<bool> optionalBoolean(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asBool(value, key);
}

std::optional<QVariantMap> optionalMap(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asMap(value, key);
}

std::optional<QVariantList> optionalList(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asList(value, key);
}

std::optional<QByteArray> optionalBase64(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return std::nullopt;
    }
    return asBase64Bytes(value, key);
}

QStringList textList(const QVariantList &list, const QString &key)
{
    QStringList out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        out.append(asText(element, key));
    }
    return out;
}

QList<QByteArray> base64List(const QVariantList &list, const QString &key)
{
    QList<QByteArray> out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        out.append(asBase64Bytes(element, key));
    }
    return out;
}

QVariant base64OrNull(const std::optional<QByteArray> &bytes)
{
    return bytes ? QVariant(QString::fromLatin1(bytes->toBase64())) : null();
}

QVariantList base64Texts(const QList<QByteArray> &images)
{
    QVariantList out;
    out.reserve(images.size());
    for (const QByteArray &image : images) {
        out.append(QString::fromLatin1(image.toBase64()));
    }
    return out;
}

QVariantList texts(const QStringList &texts)
{
    QVariantList out;
    out.reserve(texts.size());
    for (const QString &text : texts) {
        out.append(text);
    }
    return out;
}

QString jsonText(const QVariant &value)
{
    namespace json = richtext::json;
    if (isNull(value)) {
        return QStringLiteral("null");
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return json::real(value.toDouble());
    case QMetaType::QString:
        return json::quote(value.toString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QString out = QStringLiteral("[");
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out += QLatin1Char(',');
            }
            out += jsonText(items.at(i));
        }
        return out + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QString out = QStringLiteral("{");
        const QVariantMap members = value.toMap();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            if (it != members.cbegin()) {
                out += QLatin1Char(',');
            }
            out += json::quote(it.key()) + QLatin1Char(':') + jsonText(it.value());
        }
        return out + QLatin1Char('}');
    }
    default:
        return QStringLiteral("null");
    }
}

} // namespace MapFields
