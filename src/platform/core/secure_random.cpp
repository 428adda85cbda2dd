#include "secure_random.h"

#include "crypto_library.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace SecureRandom {

bool systemSource(std::span<unsigned char> bytes)
{
    const CryptoLibrary *crypto = cryptoLibrary();
    if (!crypto) {
        return false;
    }
    // RAND_bytes takes an int count; draw large requests in pieces.
    while (!bytes.empty()) {
        const auto piece = std::min<std::size_t>(bytes.size(), INT_MAX);
        if (crypto->RAND_bytes(bytes.data(), static_cast<int>(piece)) != 1) {
            return false;
        }
        bytes = bytes.subspan(piece);
    }
    return true;
}

std::optional<QByteArray> bytes(qsizetype count)
{
    if (count < 0) {
        return std::nullopt;
    }
    QByteArray out(count, Qt::Uninitialized);
    if (!systemSource(
            {reinterpret_cast<unsigned char *>(out.data()), static_cast<std::size_t>(count)})) {
        return std::nullopt;
    }
    return out;
}

std::optional<quint32> uniform(quint32 bound, const ByteSource &source)
{
    if (bound == 0) {
        return std::nullopt;
    }
    // Accept only draws below the largest multiple of bound that fits in 2^32, so that every
    // residue is equally likely.
    const quint64 range = quint64(1) << 32;
    const quint64 limit = range - range % bound;
    for (;;) {
        unsigned char raw[4];
        if (!source(raw)) {
            return std::nullopt;
        }
        const quint64 draw =
            quint64(raw[0]) | quint64(raw[1]) << 8 | quint64(raw[2]) << 16 | quint64(raw[3]) << 24;
        if (draw < limit) {
            return static_cast<quint32>(draw % bound);
        }
    }
}

std::optional<QString> symbols(QStringView alphabet, qsizetype count, const ByteSource &source)
{
    if (alphabet.isEmpty() || count < 0 ||
        alphabet.size() > qsizetype(std::numeric_limits<quint32>::max())) {
        return std::nullopt;
    }
    const auto size = static_cast<quint32>(alphabet.size());
    QString out;
    out.reserve(count);
    if (size <= 256) {
        // One byte per draw; bytes at or above the largest multiple of size are thrown away.
        const quint32 limit = 256 - 256 % size;
        unsigned char batch[64];
        while (out.size() < count) {
            if (!source(batch)) {
                return std::nullopt;
            }
            for (unsigned char b : batch) {
                if (b < limit && out.size() < count) {
                    out += alphabet[b % size];
                }
            }
        }
        return out;
    }
    while (out.size() < count) {
        const auto index = uniform(size, source);
        if (!index) {
            return std::nullopt;
        }
        out += alphabet[*index];
    }
    return out;
}

std::optional<quint32> uniform(quint32 bound)
{
    return uniform(bound, systemSource);
}

std::optional<QString> symbols(QStringView alphabet, qsizetype count)
{
    return symbols(alphabet, count, systemSource);
}

} // namespace SecureRandom
