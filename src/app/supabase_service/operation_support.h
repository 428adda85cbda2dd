#pragma once

#include "supabase_service/user_stores.h"

#include <QCoro/QCoroTask>

#include <QJsonValue>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <stdexcept>

// Pieces the backend operations share.

Q_DECLARE_LOGGING_CATEGORY(lcSupabaseService)

namespace OperationSupport {

// The text of a caught error for the log: the backend's own description, an exception's
// what(), or "unknown error".
QString describe(std::exception_ptr error);

// The object of a backend answer as a map; a backend type error naming what was expected
// when the answer is not an object.
QVariantMap objectToMap(const QJsonValue &value, const QString &what);

// A unique-constraint violation (23505) reported by the backend.
bool isUniqueViolation(std::exception_ptr error);

// The id of userId's row of table (exams, assignments, practice_assignments) named name under
// accessKey and accessPassword, when there is one: after an insert refused as a duplicate, the
// row that an earlier try of the same upload put in while its answer was lost. Nothing when
// there is none or it cannot be read.
QCoro::Task<std::optional<QString>> earlierUploadId(QString table, QString name, QString accessKey,
                                                    QString accessPassword, QString userId);

// The signed-in account as an operation found it when it started: who it is, the profile's
// student identifier and that account's stores. The operation works with these to its end,
// whoever signs in meanwhile.
struct OperationAccount
{
    QString userId;
    QString studentId;
    AccountStores stores;

    // The account signed in now; nothing without a sign-in.
    static std::optional<OperationAccount> signedIn();
    // Whether this account is still the one signed in (a request made now would be made as it).
    bool isStillSignedIn() const;
    // Throws AccountChanged when another account (or nobody) is signed in now.
    void requireStillSignedIn() const;
};

// The given column of account's own submission row in table (submissions,
// assignment_submissions) whose itemColumn is itemId: nothing when the server holds no such row.
// Throws what the request throws, and AccountChanged when account was signed out while it was
// in flight (what came back belongs to nobody signed in now).
QCoro::Task<std::optional<QJsonValue>> ownSubmissionColumn(OperationAccount account, QString table,
                                                           QString itemColumn, QString itemId,
                                                           QString column);

// Throws AccountChanged when userId is no longer the signed-in account.
void requireSignedIn(const QString &userId);

// The account that started an operation was signed out before the operation's next request.
class AccountChanged final : public std::runtime_error
{
public:
    AccountChanged();
};

// The user's text for AccountChanged; nothing for any other error.
std::optional<QString> accountChangedText(std::exception_ptr error);

// Marks one id as having a submission under way in the given set for as long as it lives.
class InFlightGuard
{
public:
    InFlightGuard(QSet<QString> &inFlight, QString id);
    ~InFlightGuard();
    InFlightGuard(const InFlightGuard &) = delete;
    InFlightGuard &operator=(const InFlightGuard &) = delete;

private:
    QSet<QString> &m_inFlight;
    QString m_id;
};

} // namespace OperationSupport
