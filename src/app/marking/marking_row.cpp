#include "marking/marking_row.h"

#include "class_services/map_fields.h"
#include "class_services/record_error.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/operation_support.h"

#include "backend/query.h"
#include "core/running_work.h"
#include "richtext/json_text.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcMarking, "tundro.marking")

namespace {

Query rowQuery(const SubmissionRow &row, const QString &table)
{
    return Query::from(table)
        .eq(row.kind->itemColumn, row.itemId)
        .eq(QStringLiteral("submitted_by"), row.submittedBy);
}

} // namespace

QCoro::Task<MarkingLoad> loadMarking(SubmissionRow row)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return MarkingLoad{false, std::nullopt, QStringLiteral("no backend client")};
    }
    const QString column = row.kind->markingColumn;
    const Query query = rowQuery(row, row.kind->readTable).select(column).maybeSingle();
    const QueryResult result = co_await client->execute(query);
    if (!result.ok()) {
        co_return MarkingLoad{false, std::nullopt, result.error().toString()};
    }
    const QJsonValue data = result.value().data;
    if (data.isNull()) {
        co_return MarkingLoad{true, std::nullopt, {}};
    }
    const QJsonValue stored = data.toObject().value(column);
    if (stored.isNull() || stored.isUndefined()) {
        co_return MarkingLoad{true, std::nullopt, {}};
    }
    if (!stored.isObject()) {
        co_return MarkingLoad{false, std::nullopt,
                              QStringLiteral("the stored marking is not an object")};
    }
    try {
        co_return MarkingLoad{true, row.kind->read(stored.toObject().toVariantMap()), {}};
    } catch (const RecordError &error) {
        co_return MarkingLoad{false, std::nullopt,
                              QStringLiteral("the stored marking cannot be read: ") +
                                  QString::fromUtf8(error.what())};
    }
}

QByteArray markingUpdateBody(const SubmissionRow &row, const Marking &marking, bool release)
{
    richtext::json::ObjectWriter writer;
    writer.addRaw(row.kind->markingColumn, MapFields::jsonText(row.kind->toMap(marking)));
    if (release) {
        writer.add(row.kind->releaseColumn, true);
    }
    return writer.text().toUtf8();
}

QCoro::Task<MarkingSave> storeMarking(SubmissionRow row, Marking marking, bool release)
{
    // The application waits for the save before it ends, so that a mark is never half sent.
    const RunningWork::Job running =
        RunningWork::instance().start(QStringLiteral("a marking save of ") + row.itemId);
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return MarkingSave{false, QStringLiteral("no backend client")};
    }
    const Query query =
        rowQuery(row, row.kind->table).updateText(markingUpdateBody(row, marking, release)).count();
    // The row and the marking are the save's identity: sent again after a lost answer, it
    // leaves the row as one send does.
    QCoro::Task<OperationSupport::SentWrite> sending =
        OperationSupport::sendWrite(client, query, signedInUserId().value_or(QString()), {});
    std::optional<qint64> changed;
    try {
        const OperationSupport::SentWrite sent = co_await std::move(sending);
        changed = sent.count;
    } catch (...) {
        co_return MarkingSave{false, OperationSupport::describe(std::current_exception())};
    }
    if (!changed || *changed < 1) {
        co_return MarkingSave{false, QStringLiteral("no submission row was changed")};
    }
    co_return MarkingSave{true, {}};
}
