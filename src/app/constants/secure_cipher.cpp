#include "secure_cipher.h"

namespace {

std::optional<StoreCipher> &cipher()
{
    static std::optional<StoreCipher> value;
    return value;
}

} // namespace

const std::optional<StoreCipher> &secureCipher()
{
    return cipher();
}

bool setSecureCipherFromKey(const QByteArray &key, QString *error)
{
    std::optional<StoreCipher> built = StoreCipher::fromKey(key, error);
    if (!built) {
        return false;
    }
    cipher() = std::move(built);
    return true;
}

bool hasSecureCipher()
{
    return cipher().has_value();
}

void resetSecureCipherForTests()
{
    cipher().reset();
}
