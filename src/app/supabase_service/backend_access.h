#pragma once

#include "backend/backend_client.h"

#include <QString>

#include <chrono>
#include <optional>

// The application's one hosted backend client, set at start-up (tests set their own). Not owned.
BackendClient *appBackendClient();
void setAppBackendClient(BackendClient *client);

// The signed-in user's identifier, or nothing when there is no client or no sign-in.
std::optional<QString> signedInUserId();

// How long each request of a submission may take before it counts as a network failure: 30 s
// (tests that wait for it shorten it).
inline constexpr std::chrono::milliseconds defaultSubmissionRequestTimeout{30000};
std::chrono::milliseconds submissionRequestTimeout();
void setSubmissionRequestTimeout(std::chrono::milliseconds limit);
