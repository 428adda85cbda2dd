#pragma once

#include <QObject>
#include <QString>

// The finish of one part of an attempt: the runner holds the objective part's, the essay session
// the essay part's. Every way of finishing (the student's own, time-up, the exit warning, grace
// expiry, the end of the blur overlay) passes it, and only the first one gets through. It is
// never reset: a part whose finish has started can never start it again.
class FinishGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinishGuard)

public:
    // part names the part in log lines ("objective", "essay").
    explicit FinishGuard(QString part, QObject *parent = nullptr);

    // True for the first call only, which emits passed(); later calls are refused and logged
    // with the way that tried (path, for example "grace expiry").
    bool pass(const QString &path);
    bool isPassed() const { return m_passed; }
    // The way that got through; empty before.
    QString passedBy() const { return m_passedBy; }

Q_SIGNALS:
    // The finish has started: monitoring and timers of the part's pages stop.
    void passed();

private:
    QString m_part;
    QString m_passedBy;
    bool m_passed = false;
};
