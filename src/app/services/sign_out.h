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

// Signs the signed-in account out of the backend, and once the session on this computer has
// ended closes that account's stores (see closeBoxes), so that it holds no store of this
// computer while nobody is signed in to it here.
QCoro::Task<SignOutResult> signOutOfAccount(BackendClient *client);
