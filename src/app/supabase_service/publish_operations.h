#pragma once

#include "supabase_service/operation_result.h"

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"

#include <QCoro/QCoroTask>

// Publishing a made item for good: the upload, and then the item's way out of the teacher's made
// items, so that it is never both online and still among them. Each runs to its end whatever
// becomes of the page that started it, in the stores of the account that started it, and the
// application waits for it before it ends (RunningWork).

// uploadExam, then, once the exam is online, the exam as kept (with its server id and codes)
// goes into the exam recycle bin and leaves My Exams once the bin holds it on disk. A success
// whose move failed carries a warning that says so.
QCoro::Task<OperationResult<>> publishExam(Exam exam);

// uploadAssignment, then the assignment as kept goes into the assignment recycle bin and leaves
// My Assignments the same way.
QCoro::Task<OperationResult<>> publishAssignment(Assignment assignment);
