#pragma once

#include "supabase_service/operation_result.h"

#include "class_services/assignment_records.h"
#include "local_store/store_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class Store;

// The `assignment_submissions` row of an answered assignment sent by userId, with the copy's
// write identity when it has one. Throws RecordTypeError when the answer list of the
// assignment's type is absent.
QVariantMap assignmentSubmissionRow(const AnsweredAssignment &answered, const QString &userId,
                                    bool isLate);

// Publishes an assignment (access key, password and due date set) as a row of `assignments`.
// Nothing is stored locally: the assignment's id stays unset.
QCoro::Task<OperationResult<>> uploadAssignment(Assignment assignment);

// Publishes an objective assignment without its due date as a row of `practice_assignments`.
QCoro::Task<OperationResult<>> uploadPractice(Assignment practice);

// The assignment behind an access key and password whose due date is still ahead, checked on
// the server. Refused when this user already holds it (being answered or submitted) or has
// already submitted it from elsewhere. Stores nothing.
QCoro::Task<OperationResult<Assignment>> fetchAssignmentByAccessKey(QString accessKey,
                                                                    QString accessPassword);

// The practice behind an access key and password, checked on the server. Refused when it is
// already in the practices store. Stores nothing.
QCoro::Task<OperationResult<Assignment>> fetchPracticeByAccessKey(QString accessKey,
                                                                  QString accessPassword);

// The practices that the signed-in user published, in the backend's order.
QCoro::Task<OperationResult<QList<Assignment>>> fetchMyUploadedPractices();

// Sends a student's answers, once: the send carries the copy's write identity (one is drawn for
// this call when the copy has none), and when the server holds the row of this copy already (an
// earlier send of it got there and its answer was lost) it is a success as well; a row of
// another copy is "You have already submitted this assignment.". Once the row is inserted the
// submission counts as done: the
// record moves from the downloaded- to the taken-assignments store, and a failure of that move
// is only logged. On any failure before that, both stores stay as they were, so the student
// can submit again. Only one submission of the same assignment runs at a time: a second one is
// refused meanwhile.
QCoro::Task<OperationResult<>> submitAnsweredAssignment(AnsweredAssignment answered, bool isLate);

// Whether the server holds the assignment after a submission with this result: it succeeded, or
// it was refused because the student's row is there already.
bool assignmentIsOnServer(const OperationResult<> &result);
// The result of a submission refused because another one of the same assignment is under way
// (that one decides what becomes of it).
bool assignmentSubmissionUnderWay(const OperationResult<> &result);

// The copy that the signed-in student's row of the assignment holds ("answered_assignment"),
// with its assignment id and the time it was sent: what the server has of a submission whose
// answer was lost. A failure when there is no such row or it cannot be read.
QCoro::Task<OperationResult<AnsweredAssignment>> fetchSubmittedAssignment(QString assignmentId);

// Files a copy that the server holds: puts it into taken under its assignment id (replacing a
// copy filed there before) and, once taken has it on disk, deletes it from answering. When the
// filing fails, answering keeps its copy and the result says why.
QCoro::Task<StoreResult> fileSentAssignment(QPointer<Store> taken, QPointer<Store> answering,
                                            AnsweredAssignment sent);
