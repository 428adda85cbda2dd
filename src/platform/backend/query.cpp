#include "query.h"

#include <QJsonDocument>
#include <QUrl>

#include <cmath>

Query Query::from(const QString &table)
{
    Query query;
    query.m_table = table;
    return query;
}

Query Query::rpc(const QString &function, const QJsonObject &args)
{
    Query query;
    query.m_table = function;
    query.m_method = Method::Rpc;
    query.m_payload = args;
    return query;
}

Query Query::select(const QString &columns) const
{
    Query query = *this;
    // Blanks outside double quotes mean nothing to the server.
    QString cleaned;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == u'"') {
            quoted = !quoted;
        }
        if (!quoted && c.isSpace()) {
            continue;
        }
        cleaned += c;
    }
    query.m_columns = cleaned.isEmpty() ? QStringLiteral("*") : cleaned;
    if (m_method != Method::Select && m_method != Method::Rpc) {
        query.m_returnRows = true;
    }
    return query;
}

Query Query::insert(const QJsonValue &rowOrRows) const
{
    Query query = *this;
    query.m_method = Method::Insert;
    query.m_payload = rowOrRows;
    query.m_bodyText.clear();
    return query;
}

Query Query::update(const QJsonObject &values) const
{
    Query query = *this;
    query.m_method = Method::Update;
    query.m_payload = values;
    query.m_bodyText.clear();
    return query;
}

Query Query::updateText(const QByteArray &objectJson) const
{
    Query query = update(QJsonDocument::fromJson(objectJson).object());
    query.m_bodyText = objectJson;
    return query;
}

Query Query::remove() const
{
    Query query = *this;
    query.m_method = Method::Delete;
    return query;
}

QString Query::valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 9007199254740992.0) {
            return QString::number(qint64(number));
        }
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

Query Query::withFilter(const QString &column, const QString &op, const QString &value) const
{
    Query query = *this;
    query.m_filters.append(Filter{column, op, value});
    return query;
}

Query Query::eq(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("eq"), valueText(value));
}

Query Query::neq(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("neq"), valueText(value));
}

Query Query::gt(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("gt"), valueText(value));
}

Query Query::gte(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("gte"), valueText(value));
}

Query Query::lt(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("lt"), valueText(value));
}

Query Query::lte(const QString &column, const QJsonValue &value) const
{
    return withFilter(column, QStringLiteral("lte"), valueText(value));
}

Query Query::is(const QString &column, IsValue value) const
{
    const QString text = value == IsValue::Null   ? QStringLiteral("null")
                         : value == IsValue::True ? QStringLiteral("true")
                                                  : QStringLiteral("false");
    return withFilter(column, QStringLiteral("is"), text);
}

Query Query::in(const QString &column, const QJsonArray &values) const
{
    // Every item double-quoted, so commas, parentheses and quotes inside values stay values.
    QStringList items;
    for (const QJsonValue &value : values) {
        QString text = valueText(value);
        text.replace(u'\\', QStringLiteral("\\\\"));
        text.replace(u'"', QStringLiteral("\\\""));
        items.append(u'"' + text + u'"');
    }
    return withFilter(column, QStringLiteral("in"), u'(' + items.join(u',') + u')');
}

Query Query::order(const QString &column, Direction direction, NullsOrder nulls) const
{
    Query query = *this;
    QString term =
        column + (direction == Ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nulls == NullsFirst) {
        term += QStringLiteral(".nullsfirst");
    } else if (nulls == NullsLast) {
        term += QStringLiteral(".nullslast");
    }
    query.m_order.append(term);
    return query;
}

Query Query::limit(int rows) const
{
    Query query = *this;
    query.m_limit = qMax(0, rows);
    return query;
}

Query Query::offset(int rows) const
{
    Query query = *this;
    query.m_offset = qMax(0, rows);
    return query;
}

Query Query::single() const
{
    Query query = *this;
    query.m_cardinality = Cardinality::Single;
    return query;
}

Query Query::maybeSingle() const
{
    Query query = *this;
    query.m_cardinality = Cardinality::MaybeSingle;
    return query;
}

Query Query::count() const
{
    Query query = *this;
    query.m_count = true;
    return query;
}

Query Query::timeout(std::chrono::milliseconds limit) const
{
    Query query = *this;
    query.m_timeout = limit;
    return query;
}

Query Query::onProgress(QObject *context, std::function<void(qint64, qint64)> report) const
{
    Query query = *this;
    query.m_progressContext = context;
    query.m_progress = std::move(report);
    return query;
}

std::function<void(qint64, qint64)> Query::progressReport() const
{
    if (!m_progress || !m_progressContext) {
        return {};
    }
    return [context = m_progressContext, report = m_progress](qint64 sent, qint64 total) {
        if (context) {
            report(sent, total);
        }
    };
}

std::optional<QString> Query::filterValue(const QString &column, const QString &op) const
{
    for (const Filter &filter : m_filters) {
        if (filter.column == column && filter.op == op) {
            return filter.value;
        }
    }
    return std::nullopt;
}

QString Query::path() const
{
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(m_table));
    return m_method == Method::Rpc ? QStringLiteral("/rest/v1/rpc/") + name
                                   : QStringLiteral("/rest/v1/") + name;
}

QString Query::encodedQuery() const
{
    QStringList parts;
    const auto add = [&parts](const QString &key, const QString &value) {
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    if (m_method == Method::Select || m_returnRows) {
        add(QStringLiteral("select"), m_columns);
    }
    for (const Filter &filter : m_filters) {
        add(filter.column, filter.op + u'.' + filter.value);
    }
    if (!m_order.isEmpty()) {
        add(QStringLiteral("order"), m_order.join(u','));
    }
    if (m_limit) {
        add(QStringLiteral("limit"), QString::number(*m_limit));
    }
    if (m_offset) {
        add(QStringLiteral("offset"), QString::number(*m_offset));
    }
    return parts.join(u'&');
}

QByteArray Query::httpMethod() const
{
    switch (m_method) {
    case Method::Select:
        return QByteArrayLiteral("GET");
    case Method::Insert:
    case Method::Rpc:
        return QByteArrayLiteral("POST");
    case Method::Update:
        return QByteArrayLiteral("PATCH");
    case Method::Delete:
        return QByteArrayLiteral("DELETE");
    }
    return QByteArrayLiteral("GET");
}

QByteArray Query::body() const
{
    if (m_method == Method::Select || m_method == Method::Delete) {
        return {};
    }
    if (!m_bodyText.isEmpty()) {
        return m_bodyText;
    }
    if (m_payload.isArray()) {
        return QJsonDocument(m_payload.toArray()).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(m_payload.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray Query::acceptHeader() const
{
    // Maybe-single asks for an array and checks the number of rows itself.
    return m_cardinality == Cardinality::Single
               ? QByteArrayLiteral("application/vnd.pgrst.object+json")
               : QByteArrayLiteral("application/json");
}

QByteArray Query::preferHeader() const
{
    QByteArrayList parts;
    if (m_method == Method::Insert || m_method == Method::Update || m_method == Method::Delete) {
        parts.append(m_returnRows ? QByteArrayLiteral("return=representation")
                                  : QByteArrayLiteral("return=minimal"));
    }
    if (m_count) {
        parts.append(QByteArrayLiteral("count=exact"));
    }
    return parts.join(',');
}
