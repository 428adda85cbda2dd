/*
 * Writes a record's fields straight into the encoder's byte array, and hands stored fields back to
 * adapters. A record writer reserves a count byte, appends an index byte and a tagged value per
 * field, and finish() then fills in the count and sorts, so it must run after the last field.
 * Nested records share the encoder's one list of field spans. On both sides the first error is
 * kept.
 */
#include "local_store/record_io.h"

#include "local_store/store_codec.h"

#include <algorithm>
#include <cstring>

RecordWriter::RecordWriter(ValueEncoder &encoder, const QString &recordName)
    : m_encoder(encoder)
    , m_recordName(recordName)
    , m_countAt(encoder.m_out.size())
    , m_firstField(encoder.m_fields.size())
{
    if (m_encoder.m_fields.capacity() == 0) {
        m_encoder.m_fields.reserve(64); // deeper than any record nests, times its fields
    }
    m_encoder.m_out.append('\0'); // the count, once it is known
}

bool RecordWriter::beginField(int index)
{
    if (!m_encoder.ok()) {
        return false;
    }
    // The index is stored in one byte: 256 would be written as 0.
    if (index < 0 || index > 255) {
        m_encoder.fail(
            QStringLiteral("Field index %1 of %2 is outside 0..255").arg(index).arg(m_recordName));
        return false;
    }
    // Equal indices still count as in order; writing 0, 11, 5 clears the flag at 5.
    if (index < m_lastIndex) {
        m_inOrder = false;
    }
    m_lastIndex = index;
    // Recorded before the index byte is appended, so a later move takes index and value together.
    m_encoder.m_fields.push_back({index, m_encoder.m_out.size()});
    m_encoder.m_out.append(char(index));
    return true;
}

void RecordWriter::finish()
{
    std::vector<ValueEncoder::FieldSpan> &fields = m_encoder.m_fields;
    QByteArray &out = m_encoder.m_out;
    // Nested records have removed their own spans by now, so the rest from m_firstField on are
    // this record's.
    const size_t count = fields.size() - m_firstField;
    if (m_encoder.ok() && count > 255) {
        m_encoder.fail(QStringLiteral("%1 has more than 255 fields").arg(m_recordName));
    }
    if (m_encoder.ok()) {
        out[m_countAt] = char(count);
    }
    if (m_encoder.ok() && !m_inOrder) {
        // Adapters mostly write their fields in index order: only then are they moved.
        struct Field
        {
            int index;
            qsizetype start;
            qsizetype end;
        };
        std::vector<Field> sorted;
        sorted.reserve(count);
        for (size_t i = m_firstField; i < fields.size(); ++i) {
            // A field ends where the next one starts, the last at the end of the array: starts 1,
            // 6 and 9 in 12 bytes give lengths 5, 3 and 3.
            const qsizetype end = i + 1 < fields.size() ? fields[i + 1].start : out.size();
            sorted.push_back({fields[i].index, fields[i].start, end});
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Field &a, const Field &b) { return a.index < b.index; });
        const qsizetype begin = sorted.empty() ? out.size() : fields[m_firstField].start;
        QByteArray inOrder;
        inOrder.reserve(out.size() - begin);
        for (const Field &field : sorted) {
            inOrder.append(out.constData() + field.start, field.end - field.start);
        }
        // The same bytes in another order, so they fit exactly and the count byte before them
        // stays.
        std::memcpy(out.data() + begin, inOrder.constData(), size_t(inOrder.size()));
    }
    // Done after a failure too, so that an enclosing record finds its own spans last again.
    fields.resize(m_firstField);
}

void RecordWriter::writeValue(int index, const StoreValue &value)
{
    if (beginField(index)) {
        m_encoder.writeValue(value);
    }
}

void RawRecordWriter::writeValue(const StoreValue &value)
{
    m_encoder.writeValue(value);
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
    // An empty message would leave ok() true, hence the default text.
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
    // Null can also be a stored value, so callers tell a failure by ok().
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
