/*
 * Encrypts and decrypts byte strings with AES-256 in CBC mode, and computes CRC-32 sums. An
 * encrypted value is its 16-byte IV followed by the padded ciphertext, so it can be decrypted
 * without any other value. Each operation restarts a context kept by its thread, which skips the
 * key setup while the key stays the same. Failures come back as false, an empty array or nothing,
 * with an error text only where the caller can pass a place for one.
 */
#include "local_store/store_cipher.h"

#include "core/crypto_library.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Every function below comes from libcrypto, loaded on first use. A StoreCipher is only made once
// it has loaded (fromKey), so its own calls find the library there; they still fail safely
// without it.
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const
    {
        if (const CryptoLibrary *crypto = cryptoLibrary()) {
            crypto->EVP_CIPHER_CTX_free(context);
        }
    }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// One context per thread and use, set up for a key once and given only a new IV while the key
// stays the same. Its padding is set with the key: a change of padding costs about as much as
// decrypting a block, and the open of an encrypted store decrypts two blocks of every value.
class ThreadCipherContext
{
public:
    enum class Use {
        Encrypt,       // PKCS#7 padding
        Decrypt,       // PKCS#7 padding
        DecryptBlocks, // single blocks, no padding
    };

    explicit ThreadCipherContext(Use use)
        : m_use(use)
    {}

    // Gives a context ready for a new message, dropping whatever the last one left unfinished. The
    // object keeps ownership, and the next start() resets the same context, so finish one message
    // before starting another. iv must point to 16 bytes.
    EVP_CIPHER_CTX *start(const QByteArray &key, const unsigned char *iv)
    {
        const CryptoLibrary *crypto = cryptoLibrary();
        if (!crypto) {
            return nullptr;
        }
        if (!m_context) {
            m_context.reset(crypto->EVP_CIPHER_CTX_new());
            if (!m_context) {
                return nullptr;
            }
        }
        // m_ready must hold too: after a failed start the stored key may match while the context
        // is not usable.
        const bool sameKey = m_ready && m_key == key;
        // A null key and cipher make OpenSSL keep the ones already set and replace only the IV.
        const auto *keyBytes =
            sameKey ? nullptr : reinterpret_cast<const unsigned char *>(key.constData());
        const EVP_CIPHER *cipher = sameKey ? nullptr : crypto->EVP_aes_256_cbc();
        const int started =
            m_use == Use::Encrypt
                ? crypto->EVP_EncryptInit_ex(m_context.get(), cipher, nullptr, keyBytes, iv)
                : crypto->EVP_DecryptInit_ex(m_context.get(), cipher, nullptr, keyBytes, iv);
        // A new IV keeps the padding set with the key.
        if (started != 1 ||
            (!sameKey && crypto->EVP_CIPHER_CTX_set_padding(
                             m_context.get(), m_use == Use::DecryptBlocks ? 0 : 1) != 1)) {
            // Makes the next start() set cipher, key and padding again, even for the same key.
            m_ready = false;
            return nullptr;
        }
        m_key = key;
        m_ready = true;
        return m_context.get();
    }

private:
    Use m_use;
    bool m_ready = false;
    QByteArray m_key;
    CipherContext m_context;
};

ThreadCipherContext &encryptionContext()
{
    // Being thread_local, the context needs no lock.
    thread_local ThreadCipherContext context(ThreadCipherContext::Use::Encrypt);
    return context;
}

ThreadCipherContext &decryptionContext()
{
    thread_local ThreadCipherContext context(ThreadCipherContext::Use::Decrypt);
    return context;
}

ThreadCipherContext &blockDecryptionContext()
{
    thread_local ThreadCipherContext context(ThreadCipherContext::Use::DecryptBlocks);
    return context;
}

} // namespace

// Passing one call's result as the next seed continues the sum, so A then B gives the sum of A and
// B joined. Empty input returns the seed unchanged.
quint32 storeCrc32(QByteArrayView bytes, quint32 seed)
{
    // zlib's crc32() is exactly the continuation form: it starts from seed ^ 0xFFFFFFFF and
    // returns the register ^ 0xFFFFFFFF.
    uLong crc = seed;
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        // zlib takes a 32-bit length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const uInt chunk = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return quint32(crc);
}

std::optional<StoreCipher> StoreCipher::fromKey(const QByteArray &key, QString *error)
{
    // start() hands OpenSSL a bare pointer, from which AES-256 reads 32 bytes whatever the array
    // holds, so the length has to be settled here.
    if (key.size() != keySize) {
        if (error) {
            *error = QStringLiteral("The store key is %1 bytes long instead of %2.")
                         .arg(key.size())
                         .arg(keySize);
        }
        return std::nullopt;
    }
    QString unloaded;
    const CryptoLibrary *crypto = cryptoLibrary(&unloaded);
    if (!crypto) {
        if (error) {
            *error = QStringLiteral("The store cipher cannot be used: %1.").arg(unloaded);
        }
        return std::nullopt;
    }
    StoreCipher cipher;
    cipher.m_key = key;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    crypto->SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()),
                   digest);
    // The sum is taken over the key's SHA-256 digest, not the key's own bytes, and depends on
    // nothing but the key.
    cipher.m_keyChecksum =
        storeCrc32(QByteArrayView(reinterpret_cast<const char *>(digest), SHA256_DIGEST_LENGTH));
    return cipher;
}

QByteArray StoreCipher::generateKey(QString *error)
{
    QString unloaded;
    const CryptoLibrary *crypto = cryptoLibrary(&unloaded);
    if (!crypto) {
        if (error) {
            *error = QStringLiteral("The secure random source cannot be used: %1.").arg(unloaded);
        }
        return {};
    }
    QByteArray key(keySize, Qt::Uninitialized);
    if (crypto->RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), keySize) != 1) {
        if (error) {
            *error = QStringLiteral("The secure random source failed.");
        }
        return {};
    }
    return key;
}

// An empty result always means failure, since even empty input gives 32 bytes: the IV and one
// block of padding.
QByteArray StoreCipher::encrypt(QByteArrayView plain) const
{
    QByteArray out(encryptedSize(plain.size()), Qt::Uninitialized);
    if (!encryptInto(plain, out.data())) {
        return {};
    }
    return out;
}

namespace {

// out needs room for encryptedSize(plain.size()) bytes and must not overlap plain, because the IV
// is written first. After a false return its content is incomplete.
bool encryptWith(const QByteArray &key, QByteArrayView plain, const unsigned char *iv, char *out)
{
    EVP_CIPHER_CTX *context = encryptionContext().start(key, iv);
    if (!context) {
        return false;
    }
    const CryptoLibrary &crypto = *cryptoLibrary(); // start() gave a context: it has loaded
    constexpr int blockSize = StoreCipher::blockSize;
    std::memcpy(out, iv, blockSize);
    auto *cursor = reinterpret_cast<unsigned char *>(out) + blockSize;
    int written = 0;
    qsizetype total = 0;
    const auto *input = reinterpret_cast<const unsigned char *>(plain.data());
    qsizetype left = plain.size();
    while (left > 0) {
        const int chunk = int(std::min<qsizetype>(left, 1 << 30));
        if (crypto.EVP_EncryptUpdate(context, cursor + total, &written, input, chunk) != 1) {
            return false;
        }
        // Update writes whole blocks and holds the rest back: of 20 bytes it writes 16, then Final
        // pads the other 4 to a block, 32 in total.
        total += written;
        input += chunk;
        left -= chunk;
    }
    // PKCS#7: 1..16 bytes of padding.
    return crypto.EVP_EncryptFinal_ex(context, cursor + total, &written) == 1 &&
           total + written == StoreCipher::encryptedSize(plain.size()) - blockSize;
}

} // namespace

bool StoreCipher::encryptInto(QByteArrayView plain, char *out) const
{
    const CryptoLibrary *crypto = cryptoLibrary();
    unsigned char iv[blockSize];
    // A fresh random IV for every call makes equal plaintexts encrypt differently.
    if (!crypto || crypto->RAND_bytes(iv, blockSize) != 1) {
        return false;
    }
    return encryptWith(m_key, plain, iv, out);
}

// The same key, plaintext and IV give the same bytes each time. An IV of another length gives an
// empty array.
QByteArray StoreCipher::encryptWithIv(QByteArrayView plain, QByteArrayView iv) const
{
    if (iv.size() != blockSize) {
        return {};
    }
    QByteArray out(encryptedSize(plain.size()), Qt::Uninitialized);
    if (!encryptWith(m_key, plain, reinterpret_cast<const unsigned char *>(iv.data()),
                     out.data())) {
        return {};
    }
    return out;
}

std::optional<QByteArray> StoreCipher::decrypt(QByteArrayView data) const
{
    // The least valid input is an IV and one block, as padding is always added: 48 bytes pass, 40
    // do not.
    if (data.size() < 2 * blockSize || data.size() % blockSize != 0) {
        return std::nullopt;
    }
    EVP_CIPHER_CTX *context =
        decryptionContext().start(m_key, reinterpret_cast<const unsigned char *>(data.data()));
    if (!context) {
        return std::nullopt;
    }
    const CryptoLibrary &crypto = *cryptoLibrary(); // start() gave a context: it has loaded
    const qsizetype cipherSize = data.size() - blockSize;
    // OpenSSL may need a block more than the input while decrypting; truncate() below cuts the
    // array to the real length.
    QByteArray out(cipherSize + blockSize, Qt::Uninitialized);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data());
    const auto *input = reinterpret_cast<const unsigned char *>(data.data()) + blockSize;
    int written = 0;
    qsizetype total = 0;
    qsizetype left = cipherSize;
    while (left > 0) {
        const int chunk = int(std::min<qsizetype>(left, 1 << 30));
        if (crypto.EVP_DecryptUpdate(context, cursor + total, &written, input, chunk) != 1) {
            return std::nullopt;
        }
        total += written;
        input += chunk;
        left -= chunk;
    }
    // Update keeps the last block back so that Final can check and strip its padding: 48 bytes
    // holding 20 of plaintext give 16, then 4.
    if (crypto.EVP_DecryptFinal_ex(context, cursor + total, &written) != 1) {
        return std::nullopt; // bad padding
    }
    total += written;
    out.truncate(total);
    return out;
}

// Finds the first plaintext byte by decrypting at most two blocks, however long the value is.
// Damage in the blocks between goes unnoticed, and an empty plaintext gives nothing.
std::optional<char> StoreCipher::firstByte(QByteArrayView data) const
{
    if (data.size() < 2 * blockSize || data.size() % blockSize != 0) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    // One block in CBC mode: decrypted under the block before it as IV.
    const auto block = [&](qsizetype at, unsigned char *out) {
        // at must be at least blockSize; for the first ciphertext block, the block before it is
        // the stored IV.
        EVP_CIPHER_CTX *context = blockDecryptionContext().start(m_key, bytes + at - blockSize);
        if (!context) {
            return false;
        }
        const CryptoLibrary &crypto = *cryptoLibrary(); // start() gave a context: it has loaded
        int written = 0;
        return crypto.EVP_DecryptUpdate(context, out, &written, bytes + at, blockSize) == 1 &&
               written == blockSize;
    };
    unsigned char last[blockSize];
    if (!block(data.size() - blockSize, last)) {
        return std::nullopt;
    }
    const int padding = last[blockSize - 1];
    // Checked before the loop, which would otherwise start at a negative index for a padding above
    // 16.
    if (padding < 1 || padding > blockSize) {
        return std::nullopt;
    }
    for (int i = blockSize - padding; i < blockSize; ++i) {
        if (last[i] != padding) {
            return std::nullopt;
        }
    }
    // 48 bytes with 12 of padding leave 20; 32 bytes with 16 leave none.
    const qsizetype plainSize = data.size() - blockSize - padding;
    if (plainSize < 1) {
        return std::nullopt;
    }
    // With a single ciphertext block, the last block is also the first and is already decrypted.
    if (data.size() == 2 * blockSize) {
        return char(last[0]);
    }
    unsigned char first[blockSize];
    if (!block(blockSize, first)) {
        return std::nullopt;
    }
    return char(first[0]);
}
