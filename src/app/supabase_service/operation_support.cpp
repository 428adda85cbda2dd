#include "supabase_service/operation_support.h"

#include "backend/backend_error.h"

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
