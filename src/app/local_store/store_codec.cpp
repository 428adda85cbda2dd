/*
 * Converts store values, keys and whole frames to bytes and back, and walks a file of frames to
 * find where its good part ends. On the way out, ValueEncoder writes a value as a tag byte and a
 * body into a buffer of the thread, and sealFrame() puts length, key and checksum around it,
 * encrypting it if there is a cipher. On the way in, scanFrames() checks length and checksum
 * before ValueDecoder reads the key and, on request, the value. Encoder and decoder each keep
 * their first error, which the outermost call reports. The two must change together, as the bytes
 * carry no format version.
 */
#include "local_store/store_codec.h"

#include "local_store/record_io.h"
#include "local_store/store_cipher.h"
#include "local_store/type_registry.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Nested lists, maps and records deeper than this are not read (no real record nests so
// deep; a damaged file must not exhaust the stack).
constexpr int maxDepth = 200;

// The first byte of a stored value. The numbers are part of the file format, so changing one makes
// existing stores unreadable. Tags from 32 up are records, tag = type id + 32: type id 5 is stored
// as 37, and 223 is the highest id that still fits the byte. TagLocalDateTime is read but not
// written here, since writeDateTime() uses TagDateTime with a UTC flag. checkTag() relies on the
// tags 0 to 11 having no gap.
enum Tag : quint8 {
    TagNull = 0,
    TagInt = 1,
    TagDouble = 2,
    TagBool = 3,
    TagText = 4,
    TagBytes = 5,
    TagIntList = 6,
    TagDoubleList = 7,
    TagBoolList = 8,
    TagTextList = 9,
    TagList = 10,
    TagMap = 11,
    TagReferences = 12,
    TagLocalDateTime = 16,
    TagBigInt = 17,
    TagDateTime = 18,
    TagFirstRecord = 32,
};

void putU8(QByteArray &out, quint8 value)
{
    out.append(char(value));
}

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Stores the bit pattern, not a converted number, so negative zero and infinities come back as
// they were. memcpy is the defined way to get at the bits; a pointer cast would break the aliasing
// rules.
void putF64(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

// Counts and byte lengths take four bytes in the format, while qsizetype is usually 64 bits wide,
// so a larger count must be refused before the narrowing cast.
bool fitsCount(qsizetype count)
{
    return count >= 0 && quint64(count) <= std::numeric_limits<quint32>::max();
}

// Appends nothing when the count does not fit. The callers have already written their tag by then,
// so after a failure the buffer ends in an incomplete value and must be dropped.
bool putCount(QByteArray &out, qsizetype count)
{
    if (!fitsCount(count)) {
        return false;
    }
    putU32(out, quint32(count));
    return true;
}

// Appends the byte count and the UTF-8 of text, encoded in place. The bytes are those of
// QString::toUtf8(): a surrogate without its pair becomes '?'.
bool putUtf8(QByteArray &out, QStringView text)
{
    // An index, not a pointer: the resize below may move the buffer. It marks where the count goes
    // and where to cut back to on failure.
    const qsizetype at = out.size();
    // Room for the count and the worst case, three bytes per UTF-16 unit; a surrogate pair needs
    // four bytes for two units and so stays below that. The loop can then write without checking
    // for space. For the single character U+00E9 this reserves 4 + 3 bytes, of which 4 + 2 remain
    // at the end.
    out.resize(at + 4 + text.size() * 3);
    auto *const begin = reinterpret_cast<uchar *>(out.data()) + at + 4;
    uchar *dst = begin;
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
        // Four ASCII characters at a time.
        while (end - src >= 4) {
            quint64 units;
            std::memcpy(&units, src, sizeof units);
            // The mask covers bits 7 to 15 of each 16-bit unit, so one set bit means that at least
            // one of the four units is not ASCII. Each unit has the same mask, which makes the
            // test independent of the byte order.
            if (units & 0xff80ff80ff80ff80ULL) {
                break;
            }
            dst[0] = uchar(src[0]);
            dst[1] = uchar(src[1]);
            dst[2] = uchar(src[2]);
            dst[3] = uchar(src[3]);
            dst += 4;
            src += 4;
        }
        if (src == end) {
            break;
        }
        // Encodes one character the long way, after which the outer loop tries the fast path
        // again. U+00E9 takes the two-byte branch: 0xc0 | 3 gives C3 and 0x80 | 0x29 gives A9.
        const char16_t u = *src++;
        if (u < 0x80) {
            *dst++ = uchar(u);
        } else if (u < 0x800) {
            *dst++ = uchar(0xc0 | (u >> 6));
            *dst++ = uchar(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *dst++ = uchar(0xe0 | (u >> 12));
            *dst++ = uchar(0x80 | ((u >> 6) & 0x3f));
            *dst++ = uchar(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // Takes the low surrogate as well, so that the next round does not see it as an
            // unpaired one. The pair D83D DE00 is U+1F600 and comes out as F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            *dst++ = uchar(0xf0 | (c >> 18));
            *dst++ = uchar(0x80 | ((c >> 12) & 0x3f));
            *dst++ = uchar(0x80 | ((c >> 6) & 0x3f));
            *dst++ = uchar(0x80 | (c & 0x3f));
        } else {
            *dst++ = '?';
        }
    }
    // The byte count is known only now, which is why its four bytes were left open in front of the
    // text and are filled in below.
    const qsizetype count = dst - begin;
    if (!fitsCount(count)) {
        // Takes back the open count and the text, so a failed call leaves out as it was.
        out.truncate(at);
        return false;
    }
    qToLittleEndian(quint32(count), out.data() + at);
    out.truncate(at + 4 + count);
    return true;
}

QString tooLarge()
{
    return QStringLiteral("The value is too large for the store format");
}

} // namespace

ValueEncoder::ValueEncoder(QByteArray &out, const TypeRegistry &registry)
    : m_out(out)
    , m_registry(registry)
{}

// Keeps the first error, as later ones are mostly its consequences. An empty text is replaced,
// because m_error being empty is what marks the encoder as not yet failed here.
void ValueEncoder::fail(const QString &error)
{
    if (m_error.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("The value cannot be written") : error;
    }
}

void ValueEncoder::writeNull()
{
    putU8(m_out, TagNull);
}

// Integers are stored as 64-bit floating point numbers, so they are exact up to 2^53 in magnitude;
// beyond that they are rounded to the nearest double. 9007199254740993 is stored as
// 9007199254740992.
void ValueEncoder::writeInt(qint64 value)
{
    putU8(m_out, TagInt);
    putF64(m_out, double(value));
}

void ValueEncoder::writeDouble(double value)
{
    putU8(m_out, TagDouble);
    putF64(m_out, value);
}

void ValueEncoder::writeBool(bool value)
{
    putU8(m_out, TagBool);
    putU8(m_out, value ? 1 : 0);
}

void ValueEncoder::writeText(QStringView text)
{
    putU8(m_out, TagText);
    if (!putUtf8(m_out, text)) {
        fail(tooLarge());
    }
}

void ValueEncoder::writeBytes(const QByteArray &bytes)
{
    putU8(m_out, TagBytes);
    if (!putCount(m_out, bytes.size())) {
        fail(tooLarge());
        return;
    }
    m_out.append(bytes);
}

// Milliseconds first, then the UTC flag: the TagDateTime case of readTagged() reads them in this
// order.
void ValueEncoder::writeDateTime(const DateTime &time)
{
    putU8(m_out, TagDateTime);
    putF64(m_out, double(time.msecsSinceEpoch()));
    putU8(m_out, time.isUtc() ? 1 : 0);
}

void ValueEncoder::writeBoolList(const QList<bool> &list)
{
    putU8(m_out, TagBoolList);
    if (!putCount(m_out, list.size())) {
        fail(tooLarge());
        return;
    }
    for (bool element : list) {
        putU8(m_out, element ? 1 : 0);
    }
}

// The elements carry no tag of their own, just a byte count and the text, unlike those of a
// TagList.
void ValueEncoder::writeTextList(const QStringList &list)
{
    putU8(m_out, TagTextList);
    if (!putCount(m_out, list.size())) {
        fail(tooLarge());
        return;
    }
    for (const QString &element : list) {
        if (!putUtf8(m_out, element)) {
            fail(tooLarge());
            return;
        }
    }
}

// Writes the head of a list and leaves the elements to the caller, who must then write exactly
// count tagged values. The reader goes by the count alone, so one value too few or too many shifts
// everything behind it.
bool ValueEncoder::beginList(qsizetype count)
{
    putU8(m_out, TagList);
    if (!putCount(m_out, count)) {
        fail(tooLarge());
        return false;
    }
    return true;
}

// Looks in a small list of this encoder before asking the registry, which pays off when a list
// holds many records of one type. The names are compared by address, without reading the text; if
// the same type shows up with a second address, it merely gets a second entry. Types without an
// adapter are not remembered.
const RecordAdapter *ValueEncoder::adapterFor(std::type_index type)
{
    // One name per type: the same address is the same type (another address may be too).
    const char *name = type.name();
    for (const auto &[known, adapter] : m_adapters) {
        if (known == name) {
            return adapter;
        }
    }
    const RecordAdapter *adapter = m_registry.adapterForType(type);
    if (adapter) {
        m_adapters.emplace_back(name, adapter);
    }
    return adapter;
}

void ValueEncoder::writeRecord(std::type_index type, const void *record)
{
    if (!ok()) {
        return;
    }
    const RecordAdapter *adapter = adapterFor(type);
    if (!adapter) {
        fail(
            QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                .arg(QString::fromLatin1(type.name())));
        return;
    }
    // The tag must be in the buffer before the adapter runs, since the adapter appends the body
    // directly behind it. The cast keeps the number intact for type ids up to 223.
    putU8(m_out, quint8(adapter->typeId + TagFirstRecord));
    // A raw adapter lays out its whole body itself, with no field count or indexes added here, and
    // readRecord() hands it back to readRaw(). Whether a type is raw is not stored, so switching
    // an adapter between the two forms changes the format of its records.
    if (adapter->raw) {
        RawRecordWriter writer(*this);
        adapter->writeRaw(writer, record);
        return;
    }
    // For the other adapters readRecord() expects a byte with the number of fields and then pairs
    // of index byte and tagged value.
    RecordWriter writer(*this, adapter->typeName);
    adapter->write(writer, record);
    writer.finish();
}

void ValueEncoder::writeValue(const StoreValue &value)
{
    // Once something has failed, the loops over lists and maps below run through without writing,
    // because each nested call returns here. The bytes written before the failure stay in the
    // buffer; the callers discard them.
    if (!ok()) {
        return;
    }
    switch (value.kind()) {
    case StoreValue::Kind::Null:
        writeNull();
        return;
    case StoreValue::Kind::Int:
        writeInt(*value.intValue());
        return;
    case StoreValue::Kind::Double:
        writeDouble(*value.doubleValue());
        return;
    case StoreValue::Kind::Bool:
        writeBool(*value.boolValue());
        return;
    case StoreValue::Kind::Text:
        writeText(*value.text());
        return;
    case StoreValue::Kind::Bytes:
        writeBytes(*value.bytes());
        return;
    // Typed lists carry one tag for the whole list and then eight bytes per element, so the reader
    // can check the needed size before it starts: 3 integers take 1 + 4 + 24 bytes.
    case StoreValue::Kind::IntList:
        putU8(m_out, TagIntList);
        if (!putCount(m_out, value.intList()->size())) {
            fail(tooLarge());
            return;
        }
        for (qint64 element : *value.intList()) {
            putF64(m_out, double(element));
        }
        return;
    case StoreValue::Kind::DoubleList:
        putU8(m_out, TagDoubleList);
        if (!putCount(m_out, value.doubleList()->size())) {
            fail(tooLarge());
            return;
        }
        for (double element : *value.doubleList()) {
            putF64(m_out, element);
        }
        return;
    case StoreValue::Kind::BoolList:
        writeBoolList(*value.boolList());
        return;
    case StoreValue::Kind::TextList:
        writeTextList(*value.textList());
        return;
    case StoreValue::Kind::List:
        if (beginList(qsizetype(value.list()->size()))) {
            for (const StoreValue &element : *value.list()) {
                writeValue(element);
            }
        }
        return;
    // The count is that of the pairs, not of the values: a map of 2 entries stores the count 2 and
    // then four tagged values, each key directly before its element.
    case StoreValue::Kind::Map:
        putU8(m_out, TagMap);
        if (!putCount(m_out, qsizetype(value.map()->size()))) {
            fail(tooLarge());
            return;
        }
        for (const auto &[key, element] : *value.map()) {
            writeValue(key);
            writeValue(element);
        }
        return;
    case StoreValue::Kind::DateTime:
        writeDateTime(*value.dateTime());
        return;
    case StoreValue::Kind::BigInt: {
        // Stored as decimal text with a one-byte length. The size is checked before the tag is
        // written, so a number that is too long adds nothing to the buffer.
        const QByteArray digits = value.bigInt()->toString().toLatin1();
        if (digits.size() > 255) {
            fail(QStringLiteral("A big integer of more than 255 characters cannot be stored"));
            return;
        }
        putU8(m_out, TagBigInt);
        putU8(m_out, quint8(digits.size()));
        m_out.append(digits);
        return;
    }
    case StoreValue::Kind::Record:
        writeRecord(value.record()->type(), value.record()->data());
        return;
    }
    // Reached when kind() returns a number outside the cases above; without it such a value would
    // leave no bytes and no error.
    fail(QStringLiteral("Unknown value kind"));
}

namespace {} // namespace

namespace StoreCodec {

// Strict check after the Unicode rules: each branch fixes the length of a sequence from its first
// byte, checks that the bytes are there and then excludes the ranges that the bit pattern alone
// would let through. Empty input is valid.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Does no bounds check, so each condition below must compare the index with n before it
        // calls this.
        auto continuation = [&](qsizetype at) {
            return (p[at] & 0xC0) == 0x80;
        };
        if (c < 0xC2) {
            return false; // a stray continuation byte or an overlong two-byte form
        }
        if (c < 0xE0) {
            if (i + 1 >= n || !continuation(i + 1)) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c < 0xF0) {
            if (i + 2 >= n || !continuation(i + 1) || !continuation(i + 2)) {
                return false;
            }
            // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 would spell the
            // surrogate U+D800. The second byte is enough to tell both.
            if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)) {
                return false; // overlong, or a UTF-16 surrogate
            }
            i += 3;
            continue;
        }
        if (c < 0xF5) {
            if (i + 3 >= n || !continuation(i + 1) || !continuation(i + 2) ||
                !continuation(i + 3)) {
                return false;
            }
            // F0 8F BF BF would spell U+FFFF, which fits in three bytes, and F4 90 80 80 would
            // spell U+110000, one past the last code point.
            if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90)) {
                return false; // overlong, or beyond U+10FFFF
            }
            i += 4;
            continue;
        }
        return false;
    }
    return true;
}

// Appends to what out already holds. On failure it cuts off what this call added, so the caller's
// earlier bytes remain intact.
StoreResult writeValue(QByteArray &out, const StoreValue &value, const TypeRegistry &registry)
{
    const qsizetype start = out.size();
    ValueEncoder encoder(out, registry);
    encoder.writeValue(value);
    if (!encoder.ok()) {
        out.truncate(start);
        return StoreResult::failure(encoder.error());
    }
    return StoreResult::success();
}

// An integer key is a 0 byte and four little-endian bytes, so key 1 is 00 01 00 00 00. A text key
// is a 1 byte, a length byte and the UTF-8. The limit is checked before the first append, so a
// refused key leaves out unchanged.
StoreResult writeKey(QByteArray &out, const StoreKey &key)
{
    if (key.isInt()) {
        putU8(out, 0);
        putU32(out, key.toInt());
        return StoreResult::success();
    }
    const QByteArray utf8 = key.toText().toUtf8();
    // The limit counts UTF-8 bytes, not characters: 128 times U+00E9 makes 256 bytes and is
    // refused.
    if (utf8.size() > 255) {
        return StoreResult::failure(QStringLiteral("The key \"%1...\" is longer than 255 bytes")
                                        .arg(key.toText().left(40)));
    }
    putU8(out, 1);
    putU8(out, quint8(utf8.size()));
    out.append(utf8);
    return StoreResult::success();
}

std::optional<StoreValue> readValue(QByteArrayView bytes, const TypeRegistry &registry,
                                    QString *error)
{
    ValueDecoder decoder(bytes, registry);
    std::optional<StoreValue> value = decoder.readValue();
    if (!value && error) {
        *error = decoder.error();
    }
    return value;
}

namespace {

// The value of a frame being built: serialised into a buffer of the thread that stays (warm
// pages, no growth once it fits), and copied or encrypted from there into the frame.
QByteArray &scratch()
{
    // One buffer per thread, so threads can build frames at the same time without a lock. Its
    // content lasts until the next frame is built on the same thread, and therefore the code
    // between filling it and sealFrame() must not build another frame.
    thread_local QByteArray buffer;
    return buffer;
}

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

// The frame of key with plain as its tagged value (nothing for a deletion), built at its final
// size: length, key, the value (encrypted straight into place), checksum.
std::optional<QByteArray> sealFrame(const StoreKey &key, const QByteArray *plain,
                                    const StoreCipher *cipher, QString *error)
{
    QByteArray keyBytes;
    if (StoreResult result = writeKey(keyBytes, key); !result) {
        setError(error, result.error);
        return std::nullopt;
    }
    qsizetype valueSize = 0;
    // A deletion has no value bytes at all, not even an IV when there is a cipher. Otherwise the
    // size must match what encryptInto() writes: 10 plain bytes take 16 + 16, and 16 plain bytes
    // take 16 + 32, since the padding is at least one byte.
    if (plain) {
        valueSize = cipher ? StoreCipher::encryptedSize(plain->size()) : plain->size();
    }
    // The length counts itself and the checksum. Deleting an integer key gives 4 + 5 + 0 + 4 = 13
    // bytes. The sum is made in 64 bits so that it can be compared with the 32-bit limit before it
    // is narrowed.
    const quint64 total = 4 + quint64(keyBytes.size()) + quint64(valueSize) + 4;
    if (total > std::numeric_limits<quint32>::max()) {
        setError(error, QStringLiteral("The value is too large for the store format"));
        return std::nullopt;
    }
    // The memory starts out undefined, so length, key, value and checksum below must together fill
    // the frame without a gap.
    QByteArray frame(qsizetype(total), Qt::Uninitialized);
    char *out = frame.data();
    qToLittleEndian(quint32(total), out);
    std::memcpy(out + 4, keyBytes.constData(), size_t(keyBytes.size()));
    char *value = out + 4 + keyBytes.size();
    if (plain && cipher) {
        if (!cipher->encryptInto(*plain, value)) {
            setError(error, QStringLiteral("Encryption failed"));
            return std::nullopt;
        }
    } else if (plain) {
        std::memcpy(value, plain->constData(), size_t(plain->size()));
    }
    // The checksum covers all bytes before it, the length and the encrypted value included, so it
    // has to be computed last. scanFrames() can thus check a frame without decrypting it.
    const qsizetype checked = qsizetype(total) - 4;
    qToLittleEndian(storeCrc32(QByteArrayView(out, checked), cipher ? cipher->keyChecksum() : 0),
                    out + checked);
    return frame;
}

} // namespace

std::optional<QByteArray> buildFrame(const StoreKey &key, const StoreValue *value,
                                     const TypeRegistry &registry, const StoreCipher *cipher,
                                     QString *error)
{
    // No value means a deletion: the frame ends after its key, which is how scanFrames()
    // recognises it. A stored null is different, as it still has its tag byte.
    if (!value) {
        return sealFrame(key, nullptr, cipher, error);
    }
    QByteArray &plain = scratch();
    // Drops the previous value but keeps the memory for the next one. Without this the new value
    // would land behind the old one.
    plain.resize(0);
    if (StoreResult result = writeValue(plain, *value, registry); !result) {
        setError(error, result.error);
        return std::nullopt;
    }
    return sealFrame(key, &plain, cipher, error);
}

std::optional<QByteArray> buildHeadFrame(const StoreKey &key, int headTypeId, quint32 partKey,
                                         const StoreValue &rest, const TypeRegistry &registry,
                                         const StoreCipher *cipher, QString *error)
{
    QByteArray &plain = scratch();
    plain.resize(0);
    // Writes by hand what readRecord() reads as a record of two fields: 0 is partKey as an
    // integer, 1 is rest. For head type 5 the bytes are 37, 2, 0, 1, eight bytes of partKey, 1 and
    // then the tagged value of rest. The same field indexes must be used by the adapter that reads
    // this type.
    putU8(plain, quint8(headTypeId + TagFirstRecord));
    putU8(plain, 2); // two fields
    putU8(plain, 0);
    putU8(plain, TagInt);
    putF64(plain, double(partKey));
    putU8(plain, 1);
    ValueEncoder encoder(plain, registry);
    encoder.writeValue(rest);
    if (!encoder.ok()) {
        setError(error, encoder.error());
        return std::nullopt;
    }
    return sealFrame(key, &plain, cipher, error);
}

namespace {

// Why a value that starts with tag cannot be read, or an empty text.
QString checkTag(quint8 tag, const TypeRegistry &registry)
{
    // Must accept the same tags as readTagged(). If a new tag is added there but not here, a scan
    // that leaves values undecoded counts its frames as unreadable.
    if (tag <= TagMap || tag == TagLocalDateTime || tag == TagBigInt || tag == TagDateTime) {
        return {};
    }
    if (tag == TagReferences) {
        return QStringLiteral("Lists of references to other stores are not supported");
    }
    if (tag >= TagFirstRecord) {
        if (registry.adapterForTypeId(tag - TagFirstRecord)) {
            return {};
        }
        return QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an "
                              "adapter?")
            .arg(tag - TagFirstRecord);
    }
    return QStringLiteral("Cannot read, unknown typeId: %1").arg(tag);
}

// Whether the frame at offset, which runs past the end of file, begins as a frame of a store: its
// key reads, or the bytes run out before the key's end. A file of another kind (a text, a
// database) does not: its first bytes only happen to make a length.
bool startsAsFrame(QByteArrayView file, qint64 offset, const TypeRegistry &registry)
{
    // Skips the four length bytes, which scanFrames() has found to be present before it calls
    // this.
    ValueDecoder key(file.sliced(offset + 4), registry);
    // A key that is merely cut short counts as a beginning; any other error, such as an unknown
    // kind or malformed UTF-8, does not.
    return key.readKey() || key.error() == notEnoughBytes();
}

// How many bytes the search for a good frame behind a bad one may checksum. Past it the bad
// frame counts as damage, which keeps a copy: the cautious side.
constexpr qint64 resyncBudget = 64 * 1024 * 1024;

// Whether a frame that passes its check starts anywhere after the bad frame at offset.
bool goodFrameFollows(QByteArrayView file, qint64 offset, quint32 seed)
{
    const qint64 size = file.size();
    qint64 budget = resyncBudget;
    // The length of the bad frame cannot be relied on, so each later byte is tried as a start.
    // Eight bytes, length and checksum, are the least a frame can have.
    for (qint64 at = offset + 1; at + 8 <= size; ++at) {
        const qint64 length = qFromLittleEndian<quint32>(file.data() + at);
        if (length < 8 || length > size - at) {
            continue;
        }
        // Each plausible length is charged in full before its checksum is computed, so overlapping
        // candidates cannot make the search quadratic. With two candidates of 40 MiB the second
        // exceeds the 64 MiB, and the answer is true without a match.
        budget -= length;
        if (budget < 0) {
            return true;
        }
        const QByteArrayView frame = file.sliced(at, length);
        if (storeCrc32(frame.first(length - 4), seed) ==
            qFromLittleEndian<quint32>(frame.data() + length - 4)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Takes the frames in file order and stops at the first whose length or checksum is wrong. A frame
// that passes both but cannot be decoded is counted and stepped over, because its length is still
// good. With decodeValues false, onFrame gets no value but its place in the file.
ScanResult scanFrames(QByteArrayView file, const TypeRegistry &registry, const StoreCipher *cipher,
                      const std::function<void(ScannedFrame &&)> &onFrame, bool decodeValues)
{
    ScanResult result;
    const quint32 seed = cipher ? cipher->keyChecksum() : 0;
    qint64 offset = 0;
    const qint64 size = file.size();
    // A bad frame at offset: a torn tail unless it is damage (see ScanResult::End).
    const auto stop = [&](bool completeFirstFrame, QString error) {
        result.error = std::move(error);
        result.end = completeFirstFrame || goodFrameFollows(file, offset, seed)
                         ? ScanResult::End::Damaged
                         : ScanResult::End::TornTail;
    };
    while (offset < size) {
        const qint64 left = size - offset;
        // Too short even for a length, and no complete frame can follow in so few bytes, so this
        // is a torn tail without a search.
        if (left < 4) {
            result.end = ScanResult::End::TornTail;
            result.error = QStringLiteral("A frame is cut off at offset %1").arg(offset);
            break;
        }
        const qint64 length = qFromLittleEndian<quint32>(file.data() + offset);
        if (length > left) {
            // At the start of the file, a frame that does not even begin as one is no torn
            // first write but a file of another kind, which must not be cut to nothing.
            stop(offset == 0 && !startsAsFrame(file, offset, registry),
                 QStringLiteral("A frame at offset %1 runs past the end of the file (%2 "
                                "bytes, %3 left)")
                     .arg(offset)
                     .arg(length)
                     .arg(left));
            break;
        }
        // Keeps length - 4 and length - 8 below from going negative, and a length of 0 from
        // holding the loop at the same offset.
        if (length < 8) {
            stop(false, QStringLiteral("A frame at offset %1 has an impossible length %2")
                            .arg(offset)
                            .arg(length));
            break;
        }
        const QByteArrayView frame = file.sliced(offset, length);
        const quint32 stored = qFromLittleEndian<quint32>(frame.data() + length - 4);
        if (storeCrc32(frame.first(length - 4), seed) != stored) {
            // A first frame that is complete yet fails is damage at once, whatever follows it. A
            // wrong key also ends up here, as it changes the seed.
            stop(offset == 0,
                 QStringLiteral("A frame at offset %1 fails its checksum").arg(offset));
            break;
        }
        const QByteArrayView body = frame.sliced(4, length - 8);
        ValueDecoder keyDecoder(body, registry);
        std::optional<StoreKey> key = keyDecoder.readKey();
        std::optional<StoreValue> value;
        QString error = keyDecoder.error();
        // Nothing behind the key marks a deletion. An unreadable key sets this too, but is counted
        // as undecodable further down, since key is empty. An integer key in a frame of 14 bytes
        // leaves a body of 6, 5 of them the key, so one byte of value remains.
        const bool deleted = !key || keyDecoder.remaining() == 0;
        // Counted from the start of the file, so that the value can be found again later without
        // scanning. For an encrypted store it points at the IV.
        const qint64 valueOffset = offset + 4 + keyDecoder.position();
        const qint64 valueLength = key ? keyDecoder.remaining() : 0;
        if (key && !deleted && !decodeValues) {
            // Left for the first read; what can be told cheaply is told now: the value's kind
            // (and, encrypted, its padding).
            const QByteArrayView valueBytes = body.sliced(keyDecoder.position());
            std::optional<char> tag;
            if (cipher) {
                tag = cipher->firstByte(valueBytes);
                if (!tag) {
                    error = QStringLiteral("A value cannot be decrypted");
                }
            } else {
                tag = valueBytes.front();
            }
            if (tag) {
                error = checkTag(quint8(*tag), registry);
            }
            if (!error.isEmpty()) {
                // Emptying the key sends the frame to the undecodable branch below, the same way
                // as a value that fails to decode.
                key.reset();
            }
        } else if (key && !deleted) {
            const QByteArrayView valueBytes = body.sliced(keyDecoder.position());
            if (cipher) {
                const std::optional<QByteArray> plain = cipher->decrypt(valueBytes);
                if (plain) {
                    value = readValue(*plain, registry, &error);
                } else {
                    error = QStringLiteral("A value cannot be decrypted");
                }
            } else {
                value = readValue(valueBytes, registry, &error);
            }
            if (!value) {
                key.reset();
            }
        }
        if (key) {
            onFrame(ScannedFrame{std::move(*key), std::move(value), offset, length, deleted,
                                 valueOffset, valueLength});
            ++result.frameCount;
        } else {
            // Only the first reason is kept as text; the later frames just raise the count.
            if (result.undecodableCount == 0) {
                result.undecodableError =
                    QStringLiteral("The frame at offset %1 cannot be read: %2")
                        .arg(offset)
                        .arg(error);
            }
            ++result.undecodableCount;
        }
        offset += length;
    }
    // The end of the last frame that passed its checksum, undecodable ones included. After a stop
    // it is the start of the bad frame, and after a full pass the size of the file.
    result.validEnd = offset;
    return result;
}

} // namespace StoreCodec

void ValueDecoder::fail(const QString &error)
{
    if (m_error.isEmpty()) {
        m_error = error.isEmpty() ? QStringLiteral("Read error") : error;
    }
}

// The gate before bytes are taken: it fails once an earlier read has failed, so a caller may chain
// reads and look at the error at the end. Comparing with remaining() instead of adding to m_pos
// avoids an overflow for huge counts.
bool ValueDecoder::need(qsizetype count)
{
    if (!ok()) {
        return false;
    }
    if (count < 0 || count > remaining()) {
        fail(StoreCodec::notEnoughBytes());
        return false;
    }
    return true;
}

std::optional<quint8> ValueDecoder::readU8()
{
    if (!need(1)) {
        return std::nullopt;
    }
    return quint8(m_bytes[m_pos++]);
}

std::optional<quint32> ValueDecoder::readU32()
{
    if (!need(4)) {
        return std::nullopt;
    }
    const quint32 value = qFromLittleEndian<quint32>(m_bytes.data() + m_pos);
    m_pos += 4;
    return value;
}

std::optional<double> ValueDecoder::readF64()
{
    if (!need(8)) {
        return std::nullopt;
    }
    const quint64 bits = qFromLittleEndian<quint64>(m_bytes.data() + m_pos);
    m_pos += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads what writeInt() stores. A fraction is cut off, so -2.7 becomes -2, while NaN and infinity
// are errors.
std::optional<qint64> ValueDecoder::readIntegerF64()
{
    const std::optional<double> value = readF64();
    if (!value) {
        return std::nullopt;
    }
    if (!std::isfinite(*value)) {
        fail(QStringLiteral("An integer value is not finite"));
        return std::nullopt;
    }
    // Truncation toward zero, saturated to the 64-bit range.
    const double truncated = std::trunc(*value);
    // As a double this constant is 2^63, one more than the largest qint64, hence the >=.
    // Converting such a number directly would be undefined behaviour.
    if (truncated >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (truncated <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(truncated);
}

std::optional<QString> ValueDecoder::readUtf8(qsizetype byteCount)
{
    if (!need(byteCount)) {
        return std::nullopt;
    }
    const QByteArrayView utf8 = m_bytes.sliced(m_pos, byteCount);
    m_pos += byteCount;
    // Checked before the conversion, because fromUtf8() replaces malformed bytes instead of
    // reporting them.
    if (!StoreCodec::isValidUtf8(utf8)) {
        fail(QStringLiteral("Malformed UTF-8 text"));
        return std::nullopt;
    }
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        // fromUtf8 drops a leading byte order mark; the text keeps it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder.decode(utf8));
    }
    return QString::fromUtf8(utf8);
}

// Starts at m_depth instead of 0, so values that a raw adapter reads through this call continue
// the nesting count of the record around them.
std::optional<StoreValue> ValueDecoder::readValue()
{
    return readTagged(m_depth);
}

// The counterpart of writeKey(). It leaves m_pos right behind the key, where scanFrames() takes
// the value to begin.
std::optional<StoreKey> ValueDecoder::readKey()
{
    const std::optional<quint8> kind = readU8();
    if (!kind) {
        return std::nullopt;
    }
    if (*kind == 0) {
        const std::optional<quint32> key = readU32();
        return key ? std::optional<StoreKey>(StoreKey(*key)) : std::nullopt;
    }
    if (*kind == 1) {
        const std::optional<quint8> length = readU8();
        if (!length) {
            return std::nullopt;
        }
        std::optional<QString> text = readUtf8(*length);
        return text ? std::optional<StoreKey>(StoreKey(std::move(*text))) : std::nullopt;
    }
    fail(QStringLiteral("Unsupported key kind %1").arg(*kind));
    return std::nullopt;
}

std::optional<StoreValue> ValueDecoder::readTagged(int depth)
{
    // Without the limit, each nested list costs a damaged file a few bytes but costs the reader a
    // stack frame. The outermost value has depth 0, so depth 200 is still read.
    if (depth > maxDepth) {
        fail(QStringLiteral("Values are nested too deeply"));
        return std::nullopt;
    }
    const std::optional<quint8> tag = readU8();
    if (!tag) {
        return std::nullopt;
    }
    switch (*tag) {
    case TagNull:
        return StoreValue();
    case TagInt: {
        const auto v = readIntegerF64();
        return v ? std::optional<StoreValue>(StoreValue::fromInt(*v)) : std::nullopt;
    }
    case TagDouble: {
        const auto v = readF64();
        return v ? std::optional<StoreValue>(StoreValue::fromDouble(*v)) : std::nullopt;
    }
    case TagBool: {
        const auto v = readU8();
        return v ? std::optional<StoreValue>(StoreValue::fromBool(*v != 0)) : std::nullopt;
    }
    case TagText: {
        const auto n = readU32();
        if (!n) {
            return std::nullopt;
        }
        auto text = readUtf8(qsizetype(*n));
        return text ? std::optional<StoreValue>(StoreValue::fromText(std::move(*text)))
                    : std::nullopt;
    }
    case TagBytes: {
        const auto n = readU32();
        // The size is checked before memory is taken: a damaged count may claim up to 4 GiB in a
        // file of a few bytes. The lists below do the same with the least size an element can
        // have.
        if (!n || !need(qsizetype(*n))) {
            return std::nullopt;
        }
        QByteArray bytes(m_bytes.data() + m_pos, qsizetype(*n));
        m_pos += qsizetype(*n);
        return StoreValue::fromBytes(std::move(bytes));
    }
    case TagIntList: {
        const auto n = readU32();
        if (!n || !need(qsizetype(*n) * 8)) {
            return std::nullopt;
        }
        QList<qint64> list;
        list.reserve(qsizetype(*n));
        for (quint32 i = 0; i < *n; ++i) {
            const auto v = readIntegerF64();
            if (!v) {
                return std::nullopt;
            }
            list.append(*v);
        }
        return StoreValue::fromIntList(std::move(list));
    }
    case TagDoubleList: {
        const auto n = readU32();
        if (!n || !need(qsizetype(*n) * 8)) {
            return std::nullopt;
        }
        QList<double> list;
        list.reserve(qsizetype(*n));
        for (quint32 i = 0; i < *n; ++i) {
            // No check of the result is needed, as need() has covered all elements. The integer
            // list above still checks, because a number that is not finite fails there.
            list.append(*readF64());
        }
        return StoreValue::fromDoubleList(std::move(list));
    }
    case TagBoolList: {
        const auto n = readU32();
        if (!n || !need(qsizetype(*n))) {
            return std::nullopt;
        }
        QList<bool> list;
        list.reserve(qsizetype(*n));
        for (quint32 i = 0; i < *n; ++i) {
            list.append(*readU8() != 0);
        }
        return StoreValue::fromBoolList(std::move(list));
    }
    case TagTextList: {
        const auto n = readU32();
        // An empty text still takes the four bytes of its length, so a count of 100 needs at least
        // 400 more bytes.
        if (!n || !need(qsizetype(*n) * 4)) {
            return std::nullopt;
        }
        QStringList list;
        list.reserve(qsizetype(*n));
        for (quint32 i = 0; i < *n; ++i) {
            const auto length = readU32();
            if (!length) {
                return std::nullopt;
            }
            auto text = readUtf8(qsizetype(*length));
            if (!text) {
                return std::nullopt;
            }
            list.append(std::move(*text));
        }
        return StoreValue::fromTextList(std::move(list));
    }
    case TagList: {
        const auto n = readU32();
        // The smallest element is a lone tag byte, a null for instance. For a map it is two bytes
        // per pair.
        if (!n || !need(qsizetype(*n))) {
            return std::nullopt;
        }
        StoreList list;
        list.reserve(*n);
        for (quint32 i = 0; i < *n; ++i) {
            auto v = readTagged(depth + 1);
            if (!v) {
                return std::nullopt;
            }
            list.push_back(std::move(*v));
        }
        return StoreValue::fromList(std::move(list));
    }
    case TagMap: {
        const auto n = readU32();
        if (!n || !need(qsizetype(*n) * 2)) {
            return std::nullopt;
        }
        StoreMap map;
        map.reserve(*n);
        for (quint32 i = 0; i < *n; ++i) {
            auto key = readTagged(depth + 1);
            if (!key) {
                return std::nullopt;
            }
            auto value = readTagged(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // Pairs are appended in file order without a search for an equal key, so duplicates
            // are passed on.
            map.emplace_back(std::move(*key), std::move(*value));
        }
        return StoreValue::fromMap(std::move(map));
    }
    case TagLocalDateTime: {
        const auto ms = readIntegerF64();
        if (!ms) {
            return std::nullopt;
        }
        // This older-style tag has no flag byte, so the time is taken as local; TagDateTime below
        // reads the flag from the file.
        const auto dateTime = DateTime::fromMSecsChecked(*ms, false);
        if (!dateTime) {
            fail(QStringLiteral("A date-time is out of range"));
            return std::nullopt;
        }
        return StoreValue::fromDateTime(*dateTime);
    }
    case TagBigInt: {
        const auto length = readU8();
        if (!length) {
            return std::nullopt;
        }
        const auto text = readUtf8(*length);
        if (!text) {
            return std::nullopt;
        }
        auto value = StoreBigInt::fromText(*text);
        if (!value) {
            fail(QStringLiteral("A big integer is not a number"));
            return std::nullopt;
        }
        return StoreValue::fromBigInt(std::move(*value));
    }
    case TagDateTime: {
        const auto ms = readIntegerF64();
        if (!ms) {
            return std::nullopt;
        }
        const auto utc = readU8();
        if (!utc) {
            return std::nullopt;
        }
        const auto dateTime = DateTime::fromMSecsChecked(*ms, *utc != 0);
        if (!dateTime) {
            fail(QStringLiteral("A date-time is out of range"));
            return std::nullopt;
        }
        return StoreValue::fromDateTime(*dateTime);
    }
    default:
        break;
    }
    // Records have no case of their own, since their tags are an open range. Type id 5 arrives
    // here as tag 37.
    if (*tag >= TagFirstRecord) {
        return readRecord(*tag - TagFirstRecord, depth);
    }
    if (*tag == TagReferences) {
        fail(QStringLiteral("Lists of references to other stores are not supported"));
    } else {
        fail(QStringLiteral("Cannot read, unknown typeId: %1").arg(*tag));
    }
    return std::nullopt;
}

std::optional<StoreValue> ValueDecoder::readRecord(int typeId, int depth)
{
    const RecordAdapter *adapter = m_registry.adapterForTypeId(typeId);
    if (!adapter) {
        fail(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an "
                            "adapter?")
                 .arg(typeId));
        return std::nullopt;
    }
    if (adapter->raw) {
        if (depth + 1 > maxDepth) {
            fail(QStringLiteral("Values are nested too deeply"));
            return std::nullopt;
        }
        // The raw reader pulls values through readValue(); count them at this depth.
        const int savedDepth = m_depth;
        // Put back right after readRaw(), before the failure check, so that both outcomes leave
        // the depth as it was for the values that follow this record.
        m_depth = depth + 1;
        RawRecordReader reader(*this);
        std::optional<StoreRecord> record = adapter->readRaw(reader);
        m_depth = savedDepth;
        // The adapter may return a record although a read below it failed, so all three are asked.
        // If the decoder has failed already, fail() keeps that first, more exact error.
        if (!record || !reader.ok() || !ok()) {
            fail(reader.error().isEmpty()
                     ? QStringLiteral("Type error in %1").arg(adapter->typeName)
                     : reader.error());
            return std::nullopt;
        }
        return StoreValue::fromRecord(std::move(*record));
    }
    const auto count = readU8();
    if (!count) {
        return std::nullopt;
    }
    RecordReader::Fields fields;
    fields.reserve(*count);
    for (int i = 0; i < *count; ++i) {
        const auto index = readU8();
        if (!index) {
            return std::nullopt;
        }
        // Read even if the adapter does not know the index, because a field stores no length by
        // which it could be skipped. A record with an unknown type inside such a field therefore
        // fails as a whole.
        auto value = readTagged(depth + 1);
        if (!value) {
            return std::nullopt;
        }
        // A later pair with the same index replaces an earlier one.
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](const auto &field) { return field.first == int(*index); });
        if (same != fields.end()) {
            same->second = std::move(*value);
        } else {
            fields.emplace_back(int(*index), std::move(*value));
        }
    }
    RecordReader reader(adapter->typeName, std::move(fields));
    std::optional<StoreRecord> record = adapter->read(reader);
    if (!record || !reader.ok()) {
        fail(reader.error().isEmpty() ? QStringLiteral("Type error in %1").arg(adapter->typeName)
                                      : reader.error());
        return std::nullopt;
    }
    return StoreValue::fromRecord(std::move(*record));
}
