#include "secure_cipher.h"

namespace {

QByteArray &cipherKey()
{
    static QByteArray key;
    return key;
}

} // namespace

bool hasSecureCipher()
{
    return !cipherKey().isEmpty();
}

bool setSecureCipherFromKey(const QByteArray &key, QString *error)
{
    if (key.size() != 32) {
        *error = QStringLiteral("The store key is %1 bytes long instead of 32.").arg(key.size());
        return false;
    }
    cipherKey() = key;
    return true;
}

void resetSecureCipherForTests()
{
    cipherKey().clear();
}
