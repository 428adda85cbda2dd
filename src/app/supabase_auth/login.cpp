#include "supabase_auth/login.h"

#include "controls/app_font.h"
#include "controls/auth_fields.h"
#include "controls/theme.h"
#include "large_screens/home/home_large.h"
#include "supabase_auth/profile_load.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "db_services/store_key.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"

#include "backend/backend_client.h"
#include "build_settings.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLogin, "tundro.login")

namespace {

const QString kNetworkError = QStringLiteral("Network error. Please check your connection.");

// The snack bar of a failed sign-in; onResend is offered for an unconfirmed address.
void showSignInError(QWidget *context, const BackendError &error, std::function<void()> onResend)
{
    const QString message = error.message.trimmed();
    if (error.isRateLimited()) {
        SnackBarHelper::showSnackBar(context, rateLimitMessage(error.rateLimitWaitSeconds()));
    } else if (error.isAuth() && message == QLatin1String("Invalid login credentials")) {
        SnackBarHelper::showSnackBar(
            context, QStringLiteral("Invalid email or password. Please try again."));
    } else if (error.isAuth() && message == QLatin1String("Email not confirmed")) {
        SnackBarHelper::showSnackBarWithAction(
            context, QStringLiteral("Your email has not been verified. Please check your inbox."),
            QStringLiteral("RESEND EMAIL"), std::move(onResend));
    } else if (error.isAuth()) {
        SnackBarHelper::showSnackBar(
            context, QStringLiteral("Something went wrong. please try again later"));
    } else {
        SnackBarHelper::showSnackBar(context, kNetworkError);
    }
}

} // namespace

std::optional<QString> loginEmailError(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString email = text.trimmed();
    if (email.isEmpty()) {
        return QStringLiteral("Please enter your email");
    }
    if (!pattern.match(email).hasMatch()) {
        return QStringLiteral("Enter a valid email address");
    }
    return std::nullopt;
}

std::optional<QString> loginPasswordError(const QString &text)
{
    const QString password = text.trimmed();
    if (password.isEmpty()) {
        return QStringLiteral("Please enter your password");
    }
    if (password.size() < 6) {
        return QStringLiteral("Password must be at least 6 characters");
    }
    return std::nullopt;
}

QTimerSecondTicker::QTimerSecondTicker(QObject *parent)
    : SecondTicker(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SecondTicker::ticked);
}

void QTimerSecondTicker::start()
{
    m_timer->start();
}

void QTimerSecondTicker::stop()
{
    m_timer->stop();
}

bool QTimerSecondTicker::isActive() const
{
    return m_timer->isActive();
}

Login::Login(QWidget *parent)
    : Login(std::make_unique<QTimerSecondTicker>(), parent)
{}

Login::Login(std::unique_ptr<SecondTicker> ticker, QWidget *parent)
    : QWidget(parent)
    , m_ticker(std::move(ticker))
{
    connect(m_ticker.get(), &SecondTicker::ticked, this, &Login::cooldownTick);
    buildUi();
}

Login::~Login()
{
    m_ticker->stop();
    m_signInTask.cancel(); // the sign-in goes on; nobody waits for it here any more
}

void Login::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The address typed at once goes into its field; later showings keep where the user was.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_email->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
    // Also what scripts/run --smoke waits for.
    qCInfo(lcLogin) << "The sign-in screen is shown";
}

void Login::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_painted) {
        // Once the screen is up and the user types: what the sign-in needs (the network code,
        // connections to the backend and the time servers, the stores' cipher library) is made
        // ready then, not while the screen is being drawn.
        m_painted = true;
        QMetaObject::invokeMethod(
            this,
            [] {
                TimeIntegrityGuard::prepareSources();
                prepareStoreCipher();
                // The form's checks compile their patterns on first use: done now, not on the
                // click.
                Q_UNUSED(loginEmailError(QStringLiteral("someone@example.com")));
            },
            Qt::QueuedConnection);
        // The dashboard that follows the sign-in takes this screen's place at its size.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_dashboardWarmUp) {
                    m_dashboardWarmUp();
                } else {
                    HomeLarge::warmUp(size(), devicePixelRatioF());
                }
            },
            Qt::QueuedConnection);
    }
}

void Login::buildUi()
{
    QFrame *card = centredCard(this);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(450);
    setSurface(card, Surface::HeroCard);

    auto *icon = new QLabel(card);
    icon->setPixmap(authIconPixmap(AuthIcon::School, Colors::accent, 72));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Tundro"), card);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(appFont(28, QFont::Bold));

    m_email = new AuthTextField(QStringLiteral("Email"), loginEmailError, false, card);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = new AuthTextField(QStringLiteral("Password"), loginPasswordError, true, card);
    // The click that follows the typing finds its connections open.
    for (const AuthTextField *field : {m_email, m_password}) {
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this] {
            if (m_painted) {
                TimeIntegrityGuard::prepareSources();
            }
        });
    }
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_password->lineEdit()->setFocus(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_loading) {
            login();
        }
    });

    m_forgotPassword = makeLinkButton(QStringLiteral("Forgot Password?"), card);
    connect(m_forgotPassword, &QPushButton::clicked, this, &Login::forgotPassword);

    m_login = new BusyButton(
        QStringLiteral("Login"), [this] { login(); }, card);

    m_cancelLogin = new QPushButton(QStringLiteral("Cancel Login"), card);
    m_cancelLogin->setIcon(QIcon(authIconPixmap(AuthIcon::Cancel, Colors::secondary, 18)));
    m_cancelLogin->setFlat(true);
    m_cancelLogin->setCursor(Qt::PointingHandCursor);
    m_cancelLogin->setAutoDefault(true);
    m_cancelLogin->setProperty("link", true);
    m_cancelLogin->hide();
    connect(m_cancelLogin, &QPushButton::clicked, this, &Login::cancelLogin);

    auto *divider = new QHBoxLayout;
    const auto line = [card] {
        auto *l = new QFrame(card);
        l->setFrameShape(QFrame::HLine);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::disabledFill.name()));
        return l;
    };
    divider->addWidget(line(), 1);
    divider->addWidget(new QLabel(QStringLiteral("OR"), card));
    divider->addWidget(line(), 1);

    m_signUp = makeLinkButton(QStringLiteral("Sign Up"), card);
    connect(m_signUp, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->pushNamed(Routes::signup);
        }
    });
    auto *signUpRow = new QHBoxLayout;
    signUpRow->addStretch();
    signUpRow->addWidget(new QLabel(QStringLiteral("Don't have an account?"), card));
    signUpRow->addWidget(m_signUp);
    signUpRow->addStretch();

    auto *forgotRow = new QHBoxLayout;
    forgotRow->addStretch();
    forgotRow->addWidget(m_forgotPassword);

    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(32, 32, 32, 32);
    form->setSpacing(14);
    form->addWidget(icon);
    form->addWidget(title);
    form->addSpacing(10);
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addLayout(forgotRow);
    form->addWidget(m_login);
    form->addWidget(m_cancelLogin, 0, Qt::AlignHCenter);
    form->addLayout(divider);
    form->addLayout(signUpRow);
}

QAbstractButton *Login::loginButton() const
{
    return m_login->button();
}

void Login::setLoading(bool loading)
{
    m_loading = loading;
    m_login->setBusy(loading);
    m_cancelLogin->setVisible(loading);
}

QCoro::Task<> Login::login()
{
    QPointer<Login> self(this);
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    const bool emailValid = m_email->validate();
    const bool passwordValid = m_password->validate();
    if (!emailValid || !passwordValid) {
        // The keyboard goes on where the form wants a change.
        (emailValid ? m_password : m_email)->lineEdit()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // The server refused a sign-in for coming too often: none is sent before its wait is over.
    if (m_signInWait >= 1) {
        SnackBarHelper::showSnackBar(this, rateLimitMessage(m_signInWait));
        co_return;
    }
    // The password grant goes out first: everything after it waits for its answer.
    CancelableOperation<bool> operation =
        m_signInTask.run(signInBody(self, m_email->text().trimmed(), m_password->text().trimmed()));
    // What the sign-in gate needs once signed in and nothing of the account decides (the
    // trusted time, the store key from the keyring) is asked for now, beside the sign-in.
    TimeIntegrityGuard::prefetch();
    prefetchStoreKey();
    // The busy look last (showing the spinner lays the form out again): it is painted on a
    // later turn all the same, and nothing above waits for it.
    setLoading(true);
    bool refused = false;
    try {
        const std::optional<bool> result = co_await operation;
        Q_UNUSED(result); // the body itself told the outcome; empty when cancelled
    } catch (const BackendException &e) {
        qCDebug(lcLogin).noquote() << "Sign-in failed:" << e.error().toString();
        if (self && e.error().isRateLimited()) {
            self->m_signInWait = std::max(self->m_signInWait, e.error().rateLimitWaitSeconds());
            if (!self->m_ticker->isActive()) {
                self->m_ticker->start();
            }
        }
        refused = true;
        if (self) {
            showSignInError(self, e.error(), [self] {
                if (self) {
                    self->resendConfirmationEmail(self->m_email->text().trimmed());
                }
            });
        }
    } catch (const std::exception &e) {
        qCDebug(lcLogin).noquote() << "Sign-in failed:" << e.what();
        refused = true;
        if (self) {
            SnackBarHelper::showSnackBar(self, kNetworkError);
        }
    }
    if (self) {
        self->setLoading(false);
        // A refused sign-in leaves the password ready to be typed again: typing replaces it and
        // Enter sends it.
        if (refused && self->isVisible()) {
            QLineEdit *password = self->m_password->lineEdit();
            password->setFocus(Qt::OtherFocusReason);
            password->selectAll();
        }
    }
}

QCoro::Task<bool> Login::signInBody(QPointer<Login> screen, QString email, QString password)
{
    BackendClient *client = appBackendClient();
    if (!client) {
        throw BackendException(BackendError::type(QStringLiteral("No backend client")));
    }
    const AuthResult signedIn = co_await client->signInWithPassword(email, password);
    signedIn.valueOrThrow();

    const bool loaded = co_await loadSignedInProfile();
    // Gone or hidden (the sign-in gate hides its login view when the session appears and
    // deletes it later): the gate shows what comes next.
    if (!screen || !screen->isVisible()) {
        co_return false;
    }
    if (loaded) {
        SnackBarHelper::showSnackBar(screen, QStringLiteral("Login Successful 🎉"));
        if (Navigator *navigator = Navigator::of(screen)) {
            navigator->pushReplacementNamed(Routes::home);
        }
        co_return true;
    }
    SnackBarHelper::showSnackBarWithAction(screen, QStringLiteral("Failed to load profile. Retry?"),
                                           QStringLiteral("RETRY"), [screen] {
                                               if (screen) {
                                                   screen->login();
                                               }
                                           });
    co_return false;
}

void Login::cancelLogin()
{
    m_signInTask.cancel();
    setLoading(false);
}

void Login::forgotPassword()
{
    if (m_loading) {
        return;
    }
    const QString email = m_email->text().trimmed();
    if (loginEmailError(email)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Enter a valid email to reset password"));
        return;
    }
    sendPasswordReset(email);
}

void Login::showPleaseWait()
{
    SnackBarHelper::showSnackBar(this, QStringLiteral("Please wait %1s before requesting another "
                                                      "email.")
                                           .arg(m_cooldown));
}

QCoro::Task<> Login::resendConfirmationEmail(QString email)
{
    if (m_cooldown >= 1) {
        showPleaseWait();
        co_return;
    }
    QPointer<Login> self(this);
    BackendClient *client = appBackendClient();
    setLoading(true);
    BackendStatus sent = BackendError::type(QStringLiteral("No backend client"));
    if (client) {
        // Named, and not awaited inside a conditional expression: GCC 12 destroys such
        // temporaries twice.
        QCoro::Task<BackendStatus> request = client->resendSignupConfirmation(email);
        sent = co_await std::move(request);
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Confirmation email resent. Please check your inbox."));
        startCooldown();
    } else if (sent.error().isRateLimited()) {
        // Too soon for the server: a wait, not a failure.
        qCDebug(lcLogin).noquote() << "Resend refused:" << sent.error().toString();
        SnackBarHelper::showSnackBar(this, rateLimitMessage(sent.error().rateLimitWaitSeconds()));
        startCooldown(sent.error().rateLimitWaitSeconds());
    } else {
        qCDebug(lcLogin).noquote() << "Resend failed:" << sent.error().toString();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Failed to resend confirmation email. Please try again later."));
    }
    setLoading(false);
}

QCoro::Task<> Login::sendPasswordReset(QString email)
{
    if (m_cooldown >= 1) {
        // Nothing is sent; saying how long to wait beats silence.
        showPleaseWait();
        co_return;
    }
    QPointer<Login> self(this);
    BackendClient *client = appBackendClient();
    setLoading(true);
    BackendStatus sent = BackendError::type(QStringLiteral("No backend client"));
    if (client) {
        QCoro::Task<BackendStatus> request = client->resetPasswordForEmail(
            email, QString::fromUtf8(BuildSettings::passwordResetUrl));
        sent = co_await std::move(request);
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Password reset email sent. Please check your inbox."));
        startCooldown();
    } else if (sent.error().isRateLimited()) {
        qCDebug(lcLogin).noquote() << "Password reset refused:" << sent.error().toString();
        SnackBarHelper::showSnackBar(this, rateLimitMessage(sent.error().rateLimitWaitSeconds()));
        startCooldown(sent.error().rateLimitWaitSeconds());
    } else if (sent.error().isAuth()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Error: ") + sent.error().message);
    } else {
        qCDebug(lcLogin).noquote() << "Password reset failed:" << sent.error().toString();
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("An unexpected error occurred. Please try again."));
    }
    setLoading(false);
}

void Login::startCooldown(int seconds)
{
    m_ticker->stop();
    m_cooldown = seconds;
    m_ticker->start();
}

void Login::cooldownTick()
{
    // One ticker counts down both the e-mail cooldown and the wait before the next sign-in.
    m_cooldown = std::max(0, m_cooldown - 1);
    m_signInWait = std::max(0, m_signInWait - 1);
    if (m_cooldown == 0 && m_signInWait == 0) {
        m_ticker->stop();
    }
}
