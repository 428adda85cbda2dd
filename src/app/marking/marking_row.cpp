#include "marking/marking_row.h"

#include "class_services/map_fields.h"
#include "class_services/record_error.h"
#include "supabase_service/backend_access.h"

#include "backend/query.h"
#include "richtext/json_text.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcMarking, "tundro.marking")

namespace {

const QString kTable = QStringLiteral("submissions");
const QString kMarkedEssay = QStringLiteral("marked_essay");

Query rowQuery(const SubmissionRow &row)
{
    return Query::from(kTable)
        .eq(QStringLiteral("exam_id"), row.examId)
        .eq(QStringLiteral("submitted_by"), row.submittedBy);
}

} // namespace

QCoro::Task<MarkingLoad> loadMarking(SubmissionRow row)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return MarkingLoad{false, std::nullopt, QStringLiteral("no backend client")};
    }
    const Query query = rowQuery(row).select(kMarkedEssay).maybeSingle();
    const QueryResult result = co_await client->execute(query);
    if (!result.ok()) {
        co_return MarkingLoad{false, std::nullopt, result.error().toString()};
    }
    const QJsonValue data = result.value().data;
    if (data.isNull()) {
        co_return MarkingLoad{true, std::nullopt, {}};
    }
    const QJsonValue stored = data.toObject().value(kMarkedEssay);
    if (stored.isNull() || stored.isUndefined()) {
        co_return MarkingLoad{true, std::nullopt, {}};
    }
    if (!stored.isObject()) {
        co_return MarkingLoad{false, std::nullopt,
                              QStringLiteral("the stored marking is not an object")};
    }
    try {
        co_return MarkingLoad{true, MarkedEssay::fromMap(stored.toObject().toVariantMap()), {}};
    } catch (const RecordError &error) {
        co_return MarkingLoad{false, std::nullopt,
                              QStringLiteral("the stored marking cannot be read: ") +
                                  QString::fromUtf8(error.what())};
    }
}

QByteArray markingUpdateBody(const MarkedEssay &marking, bool release)
{
    richtext::json::ObjectWriter writer;
    writer.addRaw(kMarkedEssay, MapFields::jsonText(marking.toMap()));
    if (release) {
        writer.add(QStringLiteral("essay_is_marked"), true);
    }
    return writer.text().toUtf8();
}

QCoro::Task<MarkingSave> storeMarking(SubmissionRow row, MarkedEssay marking, bool release)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return MarkingSave{false, QStringLiteral("no backend client")};
    }
    const Query query = rowQuery(row).updateText(markingUpdateBody(marking, release)).count();
    const QueryResult result = co_await client->execute(query);
    if (!result.ok()) {
        co_return MarkingSave{false, result.error().toString()};
    }
    const std::optional<qint64> changed = result.value().count;
    if (!changed || *changed < 1) {
        co_return MarkingSave{false, QStringLiteral("no submission row was changed")};
    }
    co_return MarkingSave{true, {}};
}

double awardedTotal(const MarkedEssay &marking)
{
    double total = 0;
    for (const MarkedEssayQuestion &entry : marking.markedEssayQuestions) {
        total += entry.finalScore.value_or(0);
    }
    return total;
}

double availableTotal(const MarkedEssay &marking)
{
    double total = 0;
    for (const MarkedEssayQuestion &entry : marking.markedEssayQuestions) {
        total += entry.answered.essayquestion.score;
    }
    return total;
}
