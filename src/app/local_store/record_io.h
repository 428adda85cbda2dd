#pragma once

#include "local_store/store_value.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class ValueDecoder;

// Collects the fields of one record for its stored form: a count byte, then per field its
// index and its tagged value, in ascending index order. An adapter's write function calls
// write() once per field of its record; the order of the calls does not matter.
//
//     [](RecordWriter &w, const Exam &e) {
//         w.write(0, e.name);      // QString -> text
//         w.write(1, e.duration);  // qint64 -> integer
//         w.write(11, e.essay);    // std::optional<Essay> -> record or null
//     }
class RecordWriter
{
public:
    void writeValue(int index, StoreValue value) { m_fields.emplace_back(index, std::move(value)); }
    // Any type that StoreValue::from accepts.
    template<class T> void write(int index, const T &value)
    {
        writeValue(index, StoreValue::from(value));
    }

    // The fields sorted by index (stable for repeated indices), taken out of the writer.
    std::vector<std::pair<int, StoreValue>> sortedFields() &&;

private:
    std::vector<std::pair<int, StoreValue>> m_fields;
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
    void writeValue(StoreValue value) { m_values.push_back(std::move(value)); }
    template<class T> void write(const T &value) { writeValue(StoreValue::from(value)); }
    const std::vector<StoreValue> &values() const { return m_values; }

private:
    std::vector<StoreValue> m_values;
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
