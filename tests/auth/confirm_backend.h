/*
 * A BackendClient for tests that forwards to a public in-memory fake and puts a counter and an
 * optional wait in front of sign-in, sign-out and confirmation resend. A test sets a hold flag,
 * triggers the request, may change the fake while the request waits, and then calls release(). The
 * fake is asked only after the wait, so the answer follows its state at release and not at the
 * call.
 */
#pragma once

#include "backend/backend_client_fake.h"

#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

// The in-memory backend with counted sign-ins and sign-outs that a test can hold back: while
// held, a request waits until release() lets every waiting one go on (on the next turn of the
// event loop), so that a test can play a slow server.
class HeldBackend final : public BackendClient
{
public:
    HeldBackend()
    {
        m_release.setSingleShot(true);
        // Listeners connect to this object, so the fake's state changes have to be passed on as
        // its own signal.
        connect(&fake, &BackendClient::authStateChanged, this, &BackendClient::authStateChanged);
    }

    FakeBackendClient fake;
    // Each flag is read once, when its request comes in: clearing it affects later requests, while
    // one already waiting still needs release().
    bool holdSignIns = false;
    bool holdSignOuts = false;
    bool holdResends = false;
    std::optional<BackendError> signOutError;
    int signIns = 0;
    int signOuts = 0;
    int resends = 0;
    int waiting = 0;

    // One timeout resumes every request waiting at that moment; a timeout with nothing waiting is
    // not remembered for a later request.
    void release() { m_release.start(0); }

    QCoro::Task<void> initialize() override { return fake.initialize(); }
    QCoro::Task<AuthResult> signUp(QString email, QString password, QJsonObject metadata,
                                   QString redirect = {}) override
    {
        return fake.signUp(std::move(email), std::move(password), std::move(metadata),
                           std::move(redirect));
    }
    QCoro::Task<AuthResult> signInWithPassword(QString email, QString password) override
    {
        // Counted before the wait, so a held sign-in shows in signIns although the fake has not
        // seen it yet.
        ++signIns;
        if (holdSignIns) {
            co_await hold();
        }
        AuthResult result = co_await fake.signInWithPassword(email, password);
        co_return result;
    }
    QCoro::Task<BackendStatus> signOut() override
    {
        ++signOuts;
        if (holdSignOuts) {
            co_await hold();
        }
        // The fake signs out even when signOutError is set, so only the reported result changes.
        BackendStatus result = co_await fake.signOut();
        if (signOutError) {
            // As over HTTP: the local session is gone even when the server was not reached.
            co_return *signOutError;
        }
        co_return result;
    }
    QCoro::Task<BackendStatus> resendSignupConfirmation(QString email) override
    {
        ++resends;
        if (holdResends) {
            co_await hold();
        }
        BackendStatus result = co_await fake.resendSignupConfirmation(email);
        co_return result;
    }
    QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, QString redirect) override
    {
        return fake.resetPasswordForEmail(std::move(email), std::move(redirect));
    }
    QCoro::Task<AuthResult> verifyOtp(QString email, QString token, QString type) override
    {
        return fake.verifyOtp(std::move(email), std::move(token), std::move(type));
    }
    QCoro::Task<AuthResult> refreshSession() override { return fake.refreshSession(); }
    QCoro::Task<UserResult> fetchUser() override { return fake.fetchUser(); }
    QCoro::Task<BackendStatus> deleteOwnAccount() override { return fake.deleteOwnAccount(); }
    std::optional<Session> currentSession() const override { return fake.currentSession(); }
    std::optional<AuthUser> currentUser() const override { return fake.currentUser(); }
    std::optional<AuthStateEvent> lastAuthEvent() const override { return fake.lastAuthEvent(); }
    QCoro::Task<QueryResult> execute(Query query) override
    {
        return fake.execute(std::move(query));
    }

private:
    QCoro::Task<void> hold()
    {
        ++waiting;
        co_await qCoro(&m_release, &QTimer::timeout);
        --waiting;
    }

    QTimer m_release;
};
