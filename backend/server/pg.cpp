#include "pg.h"

#include <cstdlib>

bool PgResult::ok() const
{
    if (!m_result) {
        return false;
    }
    const auto status = PQresultStatus(m_result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool PgResult::isNull(int row, int column) const
{
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

std::string PgResult::value(int row, int column) const
{
    if (isNull(row, column)) {
        return {};
    }
    return std::string(PQgetvalue(m_result.get(), row, column),
                       size_t(PQgetlength(m_result.get(), row, column)));
}

long long PgResult::affectedRows() const
{
    if (!m_result) {
        return 0;
    }
    return std::atoll(PQcmdTuples(m_result.get()));
}

std::string PgResult::field(int code) const
{
    if (!m_result) {
        return {};
    }
    const char *value = PQresultErrorField(m_result.get(), code);
    return value ? std::string(value) : std::string();
}

std::string PgResult::sqlState() const
{
    const auto state = field(PG_DIAG_SQLSTATE);
    return state.empty() && !ok() ? std::string("08006") : state;
}

std::string PgResult::message() const
{
    auto text = field(PG_DIAG_MESSAGE_PRIMARY);
    if (text.empty() && !ok()) {
        text = "the database connection failed";
    }
    return text;
}

std::string PgResult::detail() const
{
    return field(PG_DIAG_MESSAGE_DETAIL);
}

std::string PgResult::hint() const
{
    return field(PG_DIAG_MESSAGE_HINT);
}

PgConnection::PgConnection(std::string conninfo)
    : m_conninfo(std::move(conninfo))
{}

PgConnection::~PgConnection()
{
    if (m_conn) {
        PQfinish(m_conn);
    }
}

bool PgConnection::ensureConnected()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
        return true;
    }
    if (m_conn) {
        PQfinish(m_conn);
    }
    m_conn = PQconnectdb(m_conninfo.c_str());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        return false;
    }
    // Timestamps leave the server in UTC; no statement may hold a request thread for long.
    return command("set timezone = 'UTC'") && command("set statement_timeout = '30s'");
}

bool PgConnection::command(const char *sql)
{
    PgResult result(PQexec(m_conn, sql));
    return result.ok();
}

PgResult PgConnection::exec(const std::string &sql, const PgParams &params)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &param : params) {
        values.push_back(param ? param->c_str() : nullptr);
    }
    return PgResult(PQexecParams(m_conn, sql.c_str(), int(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0));
}

PgPool::PgPool(std::string conninfo, int size)
{
    for (int i = 0; i < size; ++i) {
        m_idle.push_back(std::make_unique<PgConnection>(conninfo));
    }
}

PgPool::Lease PgPool::acquire()
{
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return !m_idle.empty(); });
    auto conn = std::move(m_idle.back());
    m_idle.pop_back();
    return Lease(this, std::move(conn));
}

void PgPool::release(std::unique_ptr<PgConnection> conn)
{
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(conn));
    }
    m_available.notify_one();
}

PgPool::Lease::~Lease()
{
    if (m_conn) {
        m_pool->release(std::move(m_conn));
    }
}
