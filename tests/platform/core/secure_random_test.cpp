#include "core/secure_random.h"

#include <gtest/gtest.h>

#include <QSet>

#include <deque>

namespace {

// A byte source that hands out a fixed script of bytes and then fails.
struct ScriptedSource
{
    std::deque<unsigned char> bytes;
    bool operator()(std::span<unsigned char> out)
    {
        if (bytes.size() < out.size()) {
            return false;
        }
        for (auto &b : out) {
            b = bytes.front();
            bytes.pop_front();
        }
        return true;
    }
};

TEST(SecureRandom, SymbolsRejectBytesAboveTheLastFullMultiple)
{
    // 36 symbols: 256 % 36 = 4, so bytes 252..255 are thrown away and never map to a symbol.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    std::deque<unsigned char> batch(64, 255);
    batch[0] = 252;
    batch[1] = 0;   // 'A'
    batch[2] = 251; // 251 % 36 = 35 -> '9'
    batch[3] = 37;  // 37 % 36 = 1 -> 'B'
    ScriptedSource script{batch};
    const auto drawn = SecureRandom::symbols(alphabet, 3, std::ref(script));
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->toStdString(), "A9B");

    // A batch of nothing but rejected bytes draws again; a failed source ends the draw.
    ScriptedSource rejected{std::deque<unsigned char>(64, 253)};
    EXPECT_FALSE(SecureRandom::symbols(alphabet, 1, std::ref(rejected)).has_value());
}

TEST(SecureRandom, UniformRejectsDrawsAboveTheLastFullMultiple)
{
    // bound 3: 2^32 % 3 = 1, so only 0xFFFFFFFF is rejected.
    ScriptedSource script{{0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00}};
    const auto value = SecureRandom::uniform(3, std::ref(script));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 5u % 3u);
    EXPECT_TRUE(script.bytes.empty());
}

TEST(SecureRandom, FailingSourceGivesNoResult)
{
    const auto failing = [](std::span<unsigned char>) {
        return false;
    };
    EXPECT_FALSE(SecureRandom::uniform(10, failing).has_value());
    EXPECT_FALSE(SecureRandom::symbols(u"AB", 4, failing).has_value());
    EXPECT_FALSE(SecureRandom::symbols(u"", 4).has_value());
    EXPECT_FALSE(SecureRandom::uniform(0).has_value());
}

TEST(SecureRandom, SystemSourceDrawsEverySymbolOfTheAlphabet)
{
    const QString alphabet = QStringLiteral("abcdefghij");
    const auto drawn = SecureRandom::symbols(alphabet, 2000);
    ASSERT_TRUE(drawn.has_value());
    ASSERT_EQ(drawn->size(), 2000);
    QSet<QChar> seen(drawn->begin(), drawn->end());
    EXPECT_EQ(seen.size(), alphabet.size());
    for (QChar c : seen) {
        EXPECT_TRUE(alphabet.contains(c));
    }
    const auto key = SecureRandom::bytes(32);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32);
    EXPECT_NE(*key, SecureRandom::bytes(32).value());
}

} // namespace
