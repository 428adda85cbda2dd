#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A statement's outcome: the rows as text, or the server's error fields.
class PgResult
{
public:
    explicit PgResult(PGresult *result)
        : m_result(result, &PQclear)
    {}

    bool ok() const;
    int rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
    bool isNull(int row, int column) const;
    std::string value(int row, int column) const;
    // Rows touched by an INSERT, UPDATE or DELETE without RETURNING.
    long long affectedRows() const;

    std::string sqlState() const;
    std::string message() const;
    std::string detail() const;
    std::string hint() const;

private:
    std::string field(int code) const;

    std::unique_ptr<PGresult, void (*)(PGresult *)> m_result;
};

using PgParams = std::vector<std::optional<std::string>>;

// One connection; used by one request at a time.
class PgConnection
{
public:
    explicit PgConnection(std::string conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Reconnects when the connection was lost. False when the database cannot be reached.
    bool ensureConnected();
    PgResult exec(const std::string &sql, const PgParams &params = {});
    // Runs a plain command; true on success.
    bool command(const char *sql);

private:
    std::string m_conninfo;
    PGconn *m_conn = nullptr;
};

// A fixed number of connections shared by the request threads.
class PgPool
{
public:
    PgPool(std::string conninfo, int size);

    class Lease
    {
    public:
        Lease(PgPool *pool, std::unique_ptr<PgConnection> conn)
            : m_pool(pool)
            , m_conn(std::move(conn))
        {}
        Lease(Lease &&) = default;
        ~Lease();
        PgConnection *operator->() const { return m_conn.get(); }
        PgConnection &operator*() const { return *m_conn; }

    private:
        PgPool *m_pool;
        std::unique_ptr<PgConnection> m_conn;
    };

    Lease acquire();

private:
    void release(std::unique_ptr<PgConnection> conn);

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};
