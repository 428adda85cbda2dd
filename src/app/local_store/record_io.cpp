#include "local_store/record_io.h"

#include "local_store/store_codec.h"

#include <algorithm>

std::vector<std::pair<int, StoreValue>> RecordWriter::sortedFields() &&
{
    // Adapters mostly write their fields in index order already: only sort when they did not.
    const auto byIndex = [](const auto &a, const auto &b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(m_fields.begin(), m_fields.end(), byIndex)) {
        std::stable_sort(m_fields.begin(), m_fields.end(), byIndex);
    }
    return std::move(m_fields);
}

StoreValue RecordReader::value(int index) const
{
    const StoreValue *v = find(index);
    return v ? *v : StoreValue();
}

bool RecordReader::has(int index) const
{
    const StoreValue *v = find(index);
    return v && !v->isNull();
}

void RecordReader::fail(const QString &error)
{
    if (m_error.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("Type error") : error;
    }
}

void RecordReader::typeError(int index, const StoreValue &found)
{
    fail(QStringLiteral("Type error: field %1 of %2 holds %3")
             .arg(index)
             .arg(m_recordName.isEmpty() ? QStringLiteral("a record") : m_recordName,
                  found.isNull() ? QStringLiteral("nothing") : found.debugString().left(80)));
}

StoreValue RawRecordReader::next()
{
    if (!ok()) {
        return {};
    }
    std::optional<StoreValue> value = m_decoder.readValue();
    if (!value) {
        fail(m_decoder.error());
        return {};
    }
    return std::move(*value);
}

void RawRecordReader::fail(const QString &error)
{
    if (m_error.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("Type error") : error;
    }
}

bool RawRecordReader::ok() const
{
    return m_error.isEmpty();
}

QString RawRecordReader::error() const
{
    return m_error;
}
