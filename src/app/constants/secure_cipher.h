#pragma once

#include "local_store/store_cipher.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The process-wide AES-256 cipher of the encrypted stores, built from the store key by
// initializeEncryptedStoreKey(); nothing before the first sign-in.
const std::optional<StoreCipher> &secureCipher();
// Builds the cipher from a 32-byte key; refuses any other length, or while the cipher's library
// cannot be loaded, and error says why.
bool setSecureCipherFromKey(const QByteArray &key, QString *error);
bool hasSecureCipher();
void resetSecureCipherForTests();
