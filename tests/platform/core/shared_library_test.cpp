// Libraries that features load on first use: what the loader gives when the library or one of
// its functions is missing, and that a table it fills calls the real functions.

#include "core/crypto_library.h"
#include "core/shared_library.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <vector>

namespace {

using AnyFunction = void();
using TwoFunctions = std::array<AnyFunction *, 2>;

struct LoadCase
{
    const char *label;
    const char *soname;
    std::array<const char *, 2> functions;
    bool loads;
    // Texts the error names, when it does not load.
    std::vector<const char *> named;
};

class LibraryLoadTest : public ::testing::TestWithParam<LoadCase>
{};

TEST_P(LibraryLoadTest, FillsTheWholeTableOrNamesWhatIsMissing)
{
    const LoadCase &c = GetParam();
    const LibraryFunctions<TwoFunctions> loaded = loadLibraryFunctions<TwoFunctions>(
        c.soname, [&](SharedLibrary &library, TwoFunctions &table) {
            library.resolve(table[0], c.functions[0]);
            library.resolve(table[1], c.functions[1]);
        });
    if (c.loads) {
        EXPECT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
        EXPECT_NE(loaded.table[0], nullptr);
        EXPECT_NE(loaded.table[1], nullptr);
        return;
    }
    ASSERT_FALSE(loaded.error.isEmpty());
    for (const char *name : c.named) {
        EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(name)))
            << loaded.error.toStdString() << " does not name " << name;
    }
    // Never half a table: a function found before the missing one is not handed out either.
    EXPECT_EQ(loaded.table[0], nullptr);
    EXPECT_EQ(loaded.table[1], nullptr);
}

const QByteArray cryptoPath = QByteArrayLiteral("./") + TUNDRO_LIBCRYPTO_SONAME;

INSTANTIATE_TEST_SUITE_P(
    Loader, LibraryLoadTest,
    ::testing::Values(
        LoadCase{"MissingLibrary",
                 "libtundro-no-such-library.so.7",
                 {"RAND_bytes", "SHA256"},
                 false,
                 {"libtundro-no-such-library.so.7"}},
        LoadCase{"MissingFunction",
                 TUNDRO_LIBCRYPTO_SONAME,
                 {"RAND_bytes", "tundro_no_such_function"},
                 false,
                 {TUNDRO_LIBCRYPTO_SONAME, "tundro_no_such_function"}},
        // A path would be taken as it stands (a relative one from the current folder).
        LoadCase{"PathRefused",
                 cryptoPath.constData(),
                 {"RAND_bytes", "SHA256"},
                 false,
                 {cryptoPath.constData()}},
        LoadCase{"Present", TUNDRO_LIBCRYPTO_SONAME, {"RAND_bytes", "SHA256"}, true, {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(CryptoLibrary, CallsLibcryptosOwnFunctions)
{
    QString error;
    const CryptoLibrary *crypto = cryptoLibrary(&error);
    ASSERT_NE(crypto, nullptr) << error.toStdString();
    // The SHA-256 test vector "abc".
    unsigned char digest[SHA256_DIGEST_LENGTH];
    crypto->SHA256(reinterpret_cast<const unsigned char *>("abc"), 3, digest);
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex(),
        QByteArrayLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    unsigned char random[16] = {};
    EXPECT_EQ(crypto->RAND_bytes(random, sizeof random), 1);
}

} // namespace
