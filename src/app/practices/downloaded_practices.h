#pragma once

#include "class_services/assignment_records.h"
#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class ListScaffold;

// "DOWNLOADED PRACTICES": the practices the student retrieved, from the practice store, listed
// afresh at every rebuild, with a search and a selection mode for deleting several. A tap starts
// an attempt; each practice's menu opens its history or deletes it from this device (its
// attempts stay). When the store holds nothing the page offers only the download.
class DownloadedPractices final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadedPractices)

public:
    explicit DownloadedPractices(QWidget *parent = nullptr);
    DownloadedPractices(ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~DownloadedPractices() override;

    // query, lower-cased, is part of the name in lower case, of "objective" or of "practice".
    static bool practiceMatchesSearch(const Assignment &practice, const QString &query);

    ListScaffold *scaffold() const { return m_scaffold; }
    // The practices listed now: the store in key order, after the search.
    const QList<Assignment> &filteredPractices() const { return m_listed; }
    void rebuild();

    // Opens the retrieval page and lists the store again once it has closed.
    QCoro::Task<> openRetrieval();
    void openHistory(const Assignment &practice);
    // "Delete": asks, then removes the practice from the store.
    QCoro::Task<> deletePractice(Assignment practice);
    // "Delete selected".
    QCoro::Task<> confirmAndBulkDelete();

private:
    QList<Assignment> m_listed;
    ListScaffold *m_scaffold = nullptr;
};
