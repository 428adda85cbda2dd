#pragma once

#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/taketest.h"
#include "services/attempt_keeper.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

class ListScaffold;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Store;

// "PENDING SUBMISSIONS": the attempts finished on this device that did not reach the backend,
// as the attempt keeper lists them (failed submissions, then attempts only in progress). The
// student sends them again one by one or all at once ("Retry All", one after another) and
// discards them; the keeper sends and files them. While "Retry All" runs the single retry
// buttons are disabled, and when the page closes it stops after the send under way.
class PendingSubmissionsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingSubmissionsPage)

public:
    // One listed attempt: the store that holds it (identity only) and its key there.
    using Entry = AttemptKeeper::Pending;

    explicit PendingSubmissionsPage(QWidget *parent = nullptr);
    // submit sends an attempt (submitTakenExam in the application); now gives submission times.
    PendingSubmissionsPage(SubmitAttempt submit, LocalClock now, QWidget *parent = nullptr);
    ~PendingSubmissionsPage() override;

    // query (lower-cased, not trimmed) is part of the exam name, the student name, the last
    // error or the day taken as the card shows it.
    static bool submissionMatchesSearch(const TakenExam &record, const QString &query);
    // The day taken as the card shows it, in local time as the taken-exams list shows it:
    // Friday, March 14, 2025 9:05 AM.
    static QString dayTakenText(const DateTime &dayTaken);

    // The attempts listed now (after the search).
    const QList<Entry> &entries() const { return m_listed; }
    ListScaffold *scaffold() const { return m_scaffold; }
    bool isRetryingAll() const { return m_retryingAll; }
    bool isRetrying(const QString &id) const { return m_retrying.contains(id); }
    QPushButton *retryAllButton() const { return m_retryAll; }
    // The card of the attempt whose exam id is examId, or null.
    QWidget *card(const QString &examId) const;

    QCoro::Task<> retrySubmission(QPointer<Store> store, QString key);
    QCoro::Task<> retryAllSubmissions();
    // Asks first, then removes the attempt from its store.
    QCoro::Task<> deleteSubmission(QPointer<Store> store, QString key);

private:
    void rebuild();
    QWidget *buildCard(const Entry &entry, QWidget *parent);

    SubmitAttempt m_submit;
    LocalClock m_now;
    QList<Entry> m_listed;
    QSet<QString> m_retrying;
    bool m_retryingAll = false;
    ListScaffold *m_scaffold = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_loadFailed = nullptr;
    QWidget *m_listArea = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QPushButton *m_retryAll = nullptr;
};
