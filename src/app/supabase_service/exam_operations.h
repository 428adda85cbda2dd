#pragma once

#include "supabase_service/operation_result.h"

#include "class_services/exam_records.h"
#include "class_services/taken_exam.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

// The `exams` row of an exam as uploaded by createdBy (server id, creation time and completion
// are left to the backend).
QVariantMap examToJson(const Exam &exam, const QString &createdBy);
// An exam read from a full `exams` row: always "downloaded" and not complete. A required
// column that is missing or of another kind throws RecordTypeError.
Exam examFromJson(const QVariantMap &row);

// The `submissions` row of an attempt, with the signed-in profile's student id and the
// submitter's user id.
QVariantMap submissionRow(const TakenExam &attempt, const QString &studentId,
                          const QString &userId);

// Publishes the exam (access key and password set) and stores it again under its name with its
// server id. Once the row is in, the upload is a success: when the exam cannot be stored again,
// the result carries a warning.
QCoro::Task<OperationResult<>> uploadExam(Exam exam);

// The exam behind an access key and password, checked on the server. Stores nothing.
QCoro::Task<OperationResult<Exam>> fetchExamByAccessKey(QString accessKey, QString accessPassword);

// Sends a finished attempt. On a network or server failure the attempt is filed in the
// failed-submissions store for a later retry. Once the server holds it, the downloaded copy of
// the exam goes and the score the server worked out is kept for takeStoredScore; the attempt's
// own copies are left to the attempt keeper, which files it with the taken exams before they go.
// Only one submission of the same exam runs at a time: a second one is refused meanwhile.
QCoro::Task<OperationResult<>> submitTakenExam(TakenExam attempt);

// The score the server worked out for the submission of examId that userId stored in this run
// (submitTakenExam), handed over once; nothing when none was stored or the answer carried none.
std::optional<qint64> takeStoredScore(const QString &userId, const QString &examId);

// The score that the server gave the signed-in student's submission of the exam (worked out on
// the server from the exam's own key). A failure when no submission of it is on the server or
// when it cannot be read.
QCoro::Task<OperationResult<qint64>> fetchSubmittedScore(QString examId);

// Whether the server holds the attempt after a submission with this result: it succeeded, or it
// was refused because the attempt is there already.
bool attemptIsOnServer(const OperationResult<> &result);
