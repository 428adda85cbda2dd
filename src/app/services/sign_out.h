#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class BackendClient;

// Outcome of signing the signed-in account out.
struct SignOutResult
{
    // The session on this computer has ended: nobody is signed in here any more, whether the
    // server was told or not.
    bool signedOutHere = false;
    // Why the server was not told (empty when it was): its copy of the session then lasts until
    // it expires.
    QString serverError;
};

// Signs the signed-in account out of the backend.
QCoro::Task<SignOutResult> signOutOfAccount(BackendClient *client);
