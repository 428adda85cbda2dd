#pragma once

#include "backend/http_backend_client.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>
#include <optional>

// The local backend that scripts/test starts (scripts/backend writes these variables):
// TUNDRO_TEST_BACKEND_URL, TUNDRO_TEST_BACKEND_ANON_KEY, TUNDRO_TEST_PG_CONNINFO,
// TUNDRO_TEST_BACKEND_SERVER, TUNDRO_TEST_BACKEND_JWT_SECRET_FILE.
struct BackendTestEnv
{
    QUrl url;
    QString anonKey;
    QString pgConninfo;
    QString serverBinary;
    QString jwtSecretFile;
    // Where mailed links send the browser when no allowed redirect_to is given.
    QString siteUrl;

    static std::optional<BackendTestEnv> fromEnvironment();
    // Why the variables are missing, for the failure or skip message.
    static QString missingMessage();
    // In CI a missing backend is a failure; by hand the test is skipped.
    static bool required();
};

// Fails (CI) or skips (by hand) the current test when the backend is not there; otherwise
// leaves the environment in the named variable.
#define TUNDRO_REQUIRE_BACKEND(var)                                                                \
    const auto var##Optional = BackendTestEnv::fromEnvironment();                                  \
    if (!var##Optional) {                                                                          \
        if (BackendTestEnv::required()) {                                                          \
            FAIL() << BackendTestEnv::missingMessage().toStdString();                              \
        }                                                                                          \
        GTEST_SKIP() << BackendTestEnv::missingMessage().toStdString();                            \
    }                                                                                              \
    const BackendTestEnv &var = *var##Optional

// Direct SQL on the test cluster, as its owner: setting up rows the API would refuse and
// checking what was stored.
class PgAdmin
{
public:
    explicit PgAdmin(const QString &conninfo);
    ~PgAdmin();
    PgAdmin(const PgAdmin &) = delete;
    PgAdmin &operator=(const PgAdmin &) = delete;

    bool connected() const;
    // The first column of the first row (empty when there is none); fails the test on an
    // error.
    QString scalar(const QString &sql, const QStringList &params = {});
    QList<QStringList> rows(const QString &sql, const QStringList &params = {});
    void exec(const QString &sql, const QStringList &params = {});

private:
    PGconn *m_conn = nullptr;
};

// An address nobody else uses in this run.
QString uniqueEmail(const QString &prefix);

// A confirmed account made straight in the database (no mail round trip). Returns its id.
// The account keeps the role of metadata "role" when it is one of the four roles, else
// "student".
QString createConfirmedAccount(PgAdmin &pg, const QString &email, const QString &password,
                               const QJsonObject &metadata = {});

// The account's users row, as the first sign-in of the application creates it, with the role
// the account was created with.
void createProfileRow(PgAdmin &pg, const QString &userId, const QString &email,
                      const QString &userName, const QString &studentId);

std::unique_ptr<HttpBackendClient> makeClient(const QUrl &url, const QString &anonKey,
                                              std::shared_ptr<CredentialStore> store = {},
                                              std::shared_ptr<HttpTransport> transport = {});

// One HTTP exchange as any client could make it (no redirect is followed), waited for at most
// 10 s.
struct RawReply
{
    int status = 0;        // 0 when no answer came
    QByteArray bytes;      // the body as sent
    QJsonObject body;      // the body when it is a JSON object
    QByteArray location;   // the Location header of a redirect
    QByteArray retryAfter; // the Retry-After header
};
RawReply rawRequest(const QByteArray &method, const QUrl &url,
                    const QList<QPair<QByteArray, QByteArray>> &headers = {},
                    const QByteArray &body = {});

// A second server of our own over the same database, for tests that stop it or need other
// settings. Stopped when destroyed.
class PrivateServer
{
public:
    explicit PrivateServer(const BackendTestEnv &env);
    ~PrivateServer();

    // False (with the reason in error()) when the server did not come up within 10 s.
    bool start(const QStringList &extraArgs = {});
    void stop();
    QUrl url() const { return m_url; }
    QString error() const { return m_error; }

private:
    const BackendTestEnv &m_env;
    QProcess m_process;
    QTemporaryDir m_dir;
    QUrl m_url;
    QString m_error;
};

// A test against the local backend: SetUp fails (CI) or skips (by hand) without it, and
// otherwise connects to the test cluster as its owner. Subclasses that override SetUp call
// this one first and return when HasFatalFailure() or IsSkipped().
class LocalBackendTest : public testing::Test
{
protected:
    void SetUp() override;

    // A client signed in to a new confirmed account of this role (at url, or the shared
    // server), with its users row; the account's id goes to userId.
    std::unique_ptr<HttpBackendClient> signInNewAccount(const QString &role,
                                                        const QString &password, QString *userId,
                                                        const QUrl &url = {});

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
};
