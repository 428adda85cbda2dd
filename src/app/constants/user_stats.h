#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The two rights a role gives: teacher features (authoring, publishing) and student features
// (retrieving, taking).
struct Allowed
{
    bool canCreate = false;
    bool canTake = true;

    friend bool operator==(const Allowed &, const Allowed &) = default;
};

// The signed-in user's profile. Read everywhere; a new value replaces the old one as a whole.
struct UserStats
{
    QString userName = QStringLiteral("User");
    QString role = QStringLiteral("student");
    Allowed allowed;
    QString studentId;
    QString email;

    friend bool operator==(const UserStats &, const UserStats &) = default;
};

// Rights of a role: "teacher" creates, "student" takes, "overseer" and "admin" do both, and any
// other role (or none) only takes.
Allowed allowedForRole(const QString &role);

// The profile a `users` row describes. Missing or null columns take their defaults; a column of
// another kind than text gives no profile and the reason in *error.
std::optional<UserStats> userStatsFromRow(const QVariantMap &row, QString *error = nullptr);

// The process-wide signed-in profile; starts as the default UserStats.
const UserStats &currentUserStats();
void setCurrentUserStats(UserStats stats);
