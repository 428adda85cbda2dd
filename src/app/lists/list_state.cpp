#include "lists/list_state.h"

#include "core/ecma_pattern.h"

void ListSelection::setSelecting(std::optional<bool> value)
{
    m_selecting = value.value_or(!m_selecting);
    if (!m_selecting) {
        m_keys.clear();
    }
}

void ListSelection::toggle(const QString &key)
{
    if (!m_keys.removeOne(key)) {
        m_keys.append(key);
    }
}

void ListSelection::select(const QString &key)
{
    if (!m_keys.contains(key)) {
        m_keys.append(key);
    }
}

void ListSelection::selectAll(const QStringList &visibleKeys)
{
    m_keys.clear();
    for (const QString &key : visibleKeys) {
        select(key);
    }
}

bool matchesSearch(const QString &query, std::initializer_list<QString> fields, SearchQuery form)
{
    const QString needle = (form == SearchQuery::Trimmed ? ecmaTrim(query) : query).toLower();
    if (needle.isEmpty()) {
        return true;
    }
    for (const QString &field : fields) {
        if (field.toLower().contains(needle)) {
            return true;
        }
    }
    return false;
}

QString noResultsLine(const QString &prefix, const QString &searchText)
{
    return prefix + u'"' + searchText + u'"';
}

QString bulkRemovalMessage(qsizetype selected, qsizetype skipped)
{
    if (skipped == 0) {
        return QStringLiteral("Removed %1 item(s)").arg(selected);
    }
    return QStringLiteral("Removed %1. Skipped %2 too-late item(s).")
        .arg(selected - skipped)
        .arg(skipped);
}
