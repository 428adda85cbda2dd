#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

// The display name of an account: first, middle and last name, each trimmed, empty parts
// dropped, the rest joined by single blanks ("" when no part is left).
QString combineFullName(const std::optional<QString> &first, const std::optional<QString> &middle,
                        const std::optional<QString> &last);

// Loads the profile of the signed-in account (the user of the backend client's current
// session): creates its `users` row from the account's metadata when there is none yet, reads
// the row (getUserStats) and makes it the signed-in profile with the user's stores open
// (setProfile). True when all of that succeeded; false without a signed-in user or on any
// error (logged as "Profile load error: ...").
//
// One load at a time per account: a call made while a load of the same account runs waits for
// that load and gets its outcome, so the row is never inserted twice. The login screen and the
// sign-in gate both load through here.
//
// When another account signs in while a load runs, that load gives false and leaves the profile
// alone (or, when it was already setting it, ends before the new account's load sets its own):
// the signed-in profile and stores are always those of the session's user.
QCoro::Task<bool> loadSignedInProfile();

// The `users` row that the last successful load made the signed-in profile, when that load
// was for userId; nothing otherwise.
std::optional<QVariantMap> loadedProfileRow(const QString &userId);
