#include "variant_values.h"

#include "class_services/map_fields.h"
#include "class_services/record_time.h"

#include <QVariantList>
#include <QVariantMap>

std::optional<StoreValue> storeValueFromVariant(const QVariant &value, QString *error)
{
    if (!value.isValid() || value.isNull()) {
        return StoreValue();
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return StoreValue::fromBool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return StoreValue::fromInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return StoreValue::fromDouble(value.toDouble());
    case QMetaType::QString:
        return StoreValue::fromText(value.toString());
    case QMetaType::QByteArray:
        return StoreValue::fromBytes(value.toByteArray());
    case QMetaType::QStringList:
        return StoreValue::fromTextList(value.toStringList());
    case QMetaType::QVariantList: {
        StoreList list;
        const QVariantList elements = value.toList();
        list.reserve(size_t(elements.size()));
        for (const QVariant &element : elements) {
            std::optional<StoreValue> converted = storeValueFromVariant(element, error);
            if (!converted) {
                return std::nullopt;
            }
            list.push_back(std::move(*converted));
        }
        return StoreValue::fromList(std::move(list));
    }
    case QMetaType::QVariantMap: {
        StoreMap map;
        const QVariantMap entries = value.toMap();
        map.reserve(size_t(entries.size()));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            std::optional<StoreValue> converted = storeValueFromVariant(it.value(), error);
            if (!converted) {
                return std::nullopt;
            }
            map.emplace_back(StoreValue::fromText(it.key()), std::move(*converted));
        }
        return StoreValue::fromMap(std::move(map));
    }
    default:
        if (error) {
            *error = QStringLiteral("A value of kind %1 cannot be stored")
                         .arg(QString::fromLatin1(value.typeName()));
        }
        return std::nullopt;
    }
}

namespace {

template<class List> QVariantList variantList(const List &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto &element : list) {
        out.append(QVariant::fromValue(element));
    }
    return out;
}

QString keyText(const StoreValue &key)
{
    if (const QString *text = key.text()) {
        return *text;
    }
    if (const qint64 *number = key.intValue()) {
        return QString::number(*number);
    }
    return key.debugString();
}

} // namespace

std::optional<QVariant> variantFromStoreValue(const StoreValue &value, QString *error)
{
    switch (value.kind()) {
    case StoreValue::Kind::Null:
        return MapFields::null();
    case StoreValue::Kind::Int:
        return QVariant::fromValue(*value.intValue());
    case StoreValue::Kind::Double:
        return QVariant(*value.doubleValue());
    case StoreValue::Kind::Bool:
        return QVariant(*value.boolValue());
    case StoreValue::Kind::Text:
        return QVariant(*value.text());
    case StoreValue::Kind::Bytes:
        return QVariant(*value.bytes());
    case StoreValue::Kind::IntList:
        return variantList(*value.intList());
    case StoreValue::Kind::DoubleList:
        return variantList(*value.doubleList());
    case StoreValue::Kind::BoolList:
        return variantList(*value.boolList());
    case StoreValue::Kind::TextList:
        return variantList(*value.textList());
    case StoreValue::Kind::DateTime:
        return QVariant(RecordTime::isoText(*value.dateTime()));
    case StoreValue::Kind::BigInt:
        return QVariant(value.bigInt()->toString());
    case StoreValue::Kind::List: {
        QVariantList out;
        for (const StoreValue &element : *value.list()) {
            std::optional<QVariant> converted = variantFromStoreValue(element, error);
            if (!converted) {
                return std::nullopt;
            }
            out.append(std::move(*converted));
        }
        return out;
    }
    case StoreValue::Kind::Map: {
        QVariantMap out;
        for (const auto &[key, element] : *value.map()) {
            std::optional<QVariant> converted = variantFromStoreValue(element, error);
            if (!converted) {
                return std::nullopt;
            }
            out.insert(keyText(key), std::move(*converted));
        }
        return out;
    }
    case StoreValue::Kind::Record:
        break;
    }
    if (error) {
        *error = QStringLiteral("A record has no map form here: %1").arg(value.debugString());
    }
    return std::nullopt;
}
