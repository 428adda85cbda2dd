#pragma once

#include <QString>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

// The functions of OpenSSL's libcrypto that the application calls (the secure random source and
// the store's cipher), taken from the library when they are first needed. Each entry has the
// type and the name of the function that the OpenSSL headers declare.
struct CryptoLibrary
{
    decltype(&::RAND_bytes) RAND_bytes = nullptr;
    decltype(&::SHA256) SHA256 = nullptr;
    decltype(&::EVP_aes_256_cbc) EVP_aes_256_cbc = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
};

// The functions, loaded by the first call on any thread and kept for the process; null when
// libcrypto or one of its functions cannot be loaded, and then error (when given) says why.
const CryptoLibrary *cryptoLibrary(QString *error = nullptr);
