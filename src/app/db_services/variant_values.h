#pragma once

#include "local_store/store_value.h"

#include <QString>
#include <QVariant>

#include <optional>

// Map forms (text keys; texts, numbers, booleans, nulls, lists and maps) to and from the values
// of an untyped store. Maps are stored as maps, lists as lists of any values.
std::optional<StoreValue> storeValueFromVariant(const QVariant &value, QString *error);
// Lists of any kind read as QVariantList, maps as QVariantMap with their keys as texts.
std::optional<QVariant> variantFromStoreValue(const StoreValue &value, QString *error);
