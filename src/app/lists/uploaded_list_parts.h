#pragma once

#include "class_services/record_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// Backend steps of the teacher's lists of uploaded work (exams, assignments, practices) and of
// the upload pages.

// How the removal of one uploaded row went.
struct UploadedRowRemoval
{
    enum class Outcome {
        Removed,
        // The server answered without removing a row (gone already, or not this teacher's).
        NoRow,
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // The error of a failed removal, for the log; its code tells a refusal by a constraint.
    QString error;
    QString errorCode;

    // Refused because another row (a student's submission) refers to it: the row stays.
    bool keptByAReference() const { return errorCode == QStringLiteral("23503"); }
    // The row certainly stays: gone already, not this teacher's, or kept by a reference. After
    // any other failure it may be gone (an answer lost to a time-out).
    bool rowStays() const { return outcome == Outcome::NoRow || keptByAReference(); }
};

// Deletes the row of table whose id is id, asking for the number of rows removed; gives up
// after limit. Without an id nothing is asked and the removal fails.
QCoro::Task<UploadedRowRemoval> removeUploadedRow(QString table, QString id,
                                                  std::chrono::milliseconds limit);

// The rows of the signed-in teacher in table (created_by is the teacher), only those of that
// name when name is given: columns, latest orderColumn first and rows without one last; gives
// up after limit. Nothing (and no request) when nobody is signed in.
struct OwnRows
{
    QList<QVariantMap> rows;
    // Empty when the load succeeded.
    QString error;
};
QCoro::Task<OwnRows> fetchOwnRows(QString table, QString columns, QString orderColumn,
                                  std::chrono::milliseconds limit,
                                  std::optional<QString> name = std::nullopt);

// Reads every row with read into out; a row that cannot be read (RecordError) fails them all:
// out is emptied and the error given. Empty when every row was read.
template<class Record, class Read>
QString readRows(const QList<QVariantMap> &rows, Read read, QList<Record> &out)
{
    out.clear();
    try {
        for (const QVariantMap &row : rows) {
            out.append(read(row));
        }
    } catch (const RecordError &error) {
        out.clear();
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The whole row of table whose id is id; none (the failure logged) when it cannot be loaded.
QCoro::Task<std::optional<QVariantMap>> fetchRowById(QString table, QString id,
                                                     std::chrono::milliseconds limit);

// Logs that the row of table whose id is id cannot be read as its record.
void logUnreadableRow(const QString &table, const QString &id, const RecordError &error);

// How many rows of table refer to id in column (students' submissions of an item); none when
// the count could not be read (logged).
QCoro::Task<std::optional<qint64>> countReferringRows(QString table, QString column, QString id,
                                                      std::chrono::milliseconds limit);
