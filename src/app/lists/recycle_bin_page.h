#pragma once

#include "class_services/recycled.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class CustomSearchBar;
class ListTopBar;
class QLabel;
class QVBoxLayout;
class Store;
class StoreFollower;

// One section of the recycle bin page over one bin: its cards, "No <noun> in recycle bin."
// when the bin is empty, or the compact no-results line when the search matches nothing. It
// follows its bin: every change of an entry, whoever made it, rebuilds it.
class RecycleBinSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecycleBinSection)

public:
    struct Entry
    {
        QString key;
        QString name;
        DateTime deletedAt;
    };
    struct Source
    {
        // "exams" or "assignments".
        QString noun;
        // The bin under its current name and its entries in key order.
        std::function<Store *()> store;
        std::function<QList<Entry>()> entries;
        std::function<void(const QString &key)> restore;
        std::function<void(const QString &key)> deletePermanently;
    };

    explicit RecycleBinSection(Source source, QWidget *parent = nullptr);

    // An entry is listed when query is empty, or when its lower-cased form is part of the
    // lower-cased name or of the deletion time as the cards show it.
    static bool entryMatchesSearch(const Entry &entry, const QString &query);

    void setSearchText(const QString &text);
    void rebuild();

    // The names on the cards, in order.
    QStringList cardNames() const;
    // The line shown instead of cards, or empty.
    QString lineText() const;
    // The card's button (tooltip "Restore" or "Delete permanently"), or null.
    QWidget *cardButton(const QString &key, const QString &tooltip) const;

private:
    QWidget *makeCard(const Entry &entry);

    Source m_source;
    QString m_search;
    // Rebuilds after every change of the store, whoever made it.
    StoreFollower *m_follower = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_line = nullptr;
    QList<QWidget *> m_cards;
    QWidget *m_noResults = nullptr;
};

// "RECYCLE BIN": the teacher's deleted exams and assignments. An entry can be restored into its
// made store, deleted for good, and the sweep purges every entry deleted more than 30 days ago.
// Restoring over a record of the same name asks first: "Replace", "Keep both" (the entry comes
// back as "<name> (2)", "<name> (3)", ...) or "Cancel".
class RecycleBinPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecycleBinPage)

public:
    explicit RecycleBinPage(QWidget *parent = nullptr);

    static constexpr const char16_t *datePattern = u"yyyy-MM-dd HH:mm";

    ListTopBar *topBar() const { return m_topBar; }
    CustomSearchBar *searchBar() const { return m_searchBar; }
    RecycleBinSection *examSection() const { return m_exams; }
    RecycleBinSection *assignmentSection() const { return m_assignments; }
    const QString &searchText() const { return m_search; }

    void setSearchText(const QString &text);
    QCoro::Task<> restoreExam(QString key);
    QCoro::Task<> restoreAssignment(QString key);
    void deleteExam(const QString &key);
    void deleteAssignment(const QString &key);
    // The sweep button: purges both bins of entries older than 30 days, without waiting.
    void sweep();

private:
    template<class Entry> QCoro::Task<> restore(QString key, QString restoredMessage);

    QString m_search;
    ListTopBar *m_topBar = nullptr;
    CustomSearchBar *m_searchBar = nullptr;
    RecycleBinSection *m_exams = nullptr;
    RecycleBinSection *m_assignments = nullptr;
};
