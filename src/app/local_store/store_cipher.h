#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// CRC-32 (reflected, polynomial 0xEDB88320, as zlib and PNG compute it), continued from seed:
// seed 0 gives the plain CRC-32 of the bytes.
quint32 storeCrc32(QByteArrayView bytes, quint32 seed = 0);

// The AES-256-CBC cipher of an encrypted store. A stored value is a fresh 16-byte IV followed
// by the ciphertext of the tagged value with PKCS#7 padding. Every frame checksum of an
// encrypted store is seeded with keyChecksum(), the CRC-32 of the key's SHA-256 digest, so
// frames written under another key fail their check. The cipher is OpenSSL's, from libcrypto
// loaded on first use: no cipher is made while it cannot be loaded.
class StoreCipher
{
public:
    static constexpr int keySize = 32;
    static constexpr int blockSize = 16;

    // Nothing unless the key is exactly 32 bytes and libcrypto is loaded; error (when given)
    // then says which of them failed, naming the library.
    static std::optional<StoreCipher> fromKey(const QByteArray &key, QString *error = nullptr);
    // 32 bytes from the secure random source (empty if the source fails, and error (when given)
    // says why).
    static QByteArray generateKey(QString *error = nullptr);

    const QByteArray &key() const { return m_key; }
    quint32 keyChecksum() const { return m_keyChecksum; }

    // The size of IV + ciphertext for plainSize bytes.
    static constexpr qsizetype encryptedSize(qsizetype plainSize)
    {
        return blockSize + (plainSize / blockSize + 1) * blockSize;
    }

    // IV + ciphertext with a fresh IV; empty when the random source or the cipher fails.
    QByteArray encrypt(QByteArrayView plain) const;
    // Writes IV + ciphertext with a fresh IV to out, which holds encryptedSize(plain.size())
    // bytes; false when the random source or the cipher fails. The cipher context of the
    // calling thread is kept and reused while the key stays the same.
    bool encryptInto(QByteArrayView plain, char *out) const;
    // With a given 16-byte IV (tests and golden vectors).
    QByteArray encryptWithIv(QByteArrayView plain, QByteArrayView iv) const;
    // Nothing when the data is not IV + whole blocks or the padding is invalid.
    std::optional<QByteArray> decrypt(QByteArrayView data) const;
    // Decrypts only the first and the last block: the first plaintext byte, or nothing when the
    // data is not IV + whole blocks, the padding is invalid or nothing is left without it.
    std::optional<char> firstByte(QByteArrayView data) const;

private:
    StoreCipher() = default;

    QByteArray m_key;
    quint32 m_keyChecksum = 0;
};
