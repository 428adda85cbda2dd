#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class BackendClient;

// Outcome of deleting the signed-in account.
struct AccountDeletionResult
{
    QString error; // empty on success; otherwise what went wrong, for the user
    // Set once the account itself is gone on the server (local clean-up may still have failed).
    bool accountDeleted = false;

    bool ok() const { return error.isEmpty(); }
};

// Deletes the signed-in user's account for good. In this order, each step awaited:
//  1. the account with everything the server keeps of it, in one server step (the procedure
//     "delete_own_account"); when it fails nothing else is touched and the local stores stay;
//  2. the user's twelve local stores, with any copies of their files that were moved aside as
//     unreadable (every one is tried; the names that could not be removed are reported);
//  3. the user's profile in the offline profile cache;
//  4. the session, and the signed-in profile goes back to its default.
QCoro::Task<AccountDeletionResult> deleteSignedInAccount(BackendClient *client);

// The file names of the twelve stores of userId (base name, "_", the identifier).
QStringList userStoreNames(const QString &userId);
