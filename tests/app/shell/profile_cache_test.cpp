#include "local_store/local_store.h"
#include "services/profile_cache.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

class ProfileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<LocalStore>(m_dir.path());
        ProfileCacheService::setClock([this] { return m_now; });
        QCoro::waitFor(ProfileCacheService::init(m_store.get()));
        ASSERT_TRUE(m_store->isOpen(QStringLiteral("profile_cache")));
    }
    void TearDown() override
    {
        ProfileCacheService::reset();
        ProfileCacheService::setClock({});
    }

    Store *cache() const { return m_store->lookupUntyped(QStringLiteral("profile_cache")); }

    void cache(const QVariantMap &row, const QString &userId)
    {
        QCoro::waitFor(ProfileCacheService::cacheProfile(row, userId));
    }

    static QVariantMap row(const QString &name)
    {
        return {{QStringLiteral("user_id"), QStringLiteral("u-1")},
                {QStringLiteral("user_name"), name},
                {QStringLiteral("role"), QStringLiteral("teacher")},
                {QStringLiteral("exams_uploaded"), 3}};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_store;
    QDateTime m_now = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 15, 250));
};

TEST_F(ProfileCacheTest, WritesTheRowTheTimeAndTheUser)
{
    cache(row(QStringLiteral("Ada")), QStringLiteral("u-1"));
    EXPECT_EQ(cache()->size(), 3);
    const StoreValue at = cache()->get(QStringLiteral("cached_at"));
    ASSERT_NE(at.text(), nullptr);
    // Local time without a zone designator.
    EXPECT_EQ(*at.text(), QStringLiteral("2026-05-04T09:30:15.250"));
    ASSERT_NE(cache()->get(QStringLiteral("user_id")).text(), nullptr);
    EXPECT_EQ(*cache()->get(QStringLiteral("user_id")).text(), QStringLiteral("u-1"));

    const auto cached = ProfileCacheService::getCachedProfile();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->userId, QStringLiteral("u-1"));
    EXPECT_EQ(cached->profile.value(QStringLiteral("user_name")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(cached->profile.value(QStringLiteral("exams_uploaded")).toInt(), 3);
    EXPECT_EQ(cached->cachedAt, m_now);
}

TEST_F(ProfileCacheTest, UsableUpTo48Hours)
{
    cache(row(QStringLiteral("Ada")), QStringLiteral("u-1"));
    const QDateTime cachedAt = m_now;
    struct Row
    {
        const char *name;
        std::chrono::seconds after;
        bool usable;
    };
    const Row rows[] = {
        {"47 hours", 47h, true},
        {"exactly 48 hours", 48h, true},
        {"48 hours and a second", 48h + 1s, false},
        {"49 hours", 49h, false},
    };
    for (const Row &r : rows) {
        m_now = cachedAt.addSecs(r.after.count());
        const auto cached = ProfileCacheService::getCachedProfile();
        EXPECT_EQ(cached.has_value(), r.usable) << r.name;
        if (cached) {
            EXPECT_EQ(cached->age(m_now), r.after) << r.name;
        }
    }
    // An expired profile stays in the store.
    EXPECT_EQ(cache()->size(), 3);
}

TEST_F(ProfileCacheTest, MissingOrDamagedEntriesGiveNone)
{
    struct Row
    {
        const char *name;
        QString key;
        std::optional<StoreValue> value; // none: delete the entry
    };
    const Row rows[] = {
        {"no cached_at", QStringLiteral("cached_at"), std::nullopt},
        {"no profile", QStringLiteral("cached_profile"), std::nullopt},
        {"no user", QStringLiteral("user_id"), std::nullopt},
        {"time not a text", QStringLiteral("cached_at"), StoreValue::fromInt(1)},
        {"unreadable time", QStringLiteral("cached_at"), StoreValue::fromText(QStringLiteral("x"))},
        {"undecodable row", QStringLiteral("cached_profile"),
         StoreValue::fromText(QStringLiteral("{\"user_name\":"))},
        {"row not an object", QStringLiteral("cached_profile"),
         StoreValue::fromText(QStringLiteral("[1,2]"))},
    };
    for (const Row &r : rows) {
        cache(row(QStringLiteral("Ada")), QStringLiteral("u-1"));
        ASSERT_TRUE(ProfileCacheService::getCachedProfile().has_value()) << r.name;
        if (r.value) {
            EXPECT_TRUE(QCoro::waitFor(cache()->put(r.key, *r.value)).ok());
        } else {
            EXPECT_TRUE(QCoro::waitFor(cache()->deleteKey(r.key)).ok());
        }
        EXPECT_FALSE(ProfileCacheService::getCachedProfile().has_value()) << r.name;
    }
}

TEST_F(ProfileCacheTest, HoldsOneProfileAtATimeAndClears)
{
    cache(row(QStringLiteral("Ada")), QStringLiteral("u-1"));
    m_now = m_now.addSecs(60);
    cache(row(QStringLiteral("Grace")), QStringLiteral("u-2"));
    EXPECT_EQ(cache()->size(), 3);
    auto cached = ProfileCacheService::getCachedProfile();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->userId, QStringLiteral("u-2"));
    EXPECT_EQ(cached->profile.value(QStringLiteral("user_name")).toString(),
              QStringLiteral("Grace"));

    QCoro::waitFor(ProfileCacheService::clearCache());
    EXPECT_TRUE(cache()->isEmpty());
    EXPECT_FALSE(ProfileCacheService::getCachedProfile().has_value());

    // The cache is kept on disk: a new store over the same folder reads the same entries.
    cache(row(QStringLiteral("Ada")), QStringLiteral("u-1"));
    EXPECT_TRUE(QCoro::waitFor(cache()->flush()).ok());
    ProfileCacheService::reset();
    m_store.reset();
    m_store = std::make_unique<LocalStore>(m_dir.path());
    QCoro::waitFor(ProfileCacheService::init(m_store.get()));
    cached = ProfileCacheService::getCachedProfile();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->userId, QStringLiteral("u-1"));
}

TEST(ProfileCacheWithoutStore, EveryOperationFailsQuietly)
{
    ProfileCacheService::reset();
    QCoro::waitFor(ProfileCacheService::init(nullptr));
    QCoro::waitFor(ProfileCacheService::cacheProfile({}, QStringLiteral("u-1")));
    EXPECT_FALSE(ProfileCacheService::getCachedProfile().has_value());
    QCoro::waitFor(ProfileCacheService::clearCache());
}

} // namespace
