#pragma once

#include <QByteArray>
#include <QString>

// The process-wide AES-256 cipher of the encrypted stores, built from the store key by
// initializeEncryptedStoreKey().
bool hasSecureCipher();
// Builds the cipher from a 32-byte key; refuses any other length.
bool setSecureCipherFromKey(const QByteArray &key, QString *error);
void resetSecureCipherForTests();
