#pragma once

#include "class_services/record_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reading and writing the map form of records: text keys and the value kinds that JSON
// carries (text, integer, double, boolean, null, list, map), as decoded from a JSON column
// or built by toMap. A required key that is missing, null or of another kind throws
// RecordTypeError; a base64 text that does not decode throws RecordFormatError.
namespace MapFields {

// The null value that toMap writes for an absent optional field.
QVariant null();

bool isNull(const QVariant &value);
bool isText(const QVariant &value);
bool isBool(const QVariant &value);
// Integer kinds, and doubles that hold a whole number (JSON readers may give either).
bool isInteger(const QVariant &value);
// Integer or double.
bool isNumber(const QVariant &value);

// One value, already taken out of its map or list; `what` names it in the error.
QString asText(const QVariant &value, const QString &what);
qint64 asInteger(const QVariant &value, const QString &what);
double asNumber(const QVariant &value, const QString &what);
bool asBool(const QVariant &value, const QString &what);
QVariantMap asMap(const QVariant &value, const QString &what);
QVariantList asList(const QVariant &value, const QString &what);
QByteArray asBase64Bytes(const QVariant &value, const QString &what);

// Required keys.
QString text(const QVariantMap &map, const QString &key);
qint64 integer(const QVariantMap &map, const QString &key);
double number(const QVariantMap &map, const QString &key);
bool boolean(const QVariantMap &map, const QString &key);
QVariantMap map(const QVariantMap &map, const QString &key);
QVariantList list(const QVariantMap &map, const QString &key);

// Keys that may be missing or null.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key);
std::optional<qint64> optionalInteger(const QVariantMap &map, const QString &key);
std::optional<double> optionalNumber(const QVariantMap &map, const QString &key);
std::optional<bool> optionalBoolean(const QVariantMap &map, const QString &key);
std::optional<QVariantMap> optionalMap(const QVariantMap &map, const QString &key);
std::optional<QVariantList> optionalList(const QVariantMap &map, const QString &key);
std::optional<QByteArray> optionalBase64(const QVariantMap &map, const QString &key);

// Required list whose elements are all texts / base64 texts.
QStringList textList(const QVariantList &list, const QString &key);
QList<QByteArray> base64List(const QVariantList &list, const QString &key);

// Each element of list must be a map; read by fromMap.
template<typename Record, typename FromMap>
QList<Record> records(const QVariantList &list, const QString &key, FromMap fromMap)
{
    QList<Record> out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        out.append(fromMap(asMap(element, key)));
    }
    return out;
}

// Writing.
template<typename T> QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : null();
}
QVariant base64OrNull(const std::optional<QByteArray> &bytes);

// The compact JSON text of a map-form value, with every double written as a real (a whole
// 10.0 as 10.0, where QJsonDocument writes 10) and integers as integers, so that readers that
// tell the two apart get the kind the record holds. Map members come in key order; a value of
// a kind JSON does not carry is written as null.
QString jsonText(const QVariant &value);
QVariantList base64Texts(const QList<QByteArray> &images);
QVariantList texts(const QStringList &texts);
template<typename Record> QVariantList recordMaps(const QList<Record> &records)
{
    QVariantList out;
    out.reserve(records.size());
    for (const Record &record : records) {
        out.append(record.toMap());
    }
    return out;
}

} // namespace MapFields
