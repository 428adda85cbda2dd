#pragma once

#include "utils/screen_timer.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class BackendClient;
class QLabel;
class QPushButton;
class QStackedWidget;

// "Verification Required": shown after a sign-up until the new account's e-mail address is
// confirmed. It signs in with the new account every 8 seconds; the first sign-in that succeeds
// loads the profile (creating the `users` row) and returns to the root route, where the sign-in
// gate takes over. After 600 seconds without success it stops and offers to resend the e-mail or
// to restart the sign-up. Resending has a 30-second cooldown.
//
// Polls never overlap: the next sign-in is asked for 8 seconds after the previous one answered,
// or after the wait the server asked for when it refused one for coming too often. A sign-in
// refused for a wrong password means the address already had an account (the sign-up did not
// say so, to tell nobody who has one): polling stops and the screen says so, with the way back
// to the sign-in screen.
// The password is held only while it is needed: it is wiped once a sign-in succeeded, once the
// screen timed out and when the screen is closed.
class CheckInboxPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckInboxPage)

public:
    static constexpr std::chrono::milliseconds pollInterval{8000};
    static constexpr std::chrono::milliseconds verificationTimeout{600000};
    static constexpr int resendCooldownSeconds = 30;

    // What the screen works with; empty members take the application's own.
    struct Services
    {
        BackendClient *backend = nullptr;               // the application's client
        ScreenTimerFactory timers;                      // the event loop's timers
        std::function<QCoro::Task<bool>()> loadProfile; // loadSignedInProfile
    };

    CheckInboxPage(QString email, QString password, QWidget *parent = nullptr);
    CheckInboxPage(QString email, QString password, Services services, QWidget *parent = nullptr);
    ~CheckInboxPage() override;

    const QString &email() const { return m_email; }
    bool isBusy() const { return m_busy; }
    bool isTimedOut() const { return m_timedOut; }
    // The address already has an account with another password.
    bool isAccountTaken() const { return m_accountTaken; }
    // Whole seconds left before the next resend; 0 when it is allowed.
    int cooldown() const { return m_cooldown; }
    // A sign-in is scheduled or on its way.
    bool isPolling() const;
    bool holdsPassword() const { return !m_password.isEmpty(); }

    // The message of the waiting view.
    QString messageText() const;
    // "Resend Email" of the waiting view; "Resend Verification Email" and "Restart Signup" of
    // the time-out view.
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *timeoutResendButton() const { return m_timeoutResend; }
    QPushButton *restartButton() const { return m_restart; }
    // "Back to Sign In" of the view shown when the address already has an account.
    QPushButton *backToSignInButton() const { return m_backToSignIn; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class ResendFrom { Waiting, Timeout };

    void setupUi();
    QWidget *buildContent();
    QWidget *buildTimeoutContent();
    QWidget *buildTakenContent();
    void onAccountTaken();
    void refresh();

    void initialCheck();
    void startPollingLogin();
    void startPollingAfter(std::chrono::milliseconds delay);
    void startTimeout();
    // The resend button waits seconds (30 after a resend that went out, or what the server
    // asked for when it refused one).
    void startCooldown(int seconds = resendCooldownSeconds);
    QCoro::Task<> poll();
    QCoro::Task<> onEmailVerified();
    void onTimeout();
    void onCooldownTick();
    QCoro::Task<> resend(ResendFrom from);
    QCoro::Task<> restartSignup();
    // Stops every timer and wipes the password: nothing more is asked of the backend and late
    // answers are dropped.
    void shutDown();
    void forgetPassword();
    void watchRoute();

    BackendClient *m_backend = nullptr;
    ScreenTimerFactory m_timers;
    std::function<QCoro::Task<bool>()> m_loadProfile;

    QString m_email;
    QString m_password;
    bool m_started = false;
    bool m_closed = false; // the route has closed: late answers show nothing
    bool m_busy = false;
    bool m_timedOut = false;
    bool m_verified = false;
    bool m_pollRunning = false;
    bool m_accountTaken = false;
    int m_cooldown = 0;
    std::unique_ptr<ScreenTimer> m_cooldownTimer;
    std::unique_ptr<ScreenTimer> m_pollTimer;
    std::unique_ptr<ScreenTimer> m_timeoutTimer;

    QStackedWidget *m_views = nullptr;
    QWidget *m_spinnerView = nullptr;
    QWidget *m_waitingView = nullptr;
    QWidget *m_timeoutView = nullptr;
    QWidget *m_takenView = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_resend = nullptr;
    QPushButton *m_timeoutResend = nullptr;
    QPushButton *m_restart = nullptr;
    QPushButton *m_backToSignIn = nullptr;
};
