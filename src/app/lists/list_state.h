#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The selected keys of a list page in selection mode, in the order they were selected. Leaving
// selection mode always empties the selection, so entering it again starts empty.
class ListSelection
{
public:
    bool isSelecting() const { return m_selecting; }
    // Sets selection mode to value, or flips it without a value.
    void setSelecting(std::optional<bool> value = std::nullopt);

    // Removes key when selected, else adds it at the end.
    void toggle(const QString &key);
    // Adds key when it is not selected yet.
    void select(const QString &key);
    // The selection becomes exactly visibleKeys: the entries listed after the search.
    void selectAll(const QStringList &visibleKeys);
    void clear() { m_keys.clear(); }

    bool contains(const QString &key) const { return m_keys.contains(key); }
    int count() const { return int(m_keys.size()); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    const QStringList &keys() const { return m_keys; }

private:
    bool m_selecting = false;
    QStringList m_keys;
};

// How a list reads its search text before matching.
enum class SearchQuery {
    AsTyped, // only lower-cased: a leading blank must be matched too
    Trimmed, // white space around it removed first: blanks alone match everything
};

// Whether an entry with these texts is listed for query: an empty query lists everything;
// otherwise the lower-cased query must be part of one lower-cased field.
bool matchesSearch(const QString &query, std::initializer_list<QString> fields,
                   SearchQuery form = SearchQuery::AsTyped);

// The bold line of the no-results view: prefix followed by the search text in double quotation
// marks ("No exams found for " and "alg" give: No exams found for "alg").
QString noResultsLine(const QString &prefix, const QString &searchText);

// What a bulk removal of downloads reports: "Removed <n> item(s)", or with entries kept for
// being too late "Removed <n - skipped>. Skipped <skipped> too-late item(s)."
QString bulkRemovalMessage(qsizetype selected, qsizetype skipped);
