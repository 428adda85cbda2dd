#include "backend_test_env.h"

#include "test_support.h"

#include <QCoro/QCoroTask>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

} // namespace

std::optional<BackendTestEnv> BackendTestEnv::fromEnvironment()
{
    BackendTestEnv result;
    result.url = QUrl(env("TUNDRO_TEST_BACKEND_URL"));
    result.anonKey = env("TUNDRO_TEST_BACKEND_ANON_KEY");
    result.pgConninfo = env("TUNDRO_TEST_PG_CONNINFO");
    result.serverBinary = env("TUNDRO_TEST_BACKEND_SERVER");
    result.jwtSecretFile = env("TUNDRO_TEST_BACKEND_JWT_SECRET_FILE");
    result.siteUrl = env("TUNDRO_TEST_BACKEND_SITE_URL");
    if (result.siteUrl.isEmpty()) {
        result.siteUrl = QStringLiteral("http://127.0.0.1:3000"); // the server's own default
    }
    if (!result.url.isValid() || result.url.isEmpty() || result.anonKey.isEmpty() ||
        result.pgConninfo.isEmpty() || result.serverBinary.isEmpty() ||
        result.jwtSecretFile.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

QString BackendTestEnv::missingMessage()
{
    return QStringLiteral("The local backend is not running: TUNDRO_TEST_BACKEND_URL and the "
                          "other TUNDRO_TEST_* variables are unset. scripts/test starts it "
                          "(scripts/backend start --fresh --env-file FILE, then source FILE).");
}

bool BackendTestEnv::required()
{
    return skippingIsFailure() || !env("TUNDRO_REQUIRE_BACKEND").isEmpty();
}

PgAdmin::PgAdmin(const QString &conninfo)
{
    m_conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(m_conn) == CONNECTION_OK) {
        PQclear(PQexec(m_conn, "set timezone = 'UTC'"));
    }
}

PgAdmin::~PgAdmin()
{
    PQfinish(m_conn);
}

bool PgAdmin::connected() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

QList<QStringList> PgAdmin::rows(const QString &sql, const QStringList &params)
{
    QList<QByteArray> storage;
    std::vector<const char *> values;
    for (const QString &param : params) {
        storage.append(param.toUtf8());
    }
    for (const QByteArray &bytes : storage) {
        values.push_back(bytes.constData());
    }
    PGresult *result = PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    QList<QStringList> out;
    const auto status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        ADD_FAILURE() << "SQL failed: " << PQresultErrorMessage(result) << " in "
                      << sql.toStdString();
        PQclear(result);
        return out;
    }
    for (int row = 0; row < PQntuples(result); ++row) {
        QStringList line;
        for (int column = 0; column < PQnfields(result); ++column) {
            line.append(QString::fromUtf8(PQgetvalue(result, row, column)));
        }
        out.append(line);
    }
    PQclear(result);
    return out;
}

QString PgAdmin::scalar(const QString &sql, const QStringList &params)
{
    const auto result = rows(sql, params);
    return result.isEmpty() || result.first().isEmpty() ? QString() : result.first().first();
}

void PgAdmin::exec(const QString &sql, const QStringList &params)
{
    rows(sql, params);
}

QString uniqueEmail(const QString &prefix)
{
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12) +
           QStringLiteral("@school.test");
}

QString createConfirmedAccount(PgAdmin &pg, const QString &email, const QString &password,
                               const QJsonObject &metadata)
{
    return pg.scalar(
        QStringLiteral("insert into auth.users (email, encrypted_password, email_confirmed_at, "
                       "raw_user_meta_data) values (lower($1), extensions.crypt($2, "
                       "extensions.gen_salt('bf', 4)), now(), $3::jsonb) returning id::text"),
        {email, password,
         QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact))});
}

void createProfileRow(PgAdmin &pg, const QString &userId, const QString &email,
                      const QString &userName, const QString &studentId)
{
    pg.exec(QStringLiteral("insert into public.users (user_id, email, exams_uploaded, user_name, "
                           "role, student_id) select $1::uuid, $2, 0, $3, r.role, $4 "
                           "from private.account_roles r where r.user_id = $1::uuid"),
            {userId, email, userName, studentId});
}

std::unique_ptr<HttpBackendClient> makeClient(const QUrl &url, const QString &anonKey,
                                              std::shared_ptr<CredentialStore> store,
                                              std::shared_ptr<HttpTransport> transport)
{
    BackendClientOptions options;
    options.url = url;
    options.anonKey = anonKey;
    options.credentialStore = std::move(store);
    options.transport = std::move(transport);
    return std::make_unique<HttpBackendClient>(std::move(options));
}

RawReply rawRequest(const QByteArray &method, const QUrl &url,
                    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.redirects = HttpRedirects::Manual;
    request.headers = headers;
    if (!body.isEmpty()) {
        request.headers.emplaceBack("Content-Type", "application/json");
    }
    request.body = body;
    request.timeout = std::chrono::milliseconds(10000);
    const std::unique_ptr<HttpTransport> network = createHttpTransport();
    const HttpResponse reply = QCoro::waitFor(network->fetch(std::move(request)));
    RawReply result;
    result.status = reply.status.value_or(0);
    result.bytes = reply.body;
    result.body = QJsonDocument::fromJson(result.bytes).object();
    result.location = reply.header("Location");
    result.retryAfter = reply.header("Retry-After");
    return result;
}

PrivateServer::PrivateServer(const BackendTestEnv &env)
    : m_env(env)
{}

PrivateServer::~PrivateServer()
{
    stop();
}

bool PrivateServer::start(const QStringList &extraArgs)
{
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    QStringList args{QStringLiteral("--pg"), m_env.pgConninfo, QStringLiteral("--jwt-secret-file"),
                     m_env.jwtSecretFile, QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--port-file"), portFile, QStringLiteral("--threads"),
                     QStringLiteral("4"), QStringLiteral("--db-connections"), QStringLiteral("2"),
                     QStringLiteral("--site-url"), m_env.siteUrl,
                     // Like the shared test server; tests of the limits turn them on.
                     QStringLiteral("--rate-limits"), QStringLiteral("off")};
    args += extraArgs;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(m_env.serverBinary, args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start ") + m_env.serverBinary;
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            const int port = file.readAll().trimmed().toInt();
            if (port > 0) {
                m_url = QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port));
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("the private server did not report its port");
    return false;
}

void PrivateServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

void LocalBackendTest::SetUp()
{
    const auto env = BackendTestEnv::fromEnvironment();
    if (!env) {
        if (BackendTestEnv::required()) {
            FAIL() << BackendTestEnv::missingMessage().toStdString();
        }
        GTEST_SKIP() << BackendTestEnv::missingMessage().toStdString();
    }
    m_env = *env;
    m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
    ASSERT_TRUE(m_pg->connected());
}

std::unique_ptr<HttpBackendClient> LocalBackendTest::signInNewAccount(const QString &role,
                                                                      const QString &password,
                                                                      QString *userId,
                                                                      const QUrl &url)
{
    const QString email = uniqueEmail(role);
    *userId = createConfirmedAccount(*m_pg, email, password, {{"role", role}});
    createProfileRow(*m_pg, *userId, email, role + QStringLiteral(" ") + userId->left(8),
                     QStringLiteral("ID-") + userId->left(8));
    auto client = makeClient(url.isEmpty() ? m_env.url : url, m_env.anonKey);
    const auto signedIn = QCoro::waitFor(client->signInWithPassword(email, password));
    EXPECT_TRUE(signedIn.ok());
    return client;
}
