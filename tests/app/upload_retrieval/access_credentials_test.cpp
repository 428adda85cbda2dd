#include "scripted_source.h"

#include "utils/access_credentials.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(AccessCredentials, IndexesMapToTheAlphabetAndRefusedBytesAreSkipped)
{
    // 248 and above would favour the first eight symbols: they are thrown away.
    ScriptedSource source(
        {{0, 25, 26, 51, 248, 52, 255, 61, 1, 2}, {61, 52, 51, 26, 25, 0, 249, 62, 123, 247, 10}});
    const auto drawn = AccessCredentials::draw(std::ref(source));
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->accessKey, u"AZaz09BC"_s);
    EXPECT_EQ(drawn->accessPassword, u"90zaZAA99K"_s);
    EXPECT_EQ(source.calls(), 2) << "the key, then the password";
}

TEST(AccessCredentials, SystemDrawsHaveTheirLengthsFromTheAlphabetAndDiffer)
{
    const auto first = AccessCredentials::draw();
    const auto second = AccessCredentials::draw();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->accessKey.size(), 8);
    EXPECT_EQ(first->accessPassword.size(), 10);
    const QString both = first->accessKey + first->accessPassword;
    for (const QChar c : both) {
        EXPECT_TRUE(AccessCredentials::alphabet.contains(c)) << int(c.unicode());
    }
    EXPECT_NE(*first, *second);
}

TEST(AccessCredentials, AFailingSourceGivesNothing)
{
    ScriptedSource none({});
    EXPECT_FALSE(AccessCredentials::draw(std::ref(none)).has_value());
    // The key was drawn, the password was not: no pair at all.
    ScriptedSource keyOnly({{1, 2, 3, 4, 5, 6, 7, 8}});
    EXPECT_FALSE(AccessCredentials::draw(std::ref(keyOnly)).has_value());
}

TEST(RetrievalValidators, KeyAndPasswordRules)
{
    struct Row
    {
        const char *label;
        QString text;
        std::optional<QString> key;
        std::optional<QString> password;
    };
    const QString required = u"Required"_s;
    const QString tenChars = u"Must be exactly 10 characters"_s;
    const Row rows[] = {
        {"empty", u""_s, required, required},
        {"9 characters", u"abcdefghi"_s, std::nullopt, tenChars},
        {"10 characters", u"abcdefghij"_s, std::nullopt, std::nullopt},
        {"11 characters", u"abcdefghijk"_s, std::nullopt, tenChars},
        {"blanks only: judged as typed", u"   "_s, std::nullopt, tenChars},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(accessKeyValidator(row.text), row.key);
        EXPECT_EQ(accessPasswordValidator(row.text), row.password);
    }
}

} // namespace
