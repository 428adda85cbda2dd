#include "backend_client_fake.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

FakeBackendClient::FakeBackendClient(QObject *parent)
    : BackendClient(parent)
{}

QString FakeBackendClient::addAccount(const QString &email, const QString &password,
                                      const QJsonObject &userMetadata, bool confirmed)
{
    AuthUser user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.email = email.toLower();
    if (confirmed) {
        user.emailConfirmedAt = QDateTime::currentDateTimeUtc();
    }
    user.userMetadata = userMetadata;
    user.raw = QJsonObject{{QStringLiteral("id"), user.id},
                           {QStringLiteral("email"), user.email},
                           {QStringLiteral("user_metadata"), userMetadata}};
    m_accounts.insert(user.email, Account{user, password});
    return user.id;
}

std::optional<AuthUser> FakeBackendClient::currentUser() const
{
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->user;
}

Session FakeBackendClient::makeSession(const AuthUser &user)
{
    ++m_tokens;
    Session session;
    session.accessToken = QStringLiteral("access-") + QString::number(m_tokens);
    session.refreshToken = QStringLiteral("refresh-") + QString::number(m_tokens);
    session.tokenType = QStringLiteral("bearer");
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    session.user = user;
    return session;
}

void FakeBackendClient::emitEvent(AuthChange change, std::optional<BackendError> error)
{
    AuthStateEvent event{change, m_session, std::move(error)};
    m_lastEvent = event;
    Q_EMIT authStateChanged(event);
}

QCoro::Task<void> FakeBackendClient::initialize()
{
    emitEvent(AuthChange::InitialSession);
    co_return;
}

QCoro::Task<AuthResult> FakeBackendClient::signUp(QString email, QString password,
                                                  QJsonObject userMetadata, QString)
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    if (m_accounts.contains(email.toLower())) {
        // As the hosted service answers with confirmation on: a made-up unconfirmed user, and
        // the account stays as it is.
        AuthUser disguised;
        disguised.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        disguised.email = email.toLower();
        disguised.userMetadata = userMetadata;
        disguised.raw = QJsonObject{{QStringLiteral("id"), disguised.id},
                                    {QStringLiteral("email"), disguised.email},
                                    {QStringLiteral("user_metadata"), userMetadata}};
        co_return AuthResponse{disguised, std::nullopt};
    }
    addAccount(email, password, userMetadata, false);
    co_return AuthResponse{m_accounts.value(email.toLower()).user, std::nullopt};
}

QCoro::Task<AuthResult> FakeBackendClient::signInWithPassword(QString email, QString password)
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    const auto it = m_accounts.constFind(email.toLower());
    if (it == m_accounts.cend() || it->password != password) {
        co_return BackendError::auth(400, QStringLiteral("invalid_credentials"),
                                     QStringLiteral("Invalid login credentials"));
    }
    if (!it->user.isEmailConfirmed()) {
        co_return BackendError::auth(400, QStringLiteral("email_not_confirmed"),
                                     QStringLiteral("Email not confirmed"));
    }
    m_session = makeSession(it->user);
    emitEvent(AuthChange::SignedIn);
    co_return AuthResponse{m_session->user, m_session};
}

QCoro::Task<BackendStatus> FakeBackendClient::signOut()
{
    m_session.reset();
    emitEvent(AuthChange::SignedOut);
    co_return BackendDone{};
}

QCoro::Task<BackendStatus> FakeBackendClient::resendSignupConfirmation(QString)
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    co_return BackendDone{};
}

QCoro::Task<BackendStatus> FakeBackendClient::resetPasswordForEmail(QString, QString)
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    co_return BackendDone{};
}

QCoro::Task<AuthResult> FakeBackendClient::verifyOtp(QString email, QString, QString)
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    auto it = m_accounts.find(email.toLower());
    if (it == m_accounts.end()) {
        co_return BackendError::auth(403, QStringLiteral("otp_expired"),
                                     QStringLiteral("Token has expired or is invalid"));
    }
    it->user.emailConfirmedAt = QDateTime::currentDateTimeUtc();
    m_session = makeSession(it->user);
    emitEvent(AuthChange::SignedIn);
    co_return AuthResponse{m_session->user, m_session};
}

QCoro::Task<AuthResult> FakeBackendClient::refreshSession()
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    if (!m_session) {
        co_return BackendError::auth(0, QStringLiteral("session_missing"),
                                     QStringLiteral("Auth session missing!"));
    }
    m_session = makeSession(m_session->user);
    emitEvent(AuthChange::TokenRefreshed);
    co_return AuthResponse{m_session->user, m_session};
}

QCoro::Task<UserResult> FakeBackendClient::fetchUser()
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    if (!m_session) {
        co_return BackendError::auth(0, QStringLiteral("session_missing"),
                                     QStringLiteral("Auth session missing!"));
    }
    co_return AuthUser(m_session->user); // a copy: the session keeps its user
}

QCoro::Task<BackendStatus> FakeBackendClient::deleteOwnAccount()
{
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    if (!m_session) {
        co_return BackendError::auth(0, QStringLiteral("session_missing"),
                                     QStringLiteral("Auth session missing!"));
    }
    m_accounts.remove(m_session->user.email);
    m_session.reset();
    emitEvent(AuthChange::SignedOut);
    co_return BackendDone{};
}

QCoro::Task<QueryResult> FakeBackendClient::execute(Query query)
{
    m_executed.append(query);
    if (m_failure) {
        co_return BackendError(*m_failure); // a copy: the failure stays for the next call
    }
    if (m_handler) {
        co_return m_handler(query);
    }
    QueryResponse response;
    if (query.cardinality() == Query::Cardinality::Single) {
        co_return BackendError::query(
            406, QStringLiteral("PGRST116"),
            QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("The result contains 0 rows"));
    }
    response.data = query.cardinality() == Query::Cardinality::MaybeSingle
                        ? QJsonValue(QJsonValue::Null)
                        : QJsonValue(QJsonArray());
    co_return response;
}
