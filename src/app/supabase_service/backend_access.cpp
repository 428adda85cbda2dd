#include "supabase_service/backend_access.h"

#include <QPointer>

namespace {

QPointer<BackendClient> &clientSlot()
{
    static QPointer<BackendClient> client;
    return client;
}

std::chrono::milliseconds &submissionLimitSlot()
{
    static std::chrono::milliseconds limit = defaultSubmissionRequestTimeout;
    return limit;
}

} // namespace

std::chrono::milliseconds submissionRequestTimeout()
{
    return submissionLimitSlot();
}

void setSubmissionRequestTimeout(std::chrono::milliseconds limit)
{
    submissionLimitSlot() = limit;
}

BackendClient *appBackendClient()
{
    return clientSlot().data();
}

void setAppBackendClient(BackendClient *client)
{
    clientSlot() = client;
}

std::optional<QString> signedInUserId()
{
    BackendClient *client = appBackendClient();
    if (client == nullptr || !client->currentSession()) {
        return std::nullopt;
    }
    const auto user = client->currentUser();
    if (!user || user->id.isEmpty()) {
        return std::nullopt;
    }
    return user->id;
}
