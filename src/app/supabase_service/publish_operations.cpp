#include "supabase_service/publish_operations.h"

#include "supabase_service/assignment_operations.h"
#include "supabase_service/exam_operations.h"
#include "supabase_service/operation_support.h"

#include "class_services/recycled.h"
#include "db_services/db_services.h"

#include "core/running_work.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

using namespace OperationSupport;

namespace {

// Moves the item under name out of the account's made store into its recycle bin: an empty
// text once done, else what went wrong.
template<class Service, class Item, class Recycled>
QCoro::Task<QString> moveToBin(AccountStores stores, UserStore made, UserStore bin, QString name)
{
    try {
        Store *madeStore = co_await stores.open<Item>(made);
        Store *binStore = co_await stores.open<Recycled>(bin);
        QCoro::Task<StoreResult> moving = Service(madeStore).deleteKey(name, binStore);
        throwIfFailed(co_await std::move(moving));
    } catch (const std::exception &e) {
        qCWarning(lcSupabaseService)
            << "Uploaded, but moving" << name << "out of the made items failed:" << e.what();
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// The upload, then the move; what lead names ("The exam") and where it stays ("My Exams") make
// the warning of a move that failed.
template<class Service, class Item, class Recycled>
QCoro::Task<OperationResult<>> publish(QCoro::Task<OperationResult<>> uploading, QString name,
                                       std::optional<OperationAccount> account, UserStore made,
                                       UserStore bin, QString lead, QString list)
{
    OperationResult<> result = co_await std::move(uploading);
    if (!result.success || !account) {
        co_return result;
    }
    QCoro::Task<QString> moving =
        moveToBin<Service, Item, Recycled>(account->stores, made, bin, name);
    const QString failed = co_await std::move(moving);
    if (!failed.isEmpty()) {
        const QString notMoved =
            u"%1 is online under the codes shown, but this computer could not "
            "move it out of %2: %3. Do not upload it again."_s.arg(lead, list, failed);
        result.warning = result.warning.isEmpty() ? notMoved : result.warning + u"\n"_s + notMoved;
    }
    co_return result;
}

} // namespace

QCoro::Task<OperationResult<>> publishExam(Exam exam)
{
    const RunningWork::Job running = RunningWork::instance().start(u"publishing "_s + exam.name);
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    const QString name = exam.name;
    QCoro::Task<OperationResult<>> published = publish<DbExamService, Exam, RecycledExam>(
        uploadExam(std::move(exam)), name, account, UserStore::Exams, UserStore::RecycleExamBin,
        u"The exam"_s, u"My Exams"_s);
    const OperationResult<> result = co_await std::move(published);
    co_return result;
}

QCoro::Task<OperationResult<>> publishAssignment(Assignment assignment)
{
    const RunningWork::Job running =
        RunningWork::instance().start(u"publishing "_s + assignment.name);
    const std::optional<OperationAccount> account = OperationAccount::signedIn();
    const QString name = assignment.name;
    QCoro::Task<OperationResult<>> published =
        publish<DbAssignmentService, Assignment, RecycledAssignment>(
            uploadAssignment(std::move(assignment)), name, account, UserStore::Assignments,
            UserStore::RecycleAssignmentBin, u"The assignment"_s, u"My Assignments"_s);
    const OperationResult<> result = co_await std::move(published);
    co_return result;
}
