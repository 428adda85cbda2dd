#include "supabase_auth/auth_wrapper.h"

#include "constants/colors.h"
#include "constants/store_names.h"
#include "controls/theme.h"
#include "db_services/user_profile.h"
#include "large_screens/home/home_large.h"
#include "services/incomplete_exam_manager.h"
#include "services/profile_cache.h"
#include "services/time_integrity_guard.h"
#include "supabase_auth/login.h"
#include "supabase_auth/profile_load.h"
#include "supabase_service/backend_access.h"

#include "core/event_loop_pass.h"
#include "core/service_registry.h"
#include "ui/navigator.h"
#include "window/window_manager.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <coroutine>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcAuthWrapper, "tundro.authwrapper")

using namespace std::chrono_literals;

namespace {

// A bool task raced against a time limit: the task's outcome, or none when the limit passed
// first. The task runs on to its end either way.
class TimedOutcome final
{
    Q_DISABLE_COPY_MOVE(TimedOutcome)

public:
    explicit TimedOutcome(std::chrono::milliseconds limit)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { decide(std::nullopt); });
        m_timer.start(limit);
    }

    void decide(std::optional<bool> outcome)
    {
        if (m_decided) {
            return;
        }
        m_decided = true;
        m_outcome = outcome;
        m_timer.stop();
        if (auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    std::optional<bool> outcome() const { return m_outcome; }

    // Awaiting it waits until the task ended or the limit passed.
    struct Decision
    {
        TimedOutcome *race = nullptr;
        bool await_ready() const noexcept { return race->m_decided; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { race->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Decision decision() { return Decision{this}; }

private:
    QTimer m_timer;
    bool m_decided = false;
    std::optional<bool> m_outcome;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<> feedOutcome(std::shared_ptr<TimedOutcome> race, QCoro::Task<bool> task)
{
    bool outcome = false;
    try {
        outcome = co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcAuthWrapper).noquote() << e.what();
    }
    race->decide(outcome);
}

QCoro::Task<std::optional<bool>> withinTime(QCoro::Task<bool> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<TimedOutcome>(limit);
    feedOutcome(race, std::move(task));
    TimedOutcome::Decision decision = race->decision();
    co_await decision;
    co_return race->outcome();
}

// Fetches the trusted time; false (logged) when that failed.
QCoro::Task<bool> checkTrustedTime()
{
    try {
        co_await TimeIntegrityGuard::init();
    } catch (const std::exception &e) {
        qCWarning(lcAuthWrapper).noquote() << e.what();
        co_return false;
    }
    co_return true;
}

QLabel *noticeLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// A wireless-network sign (three arcs and a dot) struck through.
class NetworkOffIcon final : public QWidget
{
public:
    NetworkOffIcon(const QColor &color, int size, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = width();
        QPen pen(m_color, s * 0.08, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre(s / 2, s * 0.82);
        for (const qreal radius : {s * 0.62, s * 0.44, s * 0.26}) {
            painter.drawArc(
                QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 45 * 16,
                90 * 16);
        }
        painter.setBrush(m_color);
        painter.drawEllipse(centre, s * 0.05, s * 0.05);
        painter.drawLine(QPointF(s * 0.12, s * 0.1), QPointF(s * 0.88, s * 0.9));
    }

private:
    QColor m_color;
};

} // namespace

AuthWrapper::AuthWrapper(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    setUpWindow();
    if (BackendClient *client = appBackendClient()) {
        m_streamStarted = client->lastAuthEvent().has_value();
        if (m_streamStarted) {
            m_streamError = client->lastAuthEvent()->change == AuthChange::Error;
        }
        connect(client, &BackendClient::authStateChanged, this, &AuthWrapper::onAuthStateChanged);
    }
    decide();
}

AuthWrapper::~AuthWrapper() = default;

void AuthWrapper::setUpWindow()
{
    const auto window = ServiceRegistry::instance().get<WindowManager>(
        QString::fromLatin1(WindowManager::serviceName));
    if (!window) {
        return;
    }
    window->setResizable(true);
    window->setTitleBarStyle(WindowManager::TitleBarStyle::Normal, true);
    window->setTitle(QStringLiteral("Tundro - Taking education to the future"));
    window->setSize(QSize(1200, 800));
    window->setMinimumSize(QSize(1000, 750));
}

void AuthWrapper::onAuthStateChanged(const AuthStateEvent &event)
{
    m_streamStarted = true;
    m_streamError = event.change == AuthChange::Error;
    decide();
}

void AuthWrapper::clearFlags()
{
    m_profileLoaded = false;
    m_loadFailed = false;
    m_openElsewhere = false;
    ++m_generation;
}

void AuthWrapper::prepareHome(bool paintAhead)
{
    if (m_preparedHome) {
        return;
    }
    // A child not shown yet stays hidden. It watches the account's stores from its first
    // showing on, so the stores need not be open yet.
    m_preparedHome = new HomeLarge(this);
    // Polished and laid out at the size it shows at, so that showing it is little more than its
    // paint.
    m_preparedHome->resize(size());
    if (paintAhead) {
        m_preparedHome->paintAhead(devicePixelRatioF());
        return;
    }
    m_preparedHome->ensurePolished();
    if (QLayout *layout = m_preparedHome->layout()) {
        layout->activate();
    }
}

void AuthWrapper::dropPreparedHome()
{
    if (m_preparedHome) {
        m_preparedHome->deleteLater();
    }
    m_preparedHome = nullptr;
}

void AuthWrapper::decide()
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::optional<AuthUser>();

    if (!user) {
        if (m_profileLoaded || m_loadFailed || m_loadingGeneration == m_generation) {
            clearFlags();
        }
        // Nobody signed in: no cached profile may outlive the sign-out. Before the client has
        // read its kept session (the login shows meanwhile) nobody is known to be signed out,
        // and the cache is what a start without the network needs.
        if (m_streamStarted) {
            ProfileCacheService::clearCache();
        }
        showView(View::Login);
        return;
    }
    if (user->id != m_flagsUserId) {
        // Another account signed in without a sign-out in between: what the flags say about
        // the previous one does not hold for this one.
        if (!m_flagsUserId.isEmpty()) {
            clearFlags();
        }
        m_flagsUserId = user->id;
    }
    if (!user->isEmailConfirmed()) {
        showView(View::Unconfirmed);
        return;
    }
    if (m_loadFailed) {
        showView(m_openElsewhere ? View::OpenElsewhere : View::LoadFailed);
        return;
    }
    if (!m_profileLoaded) {
        if (m_loadingGeneration != m_generation) {
            const int generation = m_generation;
            m_loadingGeneration = generation;
            QTimer::singleShot(0, this, [this, generation] { _loadProfile(generation); });
        }
        showView(View::Loading);
        return;
    }
    if (!m_streamStarted) {
        showView(View::Waiting);
    } else if (m_streamError) {
        showView(View::StreamError);
    } else {
        showView(View::Home);
    }
}

void AuthWrapper::showView(View view)
{
    if (view == m_view && m_viewWidget) {
        return;
    }
    const bool fromSignIn = m_view == View::Login && view == View::Loading && m_viewWidget;
    if (!fromSignIn && !updatesEnabled()) {
        setUpdatesEnabled(true);
    }
    m_view = view;
    if (fromSignIn) {
        // The gate's look is held, not painted, from the sign-in screen into the load, for
        // quietLoadingTime at most: the loading page is made only for a load that lasts longer.
        // The sign-in screen's own sign-in goes on from here and asks for the profile row; the
        // screen is hidden on the next turn, once that request has left.
        setUpdatesEnabled(false);
        const QPointer<QWidget> screen = m_viewWidget;
        QMetaObject::invokeMethod(
            this,
            [screen] {
                if (screen) {
                    screen->hide();
                }
            },
            Qt::QueuedConnection);
        QTimer::singleShot(quietLoadingTime, this, [this, screen] {
            if (m_view == View::Loading && m_viewWidget == screen) {
                placeView(makeSpinnerPage());
            }
            if (!updatesEnabled()) {
                setUpdatesEnabled(true);
            }
        });
        holdSessionKeeping();
        return;
    }
    QWidget *widget = nullptr;
    switch (view) {
    case View::Login: {
        auto *login = new Login(this);
        login->setDashboardWarmUp([this] { prepareHome(true); });
        widget = login;
        break;
    }
    case View::Unconfirmed:
        widget = makeNotice(QStringLiteral("Your email was not verified."),
                            QStringLiteral("Restart"), &AuthWrapper::restartSignup);
        break;
    case View::LoadFailed:
        widget = makeNotice(QStringLiteral("Failed to load profile. Please retry. Also consider "
                                           "checking your internet connection and restarting the "
                                           "app"),
                            QStringLiteral("Retry"), &AuthWrapper::retryLoad);
        break;
    case View::OpenElsewhere:
        widget = makeNotice(QStringLiteral("This account is open in another Tundro window."),
                            QStringLiteral("Retry"), &AuthWrapper::retryLoad);
        break;
    case View::StreamError:
        widget = makeNotice(
            QStringLiteral("Something went wrong.\nCheck your connection and restart the app."),
            QStringLiteral("Retry"), &AuthWrapper::retrySession);
        break;
    case View::Home:
        if (m_preparedHome) {
            widget = std::exchange(m_preparedHome, nullptr);
        } else {
            widget = new HomeLarge(this);
        }
        break;
    case View::None:
    case View::Loading:
    case View::Waiting:
        widget = makeSpinnerPage();
        break;
    }
    // Kept while the sign-in goes on; a notice drops it.
    if (view != View::Login && view != View::Loading && view != View::Waiting) {
        dropPreparedHome();
    }
    placeView(widget);
}

void AuthWrapper::placeView(QWidget *widget)
{
    if (m_viewWidget) {
        // Later, not now: the view may be the sender of what brought us here (a sign-in
        // emits its auth event from inside the login screen).
        m_viewWidget->hide();
        m_layout->removeWidget(m_viewWidget);
        m_viewWidget->deleteLater();
    }
    m_viewWidget = widget;
    m_layout->addWidget(widget);
    widget->show();
    if (m_view == View::Home && isVisible() && updatesEnabled()) {
        // The dashboard the user waits for is laid out and painted now, not over the next turns
        // of the event loop.
        m_layout->activate();
        repaint();
    }
    holdSessionKeeping();
}

void AuthWrapper::holdSessionKeeping()
{
    // The keyring answers one request at a time: a write of the new session would go before
    // the reads of the account's store key that the profile load makes. The session is kept
    // once the sign-in has come to a screen of its own (the dashboard or a notice).
    const bool signingIn =
        m_view == View::Login || m_view == View::Loading || m_view == View::Waiting;
    if (!signingIn) {
        m_keepHold.reset();
    } else if (BackendClient *client = appBackendClient(); client && !m_keepHold) {
        m_keepHold = client->holdSessionKeeping();
    }
}

QWidget *AuthWrapper::makeNotice(const QString &text, const QString &buttonLabel,
                                 void (AuthWrapper::*onPressed)())
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(20);
    column->addWidget(noticeLabel(text, 16, page), 0, Qt::AlignHCenter);
    auto *button = new QPushButton(buttonLabel, page);
    button->setObjectName(QStringLiteral("noticeButton"));
    connect(button, &QPushButton::clicked, this, onPressed);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return page;
}

QWidget *AuthWrapper::makeSpinnerPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    auto *spinner = new QProgressBar(page);
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 8);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

void AuthWrapper::retryLoad()
{
    clearFlags();
    decide();
}

void AuthWrapper::retrySession()
{
    if (BackendClient *client = appBackendClient()) {
        client->refreshSession();
    }
}

void AuthWrapper::restartSignup()
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (!user || m_restartRunning) {
        return;
    }
    runRestart();
}

QCoro::Task<> AuthWrapper::runRestart()
{
    QPointer<AuthWrapper> self(this);
    BackendClient *client = appBackendClient();
    m_restartRunning = true;
    // One server-side step removes the users row (if any) and the account: the row cannot be
    // deleted on its own.
    const BackendStatus deleted = co_await client->deleteOwnAccount();
    if (!self) {
        co_return;
    }
    m_restartRunning = false;
    if (!deleted.ok()) {
        qCWarning(lcAuthWrapper).noquote()
            << QStringLiteral("Restart: the account was not deleted: ") +
                   deleted.error().toString();
        co_return;
    }
    clearFlags();
    decide();
}

bool AuthWrapper::isCurrent(const QPointer<AuthWrapper> &self, int generation) const
{
    return self && m_generation == generation;
}

QCoro::Task<> AuthWrapper::_loadProfile(int generation)
{
    QPointer<AuthWrapper> self(this);
    if (!isCurrent(self, generation)) {
        co_return;
    }
    ++m_loadsStarted;
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (user) {
        const QString userId = user->id;
        const quint64 openingsBefore = lastBoxesOpening().count;
        // The time check needs nothing of the profile: it runs beside the load.
        QCoro::Task<bool> timeCheck = checkTrustedTime();
        QCoro::Task<bool> freshLoad = loadFreshProfile(userId);
        // The dashboard is built while the requests above are out, once they have gone: building
        // it holds the thread. By then the load has pointed the store names at the account.
        QCoro::Task<> sent = afterSocketsServed();
        co_await sent;
        if (isCurrent(self, generation)) {
            prepareHome(false);
        }
        bool loaded = co_await std::move(freshLoad);
        const bool timeChecked = co_await std::move(timeCheck);
        loaded = loaded && timeChecked;
        if (!isCurrent(self, generation)) {
            co_return;
        }
        if (loaded) {
            co_await _checkIncompleteExams();
            if (!isCurrent(self, generation)) {
                co_return;
            }
            TimeIntegrityGuard::checkAndRedirect(this);
        } else {
            const bool fromCache =
                co_await loadCachedProfile(userId, self, generation, timeChecked);
            if (!isCurrent(self, generation)) {
                co_return;
            }
            if (!fromCache) {
                // Another window signed in to the account holds its stores: the network is not
                // the cause, and a retry helps once that window has let go of them.
                const BoxesOpening &opening = lastBoxesOpening();
                m_openElsewhere = opening.count != openingsBefore && opening.userId == userId &&
                                  opening.inUseElsewhere;
                m_loadFailed = true;
                m_loadingGeneration = -1;
                decide();
                co_return;
            }
        }
        m_loadFailed = false;
    }
    m_profileLoaded = true;
    m_loadingGeneration = -1;
    decide();
}

QCoro::Task<bool> AuthWrapper::loadFreshProfile(QString userId)
{
    // The shared load creates a missing `users` row the way the login screen does, so a first
    // sign-in that reaches the gate before the login screen's own load still finds its row.
    const std::optional<bool> outcome =
        co_await withinTime(loadSignedInProfile(), profileLoadTimeout);
    if (!outcome) {
        qCWarning(lcAuthWrapper) << "The profile load timed out";
        co_return false;
    }
    if (!*outcome) {
        co_return false;
    }
    const std::optional<QVariantMap> row = loadedProfileRow(userId);
    if (row) {
        // Not awaited: the dashboard need not wait for the cache to reach the disk. The store
        // holds the entries from this call on and writes them in order, so a sign-out's clearing
        // comes after them; the cache logs its own failures.
        ProfileCacheService::cacheProfile(*row, userId);
    }
    co_return true;
}

QCoro::Task<bool> AuthWrapper::loadCachedProfile(QString userId, QPointer<AuthWrapper> self,
                                                 int generation, bool timeChecked)
{
    const std::optional<CachedProfileData> cached = ProfileCacheService::getCachedProfile();
    if (!cached || cached->userId != userId) {
        co_return false;
    }
    const OpenBoxesResult opened = co_await setProfile(cached->profile, userId);
    if (!opened.ok()) {
        qCWarning(lcAuthWrapper).noquote()
            << QStringLiteral("Opening the stores from the cached profile failed: ") + opened.error;
        co_return false;
    }
    if (!timeChecked) {
        QCoro::Task<bool> again = checkTrustedTime();
        const bool checked = co_await std::move(again);
        if (!checked) {
            co_return false;
        }
    }
    if (!isCurrent(self, generation)) {
        co_return false;
    }
    OfflineModeDialog::show(this, cached->age());
    co_await _checkIncompleteExams();
    if (!isCurrent(self, generation)) {
        co_return false;
    }
    TimeIntegrityGuard::checkAndRedirect(this);
    co_return true;
}

QCoro::Task<> AuthWrapper::_checkIncompleteExams()
{
    try {
        co_await IncompleteExamManager::autoSubmitAllIncompleteExams();
    } catch (const std::exception &e) {
        qCWarning(lcAuthWrapper).noquote()
            << QStringLiteral("Error checking incomplete exams: ") + QString::fromUtf8(e.what());
    }
}

// --- Offline notice ----------------------------------------------------------------------------

QString OfflineModeDialog::_formatDuration(std::chrono::seconds age)
{
    const qint64 seconds = std::max<qint64>(age.count(), 0);
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    if (hours < 1) {
        return QString::number(minutes) + QLatin1Char('m');
    }
    if (hours < 24) {
        return QString::number(hours) + QLatin1Char('h');
    }
    return QString::number(hours / 24) + QStringLiteral("d ") + QString::number(hours % 24) +
           QLatin1Char('h');
}

void OfflineModeDialog::show(QWidget *context, std::chrono::seconds age)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        return;
    }

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("offlineModeCard"));
    card->setMinimumWidth(360);
    card->setMaximumWidth(400);
    setSurface(card, Surface::Notice);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);

    column->addWidget(new NetworkOffIcon(Colors::offlineIcon, 40, card), 0, Qt::AlignHCenter);
    auto *title = noticeLabel(QStringLiteral("Network Issues Detected"), 18, card);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(noticeLabel(
        QStringLiteral("Using cached profile to continue.\nSome features may be unavailable."), 14,
        card));
    auto *ageLabel = noticeLabel(QStringLiteral("Profile age: ") + _formatDuration(age), 12, card);
    ageLabel->setObjectName(QStringLiteral("profileAge"));
    column->addWidget(ageLabel);
    auto *progress = new QProgressBar(card);
    progress->setRange(0, 1000);
    progress->setValue(1000);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    column->addWidget(progress);

    // Fades in over 400 ms, starts to fade out 2,500 ms after it appeared (300 ms); the bar
    // runs down over the whole time.
    auto *opacity = new QGraphicsOpacityEffect(card);
    opacity->setOpacity(0);
    card->setGraphicsEffect(opacity);
    auto *fades = new QSequentialAnimationGroup(card);
    auto *fadeIn = new QPropertyAnimation(opacity, "opacity", fades);
    fadeIn->setDuration(400);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fades->addAnimation(fadeIn);
    fades->addPause(2100);
    auto *fadeOut = new QPropertyAnimation(opacity, "opacity", fades);
    fadeOut->setDuration(300);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    fades->addAnimation(fadeOut);
    fades->start();
    auto *countdown = new QVariantAnimation(card);
    countdown->setDuration(int(displayTime.count()));
    countdown->setStartValue(1000);
    countdown->setEndValue(0);
    QObject::connect(countdown, &QVariantAnimation::valueChanged, progress,
                     [progress](const QVariant &value) { progress->setValue(value.toInt()); });
    countdown->start();

    DialogOptions options;
    options.barrierDismissible = false;
    options.barrierColor = Colors::noticeBarrier;
    navigator->showDialog(card, options);

    QPointer<QWidget> watched(context);
    QPointer<Navigator> owner(navigator);
    QTimer::singleShot(displayTime, card, [watched, owner, card] {
        if (watched && owner) {
            owner->removeRoute(card);
        }
    });
}
