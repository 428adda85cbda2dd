#pragma once

#include "supabase_service/user_stores.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/query.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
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
bool isUniqueViolation(const BackendError &error);

// ---- Writes that take effect once
//
// A write's answer can be lost on its way back after the server has stored the write (a
// connection cut, a limit that passed, a gateway that gave up). Each write that the
// application may send again carries an identity of its own in its row (a submission's
// write_id, an upload's access key), so that what the server holds can be told apart: this
// write, stored before its answer was lost, or another one.

// What the server holds of a write, asked by its identity.
struct FoundWrite
{
    enum class Kind {
        Ours,    // the row the server holds carries this write's identity
        Another, // the row the write would be is there, from another write
        None,    // nothing of it is there
        Unknown, // the server could not be asked
    };
    Kind kind = Kind::Unknown;
    QJsonValue row;                      // Ours and Another: the row as read
    std::optional<BackendError> failure; // Unknown: why the server could not be asked
};
using FindWrite = std::function<QCoro::Task<FoundWrite>()>;

// What became of a write that sendWrite sent.
struct SentWrite
{
    enum class Kind {
        Stored,  // the server holds this write
        Another, // it was refused: another write holds its place
    };
    Kind kind = Kind::Stored;
    // Stored: the write's answer (what it asked back), or the row found by its identity;
    // Another: the row found.
    QJsonValue row;
    // Stored by an answer that came: the rows it counted (Query::count()).
    std::optional<qint64> count;
};

// Sends write through client as userId, so that it takes effect once and is reported truly. When
// its answer is lost (the connection failed, its limit passed, a gateway answered 502, 503 or 504)
// the server is asked through find what it holds; this write stored is a success, another one there
// is Another, and nothing there sends it again (three sends at most, a second and then two apart).
// A refusal as a duplicate (a unique violation) is resolved the same way (when whose row it is
// cannot be asked, the question's failure is thrown: it is no refusal of this write); one that
// names identityConstraint (a table the caller cannot read: feedback) means the write is stored.
// Without find, a lost answer is sent again only when the connection failed, and a time-out is a
// failure. Throws the last error when the write did not take effect or that cannot be told, and
// AccountChanged when userId was signed out before a send or a question (an empty userId holds to
// no account).
QCoro::Task<SentWrite> sendWrite(QPointer<BackendClient> client, Query write, QString userId,
                                 FindWrite find, QString identityConstraint = {});

// What the server holds of an upload to table (exams, assignments, practice_assignments) under
// accessKey by userId: the row with its id. An upload's codes are drawn afresh for it, so
// userId's row under them named name with accessPassword is this upload; a row of userId's under
// the key that differs is Another.
QCoro::Task<FoundWrite> findUpload(QString table, QString name, QString accessKey,
                                   QString accessPassword, QString userId);

// Where the server keeps the students' submissions of one kind, one row a student and item.
struct SubmissionTable
{
    QString table;      // submissions, assignment_submissions
    QString itemColumn; // exam_id, assignment_id
    QString columns;    // what a look-up reads of the row: write_id, and what the caller needs
};

// What the server holds of userId's submission of itemId: their row carrying writeId (Ours), a
// row of theirs carrying another (Another), or nothing.
QCoro::Task<FoundWrite> findSubmission(SubmissionTable where, QString itemId, QString userId,
                                       QString writeId);

// Whether the server holds the item that a submission answers: procedure (exam_exists,
// assignment_exists) asked with {argument: itemId}, as students cannot read the item itself.
// Throws the request's error, and a type error when the answer is not yes or no.
QCoro::Task<bool> submittedItemExists(QString procedure, QString argument, QString itemId);

// Sends userId's submission row of itemId so that it takes effect once (sendWrite, asking
// findSubmission when its answer is lost), its progress told under itemId (SendProgress); the
// answer carries select of the stored row (nothing when empty).
QCoro::Task<SentWrite> sendSubmission(SubmissionTable where, QJsonObject row, QString itemId,
                                      QString userId, QString writeId, QString select = {});

// Whether an error leaves open whether the server acted on the request: no answer came, or a
// gateway answered for the server.
bool answerMayBeLost(const BackendError &error);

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
