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

// The `submissions` row of an attempt, with the signed-in profile's student id, the
// submitter's user id and the attempt's write identity (attemptWriteId).
QVariantMap submissionRow(const TakenExam &attempt, const QString &studentId,
                          const QString &userId);

// The identity that every send of an attempt by userId carries (its row's write_id): the same
// for each copy of the attempt (in progress, failed, sent again from Pending Submissions) and
// different for another attempt of the exam, on this computer or another.
QString attemptWriteId(const TakenExam &attempt, const QString &userId);

// Publishes the exam (access key and password set) and stores it again under its name with its
// server id. Before the exam goes out it is kept under its name with its codes and without an
// id (an upload under way), so that a crash meanwhile leaves what to ask the server; a refusal
// by the server takes the codes off again. A lost answer is asked after by the codes (the exam
// online under them is this upload), and so is a send again after a crash: either is a success,
// and the exam goes online once. Once the row is in, the upload is a success: when the exam
// cannot be stored again, the result carries a warning.
QCoro::Task<OperationResult<>> uploadExam(Exam exam);

// Whether exam, as kept among the made exams, holds the codes of an upload whose outcome this
// computer never learnt (the program ended while it was on its way): codes without a server id.
// uploadExam keeps the exam so before its codes go out; an upload again uses the same codes.
bool uploadUnderWay(const Exam &exam);

// What the server said of an upload under way.
enum class UploadCheck { Online, NotOnline, Unknown };

// Asks the server, as the signed-in teacher, whether the upload under way of exam got there;
// once it did, the made exam is kept with its server id (uploaded), in the stores of the account
// that asked. Unknown when the server could not say or nobody is signed in.
QCoro::Task<UploadCheck> checkUploadUnderWay(Exam exam);

// The exam behind an access key and password, checked on the server. Stores nothing.
QCoro::Task<OperationResult<Exam>> fetchExamByAccessKey(QString accessKey, QString accessPassword);

// Sends a finished attempt, once: when the server holds this attempt already (an earlier send
// of it got there and its answer was lost) it is a success as well; when it holds another
// attempt of the student's it is "You have already submitted this exam.". On a network or
// server failure the attempt is filed in the failed-submissions store for a later retry. Once the
// server holds it, the downloaded copy of the exam goes and the score the server worked out is kept
// for takeStoredScore; the attempt's own copies are left to the attempt keeper, which files it with
// the taken exams before they go. Only one submission of the same exam runs at a time: a second one
// is refused meanwhile.
QCoro::Task<OperationResult<>> submitTakenExam(TakenExam attempt);

// The score the server worked out for the submission of examId that userId stored in this run
// (submitTakenExam), handed over once; nothing when none was stored or the answer carried none.
std::optional<qint64> takeStoredScore(const QString &userId, const QString &examId);

// Whether the submission of examId that submitTakenExam reported done for userId in this run was
// stored by an earlier send of the attempt (whose answer was lost) rather than by that call:
// the copy that call was given may be an older one of the attempt. Handed over once.
bool takeSentEarlier(const QString &userId, const QString &examId);

// The score that the server gave the signed-in student's submission of the exam (worked out on
// the server from the exam's own key). A failure when no submission of it is on the server or
// when it cannot be read.
QCoro::Task<OperationResult<qint64>> fetchSubmittedScore(QString examId);

// Whether the server holds the attempt after a submission with this result: it succeeded, or it
// was refused because the attempt is there already.
bool attemptIsOnServer(const OperationResult<> &result);
