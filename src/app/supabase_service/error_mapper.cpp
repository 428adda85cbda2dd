#include "supabase_service/error_mapper.h"

#include "class_services/record_error.h"
#include "supabase_service/request_size.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString mapQueryError(const BackendError &error)
{
    const QString code = error.code.toLower();
    const QString message = error.message.toLower();
    const auto has = [&message](const QString &word) {
        return message.contains(word);
    };

    if (code == u"23503" || has(u"foreign key"_s)) {
        if (has(u"exam"_s)) {
            return u"The exam no longer exists (deleted or revoked)."_s;
        }
        if (has(u"assignment"_s)) {
            return u"The assignment no longer exists (deleted)."_s;
        }
        return u"The item you are referencing no longer exists."_s;
    }
    if (code == u"23505" || has(u"unique"_s) || has(u"duplicate key"_s)) {
        if (has(u"submission"_s)) {
            return u"You have already submitted this item."_s;
        }
        if (has(u"exams"_s)) {
            return u"An exam with this key already exists."_s;
        }
        if (has(u"assignments"_s)) {
            return u"An assignment with this key already exists."_s;
        }
        return u"This record already exists."_s;
    }
    if (has(u"exams"_s) && has(u"already started"_s)) {
        return examAlreadyStartedMessage();
    }
    if (has(u"no rows"_s) || has(u"missing row"_s)) {
        if (has(u"exams"_s)) {
            return u"No exam found for the provided credentials."_s;
        }
        if (has(u"assignments"_s)) {
            return u"No assignment found for the provided credentials."_s;
        }
        return u"No matching record found."_s;
    }
    if (code == u"42501" || has(u"permission denied"_s) || has(u"rls"_s) || has(u"policy"_s)) {
        return u"You do not have permission to perform this action."_s;
    }
    if (code == u"22p02" || has(u"invalid input"_s) || has(u"bad request"_s)) {
        return u"Invalid data provided. Please check your inputs and try again."_s;
    }
    // PGRST205 is how PostgREST 13 names an unknown table; 42P01 is what older servers send.
    if (code == u"42p01" || code == u"pgrst205" ||
        (has(u"relation"_s) && has(u"does not exist"_s))) {
        return u"The service is temporarily unavailable (schema not found). Please try again later."_s;
    }
    return u"Something went wrong"_s;
}

} // namespace

QString examAlreadyStartedMessage()
{
    return u"This exam has already started; it can no longer be downloaded."_s;
}

QString rateLimitMessage(int waitSeconds)
{
    return u"Too many attempts. Please wait %1 seconds and try again."_s.arg(waitSeconds);
}

QString tooLargeMessage()
{
    return u"Too large to send: the backend takes at most %1 in one request."_s.arg(
        megabytesText(backendRequestLimit));
}

QString mapSupabaseError(const BackendError &error, const QString &fallback)
{
    if (error.isRateLimited()) {
        return rateLimitMessage(error.rateLimitWaitSeconds());
    }
    // Refused for its size (413), by the server or a gateway in front of it, whatever it said.
    if (error.httpStatus == 413) {
        return tooLargeMessage();
    }
    // A gateway in front of the server answered for it: the server is not reachable now.
    if (error.isQuery() && error.code.isEmpty() &&
        (error.httpStatus == 502 || error.httpStatus == 503 || error.httpStatus == 504)) {
        return u"The server is not answering right now. Please try again in a moment."_s;
    }
    switch (error.kind) {
    case BackendError::Kind::Query:
        return mapQueryError(error);
    case BackendError::Kind::Socket:
        return u"Network error. Please check your internet connection."_s;
    case BackendError::Kind::Timeout:
        return u"Network timeout. The server took too long to respond."_s;
    case BackendError::Kind::Type:
        return u"Unexpected server response. Please try again later."_s;
    case BackendError::Kind::Auth:
        break;
    }
    return fallback;
}

QString mapSupabaseError(const std::exception &error, const QString &fallback)
{
    if (const auto *backend = dynamic_cast<const BackendException *>(&error)) {
        return mapSupabaseError(backend->error(), fallback);
    }
    if (dynamic_cast<const RecordTypeError *>(&error) != nullptr) {
        return mapSupabaseError(BackendError::type(QString::fromUtf8(error.what())), fallback);
    }
    return fallback;
}

QString mapSupabaseError(std::exception_ptr error, const QString &fallback)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception &e) {
        return mapSupabaseError(e, fallback);
    } catch (...) {
    }
    return fallback;
}
