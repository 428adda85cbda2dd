#include "user_stats.h"

namespace {

UserStats &currentStats()
{
    static UserStats stats;
    return stats;
}

// The text of column `name`, fallback when it is missing or null, nothing when it holds another
// kind of value.
std::optional<QString> textColumn(const QVariantMap &row, const QString &name,
                                  const QString &fallback, QString *error)
{
    const auto it = row.constFind(name);
    if (it == row.cend() || it->isNull()) {
        return fallback;
    }
    if (it->typeId() != QMetaType::QString) {
        if (error) {
            *error = QStringLiteral("Profile column \"%1\" is not a text (it holds a %2)")
                         .arg(name, QString::fromLatin1(it->typeName()));
        }
        return std::nullopt;
    }
    return it->toString();
}

} // namespace

Allowed allowedForRole(const QString &role)
{
    if (role == u"teacher") {
        return Allowed{.canCreate = true, .canTake = false};
    }
    if (role == u"overseer" || role == u"admin") {
        return Allowed{.canCreate = true, .canTake = true};
    }
    return Allowed{.canCreate = false, .canTake = true};
}

std::optional<UserStats> userStatsFromRow(const QVariantMap &row, QString *error)
{
    const UserStats defaults;
    const auto userName = textColumn(row, QStringLiteral("user_name"), defaults.userName, error);
    const auto role = textColumn(row, QStringLiteral("role"), defaults.role, error);
    const auto studentId = textColumn(row, QStringLiteral("student_id"), QString(), error);
    const auto email = textColumn(row, QStringLiteral("email"), QString(), error);
    if (!userName || !role || !studentId || !email) {
        return std::nullopt;
    }
    UserStats stats;
    stats.userName = *userName;
    stats.role = *role;
    stats.allowed = allowedForRole(*role);
    stats.studentId = *studentId;
    stats.email = *email;
    return stats;
}

const UserStats &currentUserStats()
{
    return currentStats();
}

void setCurrentUserStats(UserStats stats)
{
    currentStats() = std::move(stats);
}
