#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Outcome of opening the signed-in user's stores.
struct OpenBoxesResult
{
    QString error; // empty when every store is open
    // Files moved aside, bytes intact, because they could not be read: encrypted stores whose key
    // was lost, or stores the record store could not read. Worth telling the user about.
    QStringList setAsideFiles;
    // A store could not be opened because another process (another window of the application
    // signed in to the same account) has it open.
    bool inUseElsewhere = false;

    bool ok() const { return error.isEmpty(); }
};

// The `users` row of userId (column name to value), or nothing when there is none. Errors (no
// connection, backend error, more than one row) are logged as "getUserStats error: ..." and
// give nothing.
QCoro::Task<std::optional<QVariantMap>> getUserStats(QString userId);

// Opens the stores of userId and, when profileRow is given, makes it the signed-in profile
// (currentUserStats). Completes when every store is open, with the first failure: an identifier
// that cannot name files (nothing is changed then), a row column of another kind than text
// (the profile is kept), or the failure of openBoxes. Callers wait for it before they touch a
// store.
QCoro::Task<OpenBoxesResult> setProfile(std::optional<QVariantMap> profileRow, QString userId);

// Makes profileRow the signed-in profile (currentUserStats); the error text of a row column of
// another kind than text (the profile is kept then), else an empty text.
QString setProfileRow(const QVariantMap &profileRow);

// Points the store names at userId, loads the store key from hiddenstorepath(), opens the
// three encrypted and the nine plain stores one after the other and starts the purge of the
// recycle bins. A failure stops there: stores opened before it stay open.
QCoro::Task<OpenBoxesResult> openBoxes(QString userId);

// Closes the stores of userId that are open, once what was written to them is on disk, so that an
// account that signed out holds none of them (another window may sign in to it). Services built
// over them find them closed; work of that account that goes on afterwards opens again what it
// needs (AccountStores).
void closeBoxes(const QString &userId);

// How the last openBoxes of this process ended: its number (each openBoxes that ends counts
// one), its account, and whether it stopped because another process has one of the stores open
// (another window of the application signed in to that account).
struct BoxesOpening
{
    quint64 count = 0;
    QString userId;
    bool inUseElsewhere = false;
};
const BoxesOpening &lastBoxesOpening();

// Opens "pending_obj_submissions", "pending_full_submissions" and "downloadedexams" of the
// current user with secureCipher().
QCoro::Task<OpenBoxesResult> openEncryptedBoxes();
