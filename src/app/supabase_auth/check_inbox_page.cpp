/*
 * Runs the wait between a sign-up and the confirmed address as a small state machine. One-shot
 * timers and coroutines set the flags m_busy, m_accountTaken, m_timedOut and m_verified, and
 * refresh() turns the first three into the view on screen. Nothing runs until the first
 * showEvent(), which arms the poll and the overall time limit. Each poll ends in
 * onEmailVerified(), in onAccountTaken() or in arming the next poll. Every coroutine checks after
 * its wait that the page still exists and is not closed, because shutDown() stops timers but does
 * not cancel a request already sent.
 */
#include "supabase_auth/check_inbox_page.h"

#include "controls/theme.h"
#include "supabase_auth/profile_load.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/snack_bar_helper.h"
#include "routes.h"
#include "services/account_deletion.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCheckInbox, "tundro.checkinbox")

namespace {

constexpr int cardMaxWidth = 600;

QProgressBar *makeSpinner(QWidget *parent)
{
    // A range of 0 to 0 puts QProgressBar into its indeterminate state, so no value has to be
    // updated.
    auto *spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    return spinner;
}

// Plain text matters because the waiting message contains the address the user typed: markup in it
// is shown as typed, and the "\n" in the messages breaks the line, which rich text would collapse.
QLabel *makeText(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(appFont(size, weight));
    return label;
}

} // namespace

CheckInboxPage::CheckInboxPage(QString email, QString password, QWidget *parent)
    : CheckInboxPage(std::move(email), std::move(password), Services{}, parent)
{}

// Null or empty services fall back to the application's own, so a caller may replace just one of
// them. The timers are created here but not started, which lets isPolling() and shutDown()
// dereference them at any time. setupUi() has to come before refresh(), which uses the views and
// buttons without null checks.
CheckInboxPage::CheckInboxPage(QString email, QString password, Services services, QWidget *parent)
    : QWidget(parent)
    , m_backend(services.backend ? services.backend : appBackendClient())
    , m_timers(services.timers ? std::move(services.timers) : qtScreenTimers())
    , m_loadProfile(services.loadProfile ? std::move(services.loadProfile)
                                         : std::function<QCoro::Task<bool>()>(loadSignedInProfile))
    , m_email(std::move(email))
    , m_password(std::move(password))
{
    m_pollTimer = m_timers([this] { poll(); });
    m_timeoutTimer = m_timers([this] { onTimeout(); });
    m_cooldownTimer = m_timers([this] { onCooldownTick(); });
    setupUi();
    refresh();
}

CheckInboxPage::~CheckInboxPage()
{
    shutDown();
}

// True both while a request is unanswered and while the next one is armed. The timer is idle
// during a request, so neither condition alone would cover the whole cycle.
bool CheckInboxPage::isPolling() const
{
    return m_pollRunning || m_pollTimer->isActive();
}

QString CheckInboxPage::messageText() const
{
    return m_message->text();
}

void CheckInboxPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event every time the page reappears. Without this guard a hidden and reshown
    // page would restart its 600-second limit and connect to the navigator again.
    if (m_started) {
        return;
    }
    m_started = true;
    watchRoute();
    initialCheck();
    startPollingLogin();
    startTimeout();
}

void CheckInboxPage::setupUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The bar's back button is the way out while waiting; leaving wipes the password.
    outer->addWidget(new AppBar(QStringLiteral("CHECK YOUR INBOX"), this));
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    outer->addLayout(row);
    outer->addStretch(1);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("checkInboxCard"));
    card->setMaximumWidth(cardMaxWidth);
    card->setFrameShape(QFrame::StyledPanel);
    setSurface(card, Surface::Card);
    // The three equal stretches give the card about a third of the row until its maximum applies:
    // a row of 1200 gives it about 400, while a row of 2400 would give 800, so it stops at 600 and
    // the sides take the rest.
    row->addStretch(1);
    row->addWidget(card, 1);
    row->addStretch(1);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    // The stack must exist before the build functions below run, since they use it as the parent
    // of their views.
    m_views = new QStackedWidget(card);
    cardLayout->addWidget(m_views);

    m_spinnerView = new QWidget(m_views);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerView);
    spinnerLayout->addWidget(makeSpinner(m_spinnerView), 0, Qt::AlignCenter);
    m_views->addWidget(m_spinnerView);

    m_waitingView = buildContent();
    m_views->addWidget(m_waitingView);
    m_timeoutView = buildTimeoutContent();
    m_views->addWidget(m_timeoutView);
    m_takenView = buildTakenContent();
    m_views->addWidget(m_takenView);
}

QWidget *CheckInboxPage::buildContent()
{
    auto *view = new QWidget(m_views);
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(16);

    layout->addWidget(makeText(QStringLiteral("✉"), 64, QFont::Normal, view));
    layout->addWidget(makeText(QStringLiteral("Verification Required"), 24, QFont::Bold, view));

    // The text is fixed here from the address given to the constructor. An empty address gets
    // wording without one, and resend() does nothing in that case.
    const QString message =
        m_email.isEmpty()
            ? QStringLiteral("We've sent a confirmation link.\nClick it to activate your account.")
            : QStringLiteral("We've sent a confirmation link to ") + m_email +
                  QStringLiteral(".\nClick it to activate your account. \n It might take up to "
                                 "5min to arrive ");
    m_message = makeText(message, 16, QFont::Normal, view);
    layout->addWidget(m_message);
    layout->addWidget(makeSpinner(view), 0, Qt::AlignCenter);

    m_resend = new QPushButton(view);
    m_resend->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(ResendFrom::Waiting); });
    layout->addWidget(m_resend, 0, Qt::AlignCenter);
    return view;
}

QWidget *CheckInboxPage::buildTimeoutContent()
{
    auto *view = new QWidget(m_views);
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(16);

    auto *icon = new QLabel(view);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(makeText(QStringLiteral("Timeout"), 24, QFont::Bold, view));
    layout->addWidget(makeText(QStringLiteral("Verification timed out. You can resend the email "
                                              "or restart the signup."),
                               16, QFont::Normal, view));

    m_timeoutResend = new QPushButton(QStringLiteral("Resend Verification Email"), view);
    m_timeoutResend->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    connect(m_timeoutResend, &QPushButton::clicked, this, [this] { resend(ResendFrom::Timeout); });
    layout->addWidget(m_timeoutResend, 0, Qt::AlignCenter);

    m_restart = new QPushButton(QStringLiteral("Restart Signup"), view);
    m_restart->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(m_restart, &QPushButton::clicked, this, [this] { restartSignup(); });
    layout->addWidget(m_restart, 0, Qt::AlignCenter);
    return view;
}

QWidget *CheckInboxPage::buildTakenContent()
{
    auto *view = new QWidget(m_views);
    auto *layout = new QVBoxLayout(view);
    layout->setSpacing(16);

    auto *icon = new QLabel(view);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(makeText(QStringLiteral("This email already has an account. Sign in, or "
                                              "reset your password."),
                               16, QFont::Normal, view));

    m_backToSignIn = new QPushButton(QStringLiteral("Back to Sign In"), view);
    m_backToSignIn->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(m_backToSignIn, &QPushButton::clicked, this, [this] {
        // The sign-in gate at the root route shows the sign-in screen to a signed-out user.
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->popUntil(QStringLiteral("/"));
        }
    });
    layout->addWidget(m_backToSignIn, 0, Qt::AlignCenter);
    return view;
}

// Call this after changing m_busy, m_accountTaken, m_timedOut or m_cooldown, as nothing else
// updates the widgets. The order of the tests is a priority: a running request hides the other
// views, and a taken account wins over a time-out, which happens when the refusal of the last
// sign-in arrives after the limit.
void CheckInboxPage::refresh()
{
    if (m_busy) {
        m_views->setCurrentWidget(m_spinnerView);
    } else if (m_accountTaken) {
        m_views->setCurrentWidget(m_takenView);
    } else if (m_timedOut) {
        m_views->setCurrentWidget(m_timeoutView);
    } else {
        m_views->setCurrentWidget(m_waitingView);
    }
    // The button stays disabled until both the countdown and any request are over. With m_cooldown
    // at 12 it reads "Wait 12 s".
    m_resend->setText(m_cooldown < 1 ? QStringLiteral("Resend Email")
                                     : QStringLiteral("Wait %1 s").arg(m_cooldown));
    m_resend->setEnabled(m_cooldown == 0 && !m_busy);
    m_timeoutResend->setEnabled(!m_busy);
    m_restart->setEnabled(!m_busy);
}

void CheckInboxPage::initialCheck()
{
    m_busy = false;
    refresh();
}

void CheckInboxPage::startPollingLogin()
{
    startPollingAfter(pollInterval);
}

void CheckInboxPage::startPollingAfter(std::chrono::milliseconds delay)
{
    // Every rearming passes through here, so a poll that answers after a final state was reached
    // cannot start the cycle again. An empty password also ends polling, as there is nothing to
    // sign in with.
    if (m_verified || m_timedOut || m_accountTaken || m_password.isEmpty()) {
        return;
    }
    // One shot per poll: the next one is armed when this one has answered.
    m_pollTimer->stop();
    m_pollTimer->start(delay, false);
}

void CheckInboxPage::startTimeout()
{
    m_timeoutTimer->start(verificationTimeout, false);
}

// The timer callback drops the returned task, yet a QCoro coroutine runs on without it and may
// outlive the page. Everything needed after a co_await is therefore guarded by the QPointer.
QCoro::Task<> CheckInboxPage::poll()
{
    if (m_closed || m_pollRunning || m_verified || m_timedOut || m_accountTaken || !m_backend ||
        m_password.isEmpty()) {
        co_return;
    }
    QPointer<CheckInboxPage> self(this);
    // Set before the wait and cleared as soon as an answer is handled, so a second call in between
    // returns at the top. With an answer that takes 2 seconds, sign-ins start 10 seconds apart,
    // not 8.
    m_pollRunning = true;
    const AuthResult signedIn = co_await m_backend->signInWithPassword(m_email, m_password);
    // The pointer is tested first because m_closed is itself a member: reading it on a deleted
    // page would be a use after free.
    if (!self || m_closed) {
        co_return;
    }
    m_pollRunning = false;
    if (signedIn.ok() && signedIn.value().session && signedIn.value().user) {
        // A sign-in that was asked for before the time-out still counts: the account is
        // confirmed and signed in now.
        co_await onEmailVerified();
        co_return;
    }
    // error() is read only from the next branch on, where ok() is known to be false; the reference
    // declared there stays in scope for the rest of the chain.
    if (signedIn.ok()) {
        qCDebug(lcCheckInbox) << "Sign-in answered without a session, retrying...";
    } else if (const BackendError &error = signedIn.error(); error.isRateLimited()) {
        // Too many sign-ins for the server: the next one waits what it asked for, and the
        // 8-second rhythm resumes after that.
        qCDebug(lcCheckInbox) << "Sign-in refused for coming too often, waiting"
                              << error.rateLimitWaitSeconds() << "s";
        startPollingAfter(std::chrono::seconds(error.rateLimitWaitSeconds()));
        co_return;
    } else if (error.isAuth() &&
               error.message.trimmed() == QLatin1String("Invalid login credentials")) {
        // The account is confirmed, with another password: the address was registered before
        // this sign-up, which the server does not tell. Waiting longer would never succeed.
        onAccountTaken();
        co_return;
    } else if (error.isAuth()) {
        if (error.message.contains(QStringLiteral("Email not confirmed"))) {
            qCDebug(lcCheckInbox) << "Email not confirmed yet, retrying...";
        } else {
            qCDebug(lcCheckInbox).noquote() << "AuthException:" << error.message;
        }
    } else {
        qCDebug(lcCheckInbox).noquote()
            << "Unexpected error during login polling:" << error.toString();
    }
    // Reached after an answer without a session, an unconfirmed address, another authentication
    // error or any other failure such as a lost connection. All of them count as temporary, and
    // the time limit is what ends the retries.
    startPollingLogin();
}

QCoro::Task<> CheckInboxPage::onEmailVerified()
{
    QPointer<CheckInboxPage> self(this);
    // Set before the profile is awaited, so that a time-out already due returns early and no
    // further poll is armed during the load.
    m_verified = true;
    m_pollTimer->stop();
    m_timeoutTimer->stop();
    forgetPassword();
    // Creates the `users` row from the account's metadata when it is missing, then loads it.
    const bool loaded = co_await m_loadProfile();
    if (!self || m_closed) {
        co_return;
    }
    // A failed load is only logged. The user is signed in by now, so the page still returns to the
    // root route.
    if (!loaded) {
        qCWarning(lcCheckInbox) << "The profile of the confirmed account did not load";
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->popUntil(QStringLiteral("/"));
    }
}

void CheckInboxPage::onAccountTaken()
{
    m_accountTaken = true;
    m_pollTimer->stop();
    m_timeoutTimer->stop();
    forgetPassword();
    refresh();
}

void CheckInboxPage::onTimeout()
{
    // Stopping the timer covers the usual case; this check keeps a late call from replacing a
    // final state.
    if (m_verified || m_accountTaken) {
        return;
    }
    m_timedOut = true;
    m_pollTimer->stop();
    // No sign-in is asked for after this, so the password is no longer needed.
    forgetPassword();
    // If a resend is under way, the spinner stays up and the time-out view appears when that
    // request resets m_busy.
    refresh();
    SnackBarHelper::showSnackBar(this, QStringLiteral("⏰ Verification timeout. Try again."));
}

// Stopping the ticker first gives the new countdown a full first second, even when an older one
// was running. Starting at 30, the label counts from 30 down to 1, and the thirtieth tick enables
// the button.
void CheckInboxPage::startCooldown(int seconds)
{
    m_cooldown = seconds;
    m_cooldownTimer->stop();
    m_cooldownTimer->start(std::chrono::seconds(1), true);
    refresh();
}

void CheckInboxPage::onCooldownTick()
{
    // Testing for 1 or less, not exactly 1, also ends a countdown started with 0 at its first
    // tick.
    if (m_cooldown <= 1) {
        m_cooldownTimer->stop();
        m_cooldown = 0;
    } else {
        --m_cooldown;
    }
    refresh();
}

// m_busy keeps a resend and a restart from overlapping. It does not pause polling, so the page can
// still be verified while the e-mail is being requested.
QCoro::Task<> CheckInboxPage::resend(ResendFrom from)
{
    if (m_email.isEmpty() || m_busy || !m_backend) {
        co_return;
    }
    QPointer<CheckInboxPage> self(this);
    m_busy = true;
    refresh();
    const BackendStatus sent = co_await m_backend->resendSignupConfirmation(m_email);
    if (!self || m_closed) {
        co_return;
    }
    if (sent.ok()) {
        SnackBarHelper::showSnackBar(this, from == ResendFrom::Waiting
                                               ? QStringLiteral("Email sent successfully.")
                                               : QStringLiteral("Verification email sent."));
        startCooldown();
    } else if (sent.error().isRateLimited()) {
        // Too soon for the server: the button waits what it asked for.
        SnackBarHelper::showSnackBar(this, rateLimitMessage(sent.error().rateLimitWaitSeconds()));
        startCooldown(sent.error().rateLimitWaitSeconds());
    } else {
        SnackBarHelper::showSnackBar(this, (from == ResendFrom::Waiting
                                                ? QStringLiteral("Resend failed: ")
                                                : QStringLiteral("Failed to resend: ")) +
                                               sent.error().message);
    }
    // startCooldown() above refreshed while m_busy was still set, so this second refresh is what
    // brings the view back from the spinner.
    m_busy = false;
    refresh();
}

QCoro::Task<> CheckInboxPage::restartSignup()
{
    if (m_busy) {
        co_return;
    }
    QPointer<CheckInboxPage> self(this);
    m_busy = true;
    refresh();
    // Stays empty unless the deletion reports a failure; an empty text below means going on to the
    // sign-up page.
    QString error;
    // Without a backend or a signed-in user there is nothing to delete, and the restart goes
    // straight to the sign-up page. That is the usual case for an address never confirmed, since
    // no poll obtained a session.
    const std::optional<AuthUser> user = m_backend ? m_backend->currentUser() : std::nullopt;
    // Only the account made by this sign-up is removed; a session of any other account is
    // never deleted from here.
    if (user && user->email.compare(m_email, Qt::CaseInsensitive) == 0) {
        const AccountDeletionResult deleted = co_await deleteSignedInAccount(m_backend);
        if (!deleted.ok()) {
            error = deleted.error;
        }
    } else if (user) {
        qCWarning(lcCheckInbox) << "Restart keeps the signed-in account of another address";
    }
    if (!self || m_closed) {
        co_return;
    }
    m_busy = false;
    refresh();
    if (!error.isEmpty()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to restart: ") + error);
        co_return;
    }
    SnackBarHelper::showSnackBar(this, QStringLiteral("Signup reset. Please register again."));
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushReplacementNamed(Routes::signup);
    }
}

// May run twice, first when the route closes and again from the destructor; stopping idle timers
// and wiping an empty password change nothing.
void CheckInboxPage::shutDown()
{
    m_closed = true;
    m_pollTimer->stop();
    m_timeoutTimer->stop();
    m_cooldownTimer->stop();
    forgetPassword();
}

// Emptying the password also acts as a stop switch, because poll() and startPollingAfter() return
// when it is empty.
void CheckInboxPage::forgetPassword()
{
    // Overwrite the characters before letting go of them (this page holds the only copy).
    m_password.fill(QChar(u'\0'));
    m_password.clear();
}

// Without a navigator the destructor alone shuts the page down. The connection has the page as its
// context object, so Qt removes it when the page is deleted.
void CheckInboxPage::watchRoute()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // The page lives until the event loop deletes it; it stops at once when its route closes.
    connect(navigator, &Navigator::stackChanged, this, [this, navigator] {
        // Other changes of the stack leave the page running as long as it is still listed there.
        if (!navigator->routeWidgets().contains(this)) {
            shutDown();
        }
    });
}
