#pragma once

#include "local_store/store_result.h"
#include "local_store/store_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class StoreCipher;
class TypeRegistry;

// The byte form of keys and tagged values. Every multi-byte number is little-endian.
namespace StoreCodec {

// The short-read error of the store's reader.
inline QString notEnoughBytes()
{
    return QStringLiteral("Not enough bytes available.");
}

// Appends the tagged form of value. Fails (and appends nothing) for a value that has no form:
// a record without an adapter, a record of more than 255 fields, a big integer of more than
// 255 characters.
StoreResult writeValue(QByteArray &out, const StoreValue &value, const TypeRegistry &registry);
// Appends the key form: kind 0 + u32, or kind 1 + length byte + UTF-8. Fails for a text key of
// more than 255 bytes of UTF-8.
StoreResult writeKey(QByteArray &out, const StoreKey &key);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// Reads one tagged value from the start of bytes (bytes after it are ignored).
std::optional<StoreValue> readValue(QByteArrayView bytes, const TypeRegistry &registry,
                                    QString *error = nullptr);

// One frame of a data file: u32 length (whole frame), key, value (encrypted in an encrypted
// store; absent in a deletion frame), u32 CRC-32 of everything before it, seeded with the
// cipher's key checksum (0 for a plain store). Nothing (and an error) when the key or the
// value has no form.
std::optional<QByteArray> buildFrame(const StoreKey &key, const StoreValue *value,
                                     const TypeRegistry &registry, const StoreCipher *cipher,
                                     QString *error = nullptr);

// The frame of a value kept in two parts (see RecordSplit): the record form of headTypeId with the
// part's key (field 0) and the rest (field 1), which reads back as a SplitHead.
std::optional<QByteArray> buildHeadFrame(const StoreKey &key, int headTypeId, quint32 partKey,
                                         const StoreValue &rest, const TypeRegistry &registry,
                                         const StoreCipher *cipher, QString *error = nullptr);

struct ScannedFrame
{
    StoreKey key;
    std::optional<StoreValue> value; // nothing for a deletion frame, or when not decoded
    qint64 offset = 0;
    qint64 length = 0;
    bool deleted = false;
    // Where the stored value (encrypted in an encrypted store) sits in the file.
    qint64 valueOffset = 0;
    qint64 valueLength = 0;
};

struct ScanResult
{
    enum class End {
        Complete, // every byte belongs to a frame that passed its check
        // The file ends inside the frame at validEnd, or that frame fails its check and no
        // frame that passes its check follows it: what a crash during an append leaves. Cut it.
        TornTail,
        // The frame at validEnd fails its check and is not a torn tail: frames that pass their
        // check follow it, or it is the file's first frame and complete (a file written under
        // another key) or does not even begin as a frame (a file of another kind). Reading
        // stops there.
        Damaged,
    };
    End end = End::Complete;
    qint64 validEnd = 0;   // end of the last frame that passed its check
    qint64 frameCount = 0; // frames handed to onFrame
    QString error;         // why reading stopped early
    // Frames that passed their check but could not be decoded (a record type this build does
    // not know, a bad key, a value that does not decrypt): skipped, and reading goes on.
    qint64 undecodableCount = 0;
    QString undecodableError; // the first of them
};

// Reads the frames of a data file in order, handing each good one to onFrame. A frame that
// passes its check but cannot be decoded is skipped; reading stops at the first frame that fails
// its check (see ScanResult::End for what that means). Without decodeValues only the keys are
// decoded: the values are left where they are, for their first read.
ScanResult scanFrames(QByteArrayView file, const TypeRegistry &registry, const StoreCipher *cipher,
                      const std::function<void(ScannedFrame &&)> &onFrame,
                      bool decodeValues = true);

} // namespace StoreCodec

// Reads tagged values and keys from a byte range, keeping the first error. Sizes read from the
// bytes are checked against what is left before anything is allocated, and nesting is bounded.
class ValueDecoder
{
public:
    ValueDecoder(QByteArrayView bytes, const TypeRegistry &registry)
        : m_bytes(bytes)
        , m_registry(registry)
    {}

    std::optional<StoreValue> readValue();
    std::optional<StoreKey> readKey();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    void fail(const QString &error);
    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

private:
    bool need(qsizetype count);
    std::optional<quint8> readU8();
    std::optional<quint32> readU32();
    std::optional<double> readF64();
    std::optional<qint64> readIntegerF64();
    std::optional<QString> readUtf8(qsizetype byteCount);
    std::optional<StoreValue> readTagged(int depth);
    std::optional<StoreValue> readRecord(int typeId, int depth);

    QByteArrayView m_bytes;
    const TypeRegistry &m_registry;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QString m_error;
};
