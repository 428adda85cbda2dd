#pragma once

#include "core/datetime.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

class StoreValue;

// A list of any values (stored with tag 10).
using StoreList = std::vector<StoreValue>;
// A map: key/value pairs in their iteration order (stored with tag 11).
using StoreMap = std::vector<std::pair<StoreValue, StoreValue>>;

// An integer of any size, kept as its canonical decimal text ("-123", "0"; no "+", no
// leading zeros). Stored with tag 17.
class StoreBigInt
{
public:
    StoreBigInt()
        : m_text(QStringLiteral("0"))
    {}
    // Accepts surrounding white space, an optional "+" or "-" and at least one digit.
    static std::optional<StoreBigInt> fromText(QStringView text);
    static StoreBigInt fromInt(qint64 value);

    const QString &toString() const { return m_text; }
    friend bool operator==(const StoreBigInt &, const StoreBigInt &) = default;

private:
    QString m_text;
};

// An application record held by type: a shared, immutable T together with its C++ type.
// The type id under which it is stored comes from the TypeRegistry when it is written.
class StoreRecord
{
public:
    template<class T> static StoreRecord make(T value)
    {
        StoreRecord record(typeid(T), std::make_shared<const T>(std::move(value)));
        if constexpr (std::equality_comparable<T>) {
            record.m_equals = [](const void *a, const void *b) {
                return *static_cast<const T *>(a) == *static_cast<const T *>(b);
            };
        }
        return record;
    }

    std::type_index type() const { return m_type; }
    template<class T> bool is() const { return m_type == std::type_index(typeid(T)); }
    // The record when it is a T, else nullptr.
    template<class T> const T *get() const
    {
        return is<T>() ? static_cast<const T *>(m_data.get()) : nullptr;
    }
    const void *data() const { return m_data.get(); }

    // Same type and, where T has ==, equal values; otherwise the same shared object.
    friend bool operator==(const StoreRecord &a, const StoreRecord &b);

private:
    StoreRecord(std::type_index type, std::shared_ptr<const void> data)
        : m_type(type)
        , m_data(std::move(data))
    {}

    std::type_index m_type;
    std::shared_ptr<const void> m_data;
    bool (*m_equals)(const void *, const void *) = nullptr;
};

// One value of a store: what a tagged value of the file form can hold.
//
// Integers (int64) and doubles stay apart, as do the typed lists (integers, doubles, bools,
// texts, bytes) and lists of any values. A default-constructed value is null.
//
// Build values with the from...() factories or the generic StoreValue::from(x), which maps
//   bool -> Bool, integral types -> Int, floating types -> Double, QString -> Text,
//   QByteArray -> Bytes, QList<integral> -> IntList, QList<double> -> DoubleList,
//   QList<bool> -> BoolList, QStringList -> TextList, StoreList -> List, StoreMap -> Map,
//   DateTime, StoreBigInt, std::optional<X> -> null or from(X), QList<X>/std::vector<X> of any
//   other X -> List of from(X), and any other type -> a record (its adapter must be registered
//   before it is written).
// Read them back with as<T>(), the inverse of from(): nothing when the value holds another kind.
// Typed lists are also read from a List whose elements all have that kind, as a reader of
// older files must (a list written without a declared element type).
class StoreValue
{
public:
    enum class Kind {
        Null,
        Int,
        Double,
        Bool,
        Text,
        Bytes,
        IntList,
        DoubleList,
        BoolList,
        TextList,
        List,
        Map,
        DateTime,
        BigInt,
        Record,
    };

    StoreValue() = default;

    static StoreValue null() { return {}; }
    static StoreValue fromInt(qint64 value)
    {
        return StoreValue(Data(std::in_place_index<1>, value));
    }
    static StoreValue fromDouble(double value)
    {
        return StoreValue(Data(std::in_place_index<2>, value));
    }
    static StoreValue fromBool(bool value)
    {
        return StoreValue(Data(std::in_place_index<3>, value));
    }
    static StoreValue fromText(QString value)
    {
        return StoreValue(Data(std::in_place_index<4>, std::move(value)));
    }
    static StoreValue fromBytes(QByteArray value)
    {
        return StoreValue(Data(std::in_place_index<5>, std::move(value)));
    }
    static StoreValue fromIntList(QList<qint64> value)
    {
        return StoreValue(Data(std::in_place_index<6>, std::move(value)));
    }
    static StoreValue fromDoubleList(QList<double> value)
    {
        return StoreValue(Data(std::in_place_index<7>, std::move(value)));
    }
    static StoreValue fromBoolList(QList<bool> value)
    {
        return StoreValue(Data(std::in_place_index<8>, std::move(value)));
    }
    static StoreValue fromTextList(QStringList value)
    {
        return StoreValue(Data(std::in_place_index<9>, std::move(value)));
    }
    static StoreValue fromList(StoreList value)
    {
        return StoreValue(Data(std::in_place_index<10>, std::move(value)));
    }
    static StoreValue fromMap(StoreMap value)
    {
        return StoreValue(Data(std::in_place_index<11>, std::move(value)));
    }
    static StoreValue fromDateTime(DateTime value)
    {
        return StoreValue(Data(std::in_place_index<12>, value));
    }
    static StoreValue fromBigInt(StoreBigInt value)
    {
        return StoreValue(Data(std::in_place_index<13>, std::move(value)));
    }
    static StoreValue fromRecord(StoreRecord value)
    {
        return StoreValue(Data(std::in_place_index<14>, std::move(value)));
    }
    template<class T> static StoreValue fromRecord(T value)
    {
        return fromRecord(StoreRecord::make<T>(std::move(value)));
    }

    template<class T> static StoreValue from(const T &value);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Direct access; nullptr when the value holds another kind.
    const qint64 *intValue() const { return std::get_if<1>(&m_data); }
    const double *doubleValue() const { return std::get_if<2>(&m_data); }
    const bool *boolValue() const { return std::get_if<3>(&m_data); }
    const QString *text() const { return std::get_if<4>(&m_data); }
    const QByteArray *bytes() const { return std::get_if<5>(&m_data); }
    const QList<qint64> *intList() const { return std::get_if<6>(&m_data); }
    const QList<double> *doubleList() const { return std::get_if<7>(&m_data); }
    const QList<bool> *boolList() const { return std::get_if<8>(&m_data); }
    const QStringList *textList() const { return std::get_if<9>(&m_data); }
    const StoreList *list() const { return std::get_if<10>(&m_data); }
    const StoreMap *map() const { return std::get_if<11>(&m_data); }
    const DateTime *dateTime() const { return std::get_if<12>(&m_data); }
    const StoreBigInt *bigInt() const { return std::get_if<13>(&m_data); }
    const StoreRecord *record() const { return std::get_if<14>(&m_data); }

    // The record when the value holds a T, else nullptr.
    template<class T> const T *recordPtr() const
    {
        const StoreRecord *r = record();
        return r ? r->get<T>() : nullptr;
    }

    // The value converted to T (see the class comment), or nothing for another kind.
    template<class T> std::optional<T> as() const;

    friend bool operator==(const StoreValue &a, const StoreValue &b)
    {
        return a.m_data == b.m_data;
    }

    // A short description for logs and test output (records show their C++ type).
    QString debugString() const;

private:
    using Data = std::variant<std::monostate, qint64, double, bool, QString, QByteArray,
                              QList<qint64>, QList<double>, QList<bool>, QStringList, StoreList,
                              StoreMap, DateTime, StoreBigInt, StoreRecord>;
    explicit StoreValue(Data data)
        : m_data(std::move(data))
    {}

    Data m_data;
};

// A key of a store entry: an unsigned 32-bit integer or a text. Integer keys sort before text
// keys; texts sort by UTF-16 code units ("A" < "B" < "a").
class StoreKey
{
public:
    StoreKey()
        : m_key(quint32(0))
    {}
    StoreKey(quint32 key)
        : m_key(key)
    {}
    StoreKey(QString key)
        : m_key(std::move(key))
    {}
    StoreKey(const char *key)
        : m_key(QString::fromUtf8(key))
    {}

    bool isInt() const { return m_key.index() == 0; }
    bool isText() const { return m_key.index() == 1; }
    quint32 toInt() const { return isInt() ? std::get<0>(m_key) : 0; }
    QString toText() const { return isText() ? std::get<1>(m_key) : QString(); }
    // The key as shown in logs and messages.
    QString toString() const { return isText() ? toText() : QString::number(toInt()); }

    friend bool operator==(const StoreKey &, const StoreKey &) = default;
    friend std::strong_ordering operator<=>(const StoreKey &a, const StoreKey &b);

private:
    std::variant<quint32, QString> m_key;
};

size_t qHash(const StoreKey &key, size_t seed = 0);

Q_DECLARE_METATYPE(StoreKey)
Q_DECLARE_METATYPE(StoreValue)

// ---- implementation of the generic conversions ----

namespace store_value_detail {

template<class T> struct IsOptional : std::false_type
{};
template<class T> struct IsOptional<std::optional<T>> : std::true_type
{
    using Inner = T;
};
template<class T> struct IsSequence : std::false_type
{};
template<class T> struct IsSequence<QList<T>> : std::true_type
{
    using Element = T;
};
template<class T> struct IsSequence<std::vector<T>> : std::true_type
{
    using Element = T;
};

template<class T> constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Whether StoreValue::from(T) makes a record of T: a type without a form of its own.
template<class T>
constexpr bool isRecord =
    !(std::is_same_v<T, StoreValue> || std::is_same_v<T, std::nullopt_t> ||
      std::is_same_v<T, std::monostate> || std::is_arithmetic_v<T> || std::is_same_v<T, QString> ||
      std::is_convertible_v<T, const char *> || std::is_same_v<T, QByteArray> ||
      std::is_same_v<T, DateTime> || std::is_same_v<T, StoreBigInt> ||
      std::is_same_v<T, StoreRecord> || std::is_same_v<T, StoreList> ||
      std::is_same_v<T, StoreMap> || IsOptional<T>::value || IsSequence<T>::value ||
      std::is_same_v<T, QDateTime> || std::is_pointer_v<T>);

} // namespace store_value_detail

template<class T> StoreValue StoreValue::from(const T &value)
{
    using namespace store_value_detail;
    if constexpr (std::is_same_v<T, StoreValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::monostate>) {
        return {};
    } else if constexpr (std::is_same_v<T, bool>) {
        return fromBool(value);
    } else if constexpr (isInteger<T>) {
        return fromInt(static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return fromDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, QString>) {
        return fromText(value);
    } else if constexpr (std::is_convertible_v<T, const char *>) {
        return fromText(QString::fromUtf8(value));
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return fromBytes(value);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return fromDateTime(value);
    } else if constexpr (std::is_same_v<T, StoreBigInt>) {
        return fromBigInt(value);
    } else if constexpr (std::is_same_v<T, StoreRecord>) {
        return fromRecord(value);
    } else if constexpr (std::is_same_v<T, StoreList>) {
        return fromList(value);
    } else if constexpr (std::is_same_v<T, StoreMap>) {
        return fromMap(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? from(*value) : StoreValue();
    } else if constexpr (IsSequence<T>::value) {
        using E = typename IsSequence<T>::Element;
        if constexpr (std::is_same_v<E, bool>) {
            return fromBoolList(QList<bool>(value.begin(), value.end()));
        } else if constexpr (isInteger<E>) {
            QList<qint64> list;
            list.reserve(qsizetype(value.size()));
            for (const auto &element : value) {
                list.append(static_cast<qint64>(element));
            }
            return fromIntList(std::move(list));
        } else if constexpr (std::is_floating_point_v<E>) {
            return fromDoubleList(QList<double>(value.begin(), value.end()));
        } else if constexpr (std::is_same_v<E, QString>) {
            return fromTextList(QStringList(value.begin(), value.end()));
        } else {
            StoreList list;
            list.reserve(size_t(value.size()));
            for (const auto &element : value) {
                list.push_back(from(element));
            }
            return fromList(std::move(list));
        }
    } else {
        static_assert(!std::is_same_v<T, QDateTime>, "store a DateTime, not a QDateTime");
        static_assert(!std::is_pointer_v<T>, "a pointer is not a storable value");
        static_assert(isRecord<T>);
        return fromRecord(StoreRecord::make<T>(value));
    }
}

template<class T> std::optional<T> StoreValue::as() const
{
    using namespace store_value_detail;
    if constexpr (std::is_same_v<T, StoreValue>) {
        return *this;
    } else if constexpr (std::is_same_v<T, bool>) {
        return boolValue() ? std::optional<T>(*boolValue()) : std::nullopt;
    } else if constexpr (isInteger<T>) {
        const qint64 *v = intValue();
        if (!v || *v < qint64(std::numeric_limits<T>::min()) ||
            (*v > 0 && quint64(*v) > quint64(std::numeric_limits<T>::max()))) {
            return std::nullopt;
        }
        return static_cast<T>(*v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return doubleValue() ? std::optional<T>(T(*doubleValue())) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QString>) {
        return text() ? std::optional<T>(*text()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return bytes() ? std::optional<T>(*bytes()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return dateTime() ? std::optional<T>(*dateTime()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, StoreBigInt>) {
        return bigInt() ? std::optional<T>(*bigInt()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, StoreRecord>) {
        return record() ? std::optional<T>(*record()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, StoreMap>) {
        return map() ? std::optional<T>(*map()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, StoreList>) {
        // Any list reads as a list of values.
        if (const StoreList *l = list()) {
            return *l;
        }
        StoreList result;
        auto copy = [&result](const auto &typed) {
            result.reserve(size_t(typed.size()));
            for (const auto &element : typed) {
                result.push_back(from(element));
            }
        };
        if (const auto *l = intList()) {
            copy(*l);
        } else if (const auto *l = doubleList()) {
            copy(*l);
        } else if (const auto *l = boolList()) {
            copy(*l);
        } else if (const auto *l = textList()) {
            copy(*l);
        } else if (const auto *b = bytes()) {
            for (char c : *b) {
                result.push_back(fromInt(quint8(c)));
            }
        } else {
            return std::nullopt;
        }
        return result;
    } else if constexpr (IsOptional<T>::value) {
        using Inner = typename IsOptional<T>::Inner;
        if (isNull()) {
            return T(std::nullopt);
        }
        std::optional<Inner> inner = as<Inner>();
        if (!inner) {
            return std::nullopt;
        }
        return T(std::move(*inner));
    } else if constexpr (IsSequence<T>::value) {
        using E = typename IsSequence<T>::Element;
        T result;
        // The exact list types share their data instead of copying it.
        if constexpr (std::is_same_v<T, QList<bool>>) {
            if (const auto *l = boolList()) {
                return *l;
            }
        } else if constexpr (std::is_same_v<T, QList<qint64>>) {
            if (const auto *l = intList()) {
                return *l;
            }
        } else if constexpr (std::is_same_v<T, QList<double>>) {
            if (const auto *l = doubleList()) {
                return *l;
            }
        } else if constexpr (std::is_same_v<T, QStringList>) {
            if (const auto *l = textList()) {
                return *l;
            }
        }
        if constexpr (std::is_same_v<E, bool>) {
            if (const auto *l = boolList()) {
                return T(l->begin(), l->end());
            }
        } else if constexpr (isInteger<E>) {
            if (const auto *l = intList()) {
                for (qint64 v : *l) {
                    const auto e = fromInt(v).as<E>();
                    if (!e) {
                        return std::nullopt;
                    }
                    result.push_back(*e);
                }
                return result;
            }
            if (const auto *b = bytes()) {
                for (char c : *b) {
                    result.push_back(E(quint8(c)));
                }
                return result;
            }
        } else if constexpr (std::is_floating_point_v<E>) {
            if (const auto *l = doubleList()) {
                return T(l->begin(), l->end());
            }
        } else if constexpr (std::is_same_v<E, QString>) {
            if (const auto *l = textList()) {
                return T(l->begin(), l->end());
            }
        }
        const StoreList *l = list();
        if (!l) {
            return std::nullopt;
        }
        result.reserve(decltype(result.size())(l->size()));
        for (const StoreValue &element : *l) {
            std::optional<E> e = element.as<E>();
            if (!e) {
                return std::nullopt;
            }
            result.push_back(std::move(*e));
        }
        return result;
    } else {
        const T *r = recordPtr<T>();
        return r ? std::optional<T>(*r) : std::nullopt;
    }
}
