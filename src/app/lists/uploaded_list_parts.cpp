/*
 * Coroutines that delete, load and count backend rows for one request each. The functions that
 * send a request first check that there is a backend client, build a query with a time limit,
 * await it and turn the answer into a plain value. Failures come back as data: an error text, an
 * outcome or an empty optional, so callers test the result. They share no state beyond the app's
 * client and the signed-in user's id, both looked up when the call starts.
 */
#include "lists/uploaded_list_parts.h"

#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"

#include <QLoggingCategory>

#include <QJsonArray>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcUploadedLists, "tundro.lists.uploaded")

QCoro::Task<UploadedRowRemoval> removeUploadedRow(QString table, QString id,
                                                  std::chrono::milliseconds limit)
{
    UploadedRowRemoval removal;
    BackendClient *client = appBackendClient();
    // Returning here leaves outcome at its default, Failed, so a caller sees a failed removal with
    // an empty errorCode.
    if (!client || id.isEmpty()) {
        removal.error = client ? QStringLiteral("no id") : QStringLiteral("not signed in");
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
    // The exact count wins, then affectedRows; an answer with neither counts as 0 and is reported
    // as NoRow. A count of 1 gives Removed.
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
    // The result has no rows and an empty error, so a caller cannot tell it from a successful load
    // that found nothing.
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
    // Data that is not an array yields no rows, and an element that is not an object becomes an
    // empty map.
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

void logUnreadableRow(const QString &table, const QString &id, const RecordError &error)
{
    qCWarning(lcUploadedLists) << "The row" << id << "of" << table
                               << "cannot be read:" << error.what();
}

QCoro::Task<std::optional<qint64>> countReferringRows(QString table, QString column, QString id,
                                                      std::chrono::milliseconds limit)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return std::nullopt;
    }
    // The number is taken from the answer's count, not from its rows, of which limit(1) asks for
    // one at most.
    auto sent = client->execute(Query::from(table)
                                    .select(QStringLiteral("id"))
                                    .eq(column, id)
                                    .limit(1)
                                    .count()
                                    .timeout(limit));
    const QueryResult result = co_await std::move(sent);
    // An answer that succeeded but carries no count is none too, so it is never mistaken for 0
    // referring rows.
    if (!result || !result.value().count) {
        qCWarning(lcUploadedLists)
            << "Counting the rows of" << table << "that refer to" << id
            << "failed:" << (result ? QStringLiteral("no count") : result.error().toString());
        co_return std::nullopt;
    }
    co_return *result.value().count;
}
