#pragma once

#include "class_services/assignment_records.h"
#include "core/datetime.h"
#include "local_store/store_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// One attempt at a practice.
struct PracticeAttemptEntry
{
    DateTime timestamp;
    qint64 total = 0;
    qint64 correct = 0;
    QList<ObjAnsweredAssignmentQuestion> answers;

    // "timestamp" (ISO-8601 text), "total", "correct", "answers" (their map forms, in order).
    QVariantMap toMap() const;
    // Throws RecordTypeError when "total" or "correct" is not an integer or "answers" is not a
    // list of maps, RecordFormatError when "timestamp" does not parse.
    static PracticeAttemptEntry fromMap(const QVariantMap &map);

    bool operator==(const PracticeAttemptEntry &) const = default;
};

struct PracticeAttemptList
{
    QList<PracticeAttemptEntry> entries; // oldest first
    QString error;                       // set when the list could not be read

    bool ok() const { return error.isEmpty(); }
};

// The attempts of each practice, oldest first, in the untyped store "practiceattempts" of the
// signed-in user (looked up under its current name on every call).
class DbPracticeAttemptsService
{
public:
    // Nothing stored gives an empty list. An attempt that cannot be read fails the whole list.
    static PracticeAttemptList list(const QString &practiceId);
    // Appends entry to the stored list. When the stored list cannot be read it is left as it is
    // and the result is a failure.
    static QCoro::Task<StoreResult> add(const QString &practiceId,
                                        const PracticeAttemptEntry &entry);
    // Writes entries as the practice's whole list, in one write (an empty list removes it).
    static QCoro::Task<StoreResult> replace(const QString &practiceId,
                                            const QList<PracticeAttemptEntry> &entries);
    static QCoro::Task<StoreResult> clear(const QString &practiceId);
};
