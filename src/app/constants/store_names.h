#pragma once

#include <QString>

#include <array>

// The twelve stores that belong to the signed-in user. Each is opened under its base name, "_"
// and the user's identifier, so that accounts sharing a computer never see each other's data.
enum class UserStore {
    PendingObjSubmissions,  // "pending_obj_submissions", encrypted
    PendingFullSubmissions, // "pending_full_submissions", encrypted
    DownloadedExams,        // "downloadedexams", encrypted
    Exams,
    TakenExams,
    Assignments,
    DAssignments,
    TakenAssignments,
    PracticeAssignments,
    PracticeAttempts,
    RecycleExamBin,
    RecycleAssignmentBin,
};

inline constexpr std::array<UserStore, 12> allUserStores{
    UserStore::PendingObjSubmissions,
    UserStore::PendingFullSubmissions,
    UserStore::DownloadedExams,
    UserStore::Exams,
    UserStore::TakenExams,
    UserStore::Assignments,
    UserStore::DAssignments,
    UserStore::TakenAssignments,
    UserStore::PracticeAssignments,
    UserStore::PracticeAttempts,
    UserStore::RecycleExamBin,
    UserStore::RecycleAssignmentBin,
};

QString storeBaseName(UserStore store);
bool isEncryptedStore(UserStore store);

// The name the store is opened and looked up under: base name + "_" + the user identifier set by
// setCurrentStoreUser(); before any sign-in, the base name alone.
QString currentStoreName(UserStore store);

// The name of userId's store: base name + "_" + userId.
QString userStoreName(UserStore store, const QString &userId);

// Points every current name at the stores of userId. The identifier must pass checkUserId().
void setCurrentStoreUser(const QString &userId);
QString currentStoreUser();

// A user identifier becomes part of file names, so only ASCII letters, digits and '-' are
// accepted (backend identifiers are UUIDs), at most 128 of them. Returns the reason for refusing
// userId, or an empty text when it is acceptable.
QString checkUserId(const QString &userId);
