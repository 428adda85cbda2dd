#include "services/profile_cache.h"

#include "local_store/local_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcProfileCache, "tundro.profilecache")

namespace {

const QString keyProfile = QStringLiteral("cached_profile");
const QString keyCachedAt = QStringLiteral("cached_at");
const QString keyUserId = QStringLiteral("user_id");

struct State
{
    QPointer<LocalStore> store;
    std::function<QDateTime()> clock;
};

State &state()
{
    static State s;
    return s;
}

QDateTime now()
{
    return state().clock ? state().clock() : QDateTime::currentDateTime();
}

// The open cache store, or an error text.
Store *cacheStore(QString *error)
{
    if (!state().store) {
        *error = QStringLiteral("the profile cache was not initialised");
        return nullptr;
    }
    Store *store = state().store->lookupUntyped(ProfileCacheService::storeName());
    if (!store) {
        *error =
            QStringLiteral("the store \"%1\" is not open").arg(ProfileCacheService::storeName());
    }
    return store;
}

// Local time as ISO-8601 without a zone designator, milliseconds included.
QString localIso(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Reads an ISO-8601 text; a text without a zone is local time.
QDateTime parseIso(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        time = QDateTime::fromString(text, Qt::ISODate);
    }
    return time;
}

} // namespace

std::chrono::seconds CachedProfileData::age(const QDateTime &now) const
{
    return std::chrono::seconds(cachedAt.secsTo(now));
}

const QString &ProfileCacheService::storeName()
{
    static const QString name = QStringLiteral("profile_cache");
    return name;
}

QCoro::Task<> ProfileCacheService::init(LocalStore *store)
{
    state().store = store;
    if (!store) {
        qCWarning(lcProfileCache).noquote()
            << "Failed to initialize profile cache: no record store";
        co_return;
    }
    if (store->isOpen(storeName())) {
        co_return;
    }
    const StoreOpenResult opened = co_await store->openUntyped(storeName());
    if (!opened) {
        qCWarning(lcProfileCache).noquote()
            << "Failed to initialize profile cache:" << opened.error;
    }
}

QCoro::Task<> ProfileCacheService::cacheProfile(QVariantMap profileRow, QString userId)
{
    QString error;
    QPointer<Store> store = cacheStore(&error);
    if (!store) {
        qCWarning(lcProfileCache).noquote() << "Failed to cache profile:" << error;
        co_return;
    }
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(profileRow)).toJson(QJsonDocument::Compact));
    // One write and one flush for the three entries.
    std::vector<std::pair<StoreKey, StoreValue>> entries;
    entries.emplace_back(keyProfile, StoreValue::fromText(json));
    entries.emplace_back(keyCachedAt, StoreValue::fromText(localIso(now())));
    entries.emplace_back(keyUserId, StoreValue::fromText(userId));
    const StoreResult written = co_await store->putAll(std::move(entries));
    if (!written) {
        qCWarning(lcProfileCache).noquote() << "Failed to cache profile:" << written.error;
    }
}

std::optional<CachedProfileData> ProfileCacheService::getCachedProfile()
{
    QString error;
    Store *store = cacheStore(&error);
    if (!store) {
        qCWarning(lcProfileCache).noquote() << "Failed to get cached profile:" << error;
        return std::nullopt;
    }
    const StoreValue profile = store->get(keyProfile);
    const StoreValue cachedAt = store->get(keyCachedAt);
    const StoreValue userId = store->get(keyUserId);
    if (!profile.text() || !cachedAt.text() || !userId.text()) {
        return std::nullopt;
    }
    const QDateTime time = parseIso(*cachedAt.text());
    if (!time.isValid()) {
        qCWarning(lcProfileCache).noquote()
            << "Failed to get cached profile: unreadable time" << *cachedAt.text();
        return std::nullopt;
    }
    if (time.addSecs(maxAge.count()) < now()) {
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(profile.text()->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcProfileCache).noquote()
            << "Failed to get cached profile:"
            << (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("not an object"));
        return std::nullopt;
    }
    return CachedProfileData{doc.object().toVariantMap(), *userId.text(), time};
}

QCoro::Task<> ProfileCacheService::clearCache()
{
    QString error;
    QPointer<Store> store = cacheStore(&error);
    if (!store) {
        qCWarning(lcProfileCache).noquote() << "Failed to clear profile cache:" << error;
        co_return;
    }
    const StoreResult cleared = co_await store->clear();
    if (!cleared) {
        qCWarning(lcProfileCache).noquote() << "Failed to clear profile cache:" << cleared.error;
    }
}

QCoro::Task<> ProfileCacheService::forgetUser(QString userId)
{
    QString error;
    QPointer<Store> store = cacheStore(&error);
    if (!store) {
        qCWarning(lcProfileCache).noquote() << "Failed to clear profile cache:" << error;
        co_return;
    }
    const StoreValue cachedUser = store->get(keyUserId);
    if (!cachedUser.text() || *cachedUser.text() != userId) {
        co_return;
    }
    const StoreResult cleared = co_await store->clear();
    if (!cleared) {
        qCWarning(lcProfileCache).noquote() << "Failed to clear profile cache:" << cleared.error;
    }
}

void ProfileCacheService::setClock(std::function<QDateTime()> now)
{
    state().clock = std::move(now);
}

void ProfileCacheService::reset()
{
    state().store = nullptr;
}
