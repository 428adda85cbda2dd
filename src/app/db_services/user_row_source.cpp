#include "user_row_source.h"

#include "db_services/db_logging.h"
#include "db_services/user_profile.h"

#include "backend/backend_client.h"
#include "core/service_registry.h"

#include <QJsonObject>

namespace {

std::shared_ptr<UserRowSource> &source()
{
    static std::shared_ptr<UserRowSource> value;
    return value;
}

} // namespace

std::shared_ptr<UserRowSource> userRowSource()
{
    if (source()) {
        return source();
    }
    auto client = ServiceRegistry::instance().get<BackendClient>(
        QString::fromLatin1(BackendClient::serviceName));
    if (!client) {
        return nullptr;
    }
    return std::make_shared<BackendUserRowSource>(std::move(client));
}

void setUserRowSource(std::shared_ptr<UserRowSource> value)
{
    source() = std::move(value);
}

QCoro::Task<UserRowSource::Rows> FakeUserRowSource::selectUserRows(QString userId)
{
    ++m_queries;
    if (!m_error.isEmpty()) {
        co_return Rows{{}, m_error};
    }
    co_return Rows{m_rows.value(userId), QString()};
}

void FakeUserRowSource::addRow(const QString &userId, QVariantMap row)
{
    m_rows[userId].append(std::move(row));
}

BackendUserRowSource::BackendUserRowSource(std::shared_ptr<BackendClient> client)
    : m_client(std::move(client))
{}

QCoro::Task<UserRowSource::Rows> BackendUserRowSource::selectUserRows(QString userId)
{
    const std::shared_ptr<BackendClient> client = m_client;
    const QueryResult result = co_await client->execute(Query::from(QStringLiteral("users"))
                                                            .select()
                                                            .eq(QStringLiteral("user_id"), userId)
                                                            .maybeSingle()
                                                            .timeout(kProfileQueryLimit));
    if (!result) {
        co_return Rows{{}, result.error().toString()};
    }
    const QJsonValue data = result.value().data;
    if (data.isNull() || data.isUndefined()) {
        co_return Rows{};
    }
    if (!data.isObject()) {
        co_return Rows{{}, QStringLiteral("The users row is not an object")};
    }
    co_return Rows{{data.toObject().toVariantMap()}, QString()};
}

QCoro::Task<std::optional<QVariantMap>> getUserStats(QString userId)
{
    const std::shared_ptr<UserRowSource> source = userRowSource();
    if (!source) {
        qCWarning(lcDbServices).noquote() << "getUserStats error: no backend connection";
        co_return std::nullopt;
    }
    const UserRowSource::Rows found = co_await source->selectUserRows(userId);
    if (!found.error.isEmpty()) {
        qCWarning(lcDbServices).noquote() << "getUserStats error: " + found.error;
        co_return std::nullopt;
    }
    if (found.rows.size() > 1) {
        qCWarning(lcDbServices).noquote()
            << QStringLiteral("getUserStats error: %1 rows for one user").arg(found.rows.size());
        co_return std::nullopt;
    }
    if (found.rows.isEmpty()) {
        co_return std::nullopt;
    }
    co_return found.rows.first();
}
