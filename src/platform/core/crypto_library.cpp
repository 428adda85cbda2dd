#include "crypto_library.h"

#include "shared_library.h"

namespace {

void resolveCrypto(SharedLibrary &library, CryptoLibrary &crypto)
{
#define TUNDRO_RESOLVE(name) library.resolve(crypto.name, #name)
    TUNDRO_RESOLVE(RAND_bytes);
    TUNDRO_RESOLVE(SHA256);
    TUNDRO_RESOLVE(EVP_aes_256_cbc);
    TUNDRO_RESOLVE(EVP_CIPHER_CTX_new);
    TUNDRO_RESOLVE(EVP_CIPHER_CTX_free);
    TUNDRO_RESOLVE(EVP_CIPHER_CTX_set_padding);
    TUNDRO_RESOLVE(EVP_EncryptInit_ex);
    TUNDRO_RESOLVE(EVP_EncryptUpdate);
    TUNDRO_RESOLVE(EVP_EncryptFinal_ex);
    TUNDRO_RESOLVE(EVP_DecryptInit_ex);
    TUNDRO_RESOLVE(EVP_DecryptUpdate);
    TUNDRO_RESOLVE(EVP_DecryptFinal_ex);
#undef TUNDRO_RESOLVE
}

} // namespace

const CryptoLibrary *cryptoLibrary(QString *error)
{
    static const LibraryFunctions<CryptoLibrary> loaded =
        loadLibraryFunctions<CryptoLibrary>(TUNDRO_LIBCRYPTO_SONAME, resolveCrypto);
    return loaded.tableOr(error);
}
