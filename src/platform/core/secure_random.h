#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

// Draws from the operating system's secure random source (OpenSSL RAND_bytes). Every call
// reports a failure of the source as an empty result; nothing falls back to a weaker source.
namespace SecureRandom {

// Fills bytes from the source; false when the source failed.
using ByteSource = std::function<bool(std::span<unsigned char> bytes)>;

// count random bytes.
std::optional<QByteArray> bytes(qsizetype count);

// A number uniform in [0, bound), bound >= 1, drawn by rejection sampling.
std::optional<quint32> uniform(quint32 bound);

// count symbols, each drawn uniformly from alphabet (not empty) by rejection sampling.
std::optional<QString> symbols(QStringView alphabet, qsizetype count);

// The same draws over a given byte source; for tests and for callers with their own source.
std::optional<quint32> uniform(quint32 bound, const ByteSource &source);
std::optional<QString> symbols(QStringView alphabet, qsizetype count, const ByteSource &source);

// The source the functions above use: RAND_bytes, from libcrypto loaded on first use (a
// library that cannot be loaded fails the draw).
bool systemSource(std::span<unsigned char> bytes);

} // namespace SecureRandom
