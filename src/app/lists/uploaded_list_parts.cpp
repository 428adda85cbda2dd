#include "lists/uploaded_list_parts.h"

#include "constants/colors.h"
#include "controls/icons.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"

#include <QLoggingCategory>

#include <QJsonArray>
#include <QJsonObject>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcUploadedLists, "tundro.lists.uploaded")

QCoro::Task<UploadedRowRemoval> removeUploadedRow(QString table, QString id,
                                                  std::chrono::milliseconds limit)
{
    UploadedRowRemoval removal;
    BackendClient *client = appBackendClient();
    if (!client) {
        removal.error = QStringLiteral("not signed in");
        co_return removal;
    }
    auto removing = client->execute(
        Query::from(table).remove().eq(QStringLiteral("id"), id).count().timeout(limit));
    const QueryResult removed = co_await std::move(removing);
    if (!removed) {
        removal.error = removed.error().toString();
        removal.errorCode = removed.error().code;
        co_return removal;
    }
    const qint64 count = removed.value().count.value_or(removed.value().affectedRows.value_or(0));
    removal.outcome =
        count == 0 ? UploadedRowRemoval::Outcome::NoRow : UploadedRowRemoval::Outcome::Removed;
    co_return removal;
}

QCoro::Task<OwnRows> fetchOwnRows(QString table, QString columns, QString orderColumn,
                                  std::chrono::milliseconds limit, std::optional<QString> name)
{
    BackendClient *client = appBackendClient();
    const std::optional<QString> userId = signedInUserId();
    if (!client || !userId) {
        co_return OwnRows{};
    }
    Query query = Query::from(table).select(columns).eq(QStringLiteral("created_by"), *userId);
    if (name) {
        query = query.eq(QStringLiteral("name"), *name);
    }
    auto sent = client->execute(
        query.order(orderColumn, Query::Descending, Query::NullsLast).timeout(limit));
    const QueryResult result = co_await std::move(sent);
    OwnRows own;
    if (!result) {
        own.error = result.error().toString();
        co_return own;
    }
    for (const QJsonValue &row : result.value().data.toArray()) {
        own.rows.append(row.toObject().toVariantMap());
    }
    co_return own;
}

QCoro::Task<std::optional<QVariantMap>> fetchRowById(QString table, QString id,
                                                     std::chrono::milliseconds limit)
{
    BackendClient *client = appBackendClient();
    if (!client || id.isEmpty()) {
        co_return std::nullopt;
    }
    auto sent = client->execute(
        Query::from(table).select().eq(QStringLiteral("id"), id).single().timeout(limit));
    const QueryResult result = co_await std::move(sent);
    if (!result) {
        qCWarning(lcUploadedLists)
            << "Loading" << id << "of" << table << "failed:" << result.error().toString();
        co_return std::nullopt;
    }
    co_return result.value().data.toObject().toVariantMap();
}

void showPastToggle(QToolButton *toggle, bool hide, const QString &hideTip, const QString &showTip)
{
    const QString &tip = hide ? showTip : hideTip;
    toggle->setIcon(
        makeIcon(hide ? IconKind::VisibilityOff : IconKind::Visibility, Colors::primary, 24));
    toggle->setToolTip(tip);
    toggle->setAccessibleName(tip);
    toggle->setObjectName(tip);
}
