#include "services/assignment_keeper.h"

#include "class_services/essay_drafts.h"
#include "db_services/app_local_store.h"
#include "db_services/keyed_store_service.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/operation_support.h"
#include "supabase_service/user_stores.h"

#include "core/running_work.h"

#include <QLoggingCategory>
#include <QUuid>

#include <exception>

Q_LOGGING_CATEGORY(lcAssignmentKeeper, "tundro.services.assignment_keeper")

using namespace Qt::Literals::StringLiterals;

namespace {

using Copies = KeyedStoreService<AnsweredAssignment>;

const QString kNoLongerHere = u"The assignment is no longer on this computer."_s;

QList<AnsweredAssignment> copiesOf(const QPointer<Store> &store)
{
    QList<AnsweredAssignment> records;
    for (auto &[key, answered] : Copies(store).entries()) {
        // The store key is the assignment's id.
        answered.assignmentId = key;
        records.append(std::move(answered));
    }
    return records;
}

std::optional<AnsweredAssignment> copyOf(const QPointer<Store> &store, const QString &id)
{
    std::optional<AnsweredAssignment> copy = Copies(store).get(id);
    if (copy) {
        copy->assignmentId = id;
    }
    return copy;
}

QCoro::Task<StoreResult> removeCopies(QPointer<Store> store, QStringList ids)
{
    if (!store || !store->isOpen()) {
        qCWarning(lcAssignmentKeeper) << "Not removing" << ids << "- the store is not open";
        co_return StoreResult::failure(u"The store is not open."_s);
    }
    QList<StoreKey> keys;
    for (const QString &id : std::as_const(ids)) {
        keys.append(StoreKey(id));
    }
    QCoro::Task<StoreResult> removing = store->deleteAll(std::move(keys));
    const StoreResult removed = co_await std::move(removing);
    co_return removed;
}

// Changes essay answer index of the copy being answered under id as change says, and keeps the
// copy unless change answers that nothing changed. Refused when the copy is no longer kept (sent
// or removed meanwhile: keeping it would bring it back) or has no such answer.
QCoro::Task<StoreResult> changeEssayAnswer(QPointer<Store> answering, QString id, int index,
                                           std::function<bool(AnsweredAssignmentQuestion &)> change)
{
    Copies copies(answering);
    std::optional<AnsweredAssignment> kept = copies.get(id);
    if (!kept) {
        qCWarning(lcAssignmentKeeper) << "Not keeping an answer of" << id << "- it is not kept";
        co_return StoreResult::failure(kNoLongerHere);
    }
    if (!kept->essayAnswers || index < 0 || index >= kept->essayAnswers->size()) {
        co_return StoreResult::failure(u"The assignment has no such question."_s);
    }
    if (!change((*kept->essayAnswers)[index])) {
        co_return StoreResult::success();
    }
    QCoro::Task<StoreResult> writing = copies.add(id, *kept);
    const StoreResult written = co_await std::move(writing);
    co_return written;
}

// Marks the copy being answered under id as not sent, or clears the mark; a copy that is gone
// (sent or removed meanwhile) has nothing to mark. A failed write is logged: the copy itself
// stays kept either way.
QCoro::Task<> markNotSent(QPointer<Store> answering, QString id, bool notSent)
{
    Copies copies(answering);
    std::optional<AnsweredAssignment> copy = copies.get(id);
    if (!copy || AssignmentKeeper::isNotSent(*copy) == notSent) {
        co_return;
    }
    if (notSent) {
        copy->notSent = true;
    } else {
        copy->notSent.reset();
    }
    QCoro::Task<StoreResult> writing = copies.add(id, *copy);
    const StoreResult written = co_await std::move(writing);
    if (!written) {
        qCWarning(lcAssignmentKeeper)
            << "Could not keep whether assignment" << id << "was sent:" << written.error;
    }
}

} // namespace

AssignmentKeeper::AssignmentKeeper()
    : AssignmentKeeper(Send(), ServerCopy())
{}

AssignmentKeeper::AssignmentKeeper(Send send, ServerCopy serverCopy)
    : m_send(send ? std::move(send) : Send(submitAnsweredAssignment))
    , m_serverCopy(serverCopy ? std::move(serverCopy) : ServerCopy(fetchSubmittedAssignment))
    , m_answering(lookupUserStore<AnsweredAssignment>(UserStore::DAssignments))
    , m_sent(lookupUserStore<AnsweredAssignment>(UserStore::TakenAssignments))
{}

QList<AnsweredAssignment> AssignmentKeeper::answeringCopies() const
{
    return copiesOf(m_answering);
}

std::optional<AnsweredAssignment> AssignmentKeeper::answeringCopy(const QString &id) const
{
    return copyOf(m_answering, id);
}

QList<AnsweredAssignment> AssignmentKeeper::sentCopies() const
{
    return copiesOf(m_sent);
}

std::optional<AnsweredAssignment> AssignmentKeeper::sentCopy(const QString &id) const
{
    return copyOf(m_sent, id);
}

bool AssignmentKeeper::holds(const QString &id) const
{
    return Copies(m_answering).confirm(id) || Copies(m_sent).confirm(id);
}

bool AssignmentKeeper::isNotSent(const AnsweredAssignment &answered)
{
    return answered.notSent.value_or(false);
}

QCoro::Task<StoreResult> AssignmentKeeper::keepRetrieved(QString id, AnsweredAssignment sheet)
{
    sheet.notSent.reset();
    return Copies(m_answering).add(id, sheet);
}

QCoro::Task<StoreResult> AssignmentKeeper::keepAnswers(AnsweredAssignment sheet)
{
    const QString id = sheet.assignmentId;
    Copies copies(m_answering);
    // The copy as kept, so that what the page does not hold (whether it was sent) stays.
    std::optional<AnsweredAssignment> kept = copies.get(id);
    if (!kept) {
        qCWarning(lcAssignmentKeeper) << "Not keeping answers of" << id << "- it is not kept";
        co_return StoreResult::failure(kNoLongerHere);
    }
    kept->essayAnswers = std::move(sheet.essayAnswers);
    kept->objectiveAnswers = std::move(sheet.objectiveAnswers);
    QCoro::Task<StoreResult> writing = copies.add(id, *kept);
    const StoreResult written = co_await std::move(writing);
    co_return written;
}

QCoro::Task<StoreResult> AssignmentKeeper::keepEssayAnswer(QString id, int index, QString answer)
{
    return changeEssayAnswer(m_answering, std::move(id), index,
                             [answer = std::move(answer)](AnsweredAssignmentQuestion &entry) {
                                 entry.answer = answer;
                                 entry.isanswered = true; // an emptied answer too
                                 entry.draft.reset();
                                 return true;
                             });
}

QCoro::Task<StoreResult> AssignmentKeeper::keepEssayDraft(QString id, int index,
                                                          std::optional<QString> draft)
{
    return changeEssayAnswer(m_answering, std::move(id), index,
                             [draft = std::move(draft)](AnsweredAssignmentQuestion &entry) {
                                 const std::optional<QString> kept =
                                     draft == entry.answer ? std::nullopt : draft;
                                 if (kept == entry.draft) {
                                     return false;
                                 }
                                 entry.draft = kept;
                                 return true;
                             });
}

QCoro::Task<StoreResult> AssignmentKeeper::removeAnswering(QStringList ids)
{
    return removeCopies(m_answering, std::move(ids));
}

QCoro::Task<StoreResult> AssignmentKeeper::removeSent(QStringList ids)
{
    return removeCopies(m_sent, std::move(ids));
}

namespace {

// The account's store of copies, opened (again, should a sign-out have closed it) when it is not
// open; fallback when there is no account or the store cannot be opened (logged).
QCoro::Task<QPointer<Store>> accountStore(std::optional<AccountStores> account, UserStore which,
                                          QPointer<Store> fallback)
{
    if (!account) {
        co_return fallback;
    }
    try {
        QCoro::Task<Store *> opening = account->open<AnsweredAssignment>(which);
        Store *store = co_await std::move(opening);
        co_return QPointer<Store>(store);
    } catch (const std::exception &e) {
        qCWarning(lcAssignmentKeeper) << "A store of the sending account:" << e.what();
        co_return fallback;
    }
}

// The send of AssignmentKeeper::submit. It holds all it uses, so that it runs to its end when
// the keeper (and the page that holds it) is gone.
QCoro::Task<OperationResult<>> sendAndKeep(AssignmentKeeper::Send send,
                                           AssignmentKeeper::ServerCopy serverCopy,
                                           QPointer<Store> answering, QPointer<Store> sent,
                                           QString id, bool isLate)
{
    using Result = OperationResult<>;
    // The application waits for the send and its filing before it ends.
    const RunningWork::Job running =
        RunningWork::instance().start(QStringLiteral("the submission of assignment ") + id);
    // The stores of the account that starts the send: what is sent is its copy, and what
    // becomes of it is kept there, whoever signs in meanwhile.
    std::optional<AccountStores> account;
    if (const auto signedIn = OperationSupport::OperationAccount::signedIn()) {
        account = signedIn->stores;
    }
    QCoro::Task<QPointer<Store>> openAnswering =
        accountStore(account, UserStore::DAssignments, answering);
    answering = co_await std::move(openAnswering);
    const std::optional<AnsweredAssignment> copy = copyOf(answering, id);
    if (!copy) {
        co_return Result::failure(kNoLongerHere);
    }
    AnsweredAssignment sending = *copy;
    if (!sending.writeId) {
        // The identity every send of this copy carries, kept with it before the first goes out,
        // so that a send again after a lost answer (or a restart) is known as this copy's.
        sending.writeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        AnsweredAssignment keeping = *copy;
        keeping.writeId = sending.writeId;
        QCoro::Task<StoreResult> writing = Copies(answering).add(id, keeping);
        const StoreResult written = co_await std::move(writing);
        if (!written) {
            qCWarning(lcAssignmentKeeper)
                << "The identity of assignment" << id << "could not be kept:" << written.error;
        }
    }
    sending.notSent.reset();
    // Text typed since a Save and kept (the editor closed by a crash) is the student's answer.
    answerEssayDrafts(sending);
    QCoro::Task<Result> sendingTask = send(std::move(sending), isLate);
    const Result result = co_await std::move(sendingTask);
    QCoro::Task<QPointer<Store>> reopenAnswering =
        accountStore(account, UserStore::DAssignments, answering);
    answering = co_await std::move(reopenAnswering);
    QCoro::Task<QPointer<Store>> openSent =
        accountStore(account, UserStore::TakenAssignments, sent);
    sent = co_await std::move(openSent);

    if (assignmentSubmissionUnderWay(result)) {
        co_return result; // the send under way keeps what becomes of it
    }
    if (!assignmentIsOnServer(result)) {
        QCoro::Task<> marking = markNotSent(answering, id, true);
        co_await std::move(marking);
        co_return result;
    }
    if (!result.success) {
        // An earlier send got there and its answer was lost (or it went from elsewhere): what
        // the server holds is what was sent, and what is filed.
        qCInfo(lcAssignmentKeeper) << "Assignment" << id << "is on the server already";
        QCoro::Task<OperationResult<AnsweredAssignment>> asking = serverCopy(id);
        const OperationResult<AnsweredAssignment> server = co_await std::move(asking);
        if (server.success && server.data) {
            AnsweredAssignment filed = *server.data;
            filed.assignmentId = id;
            QCoro::Task<StoreResult> filing = fileSentAssignment(sent, answering, filed);
            const StoreResult done = co_await std::move(filing);
            if (!done) {
                qCWarning(lcAssignmentKeeper)
                    << "The copy on the server could not be filed; this one stays:" << done.error;
            }
        } else {
            qCWarning(lcAssignmentKeeper).noquote()
                << "The copy on the server could not be read; this one stays:" << server.message;
        }
    }
    // On the server: a copy that stays here (its filing failed) is no longer one not sent.
    QCoro::Task<> clearing = markNotSent(answering, id, false);
    co_await std::move(clearing);
    co_return result;
}

} // namespace

QCoro::Task<OperationResult<>> AssignmentKeeper::submit(QString id, bool isLate)
{
    return sendAndKeep(m_send, m_serverCopy, m_answering, m_sent, std::move(id), isLate);
}
