#include "local_store/store_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <memory>

namespace {

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

} // namespace

quint32 storeCrc32(QByteArrayView bytes, quint32 seed)
{
    // zlib's crc32() is exactly the continuation form: it starts from seed ^ 0xFFFFFFFF and
    // returns the register ^ 0xFFFFFFFF.
    uLong crc = seed;
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return quint32(crc);
}

std::optional<StoreCipher> StoreCipher::fromKey(const QByteArray &key)
{
    if (key.size() != keySize) {
        return std::nullopt;
    }
    StoreCipher cipher;
    cipher.m_key = key;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), digest);
    cipher.m_keyChecksum =
        storeCrc32(QByteArrayView(reinterpret_cast<const char *>(digest), SHA256_DIGEST_LENGTH));
    return cipher;
}

QByteArray StoreCipher::generateKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), keySize) != 1) {
        return {};
    }
    return key;
}

QByteArray StoreCipher::encrypt(QByteArrayView plain) const
{
    unsigned char iv[blockSize];
    if (RAND_bytes(iv, blockSize) != 1) {
        return {};
    }
    return encryptWithIv(plain, QByteArrayView(reinterpret_cast<const char *>(iv), blockSize));
}

QByteArray StoreCipher::encryptWithIv(QByteArrayView plain, QByteArrayView iv) const
{
    if (iv.size() != blockSize) {
        return {};
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char *>(m_key.constData()),
                                       reinterpret_cast<const unsigned char *>(iv.data())) != 1) {
        return {};
    }
    // PKCS#7: 1..16 bytes of padding.
    const qsizetype padded = (plain.size() / blockSize + 1) * blockSize;
    QByteArray out(blockSize + padded, Qt::Uninitialized);
    memcpy(out.data(), iv.data(), blockSize);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data()) + blockSize;
    int written = 0;
    int total = 0;
    const auto *input = reinterpret_cast<const unsigned char *>(plain.data());
    qsizetype left = plain.size();
    while (left > 0) {
        const int chunk = int(std::min<qsizetype>(left, 1 << 30));
        if (EVP_EncryptUpdate(context.get(), cursor + total, &written, input, chunk) != 1) {
            return {};
        }
        total += written;
        input += chunk;
        left -= chunk;
    }
    if (EVP_EncryptFinal_ex(context.get(), cursor + total, &written) != 1) {
        return {};
    }
    total += written;
    out.truncate(blockSize + total);
    return out;
}

std::optional<QByteArray> StoreCipher::decrypt(QByteArrayView data) const
{
    if (data.size() < 2 * blockSize || data.size() % blockSize != 0) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char *>(m_key.constData()),
                                       reinterpret_cast<const unsigned char *>(data.data())) != 1) {
        return std::nullopt;
    }
    const qsizetype cipherSize = data.size() - blockSize;
    QByteArray out(cipherSize + blockSize, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    const auto *input = reinterpret_cast<const unsigned char *>(data.data()) + blockSize;
    int written = 0;
    qsizetype total = 0;
    qsizetype left = cipherSize;
    while (left > 0) {
        const int chunk = int(std::min<qsizetype>(left, 1 << 30));
        if (EVP_DecryptUpdate(context.get(), cursor + total, &written, input, chunk) != 1) {
            return std::nullopt;
        }
        total += written;
        input += chunk;
        left -= chunk;
    }
    if (EVP_DecryptFinal_ex(context.get(), cursor + total, &written) != 1) {
        return std::nullopt; // bad padding
    }
    total += written;
    out.truncate(total);
    return out;
}
