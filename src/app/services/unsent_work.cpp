#include "services/unsent_work.h"

#include "services/assignment_keeper.h"
#include "services/attempt_keeper.h"
#include "supabase_service/exam_operations.h"
#include "utils/time_extensions.h"

#include "core/running_work.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUnsentWork, "tundro.services.unsent_work")

using namespace Qt::Literals::StringLiterals;

QString UnsentWork::lines() const
{
    QStringList all;
    for (const QString &line : exams + assignments) {
        all.append(u"• "_s + line);
    }
    return all.join(u'\n');
}

UnsentWork unsentWork()
{
    UnsentWork work;
    for (const AttemptKeeper::Pending &pending : AttemptKeeper::instance().pending()) {
        const QString name =
            pending.record.examName.isEmpty() ? pending.key : pending.record.examName;
        work.exams.append(name + u" (exam, not sent)"_s);
    }
    for (const AnsweredAssignment &copy : AssignmentKeeper().answeringCopies()) {
        if (AssignmentKeeper::isNotSent(copy)) {
            work.assignments.append(copy.name + u" (assignment, not sent)"_s);
        }
    }
    return work;
}

QCoro::Task<UnsentWork> sendUnsentWork()
{
    const RunningWork::Job running = RunningWork::instance().start(u"sending unsent work"_s);
    QCoro::Task<> exams = AttemptKeeper::instance().retryAll(submitTakenExam, localNow, {});
    co_await std::move(exams);
    AssignmentKeeper keeper;
    for (const AnsweredAssignment &copy : keeper.answeringCopies()) {
        if (!AssignmentKeeper::isNotSent(copy)) {
            continue;
        }
        const bool late =
            AnsweredAssignmentTimeExtensions::dueDateLocal(copy) < DateTime::now().toLocal();
        QCoro::Task<OperationResult<>> sending = keeper.submit(copy.assignmentId, late);
        const OperationResult<> sent = co_await std::move(sending);
        qCInfo(lcUnsentWork).noquote()
            << "Assignment" << copy.assignmentId << (sent.success ? "sent" : "not sent:")
            << (sent.success ? QString() : sent.message);
    }
    co_return unsentWork();
}
