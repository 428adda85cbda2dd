#include "supabase_service/operation_support.h"

#include "supabase_service/backend_access.h"
#include "supabase_service/send_progress.h"

#include "constants/user_stats.h"

#include "backend/backend_error.h"
#include "backend/query.h"
#include "core/timed_latch.h"

#include <QJsonObject>

#include <chrono>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(lcSupabaseService, "tundro.supabase_service")

using namespace Qt::Literals::StringLiterals;

namespace OperationSupport {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return e.error().toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"unknown error"_s;
}

QCoro::Task<FoundWrite> findUpload(QString table, QString name, QString accessKey,
                                   QString accessPassword, QString userId)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return FoundWrite{};
    }
    const QueryResult found = co_await client->execute(Query::from(table)
                                                           .select(u"id,name,access_password"_s)
                                                           .eq(u"access_key"_s, accessKey)
                                                           .eq(u"created_by"_s, userId)
                                                           .maybeSingle());
    if (!found) {
        qCWarning(lcSupabaseService).noquote()
            << "Looking for an upload to" << table << "failed:" << found.error().toString();
        co_return FoundWrite{FoundWrite::Kind::Unknown, {}, found.error()};
    }
    const QJsonValue row = found.value().data;
    if (!row.isObject()) {
        co_return FoundWrite{FoundWrite::Kind::None, {}, {}};
    }
    const QJsonObject object = row.toObject();
    const bool ours = object.value(u"id"_s).isString() && object.value(u"name"_s) == name &&
                      object.value(u"access_password"_s) == accessPassword;
    co_return FoundWrite{ours ? FoundWrite::Kind::Ours : FoundWrite::Kind::Another, row, {}};
}

QCoro::Task<FoundWrite> findSubmission(SubmissionTable where, QString itemId, QString userId,
                                       QString writeId)
{
    const Query query = Query::from(where.table)
                            .select(where.columns)
                            .eq(where.itemColumn, itemId)
                            .eq(u"submitted_by"_s, userId)
                            .maybeSingle()
                            .timeout(submissionRequestTimeout());
    const QueryResult asked = co_await appBackendClient()->execute(query);
    if (!asked) {
        qCWarning(lcSupabaseService).noquote()
            << "Asking for the submission of" << itemId << "failed:" << asked.error().toString();
        co_return FoundWrite{FoundWrite::Kind::Unknown, {}, asked.error()};
    }
    const QJsonValue row = asked.value().data;
    if (!row.isObject()) {
        co_return FoundWrite{FoundWrite::Kind::None, {}, {}};
    }
    const bool ours = row.toObject().value(u"write_id"_s).toString() == writeId;
    co_return FoundWrite{ours ? FoundWrite::Kind::Ours : FoundWrite::Kind::Another, row, {}};
}

QCoro::Task<bool> submittedItemExists(QString procedure, QString argument, QString itemId)
{
    QJsonObject arguments;
    arguments.insert(argument, itemId);
    const Query query = Query::rpc(procedure, arguments).timeout(submissionRequestTimeout());
    const QueryResult exists = co_await appBackendClient()->execute(query);
    const QJsonValue found = exists.valueOrThrow().data;
    if (!found.isBool()) {
        throw BackendException(BackendError::type(procedure + u" did not answer yes or no"_s));
    }
    co_return found.toBool();
}

QCoro::Task<SentWrite> sendSubmission(SubmissionTable where, QJsonObject row, QString itemId,
                                      QString userId, QString writeId, QString select)
{
    Query insert = Query::from(where.table).insert(row);
    if (!select.isEmpty()) {
        insert = insert.select(select);
    }
    const Query write = SendProgress::reporting(insert.timeout(submissionRequestTimeout()), itemId);
    FindWrite find = [where, itemId, userId, writeId] {
        return findSubmission(where, itemId, userId, writeId);
    };
    QCoro::Task<SentWrite> sending = sendWrite(appBackendClient(), write, userId, std::move(find));
    const SentWrite sent = co_await std::move(sending);
    co_return sent;
}

QCoro::Task<std::optional<QJsonValue>> ownSubmissionColumn(OperationAccount account, QString table,
                                                           QString itemColumn, QString itemId,
                                                           QString column)
{
    const Query query = Query::from(table)
                            .select(column)
                            .eq(itemColumn, itemId)
                            .eq(u"submitted_by"_s, account.userId)
                            .maybeSingle()
                            .timeout(submissionRequestTimeout());
    const QueryResult found = co_await appBackendClient()->execute(query);
    const QJsonValue row = found.valueOrThrow().data;
    account.requireStillSignedIn();
    if (row.isNull()) {
        co_return std::nullopt;
    }
    co_return row.toObject().value(column);
}

QVariantMap objectToMap(const QJsonValue &value, const QString &what)
{
    if (!value.isObject()) {
        throw BackendException(BackendError::type(what + u" is not an object"_s));
    }
    return value.toObject().toVariantMap();
}

bool isUniqueViolation(const BackendError &error)
{
    return error.isQuery() && error.code == u"23505";
}

bool isUniqueViolation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return isUniqueViolation(e.error());
    } catch (...) {
    }
    return false;
}

bool answerMayBeLost(const BackendError &error)
{
    if (error.isSocket() || error.isTimeout()) {
        return true;
    }
    // A gateway in front of the server answered instead of it: the request may or may not
    // have reached it.
    return error.isQuery() &&
           (error.httpStatus == 502 || error.httpStatus == 503 || error.httpStatus == 504);
}

namespace {

// How many times one write goes out at most, and the pause before the second send (the third
// waits twice as long).
constexpr int kWriteSends = 3;
constexpr std::chrono::milliseconds kResendPause{1000};

// Throws AccountChanged unless userId is signed in at client (none: nobody to hold to).
void requireSignedInAt(const QPointer<BackendClient> &client, const QString &userId)
{
    if (!client) {
        throw BackendException(BackendError::socket(u"No backend client"_s));
    }
    if (userId.isEmpty()) {
        return;
    }
    const std::optional<AuthUser> user =
        client && client->currentSession() ? client->currentUser() : std::nullopt;
    if (!user || user->id != userId) {
        throw AccountChanged();
    }
}

// What find finds, asked as userId only.
QCoro::Task<FoundWrite> askFor(QPointer<BackendClient> client, FindWrite find, QString userId)
{
    requireSignedInAt(client, userId);
    QCoro::Task<FoundWrite> asking = find();
    const FoundWrite found = co_await std::move(asking);
    co_return found;
}

} // namespace

QCoro::Task<SentWrite> sendWrite(QPointer<BackendClient> client, Query write, QString userId,
                                 FindWrite find, QString identityConstraint)
{
    requireSignedInAt(client, userId);
    for (int sent = 1;; ++sent) {
        QCoro::Task<QueryResult> sending = client->execute(write);
        const QueryResult answer = co_await std::move(sending);
        if (answer) {
            co_return SentWrite{SentWrite::Kind::Stored, answer.value().data, answer.value().count};
        }
        const BackendError &error = answer.error();
        qCInfo(lcSupabaseService).noquote()
            << "A write to" << write.table() << "failed (send" << sent << "):" << error.toString();
        if (isUniqueViolation(error)) {
            // Refused as a duplicate: an earlier send of this write got there, or another write
            // holds its place.
            if (!identityConstraint.isEmpty() && error.message.contains(identityConstraint)) {
                co_return SentWrite{SentWrite::Kind::Stored, QJsonValue(), std::nullopt};
            }
            if (find) {
                QCoro::Task<FoundWrite> asking = askFor(client, find, userId);
                const FoundWrite found = co_await std::move(asking);
                if (found.kind == FoundWrite::Kind::Ours) {
                    co_return SentWrite{SentWrite::Kind::Stored, found.row, std::nullopt};
                }
                if (found.kind == FoundWrite::Kind::Another) {
                    co_return SentWrite{SentWrite::Kind::Another, found.row, std::nullopt};
                }
                if (found.kind == FoundWrite::Kind::Unknown && found.failure) {
                    // Whose row it is cannot be told: not a refusal of this write.
                    throw BackendException(*found.failure);
                }
            }
            throw BackendException(error);
        }
        if (!answerMayBeLost(error)) {
            throw BackendException(error);
        }
        if (find) {
            QCoro::Task<FoundWrite> asking = askFor(client, find, userId);
            const FoundWrite found = co_await std::move(asking);
            switch (found.kind) {
            case FoundWrite::Kind::Ours:
                qCInfo(lcSupabaseService)
                    << "The write to" << write.table() << "is stored: its answer was lost";
                co_return SentWrite{SentWrite::Kind::Stored, found.row, std::nullopt};
            case FoundWrite::Kind::Another:
                co_return SentWrite{SentWrite::Kind::Another, found.row, std::nullopt};
            case FoundWrite::Kind::Unknown:
                throw BackendException(error);
            case FoundWrite::Kind::None:
                break;
            }
        } else if (!error.isSocket()) {
            // Nothing can be asked, and a send that ran out of time would most likely do so
            // again.
            throw BackendException(error);
        }
        if (sent >= kWriteSends) {
            throw BackendException(error);
        }
        TimedLatch pause(kResendPause * sent);
        co_await pause.wait();
        requireSignedInAt(client, userId);
    }
}

std::optional<OperationAccount> OperationAccount::signedIn()
{
    std::optional<QString> userId = signedInUserId();
    if (!userId) {
        return std::nullopt;
    }
    return OperationAccount{*userId, currentUserStats().studentId, AccountStores(*userId)};
}

bool OperationAccount::isStillSignedIn() const
{
    return signedInUserId() == userId;
}

void OperationAccount::requireStillSignedIn() const
{
    requireSignedIn(userId);
}

void requireSignedIn(const QString &userId)
{
    if (signedInUserId() != userId) {
        throw AccountChanged();
    }
}

AccountChanged::AccountChanged()
    : std::runtime_error("the account that started the operation is no longer signed in")
{}

std::optional<QString> accountChangedText(std::exception_ptr error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AccountChanged &) {
        return u"The account was signed out before this could finish."_s;
    } catch (...) {
    }
    return std::nullopt;
}

InFlightGuard::InFlightGuard(QSet<QString> &inFlight, QString id)
    : m_inFlight(inFlight)
    , m_id(std::move(id))
{
    m_inFlight.insert(m_id);
}

InFlightGuard::~InFlightGuard()
{
    m_inFlight.remove(m_id);
}

} // namespace OperationSupport
