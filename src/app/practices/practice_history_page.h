#pragma once

#include "class_services/assignment_records.h"
#include "db_services/practice_attempts.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class ListScaffold;
class QLabel;
class QToolButton;

// "PRACTICE HISTORY": the stored attempts of one practice, oldest first, with their scores and
// times, a search, and deletion of all of them or of the ticked ones. A tap replays an attempt.
// Attempts are told apart by their position, never by their contents. A stored list that cannot
// be read is shown as its error and left as it is, except by "Clear History".
class PracticeHistoryPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PracticeHistoryPage)

public:
    explicit PracticeHistoryPage(Assignment practice, QWidget *parent = nullptr);
    PracticeHistoryPage(Assignment practice, ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~PracticeHistoryPage() override;

    // Green when at least half is right (0 of 0 too), red otherwise.
    static QColor scoreColor(qint64 correct, qint64 total);
    // text, lower-cased, is part of the practice's name (then every attempt matches), of the
    // score ("7/10") or of the day ("Wednesday, Mar 5 2025") in lower case. Empty matches.
    static bool attemptMatchesSearch(const QString &practiceName,
                                     const PracticeAttemptEntry &attempt, const QString &text);
    // Which stored attempts survive when the given positions of the list as shown are deleted:
    // shown[i] is the stored position of the i-th attempt shown. Positions outside the list as
    // shown delete nothing.
    static QList<PracticeAttemptEntry> survivors(const QList<PracticeAttemptEntry> &stored,
                                                 const QList<qsizetype> &shown,
                                                 const QStringList &selectedPositions);

    ListScaffold *scaffold() const { return m_scaffold; }
    const PracticeAttemptList &attempts() const { return m_attempts; }
    // The stored positions of the attempts shown now, after the search.
    QList<qsizetype> filteredPositions() const;
    QToolButton *clearHistoryButton() const;

    // Reads the stored list again; ends selection mode.
    void load();
    // "Clear History": asks, then removes every stored attempt of the practice.
    QCoro::Task<> clearHistory();
    // "Delete selected": asks, then writes the practice's list without the ticked attempts.
    QCoro::Task<> confirmAndBulkDelete();

private:
    void rebuild();
    // Tells a failed write; the list is read again either way.
    void afterWrite(const StoreResult &result);

    Assignment m_practice;
    QString m_practiceId;
    PracticeAttemptList m_attempts;
    bool m_writing = false;
    ListScaffold *m_scaffold = nullptr;
    QLabel *m_noAttempts = nullptr;
    QList<QToolButton *> m_clearButtons;
};
