#pragma once

// A backend client that hands every call on to another one (the server, often a
// FakeBackendClient); a test derives from it and overrides execute() to stand for the network
// in between: slow, held or lost requests.

#include "backend/backend_client.h"

#include <utility>

class BackendRelay : public BackendClient
{
public:
    explicit BackendRelay(BackendClient &server)
        : m_server(server)
    {}

    QCoro::Task<void> initialize() override { return m_server.initialize(); }
    QCoro::Task<AuthResult> signUp(QString email, QString password, QJsonObject metadata,
                                   QString redirect = {}) override
    {
        return m_server.signUp(std::move(email), std::move(password), std::move(metadata),
                               std::move(redirect));
    }
    QCoro::Task<AuthResult> signInWithPassword(QString email, QString password) override
    {
        return m_server.signInWithPassword(std::move(email), std::move(password));
    }
    QCoro::Task<BackendStatus> signOut() override { return m_server.signOut(); }
    QCoro::Task<BackendStatus> resendSignupConfirmation(QString email) override
    {
        return m_server.resendSignupConfirmation(std::move(email));
    }
    QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, QString redirect) override
    {
        return m_server.resetPasswordForEmail(std::move(email), std::move(redirect));
    }
    QCoro::Task<AuthResult> verifyOtp(QString email, QString token, QString type) override
    {
        return m_server.verifyOtp(std::move(email), std::move(token), std::move(type));
    }
    QCoro::Task<AuthResult> refreshSession() override { return m_server.refreshSession(); }
    QCoro::Task<UserResult> fetchUser() override { return m_server.fetchUser(); }
    QCoro::Task<BackendStatus> deleteOwnAccount() override { return m_server.deleteOwnAccount(); }
    std::optional<Session> currentSession() const override { return m_server.currentSession(); }
    std::optional<AuthUser> currentUser() const override { return m_server.currentUser(); }
    std::optional<AuthStateEvent> lastAuthEvent() const override
    {
        return m_server.lastAuthEvent();
    }
    QCoro::Task<QueryResult> execute(Query query) override
    {
        return m_server.execute(std::move(query));
    }

protected:
    BackendClient &server() const { return m_server; }

private:
    BackendClient &m_server;
};
