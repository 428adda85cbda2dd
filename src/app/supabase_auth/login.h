#pragma once

#include "supabase_auth/cancelable_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AuthTextField;
class BusyButton;
class QAbstractButton;
class QPushButton;
class QTimer;

// Login form rules; both values are trimmed first. The error text, none when valid.
std::optional<QString> loginEmailError(const QString &text);
std::optional<QString> loginPasswordError(const QString &text);

// A periodic one-second tick: a QTimer in the application, stepped by hand in tests.
class SecondTicker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void ticked();
};

class QTimerSecondTicker final : public SecondTicker
{
    Q_OBJECT

public:
    explicit QTimerSecondTicker(QObject *parent = nullptr);
    void start() override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer *m_timer = nullptr;
};

// The sign-in screen: e-mail and password, "Forgot Password?", the link to sign-up, and the
// resend of the confirmation e-mail offered when an address is not confirmed yet. The two
// e-mail requests share one 30-second cooldown. A successful sign-in loads the profile (creating
// the `users` row on a first sign-in) and, while this screen is still shown, replaces it with
// "/home".
class Login final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Login)

public:
    static constexpr int cooldownSeconds = 30;

    explicit Login(QWidget *parent = nullptr);
    // ticker drives the cooldown (the screen owns it).
    explicit Login(std::unique_ptr<SecondTicker> ticker, QWidget *parent = nullptr);
    ~Login() override;

    AuthTextField *emailField() const { return m_email; }
    AuthTextField *passwordField() const { return m_password; }
    QAbstractButton *loginButton() const;
    QPushButton *cancelLoginButton() const { return m_cancelLogin; }
    QPushButton *forgotPasswordButton() const { return m_forgotPassword; }
    QPushButton *signUpButton() const { return m_signUp; }
    bool isLoading() const { return m_loading; }
    int cooldown() const { return m_cooldown; }
    // Whole seconds before the next sign-in may be sent, after the server refused one for
    // coming too often; 0 when it may.
    int signInWait() const { return m_signInWait; }

    // The sign-in, started by "Login", by Enter in the password field and by "RETRY".
    QCoro::Task<> login();

    // What the screen makes ready for the dashboard once it has first painted, while the user
    // types: by default the dashboard's shared parts are painted once (HomeLarge::warmUp). The
    // sign-in gate builds the dashboard it will show instead.
    void setDashboardWarmUp(std::function<void()> warmUp) { m_dashboardWarmUp = std::move(warmUp); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildUi();
    void setLoading(bool loading);
    void cancelLogin();
    void forgotPassword();
    QCoro::Task<> resendConfirmationEmail(QString email);
    QCoro::Task<> sendPasswordReset(QString email);
    // Both e-mail requests wait seconds (30 after a request that went out, or what the server
    // asked for when it refused one for coming too often).
    void startCooldown(int seconds = cooldownSeconds);
    void cooldownTick();
    void showPleaseWait();

    // Signs in, loads the profile and, if the screen is still there, tells the outcome and
    // opens "/home". Runs to its end even when nobody waits for it any more.
    static QCoro::Task<bool> signInBody(QPointer<Login> screen, QString email, QString password);

    AuthTextField *m_email = nullptr;
    AuthTextField *m_password = nullptr;
    BusyButton *m_login = nullptr;
    QPushButton *m_cancelLogin = nullptr;
    QPushButton *m_forgotPassword = nullptr;
    QPushButton *m_signUp = nullptr;

    bool m_loading = false;
    bool m_painted = false;
    bool m_shownOnce = false;
    CancelableTask<bool> m_signInTask;
    int m_cooldown = 0;
    int m_signInWait = 0;
    std::unique_ptr<SecondTicker> m_ticker;
    std::function<void()> m_dashboardWarmUp;
};
