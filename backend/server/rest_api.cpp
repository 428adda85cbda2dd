// /rest/v1: tables and procedures. Every request runs in one transaction as the caller's role
// (anon or authenticated) with the caller's claims set, so the access rules of schema.sql
// decide what it may see and change. Filter values travel as bound parameters; table,
// column and procedure names are checked against the catalogue before they reach SQL.

#include "backend_server.h"
#include "http_util.h"
#include "jwt.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <set>

namespace {

// Query keys that buildWhere does not read as filters. A column with one of these names can
// therefore not be filtered on.
const std::set<std::string> reservedParams = {"select",  "order",  "limit",      "offset",
                                              "columns", "apikey", "on_conflict"};

// Doubling an inner quote keeps the name one identifier: a"b becomes "a""b". The quotes also
// preserve upper case, which the server would otherwise fold to lower case.
std::string quoteIdent(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') {
            out += "\"\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string trim(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Text of blanks only has no first character to cut from, and substr would throw for npos.
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Keeps empty parts, so "a,,b" gives three, and returns at least one part even for empty text.
// buildOrder relies on that when it reads parts[0].
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// Refuses signs, blanks and empty text, which lets handleTable write limit and offset into the SQL
// as they are.
bool isDigits(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Items of an "in" list: (a,b,"c,d") with double quotes and backslash escapes.
std::optional<std::vector<std::string>> parseInList(const std::string &text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return std::nullopt;
    }
    const std::string body = text.substr(1, text.size() - 2);
    std::vector<std::string> items;
    // "()" is a list without items, not a list with one empty item; buildWhere treats the two
    // differently.
    if (trim(body).empty()) {
        return items;
    }
    size_t i = 0;
    // The bound includes the end of the body, so a trailing comma still yields its last, empty
    // item: "(a,)" gives "a" and "".
    while (i <= body.size()) {
        std::string item;
        while (i < body.size() && body[i] == ' ') {
            ++i;
        }
        if (i < body.size() && body[i] == '"') {
            ++i;
            bool closed = false;
            while (i < body.size()) {
                // A backslash takes the next character literally, so an escaped quote does not
                // close the item.
                if (body[i] == '\\' && i + 1 < body.size()) {
                    item += body[i + 1];
                    i += 2;
                } else if (body[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    item += body[i++];
                }
            }
            if (!closed) {
                return std::nullopt;
            }
            // After the closing quote only blanks may stand before the comma or the end; ("a"b) is
            // refused as a whole.
            while (i < body.size() && body[i] == ' ') {
                ++i;
            }
            if (i < body.size() && body[i] != ',') {
                return std::nullopt;
            }
        } else {
            // An unquoted item runs to the next comma. Quotes inside it are kept as ordinary
            // characters, and blanks around it are dropped.
            while (i < body.size() && body[i] != ',') {
                item += body[i++];
            }
            item = trim(item);
        }
        items.push_back(item);
        ++i; // past the comma (or the end)
    }
    return items;
}

// What the build functions below return for a query they refuse; nullopt from them means success.
// The code is either an SQLSTATE or one of the PGRST codes, as the client would see from
// PostgREST.
struct ParseError
{
    int status = 400;
    std::string code;
    std::string message;
    std::string details;
};

// The WHERE clause of a request's filters, with their values as parameters.
struct WhereClause
{
    std::string sql;
    PgParams params;
};

// Turns each query pair that is not reserved into one condition, joined with "and". It appends to
// where, which must come in empty: a placeholder's number is the size of params right after its
// value was added. On an error params may already hold values while sql is still empty, so the
// clause must not be used.
std::optional<ParseError> buildWhere(const Http::QueryParams &query, const std::string &table,
                                     const std::vector<std::string> &columns, WhereClause &where)
{
    std::vector<std::string> conditions;
    for (const auto &[key, raw] : query) {
        if (reservedParams.count(key)) {
            continue;
        }
        // The key goes into the SQL as an identifier and cannot be a bound parameter, so it must
        // be an exact column name first.
        if (std::find(columns.begin(), columns.end(), key) == columns.end()) {
            return ParseError{400, "42703", "column " + table + "." + key + " does not exist", {}};
        }
        // Only the first dot separates, so "eq.1.5" is the operator "eq" with the value "1.5".
        const auto dot = raw.find('.');
        if (dot == std::string::npos) {
            return ParseError{400, "PGRST100", "failed to parse filter (" + raw + ")",
                              "a filter is written operator.value"};
        }
        const std::string op = raw.substr(0, dot);
        const std::string value = raw.substr(dot + 1);
        const std::string column = "_r." + quoteIdent(key);
        static const std::map<std::string, std::string> comparisons = {
            {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
        // As the first filter, age=gte.18 becomes _r."age" >= $1 with "18" as the parameter.
        if (const auto it = comparisons.find(op); it != comparisons.end()) {
            where.params.push_back(value);
            conditions.push_back(column + " " + it->second + " $" +
                                 std::to_string(where.params.size()));
        } else if (op == "is") {
            // The word after "is" is part of the SQL grammar and cannot be bound. It is therefore
            // lowered and compared with the four permitted words before it is written into the
            // condition.
            std::string lowered = value;
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (lowered != "null" && lowered != "true" && lowered != "false" &&
                lowered != "unknown") {
                return ParseError{400, "PGRST100", "failed to parse filter (" + raw + ")",
                                  "is takes null, true, false or unknown"};
            }
            conditions.push_back(column + " is " + lowered);
        } else if (op == "in") {
            const auto items = parseInList(value);
            if (!items) {
                return ParseError{400, "PGRST100", "failed to parse filter (" + raw + ")",
                                  "in takes a list such as (a,b,\"c\")"};
            }
            // SQL has no empty "in ()"; "false" gives the same meaning, a filter that matches no
            // row.
            if (items->empty()) {
                conditions.push_back("false");
                continue;
            }
            // Each item gets its own placeholder: after one earlier parameter, in.(a,b) becomes
            // "in ($2, $3)".
            std::string list;
            for (const auto &item : *items) {
                where.params.push_back(item);
                list += (list.empty() ? "$" : ", $") + std::to_string(where.params.size());
            }
            conditions.push_back(column + " in (" + list + ")");
        } else {
            return ParseError{400, "PGRST100", "failed to parse filter (" + raw + ")",
                              "unknown operator " + op};
        }
    }
    // Without filters the clause stays empty, and a PATCH or DELETE then reaches every row that
    // the caller's role may change.
    for (size_t i = 0; i < conditions.size(); ++i) {
        where.sql += (i == 0 ? " where " : " and ") + conditions[i];
    }
    return std::nullopt;
}

// Builds the column list for a read and for the RETURNING part of a write, which both name the
// table _r. The prefix matters in an update, where _v is in scope too: "_r.*" leaves its columns
// out of the answer.
std::optional<ParseError> buildSelectList(const Http::QueryParams &query,
                                          const std::vector<std::string> &columns,
                                          const std::string &table, std::string &list)
{
    const std::string select =
        query.count("select") ? Http::queryValue(query, "select") : std::string("*");
    if (trim(select) == "*" || trim(select).empty()) {
        list = "_r.*";
        return std::nullopt;
    }
    list.clear();
    for (const auto &part : split(select, ',')) {
        const std::string name = trim(part);
        // A star counts only when it stands alone. In "id,*" it is looked up as a column name, as
        // is the empty part that a trailing comma leaves.
        if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
            return ParseError{400, "42703", "column " + table + "." + name + " does not exist", {}};
        }
        list += (list.empty() ? "_r." : ", _r.") + quoteIdent(name);
    }
    return std::nullopt;
}

// Translates "name.desc.nullslast,id" into order by _r."name" desc nulls last, _r."id". Only
// checked column names and the fixed words below reach the SQL; any other modifier is an error.
std::optional<ParseError> buildOrder(const Http::QueryParams &query,
                                     const std::vector<std::string> &columns,
                                     const std::string &table, std::string &order)
{
    order.clear();
    if (!query.count("order")) {
        return std::nullopt;
    }
    for (const auto &term : split(Http::queryValue(query, "order"), ',')) {
        const auto parts = split(trim(term), '.');
        const std::string &name = parts[0];
        if (std::find(columns.begin(), columns.end(), name) == columns.end()) {
            return ParseError{400, "42703", "column " + table + "." + name + " does not exist", {}};
        }
        std::string sql = "_r." + quoteIdent(name);
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "asc") {
                sql += " asc";
            } else if (parts[i] == "desc") {
                sql += " desc";
            } else if (parts[i] == "nullsfirst") {
                sql += " nulls first";
            } else if (parts[i] == "nullslast") {
                sql += " nulls last";
            } else {
                return ParseError{400, "PGRST100", "failed to parse order (" + term + ")", {}};
            }
        }
        order += (order.empty() ? " order by " : ", ") + sql;
    }
    return std::nullopt;
}

// A substring search, so the type is also found among several in the header. The handlers then
// answer with a bare object and insist on exactly one row.
bool wantsSingleObject(const httplib::Request &req)
{
    return req.get_header_value("Accept").find("application/vnd.pgrst.object+json") !=
           std::string::npos;
}

// Several preferences may share the header, as in "return=representation,count=exact", so the
// token is searched for anywhere in it.
bool preferContains(const httplib::Request &req, const std::string &token)
{
    return req.get_header_value("Prefer").find(token) != std::string::npos;
}

void sendParseError(httplib::Response &res, const ParseError &error)
{
    Http::sendRestError(res, error.status, error.code, error.message, error.details, {});
}

// Maps the server's SQLSTATE to an HTTP status. Exact codes must come before the class prefixes: a
// unique violation, 23505, is a conflict with 409, while the rest of class 23 falls through to
// 400.
int statusForSqlState(const std::string &state, const std::string &role)
{
    if (state == "42501") {
        // Missing privilege: an anonymous caller may get further by signing in, a signed-in one is
        // simply forbidden.
        return role == "anon" ? 401 : 403;
    }
    if (state == "23503" || state == "23505") {
        return 409;
    }
    if (state == "42P01" || state == "42883" || state == "P0002") {
        return 404;
    }
    // Lost connections, exhausted resources and operator intervention are the server's condition
    // and not the request's mistake, so the client is told the service is unavailable.
    if (state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state.rfind("57", 0) == 0) {
        return 503;
    }
    // P0001 is what a plain "raise exception" in a database function carries, so such messages
    // reach the client as a 400.
    if (state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0 || state.rfind("42", 0) == 0 ||
        state == "P0001") {
        return 400;
    }
    return 500;
}

// "0-4/5": rows returned and, when asked for, the total.
std::string contentRange(long long offset, long long rows, const std::string &total)
{
    // Without rows the range would end before it starts. Otherwise the end is inclusive: offset 10
    // with 5 rows gives "10-14".
    if (rows <= 0) {
        return "*/" + total;
    }
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + total;
}

} // namespace

// Establishes who is calling before a handler touches the database. The handlers return at once on
// nullopt, because the refusals below have already written the 401 response.
std::optional<BackendServer::Caller> BackendServer::restCaller(const httplib::Request &req,
                                                               httplib::Response &res)
{
    if (!checkApiKey(req, res)) {
        return std::nullopt;
    }
    // The key is itself read as a token, so a request without a bearer token acts in the key's
    // role. The header wins over the query parameter.
    std::string token = req.get_header_value("apikey");
    if (token.empty()) {
        token = Http::queryValue(Http::queryParams(req), "apikey");
    }
    const std::string authorization = req.get_header_value("Authorization");
    // A bearer token replaces the key, so a signed-in client that sends both acts as its account.
    // The prefix is compared exactly, including case.
    if (authorization.rfind("Bearer ", 0) == 0) {
        token = trim(authorization.substr(7));
    }
    const auto verified = Jwt::verify(QByteArray::fromStdString(token), m_config.jwtSecret,
                                      QDateTime::currentSecsSinceEpoch());
    // Expiry has its own code so that a client can tell a token to renew from a broken one. It
    // must be tested before the general failure below, which would catch it too.
    if (verified.failure == Jwt::Failure::Expired) {
        Http::sendRestError(res, 401, "PGRST303", "JWT expired", {}, {});
        return std::nullopt;
    }
    if (verified.failure != Jwt::Failure::None) {
        Http::sendRestError(res, 401, "PGRST301", "JWT could not be decoded or verified", {}, {});
        return std::nullopt;
    }
    Caller caller;
    caller.role = verified.claims.value(QStringLiteral("role")).toString().toStdString();
    // The role is handed to set_config in runAsCaller. A correctly signed token that names another
    // role, or none, must stop here.
    if (caller.role != "anon" && caller.role != "authenticated") {
        Http::sendRestError(res, 401, "PGRST301", "JWT role is not permitted here", {}, {});
        return std::nullopt;
    }
    caller.claims = verified.claims;
    // The text form becomes the request.jwt.claims setting; the object is kept as well because
    // handleRpc reads "sub" from it.
    caller.claimsJson = QJsonDocument(verified.claims).toJson(QJsonDocument::Compact).toStdString();
    return caller;
}

// Lists a public table's columns in their declared order, from the cache when it has them. A
// cached entry is not refreshed here, while a failed lookup is not stored, so a table created
// later is found by the next request. The query runs before the caller's role is set, hence with
// the connection's own rights.
std::optional<std::vector<std::string>> BackendServer::tableColumns(PgConnection &conn,
                                                                    const std::string &table)
{
    {
        // The lock is released before the query, so a slow lookup does not hold up other requests.
        // Two threads may then both query the same table, and the later one overwrites the entry.
        std::lock_guard lock(m_cacheMutex);
        if (const auto it = m_columns.find(table); it != m_columns.end()) {
            return it->second;
        }
    }
    // Accepts ordinary tables, views and partitioned tables. Positive attnum leaves out system
    // columns, and dropped columns stay in the catalogue until they are filtered out.
    const auto result =
        conn.exec("select a.attname from pg_catalog.pg_attribute a "
                  "join pg_catalog.pg_class c on c.oid = a.attrelid "
                  "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                  "where n.nspname = 'public' and c.relname = $1 and c.relkind in ('r', 'v', 'p') "
                  "and a.attnum > 0 and not a.attisdropped order by a.attnum",
                  {table});
    // A failed query and an unknown table look the same to the caller, which answers 404 for both.
    if (!result.ok() || result.rows() == 0) {
        return std::nullopt;
    }
    std::vector<std::string> columns;
    for (int i = 0; i < result.rows(); ++i) {
        columns.push_back(result.value(i, 0));
    }
    std::lock_guard lock(m_cacheMutex);
    m_columns[table] = columns;
    return columns;
}

// Reads a public function's signature, with the same caching as tableColumns. Among overloads of
// one name only the one with the fewest input parameters is known, so handleRpc checks arguments
// against that one alone.
std::optional<BackendServer::FunctionInfo> BackendServer::functionInfo(PgConnection &conn,
                                                                       const std::string &name)
{
    {
        std::lock_guard lock(m_cacheMutex);
        if (const auto it = m_functions.find(name); it != m_functions.end()) {
            return it->second;
        }
    }
    // Cutting the names at pronargs drops the columns of a RETURNS TABLE function, which follow
    // its inputs in the same array. The coalesce covers functions whose parameters have no names
    // at all. The type names are spelled so that handleRpc can use them in a cast.
    const auto result =
        conn.exec("select p.proretset, t.typtype = 'c', p.prorettype = 'pg_catalog.void'::regtype, "
                  "p.pronargdefaults, "
                  "coalesce(array_to_json(p.proargnames[1:p.pronargs]), '[]')::text, "
                  "array_to_json(array(select pg_catalog.format_type(x, null) "
                  "from unnest(p.proargtypes) as x))::text "
                  "from pg_catalog.pg_proc p "
                  "join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
                  "join pg_catalog.pg_type t on t.oid = p.prorettype "
                  "where n.nspname = 'public' and p.proname = $1 and p.prokind = 'f' "
                  "order by p.pronargs limit 1",
                  {name});
    if (!result.ok() || result.rows() == 0) {
        return std::nullopt;
    }
    FunctionInfo info;
    info.returnsSet = result.value(0, 0) == "t";
    info.returnsComposite = result.value(0, 1) == "t";
    info.returnsVoid = result.value(0, 2) == "t";
    info.defaults = std::atoi(result.value(0, 3).c_str());
    const auto names = QJsonDocument::fromJson(QByteArray::fromStdString(result.value(0, 4)));
    const auto types = QJsonDocument::fromJson(QByteArray::fromStdString(result.value(0, 5)));
    for (const auto &value : types.array()) {
        info.argTypes.push_back(value.toString().toStdString());
    }
    const QJsonArray nameList = names.array();
    // Unnamed parameters get an empty name, so argNames and argTypes have the same length;
    // handleRpc walks both with one index.
    for (size_t i = 0; i < info.argTypes.size(); ++i) {
        info.argNames.push_back(
            int(i) < nameList.size() ? nameList.at(int(i)).toString().toStdString() : "");
    }
    std::lock_guard lock(m_cacheMutex);
    m_functions[name] = info;
    return info;
}

namespace {

// Runs work inside one transaction as the caller. work returns true when it has produced a
// successful result (rows, count) and false with an error already set. A serialization
// failure or a deadlock is retried.
struct TxOutcome
{
    // True also when keep turned the result down and the work was rolled back, so the handlers
    // must check the row count themselves afterwards.
    bool ok = false;
    std::optional<PgResult> error;
};

// work returns nullopt when it succeeded, else the failed result. It may run up to three times and
// must therefore overwrite what it stored before, not add to it. keep is asked only after work
// succeeded, and false undoes everything.
TxOutcome runAsCaller(PgConnection &conn, const std::string &role, const std::string &claims,
                      const std::string &method, const std::string &path,
                      const std::function<std::optional<PgResult>(PgConnection &)> &work,
                      const std::function<bool()> &keep)
{
    TxOutcome outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!conn.command("begin")) {
            outcome.error = conn.exec("select 1"); // carries the connection's error
            return outcome;
        }
        // The last argument, true, limits each setting to this transaction. Commit or rollback
        // ends them, so a pooled connection does not carry one caller's role and claims into the
        // next request. This must come before work, or the statement would run with the
        // connection's own rights.
        auto setup = conn.exec("select set_config('role', $1, true), "
                               "set_config('request.jwt.claims', $2, true), "
                               "set_config('request.method', $3, true), "
                               "set_config('request.path', $4, true)",
                               {role, claims, method, path});
        if (!setup.ok()) {
            // A failed statement leaves the transaction aborted but open; without the rollback the
            // connection would return to the pool inside it.
            conn.command("rollback");
            outcome.error = std::move(setup);
            return outcome;
        }
        auto failure = work(conn);
        if (failure) {
            conn.command("rollback");
            const auto state = failure->sqlState();
            // The first two attempts begin again in a new transaction, where the role and claims
            // are set anew; the third passes the error on.
            if ((state == "40001" || state == "40P01") && attempt < 2) {
                continue;
            }
            outcome.error = std::move(failure);
            return outcome;
        }
        // How many rows a write touches is known only after it ran. A PATCH that asks for a single
        // object but hits three rows is undone here.
        if (!keep()) {
            conn.command("rollback");
            outcome.ok = true;
            return outcome;
        }
        // Deferred constraints and some serialization failures show up only now, so the commit's
        // result is kept for its error fields. A failed commit has already ended the transaction
        // and needs no rollback.
        auto commit = conn.exec("commit");
        if (!commit.ok()) {
            const auto state = commit.sqlState();
            if ((state == "40001" || state == "40P01") && attempt < 2) {
                continue;
            }
            outcome.error = std::move(commit);
            return outcome;
        }
        outcome.ok = true;
        return outcome;
    }
    return outcome;
}

// The server's code, message, detail and hint go to the client as they are; the role only chooses
// between 401 and 403 for a missing privilege.
void sendPgError(httplib::Response &res, const PgResult &error, const std::string &role)
{
    Http::sendRestError(res, statusForSqlState(error.sqlState(), role), error.sqlState(),
                        error.message(), error.detail(), error.hint());
}

void sendNotSingle(httplib::Response &res, long long rows)
{
    // PostgREST 12's wording (https://docs.postgrest.org/en/v12/references/errors.html).
    Http::sendRestError(res, 406, "PGRST116", "Cannot coerce the result to a single JSON object",
                        "The result contains " + std::to_string(rows) + " rows", {});
}

} // namespace

// Builds one statement from the method, the filters and the body, runs it through runAsCaller and
// writes the rows out. The token is checked before a connection is taken from the pool, so a
// refused caller does not occupy one.
void BackendServer::handleTable(const httplib::Request &req, httplib::Response &res)
{
    const auto caller = restCaller(req, res);
    if (!caller) {
        return;
    }
    const std::string table = req.matches[1];
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        Http::sendRestError(res, 503, "PGRST000", "Could not connect to the database", {}, {});
        return;
    }
    // The name from the path is bound as a parameter in this lookup and put into SQL only once the
    // catalogue knows it. The columns found are what every later check of a name uses.
    const auto columns = tableColumns(*conn, table);
    if (!columns) {
        // An unknown table is PGRST205 since PostgREST 13, as the hosted service answers
        // (https://docs.postgrest.org/en/v13/references/errors.html).
        Http::sendRestError(res, 404, "PGRST205",
                            "Could not find the table 'public." + table + "' in the schema cache",
                            {}, {});
        return;
    }

    const Http::QueryParams query = Http::queryParams(req);
    WhereClause where;
    if (const auto error = buildWhere(query, table, *columns, where)) {
        sendParseError(res, *error);
        return;
    }
    std::string selectList;
    if (const auto error = buildSelectList(query, *columns, table, selectList)) {
        sendParseError(res, *error);
        return;
    }
    const bool single = wantsSingleObject(req);
    const bool exactCount = preferContains(req, "count=exact");
    const bool representation = preferContains(req, "return=representation");
    // The alias is fixed: the conditions, select list and order all refer to the table as _r.
    const std::string target = "public." + quoteIdent(table) + " as _r";

    std::string statement;
    std::string countStatement;
    // A copy, because a write adds its body as a further parameter while the count query must
    // receive the filter values alone.
    PgParams params = where.params;
    long long offset = 0;
    bool returnsRows = true;
    int successStatus = 200;

    if (req.method == "GET" || req.method == "HEAD") {
        std::string order;
        if (const auto error = buildOrder(query, *columns, table, order)) {
            sendParseError(res, *error);
            return;
        }
        std::string paging;
        // The offset is also kept as a number for Content-Range: offset 20 with 10 rows returned
        // is reported as 20-29.
        for (const char *key : {"limit", "offset"}) {
            if (!query.count(key)) {
                continue;
            }
            const std::string value = Http::queryValue(query, key);
            if (!isDigits(value)) {
                Http::sendRestError(res, 400, "PGRST100",
                                    std::string("failed to parse ") + key + " (" + value + ")", {},
                                    {});
                return;
            }
            paging += std::string(" ") + key + " " + value;
            if (std::string(key) == "offset") {
                offset = std::atoll(value.c_str());
            }
        }
        // The aggregates always yield a single row: the count, the array and its first element.
        // Paging sits in the inner select, so the count covers this page only, and coalesce
        // replaces the null that json_agg gives for no rows.
        statement = "select count(*), coalesce(json_agg(_q), '[]')::text, "
                    "(json_agg(_q) -> 0)::text from (select " +
                    selectList + " from " + target + where.sql + order + paging + ") as _q";
        // Leaves out order and paging but keeps the filters, which gives the total over all pages.
        if (exactCount) {
            countStatement = "select count(*) from " + target + where.sql;
        }
    } else if (req.method == "POST" || req.method == "PATCH") {
        const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        // An insert takes one object or an array of them; an update takes exactly one object, as
        // it holds the new values for all matching rows.
        if (body.isNull() || (req.method == "PATCH" && !body.isObject()) ||
            (!body.isObject() && !body.isArray())) {
            Http::sendRestError(res, 400, "PGRST102", "Empty or invalid json", {}, {});
            return;
        }
        std::vector<std::string> keys;
        // Collects the union of the keys over all rows, in the order first seen. For
        // [{"a":1},{"b":2}] both columns are inserted, and the value a row lacks becomes null and
        // not the column's default.
        const auto addKeys = [&keys](const QJsonObject &object) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                const std::string key = it.key().toStdString();
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    keys.push_back(key);
                }
            }
        };
        if (body.isObject()) {
            addKeys(body.object());
        } else {
            for (const auto &row : body.array()) {
                if (!row.isObject()) {
                    Http::sendRestError(res, 400, "PGRST102",
                                        "All objects should have the same keys", {}, {});
                    return;
                }
                addKeys(row.toObject());
            }
        }
        // These keys become identifiers in the statement, so each must be a known column before it
        // is quoted.
        for (const auto &key : keys) {
            if (std::find(columns->begin(), columns->end(), key) == columns->end()) {
                Http::sendRestError(res, 400, "PGRST204",
                                    "Could not find the '" + key + "' column of '" + table +
                                        "' in the schema cache",
                                    {}, {});
                return;
            }
        }
        std::string quoted;
        for (const auto &key : keys) {
            quoted += (quoted.empty() ? "" : ", ") + quoteIdent(key);
        }
        // A single object is wrapped into an array, so {"a":1} is sent as [{"a":1}] and both
        // statements below can read an array. The client's own text is bound, which spares large
        // numbers a detour through Qt's JSON values.
        params.push_back(body.isObject() ? "[" + req.body + "]" : req.body);
        // The body follows the filter values: with two filters it is $3.
        const std::string bodyParam = "$" + std::to_string(params.size());
        std::string mutation;
        if (req.method == "POST") {
            successStatus = 201;
            // The body {} names no column, and an insert with an empty column list is not valid
            // SQL.
            if (keys.empty()) {
                mutation = "insert into " + target + " default values";
            } else {
                // Only the columns named in the body are listed, so the others take their
                // defaults. Populating from the table's row type converts each value to its
                // column's type.
                mutation = "insert into " + target + " (" + quoted + ") select " + quoted +
                           " from json_populate_recordset(null::public." + quoteIdent(table) +
                           ", " + bodyParam + "::json)";
            }
        } else {
            // An update needs at least one assignment, so an empty object is refused before any
            // SQL is built.
            if (keys.empty()) {
                Http::sendRestError(res, 400, "PGRST102", "Empty or invalid json", {}, {});
                return;
            }
            // For {"name":"x"} this gives "name" = _v."name". SQL does not permit the table alias
            // on the left side, which is why _r is missing there.
            std::string assignments;
            for (const auto &key : keys) {
                assignments += (assignments.empty() ? "" : ", ") + quoteIdent(key) + " = _v." +
                               quoteIdent(key);
            }
            mutation = "update " + target + " set " + assignments +
                       " from json_populate_record(null::public." + quoteIdent(table) + ", (" +
                       bodyParam + "::json) -> 0) as _v" + where.sql;
        }
        statement = mutation;
        returnsRows = representation;
    } else if (req.method == "DELETE") {
        statement = "delete from " + target + where.sql;
        returnsRows = representation;
    } else {
        Http::sendRestError(res, 405, "PGRST117", "Unsupported HTTP method", {}, {});
        return;
    }

    if (req.method != "GET" && req.method != "HEAD") {
        // Wrapping the write in a "with" gives its returned rows the same three result columns as
        // a read, so the code that takes the result apart serves both.
        if (returnsRows) {
            statement = "with _m as (" + statement + " returning " + selectList +
                        ") select count(*), coalesce(json_agg(_m), '[]')::text, "
                        "(json_agg(_m) -> 0)::text from _m";
        }
        // An insert keeps 201 with or without a body; the other writes answer 204 when nothing is
        // returned.
        if (req.method != "POST") {
            successStatus = returnsRows ? 200 : 204;
        }
    }

    long long rows = 0;
    std::string arrayJson = "[]";
    std::string firstJson;
    std::string total = "*";
    const auto outcome = runAsCaller(
        *conn, caller->role, caller->claimsJson, req.method, req.path,
        [&](PgConnection &c) -> std::optional<PgResult> {
            auto result = c.exec(statement, params);
            if (!result.ok()) {
                return result;
            }
            // Without returned rows the result has no columns to read, and the count comes from
            // the command's own status.
            if (returnsRows) {
                rows = std::atoll(result.value(0, 0).c_str());
                arrayJson = result.value(0, 1);
                firstJson = result.value(0, 2);
            } else {
                rows = result.affectedRows();
            }
            if (!countStatement.empty()) {
                // Runs in the same transaction, hence under the same role and access rules as the
                // page itself. It gets where.params since its text has only the filters'
                // placeholders.
                auto counted = c.exec(countStatement, where.params);
                if (!counted.ok()) {
                    return counted;
                }
                total = counted.value(0, 0);
            } else if (exactCount && req.method != "GET") {
                total = std::to_string(rows);
            }
            return std::nullopt;
        },
        [&] { return !single || rows == 1; });
    if (!outcome.ok) {
        if (outcome.error) {
            sendPgError(res, *outcome.error, caller->role);
        } else {
            Http::sendRestError(res, 503, "PGRST000", "The request could not be completed", {}, {});
        }
        return;
    }
    // For a write, the callback given to runAsCaller has already had it rolled back, so this 406
    // means that nothing was changed.
    if (single && rows != 1) {
        sendNotSingle(res, rows);
        return;
    }
    res.set_header("Content-Range", contentRange(offset, rows, total));
    if (!returnsRows) {
        res.status = successStatus;
        return;
    }
    res.status = successStatus;
    // firstJson is the array's first element, which exists here because a single object requires
    // exactly one row.
    res.set_content(single ? firstJson : arrayJson,
                    single ? "application/vnd.pgrst.object+json; charset=utf-8"
                           : "application/json; charset=utf-8");
}

// Calls a database function with the body's members as named arguments. The signature from
// functionInfo decides which arguments are accepted, how each is cast and how the result is turned
// into JSON.
void BackendServer::handleRpc(const httplib::Request &req, httplib::Response &res)
{
    const auto caller = restCaller(req, res);
    if (!caller) {
        return;
    }
    const std::string name = req.matches[1];
    QJsonObject args;
    // A blank body means a call without arguments; anything else must be an object, since its keys
    // are the parameter names.
    if (!trim(req.body).empty()) {
        const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        if (!body.isObject()) {
            Http::sendRestError(res, 400, "PGRST102", "Empty or invalid json", {}, {});
            return;
        }
        args = body.object();
    }
    auto conn = m_pool.acquire();
    if (!conn->ensureConnected()) {
        Http::sendRestError(res, 503, "PGRST000", "Could not connect to the database", {}, {});
        return;
    }
    const auto info = functionInfo(*conn, name);
    // Shared by three refusals: an unknown function, an argument it does not have, and a required
    // one left out.
    const auto notFound = [&] {
        // PostgREST's wording for a function it does not know with these arguments
        // (https://docs.postgrest.org/en/v12/references/errors.html).
        std::string given;
        // QJsonObject gives its keys sorted, so the message lists "a, b" whatever their order in
        // the request.
        for (const auto &key : args.keys()) {
            given += (given.empty() ? "" : ", ") + key.toStdString();
        }
        const std::string function = "public." + name;
        const std::string withArgs =
            given.empty() ? function + " without parameters" : function + "(" + given + ")";
        const std::string searched = given.empty() ? function + " without parameters"
                                                   : function + " with parameters " + given;
        Http::sendRestError(res, 404, "PGRST202",
                            "Could not find the function " + withArgs + " in the schema cache",
                            "Searched for the function " + searched +
                                " or with a single unnamed json/jsonb parameter, but no matches "
                                "were found in the schema cache.",
                            {});
    };
    if (!info) {
        notFound();
        return;
    }
    // A procedure that compares an access password (a retrieval by access key and password)
    // is limited per caller: the signed-in account, else the client address.
    if (std::find(info->argNames.begin(), info->argNames.end(), "access_password") !=
        info->argNames.end()) {
        const std::string account =
            caller->claims.value(QStringLiteral("sub")).toString().toStdString();
        // The prefixes keep accounts and addresses apart in the one Retrieval bucket map, so a
        // "sub" that looks like an address does not share its tokens.
        const std::string key = account.empty() ? "address:" + req.remote_addr : "user:" + account;
        // Spent before the arguments are checked and the function runs, so a call that then fails
        // counts as well.
        if (const auto refused = m_limits.take(RateLimits::Bucket::Retrieval, key)) {
            // The wait is also named in the message, which clients read when they do not read
            // Retry-After.
            Http::sendRestError(res, 429, refused->errorCode,
                                refused->message + ": retry after " +
                                    std::to_string(refused->retryAfterSeconds) + " seconds",
                                {}, {});
            res.set_header("Retry-After", std::to_string(refused->retryAfterSeconds));
            return;
        }
    }
    // Every given argument must be a parameter; every parameter without a default given.
    for (const auto &key : args.keys()) {
        if (std::find(info->argNames.begin(), info->argNames.end(), key.toStdString()) ==
            info->argNames.end()) {
            notFound();
            return;
        }
    }
    std::string callArgs;
    // In PostgreSQL only the last input parameters can have defaults, so a count is enough: with 4
    // parameters and 1 default, the first 3 are required.
    const size_t required = info->argNames.size() - size_t(info->defaults);
    for (size_t i = 0; i < info->argNames.size(); ++i) {
        const auto &argName = info->argNames[i];
        if (!args.contains(QString::fromStdString(argName))) {
            if (i < required) {
                notFound();
                return;
            }
            // An omitted parameter is left out of the call and the server fills in its default.
            // Named notation makes this possible even when a later parameter is given.
            continue;
        }
        const auto &type = info->argTypes[i];
        // JSON parameters keep their JSON form, others are taken as text and cast: a uuid
        // parameter id becomes "id" => ($1::json ->> 'id')::uuid. A JSON null is SQL null through
        // ->>, but stays a JSON null through ->.
        const std::string extract =
            (type == "json" || type == "jsonb") ? "($1::json -> " : "($1::json ->> ";
        // Parameter names and types come from the catalogue, never from the request.
        callArgs += (callArgs.empty() ? "" : ", ") + quoteIdent(argName) + " => " + extract + "'" +
                    argName + "')::" + type;
    }
    const std::string call = "public." + quoteIdent(name) + "(" + callArgs + ")";
    std::string statement;
    // All four forms return a row count, the whole result and its first element. Sets must be
    // tested first, because a function returning a set of rows is marked composite as well.
    if (info->returnsSet) {
        statement = "select count(*), coalesce(json_agg(_r), '[]')::text, "
                    "(json_agg(_r) -> 0)::text from " +
                    call + " as _r";
    } else if (info->returnsVoid) {
        statement = "select 0, null, null from (select " + call + ") as _r";
    } else if (info->returnsComposite) {
        statement = "select 1, to_json(_r)::text, to_json(_r)::text from " + call + " as _r";
    } else {
        statement = "select 1, to_json(" + call + ")::text, null";
    }
    PgParams params;
    // Without arguments the statement has no $1, and the server refuses a parameter that the
    // statement does not use.
    if (!callArgs.empty()) {
        params.push_back(req.body);
    }
    const bool single = wantsSingleObject(req);
    long long rows = 0;
    std::string json;
    std::string first;
    const auto outcome = runAsCaller(
        *conn, caller->role, caller->claimsJson, req.method, req.path,
        [&](PgConnection &c) -> std::optional<PgResult> {
            auto result = c.exec(statement, params);
            if (!result.ok()) {
                return result;
            }
            rows = std::atoll(result.value(0, 0).c_str());
            json = result.value(0, 1);
            first = result.value(0, 2);
            return std::nullopt;
        },
        [&] { return !single || !info->returnsSet || rows == 1; });
    if (!outcome.ok) {
        if (outcome.error) {
            sendPgError(res, *outcome.error, caller->role);
        } else {
            Http::sendRestError(res, 503, "PGRST000", "The request could not be completed", {}, {});
        }
        return;
    }
    // Only a set can have the wrong number of rows; a request for a single object changes nothing
    // for other functions.
    if (single && info->returnsSet && rows != 1) {
        sendNotSingle(res, rows);
        return;
    }
    if (info->returnsVoid) {
        res.status = 204;
        return;
    }
    res.status = 200;
    // A function that returned SQL null leaves no JSON text, and "null" keeps the body valid JSON.
    res.set_content(single && info->returnsSet ? first : (json.empty() ? "null" : json),
                    "application/json; charset=utf-8");
}
