#include "supabase_auth/profile_load.h"

#include "db_services/user_profile.h"
#include "db_services/user_row_source.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "core/event_loop_pass.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcProfileLoad, "tundro.profile_load")

namespace {

// One running load; every caller for the same account waits on it.
class ProfileLoadRun final : public QObject
{
    Q_OBJECT

public:
    explicit ProfileLoadRun(QString userId)
        : m_userId(std::move(userId))
    {}

    const QString &userId() const { return m_userId; }
    std::optional<bool> outcome() const { return m_outcome; }

    void finish(bool loaded)
    {
        m_outcome = loaded;
        Q_EMIT finished(loaded);
    }

Q_SIGNALS:
    void finished(bool loaded);

private:
    QString m_userId;
    std::optional<bool> m_outcome;
};

std::shared_ptr<ProfileLoadRun> &currentRun()
{
    static std::shared_ptr<ProfileLoadRun> run;
    return run;
}

// The row of the last successful load and its account.
struct LoadedProfile
{
    QString userId;
    QVariantMap row;
};

std::optional<LoadedProfile> &lastLoaded()
{
    static std::optional<LoadedProfile> loaded;
    return loaded;
}

// Marks that a load is making its account the signed-in profile. setProfile awaits while it
// opens the stores, so the loads of two accounts must not run it side by side: the one that
// ended last would win whatever the session says.
class ProfileSetting final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void ended();
};

std::shared_ptr<ProfileSetting> &activeSetting()
{
    static std::shared_ptr<ProfileSetting> setting;
    return setting;
}

// Holds the mark for one setProfile; ends it on every way out.
class SettingGuard
{
public:
    SettingGuard()
        : m_setting(std::make_shared<ProfileSetting>())
    {
        activeSetting() = m_setting;
    }
    ~SettingGuard()
    {
        if (activeSetting() == m_setting) {
            activeSetting().reset();
        }
        Q_EMIT m_setting->ended();
    }
    SettingGuard(const SettingGuard &) = delete;
    SettingGuard &operator=(const SettingGuard &) = delete;

private:
    std::shared_ptr<ProfileSetting> m_setting;
};

bool isSignedIn(BackendClient *client, const QString &userId)
{
    const std::optional<AuthUser> current = client->currentUser();
    return current && current->id == userId;
}

const QString kAccountChanged =
    QStringLiteral("another account signed in while the profile was loading");

std::optional<QString> metadataText(const QJsonObject &metadata, const QString &key)
{
    const QJsonValue value = metadata.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// A metadata value as the row gets it: as stored, null when the account has none.
QJsonValue metadataValue(const QJsonObject &metadata, const QString &key)
{
    const QJsonValue value = metadata.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// The account's `users` row: one read of the whole row, and only an account's first sign-in,
// which creates the row, reads it again. Throws the error text of a failure.
QCoro::Task<std::optional<QVariantMap>> readOrCreateRow(AuthUser user, QString userName)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        throw std::runtime_error("no backend client");
    }
    const QJsonObject &metadata = user.userMetadata;
    const QueryResult existing =
        co_await client->execute(Query::from(QStringLiteral("users"))
                                     .select()
                                     .eq(QStringLiteral("user_id"), user.id)
                                     .maybeSingle()
                                     .timeout(kProfileQueryLimit));
    if (!existing) {
        throw std::runtime_error(existing.error().toString().toStdString());
    }
    const QJsonValue found = existing.value().data;
    if (found.isObject()) {
        co_return found.toObject().toVariantMap();
    }
    if (!found.isNull() && !found.isUndefined()) {
        throw std::runtime_error("The users row is not an object");
    }
    const QJsonObject row{
        {QStringLiteral("user_id"), user.id},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("exams_uploaded"), 0},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("role"), metadataValue(metadata, QStringLiteral("role"))},
        {QStringLiteral("student_id"), metadataValue(metadata, QStringLiteral("student_id"))},
    };
    const QueryResult inserted =
        co_await client->execute(Query::from(QStringLiteral("users")).insert(row));
    if (!inserted) {
        throw std::runtime_error(inserted.error().toString().toStdString());
    }
    // getUserStats logs its own errors and gives no row then. The row exists by now, so no row
    // means the read failed: going on would keep the profile of whoever signed in before.
    std::optional<QVariantMap> profile = co_await getUserStats(user.id);
    if (!profile) {
        throw std::runtime_error("Profile data is null");
    }
    co_return profile;
}

// The steps themselves; the error text of the first failure, none on success.
QCoro::Task<std::optional<QString>> loadProfileOf(AuthUser user)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return QStringLiteral("no backend client");
    }
    const QJsonObject &metadata = user.userMetadata;
    const QString userName = combineFullName(metadataText(metadata, QStringLiteral("firstName")),
                                             metadataText(metadata, QStringLiteral("middleName")),
                                             metadataText(metadata, QStringLiteral("lastName")));

    // Another account's profile may still be being set: let it end, so that the last profile
    // set is the signed-in one.
    while (const std::shared_ptr<ProfileSetting> active = activeSetting()) {
        auto ended = qCoro(active.get(), &ProfileSetting::ended);
        co_await ended;
    }
    // The account may have been switched meanwhile: its stores would then replace those of the
    // account now signed in.
    if (!isSignedIn(client, user.id)) {
        co_return kAccountChanged;
    }
    const SettingGuard setting;
    // The row is asked for first and the request goes out before the stores open: opening them
    // holds the thread (every file read and checked, the store key taken from the keyring or from
    // its read made ahead), and the row's round trip passes meanwhile instead of after it. The
    // stores need nothing of the row.
    QCoro::Task<std::optional<QVariantMap>> reading = readOrCreateRow(user, userName);
    QCoro::Task<> sent = afterSocketsServed();
    co_await sent;
    std::optional<OpenBoxesResult> opened;
    if (isSignedIn(client, user.id)) {
        QCoro::Task<OpenBoxesResult> opening = setProfile(std::nullopt, user.id);
        opened = co_await std::move(opening);
    }
    QString failure;
    std::optional<QVariantMap> profile;
    try {
        profile = co_await std::move(reading);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        co_return failure;
    }
    if (!opened) {
        co_return kAccountChanged; // switched before the stores were opened
    }
    if (!opened->ok()) {
        co_return opened->error;
    }
    if (!isSignedIn(client, user.id)) {
        co_return kAccountChanged; // the load of the account now signed in sets its own
    }
    if (const QString rowError = setProfileRow(*profile); !rowError.isEmpty()) {
        co_return rowError;
    }
    lastLoaded() = LoadedProfile{user.id, *profile};
    co_return std::nullopt;
}

QCoro::Task<void> runLoad(std::shared_ptr<ProfileLoadRun> run, AuthUser user)
{
    bool loaded = false;
    try {
        const std::optional<QString> error = co_await loadProfileOf(std::move(user));
        if (error) {
            qCWarning(lcProfileLoad).noquote() << "Profile load error: " + *error;
        }
        loaded = !error.has_value();
    } catch (const std::exception &e) {
        qCWarning(lcProfileLoad).noquote() << "Profile load error: " + QString::fromUtf8(e.what());
    }
    if (currentRun() == run) {
        currentRun().reset();
    }
    run->finish(loaded);
}

} // namespace

QString combineFullName(const std::optional<QString> &first, const std::optional<QString> &middle,
                        const std::optional<QString> &last)
{
    QStringList parts;
    for (const std::optional<QString> &part : {first, middle, last}) {
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty()) {
            parts << trimmed;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QCoro::Task<bool> loadSignedInProfile()
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return false;
    }
    std::optional<AuthUser> user = client->currentUser();
    if (!user || user->id.isEmpty()) {
        co_return false;
    }

    std::shared_ptr<ProfileLoadRun> run = currentRun();
    if (!run || run->userId() != user->id) {
        run = std::make_shared<ProfileLoadRun>(user->id);
        currentRun() = run;
        runLoad(run, std::move(*user)); // runs on; its outcome arrives through run
    }
    if (const std::optional<bool> outcome = run->outcome()) {
        co_return *outcome;
    }
    // Named: GCC 12 destroys the temporary awaitable of "co_return co_await ..." twice.
    auto finished = qCoro(run.get(), &ProfileLoadRun::finished);
    const bool loaded = co_await finished;
    co_return loaded;
}

std::optional<QVariantMap> loadedProfileRow(const QString &userId)
{
    const std::optional<LoadedProfile> &loaded = lastLoaded();
    if (!loaded || loaded->userId != userId) {
        return std::nullopt;
    }
    return loaded->row;
}

#include "profile_load.moc"
