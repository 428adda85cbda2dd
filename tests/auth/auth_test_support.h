/*
 * Gives account tests control over time and over when the backend answers. One class emits clock
 * ticks only when stepped; the other records account requests and passes them to an in-memory
 * client, which keeps the session and user state. A test sets hold before triggering a sign-in or
 * sign-up, checks the screen while the request waits, then calls release() to let it go on to the
 * inner client.
 */
#pragma once

#include "supabase_auth/login.h"

#include "ui_test_support.h"

#include "backend/backend_client.h"
#include "backend/backend_client_fake.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QList>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

// A second ticker that only the test steps.
class ManualTicker final : public SecondTicker
{
    Q_OBJECT

public:
    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void step(int seconds = 1)
    {
        // The active flag is checked before each tick, so a directly connected slot that calls
        // stop() ends the run early: step(5) with a stop on the second tick emits two. Before
        // start(), nothing is emitted.
        for (int i = 0; i < seconds && m_active; ++i) {
            Q_EMIT ticked();
        }
    }

private:
    bool m_active = false;
};

// The in-memory backend, with every account request counted and, on demand, sign-ins and
// sign-ups held until the test releases them.
class CountingClient final : public BackendClient
{
    Q_OBJECT

public:
    FakeBackendClient &inner() { return m_inner; }

    int signIns = 0;
    int signUps = 0;
    int resends = 0;
    int resets = 0;
    int preparedConnections = 0;
    QString lastEmail;
    QString lastPassword;
    QString lastRedirect;
    QJsonObject lastMetadata;
    bool hold = false;

    void release()
    {
        // Cleared before the signal, so that a request made by a resumed caller is not held again.
        // One emission wakes every waiting request; with none waiting it has no later effect.
        hold = false;
        Q_EMIT released();
    }

    QCoro::Task<void> initialize() override { return m_inner.initialize(); }
    // Only counted, not passed to the inner client.
    void prepareConnection() override { ++preparedConnections; }
    QCoro::Task<AuthResult> signUp(QString email, QString password, QJsonObject metadata,
                                   QString redirect = {}) override
    {
        // Counted and recorded before the wait, so a test can check the count and the arguments
        // while the request is still held.
        ++signUps;
        lastEmail = email;
        lastPassword = password;
        lastMetadata = metadata;
        if (hold) {
            co_await qCoro(this, &CountingClient::released);
        }
        AuthResult result = co_await m_inner.signUp(email, password, metadata, redirect);
        co_return result;
    }
    QCoro::Task<AuthResult> signInWithPassword(QString email, QString password) override
    {
        ++signIns;
        lastEmail = email;
        lastPassword = password;
        if (hold) {
            co_await qCoro(this, &CountingClient::released);
        }
        AuthResult result = co_await m_inner.signInWithPassword(email, password);
        co_return result;
    }
    QCoro::Task<BackendStatus> signOut() override { return m_inner.signOut(); }
    QCoro::Task<BackendStatus> resendSignupConfirmation(QString email) override
    {
        ++resends;
        lastEmail = email;
        return m_inner.resendSignupConfirmation(email);
    }
    QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, QString redirectTo) override
    {
        ++resets;
        // lastPassword keeps the value of the latest sign-in or sign-up, since a reset carries
        // none.
        lastEmail = email;
        lastRedirect = redirectTo;
        return m_inner.resetPasswordForEmail(email, redirectTo);
    }
    QCoro::Task<AuthResult> verifyOtp(QString email, QString token, QString type) override
    {
        return m_inner.verifyOtp(email, token, type);
    }
    QCoro::Task<AuthResult> refreshSession() override { return m_inner.refreshSession(); }
    QCoro::Task<UserResult> fetchUser() override { return m_inner.fetchUser(); }
    QCoro::Task<BackendStatus> deleteOwnAccount() override { return m_inner.deleteOwnAccount(); }
    std::optional<Session> currentSession() const override { return m_inner.currentSession(); }
    std::optional<AuthUser> currentUser() const override { return m_inner.currentUser(); }
    std::optional<AuthStateEvent> lastAuthEvent() const override { return m_inner.lastAuthEvent(); }
    QCoro::Task<QueryResult> execute(Query query) override { return m_inner.execute(query); }

Q_SIGNALS:
    void released();

private:
    FakeBackendClient m_inner;
};
