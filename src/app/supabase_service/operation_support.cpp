#include "supabase_service/operation_support.h"

#include "supabase_service/backend_access.h"

#include "constants/user_stats.h"

#include "backend/backend_error.h"
#include "backend/query.h"

#include <QJsonObject>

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

QCoro::Task<std::optional<QString>> earlierUploadId(QString table, QString name, QString accessKey,
                                                    QString accessPassword, QString userId)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        co_return std::nullopt;
    }
    try {
        const QueryResult found =
            co_await client->execute(Query::from(table)
                                         .select(u"id"_s)
                                         .eq(u"access_key"_s, accessKey)
                                         .eq(u"access_password"_s, accessPassword)
                                         .eq(u"created_by"_s, userId)
                                         .eq(u"name"_s, name)
                                         .maybeSingle());
        const QJsonValue id = found.valueOrThrow().data.toObject().value(u"id"_s);
        if (id.isString()) {
            co_return id.toString();
        }
    } catch (...) {
        qCWarning(lcSupabaseService).noquote()
            << "Looking for an earlier upload failed:" << describe(std::current_exception());
    }
    co_return std::nullopt;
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

bool isUniqueViolation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return e.error().isQuery() && e.error().code == u"23505";
    } catch (...) {
    }
    return false;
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
