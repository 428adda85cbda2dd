#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// The profile is read while start-up waits for it: its queries end as soon as the sign-in
// calls do.
inline constexpr std::chrono::seconds kProfileQueryLimit{10};

// Where the `users` row of a signed-in user comes from: the backend table `users` in the
// application, a fake in tests.
class UserRowSource
{
public:
    struct Rows
    {
        QList<QVariantMap> rows; // every row whose user_id matched
        QString error;           // set when the query failed
    };

    virtual ~UserRowSource() = default;
    // All columns of the `users` rows whose user_id equals userId.
    virtual QCoro::Task<Rows> selectUserRows(QString userId) = 0;
};

class BackendClient;

// Reads table `users` through the backend client (at most one row per user).
class BackendUserRowSource final : public UserRowSource
{
public:
    explicit BackendUserRowSource(std::shared_ptr<BackendClient> client);
    QCoro::Task<Rows> selectUserRows(QString userId) override;

private:
    std::shared_ptr<BackendClient> m_client;
};

// The source getUserStats() reads through: the one set here, else the backend client of the
// service registry; nullptr when there is neither.
std::shared_ptr<UserRowSource> userRowSource();
void setUserRowSource(std::shared_ptr<UserRowSource> source);

// Rows held in memory, for tests.
class FakeUserRowSource final : public UserRowSource
{
public:
    QCoro::Task<Rows> selectUserRows(QString userId) override;

    void addRow(const QString &userId, QVariantMap row);
    void setError(QString error) { m_error = std::move(error); }
    int queries() const { return m_queries; }

private:
    QHash<QString, QList<QVariantMap>> m_rows;
    QString m_error;
    int m_queries = 0;
};
