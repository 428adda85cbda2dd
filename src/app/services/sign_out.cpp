#include "services/sign_out.h"

#include "db_services/user_profile.h"

#include "backend/backend_client.h"

QCoro::Task<SignOutResult> signOutOfAccount(BackendClient *client)
{
    SignOutResult result;
    if (!client) {
        result.serverError = QStringLiteral("No backend client");
        co_return result;
    }
    const std::optional<AuthUser> user = client->currentUser();
    const BackendStatus signedOut = co_await client->signOut();
    if (!signedOut.ok()) {
        result.serverError = signedOut.error().message;
    }
    // The client drops its session even when the server could not be told.
    const std::optional<AuthUser> now = client->currentUser();
    result.signedOutHere = !now || (user && now->id != user->id);
    if (result.signedOutHere && user) {
        closeBoxes(user->id);
    }
    co_return result;
}
