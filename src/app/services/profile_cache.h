#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class LocalStore;

// A profile row kept for signing in without the backend.
struct CachedProfileData
{
    QVariantMap profile; // the `users` row as the backend returned it
    QString userId;
    QDateTime cachedAt; // local time

    // How long ago the row was cached, measured against now (local time).
    std::chrono::seconds age(const QDateTime &now = QDateTime::currentDateTime()) const;
};

// The last profile row the sign-in gate loaded, kept in the unencrypted store "profile_cache"
// (shared by every user of this computer; one profile at a time). Every operation logs its own
// failures and never reports them to the user.
class ProfileCacheService final
{
public:
    static constexpr std::chrono::seconds maxAge{172'800}; // 48 hours

    // Opens "profile_cache" in store unless it is open. The store must outlive the service's
    // use (start-up's store lives as long as the application).
    static QCoro::Task<> init(LocalStore *store);
    // Writes the row (as JSON text), the current local time and userId, each write awaited.
    static QCoro::Task<> cacheProfile(QVariantMap profileRow, QString userId);
    // The cached profile, or none when an entry is missing or not a text, the text cannot be
    // read, or it is older than maxAge. An expired entry stays in the store.
    static std::optional<CachedProfileData> getCachedProfile();
    // Removes every entry.
    static QCoro::Task<> clearCache();
    // Removes every entry when they hold the profile of userId, whatever its age (an account
    // that was deleted leaves no copy of its row behind).
    static QCoro::Task<> forgetUser(QString userId);

    // The clock of caching times and ages (local time). An empty function restores the
    // system clock.
    static void setClock(std::function<QDateTime()> now);
    // Forgets the store given to init (tests, and the end of the application).
    static void reset();

    static const QString &storeName();
};
