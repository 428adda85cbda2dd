#pragma once

#include <QJsonValue>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <exception>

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
