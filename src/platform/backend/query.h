#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// One request to the REST API of the backend, built as a value:
//
//   Query::from(u"exams"_s).select(u"id, name"_s).eq(u"created_by"_s, userId)
//       .order(u"start_date"_s, Query::Descending, Query::NullsLast).timeout(25s)
//   Query::from(u"submissions"_s).insert(row)
//   Query::from(u"submissions"_s).update(marks).eq(u"exam_id"_s, id).eq(u"submitted_by"_s, uid)
//   Query::rpc(u"get_exam_by_access_key"_s, args).single()
//
// Every builder returns a new Query. BackendClient::execute() sends it. Filter values are
// always percent-encoded; the server binds them as parameters.
class Query
{
public:
    enum class Method { Select, Insert, Update, Delete, Rpc };
    enum class Cardinality { Many, Single, MaybeSingle };
    enum Direction { Ascending, Descending };
    enum NullsOrder { NullsDefault, NullsFirst, NullsLast };
    enum class IsValue { Null, True, False };

    struct Filter
    {
        QString column;
        QString op;    // eq, neq, gt, gte, lt, lte, is, in
        QString value; // as sent, before percent-encoding
    };

    static Query from(const QString &table);
    static Query rpc(const QString &function, const QJsonObject &args = {});

    // For a select: the columns to read ("*" by default). For insert, update and delete:
    // ask the changed rows back with these columns.
    Query select(const QString &columns = QStringLiteral("*")) const;
    Query insert(const QJsonValue &rowOrRows) const; // an object or an array of objects
    Query update(const QJsonObject &values) const;
    // An update whose body is sent exactly as given: a JSON object text whose number forms
    // matter to other readers (a whole real written as 10.0, which QJsonDocument writes as 10).
    // payload() holds the parsed object.
    Query updateText(const QByteArray &objectJson) const;
    Query remove() const;

    Query eq(const QString &column, const QJsonValue &value) const;
    Query neq(const QString &column, const QJsonValue &value) const;
    Query gt(const QString &column, const QJsonValue &value) const;
    Query gte(const QString &column, const QJsonValue &value) const;
    Query lt(const QString &column, const QJsonValue &value) const;
    Query lte(const QString &column, const QJsonValue &value) const;
    Query is(const QString &column, IsValue value) const;
    Query in(const QString &column, const QJsonArray &values) const;

    Query order(const QString &column, Direction direction = Ascending,
                NullsOrder nulls = NullsDefault) const;
    Query limit(int rows) const;
    Query offset(int rows) const;

    // Exactly one row, as an object; no row or several rows fail (code PGRST116).
    Query single() const;
    // At most one row: an object, or null when none; several rows fail.
    Query maybeSingle() const;
    // Ask for the number of matching or changed rows (QueryResponse::count).
    Query count() const;
    // Give up on the answer after this long (a time-out error); the request is not withdrawn
    // from the server.
    Query timeout(std::chrono::milliseconds limit) const;
    // Tells report how much of the request's body has gone out (sent of total bytes) as it
    // goes, on the thread that executes the query and never once context is gone. A long send
    // (an upload with pictures) shows its progress with it.
    Query onProgress(QObject *context, std::function<void(qint64 sent, qint64 total)> report) const;

    QString table() const { return m_table; }
    Method method() const { return m_method; }
    Cardinality cardinality() const { return m_cardinality; }
    const QList<Filter> &filters() const { return m_filters; }
    QString columns() const { return m_columns; }
    bool returnsRows() const { return m_returnRows; }
    bool wantsCount() const { return m_count; }
    std::optional<std::chrono::milliseconds> timeoutLimit() const { return m_timeout; }
    // The onProgress() report, bound to its context: empty when none was asked for; does
    // nothing once the context is gone.
    std::function<void(qint64 sent, qint64 total)> progressReport() const;
    QJsonValue payload() const { return m_payload; }
    // The first value of a filter on column with operator op, if any.
    std::optional<QString> filterValue(const QString &column,
                                       const QString &op = QStringLiteral("eq")) const;

    // The wire form: "/rest/v1/<table>" or "/rest/v1/rpc/<name>", the encoded query string,
    // the HTTP method, the body and the Accept and Prefer headers.
    QString path() const;
    QString encodedQuery() const;
    QByteArray httpMethod() const;
    QByteArray body() const;
    QByteArray acceptHeader() const;
    QByteArray preferHeader() const;

    // The text form of a filter value: texts as they are, numbers and booleans as JSON
    // writes them, null as "null".
    static QString valueText(const QJsonValue &value);

private:
    Query withFilter(const QString &column, const QString &op, const QString &value) const;

    QString m_table;
    Method m_method = Method::Select;
    Cardinality m_cardinality = Cardinality::Many;
    QString m_columns = QStringLiteral("*");
    bool m_returnRows = false;
    bool m_count = false;
    QJsonValue m_payload;
    QByteArray m_bodyText; // sent in place of the payload's own text when set
    QList<Filter> m_filters;
    QStringList m_order;
    std::optional<int> m_limit;
    std::optional<int> m_offset;
    std::optional<std::chrono::milliseconds> m_timeout;
    QPointer<QObject> m_progressContext;
    std::function<void(qint64, qint64)> m_progress;
};
