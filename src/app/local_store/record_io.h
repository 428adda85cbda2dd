#pragma once

#include "local_store/store_value.h"

#include <QString>

#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

class TypeRegistry;
class ValueDecoder;
struct RecordAdapter;

// Writes tagged values at the end of a byte array: the counterpart of ValueDecoder (see
// StoreCodec for the form). Records are written through their adapters straight into the
// bytes, without building a StoreValue of their fields. The first failure is kept and nothing
// more is written after it; the caller cuts the bytes back.
class ValueEncoder
{
public:
    ValueEncoder(QByteArray &out, const TypeRegistry &registry);
    Q_DISABLE_COPY_MOVE(ValueEncoder)

    // The tagged form of StoreValue::from(value).
    template<class T> void write(const T &value);
    void writeValue(const StoreValue &value);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    void fail(const QString &error);

private:
    friend class RecordWriter;

    // The tagged form of a record of the given C++ type, through its adapter.
    void writeRecord(std::type_index type, const void *record);

    void writeNull();
    void writeInt(qint64 value);
    void writeDouble(double value);
    void writeBool(bool value);
    void writeText(QStringView text);
    void writeBytes(const QByteArray &bytes);
    void writeDateTime(const DateTime &time);
    void writeBoolList(const QList<bool> &list);
    void writeTextList(const QStringList &list);
    // The tag and count of a list of any values; false (and a failure) when it is too long.
    bool beginList(qsizetype count);

    // Where a field of a record being written starts (its index byte), by index.
    struct FieldSpan
    {
        int index = 0;
        qsizetype start = 0;
    };

    // The adapter of a C++ type, from the few types met so far; the registry's lookup compares
    // mangled names.
    const RecordAdapter *adapterFor(std::type_index type);

    QByteArray &m_out;
    const TypeRegistry &m_registry;
    QString m_error;
    // The types met so far, by the address of their name, and their adapters.
    std::vector<std::pair<const char *, const RecordAdapter *>> m_adapters;
    // The fields of the records being written, the innermost record's last.
    std::vector<FieldSpan> m_fields;
};

// Writes the fields of one record in its stored form: a count byte, then per field its index
// and its tagged value, in ascending index order. An adapter's write function calls write()
// once per field of its record; the order of the calls does not matter (fields written out of
// order are put in order when the record is done, repeated indices in the order written).
//
//     [](RecordWriter &w, const Exam &e) {
//         w.write(0, e.name);      // QString -> text
//         w.write(1, e.duration);  // qint64 -> integer
//         w.write(11, e.essay);    // std::optional<Essay> -> record or null
//     }
class RecordWriter
{
public:
    // Any type that StoreValue::from accepts, written as from(value) would be.
    template<class T> void write(int index, const T &value);
    void writeValue(int index, const StoreValue &value);

private:
    friend class ValueEncoder;
    RecordWriter(ValueEncoder &encoder, const QString &recordName);
    Q_DISABLE_COPY_MOVE(RecordWriter)

    // Writes the field's index; false when nothing is to be written (an earlier failure, or an
    // index outside 0..255).
    bool beginField(int index);
    // The count in place and the fields in index order.
    void finish();

    ValueEncoder &m_encoder;
    const QString &m_recordName;
    qsizetype m_countAt = 0;
    size_t m_firstField = 0; // this record's first entry in the encoder's field spans
    int m_lastIndex = -1;
    bool m_inOrder = true;
};

// The fields of one stored record, read into a table by index. A later pair with the same
// index replaces an earlier one; a missing index reads as null.
//
// An adapter's read function takes what it needs and returns nothing when the record cannot
// be built; the first failure is kept as the reader's error:
//
//     [](RecordReader &r) -> std::optional<Exam> {
//         Exam e;
//         e.name = r.required<QString>(0);
//         e.essay = r.optional<Essay>(11);
//         if (!r.ok()) { return std::nullopt; }
//         return e;
//     }
class RecordReader
{
public:
    // Field index and value, each index once.
    using Fields = std::vector<std::pair<int, StoreValue>>;

    RecordReader() = default;
    RecordReader(QString recordName, Fields fields)
        : m_recordName(std::move(recordName))
        , m_fields(std::move(fields))
    {}

    // The value of a field; null when the index is missing.
    StoreValue value(int index) const;
    // Whether the field is present and not null.
    bool has(int index) const;
    const Fields &fields() const { return m_fields; }

    // A required field: a missing or null field or one of another kind records a type error
    // and gives T{}.
    template<class T> T required(int index)
    {
        const StoreValue *v = find(index);
        if (v && !v->isNull()) {
            if (std::optional<T> result = v->as<T>()) {
                return std::move(*result);
            }
        }
        typeError(index, v ? *v : StoreValue());
        return T{};
    }
    // An optional field: missing or null gives nothing; another kind records a type error.
    template<class T> std::optional<T> optional(int index)
    {
        const StoreValue *v = find(index);
        if (!v || v->isNull()) {
            return std::nullopt;
        }
        std::optional<T> result = v->as<T>();
        if (!result) {
            typeError(index, *v);
        }
        return result;
    }

    // Records a failure (the first one is kept).
    void fail(const QString &error);
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    const StoreValue *find(int index) const
    {
        for (const auto &field : m_fields) {
            if (field.first == index) {
                return &field.second;
            }
        }
        return nullptr;
    }
    void typeError(int index, const StoreValue &found);

    QString m_recordName;
    Fields m_fields;
    QString m_error;
};

// The raw stored form used by the two recycle-bin entries: tagged values one after another,
// without a count or indices.
class RawRecordWriter
{
public:
    template<class T> void write(const T &value);
    void writeValue(const StoreValue &value);

private:
    friend class ValueEncoder;
    explicit RawRecordWriter(ValueEncoder &encoder)
        : m_encoder(encoder)
    {}
    Q_DISABLE_COPY_MOVE(RawRecordWriter)

    ValueEncoder &m_encoder;
};

// Reads the tagged values of a raw stored form in order. A short or damaged byte sequence
// records the store's read error and gives null.
class RawRecordReader
{
public:
    explicit RawRecordReader(ValueDecoder &decoder)
        : m_decoder(decoder)
    {}

    StoreValue next();
    // The next value as T; another kind records a type error and gives T{}.
    template<class T> T next()
    {
        const StoreValue v = next();
        if (!ok()) {
            return T{};
        }
        if (std::optional<T> result = v.isNull() ? std::nullopt : v.as<T>()) {
            return std::move(*result);
        }
        fail(QStringLiteral("Type error: unexpected %1 in a stored record").arg(v.debugString()));
        return T{};
    }

    void fail(const QString &error);
    bool ok() const;
    QString error() const;

private:
    ValueDecoder &m_decoder;
    QString m_error;
};

// ---- implementation of the templates ----

namespace store_value_detail {

// Whether StoreValue::from(T) makes a list of any values (tag 10), not a typed list.
template<class T> constexpr bool isListOfValues()
{
    if constexpr (IsSequence<T>::value) {
        using E = typename IsSequence<T>::Element;
        return !std::is_arithmetic_v<E> && !std::is_same_v<E, QString>;
    } else {
        return false;
    }
}

} // namespace store_value_detail

template<class T> void ValueEncoder::write(const T &value)
{
    using namespace store_value_detail;
    if (!ok()) {
        return;
    }
    if constexpr (std::is_same_v<T, StoreValue>) {
        writeValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writeBool(value);
    } else if constexpr (isInteger<T>) {
        writeInt(static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        writeDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, QString>) {
        writeText(value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        writeBytes(value);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        writeDateTime(value);
    } else if constexpr (IsOptional<T>::value) {
        if (value) {
            write(*value);
        } else {
            writeNull();
        }
    } else if constexpr (std::is_same_v<T, QList<bool>>) {
        writeBoolList(value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        writeTextList(value);
    } else if constexpr (isListOfValues<T>()) {
        if (beginList(qsizetype(value.size()))) {
            for (const auto &element : value) {
                write(element);
            }
        }
    } else if constexpr (isRecord<T>) {
        writeRecord(typeid(T), &value);
    } else {
        // The typed lists of numbers, texts from character arrays, big integers, lists and maps
        // of values, and records held as StoreRecord.
        writeValue(StoreValue::from(value));
    }
}

template<class T> void RecordWriter::write(int index, const T &value)
{
    if (beginField(index)) {
        m_encoder.write(value);
    }
}

template<class T> void RawRecordWriter::write(const T &value)
{
    m_encoder.write(value);
}
