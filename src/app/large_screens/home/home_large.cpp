#include "large_screens/home/home_large.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "class_services/taken_exam.h"
#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/avatar.h"
#include "controls/centred_flow_layout.h"
#include "controls/custom_normal_button.h"
#include "controls/menu_placement.h"
#include "controls/top_bar_status.h"
#include "db_services/app_local_store.h"
#include "db_services/store_notices.h"
#include "large_screens/home/feedback_page.h"
#include "large_screens/home/home_widgets.h"
#include "large_screens/home/profile.h"
#include "large_screens/home/update_checker.h"
#include "large_screens/home/update_dialogs.h"
#include "lists/uploaded_exams_page.h"
#include "practices/downloaded_practices.h"
#include "practices/uploaded_practices_page.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

Q_LOGGING_CATEGORY(lcHome, "tundro.home")

namespace {

constexpr int optionsMargin = 24;

// The dashboard's bar: the avatar with initial, the title and the status (clock, date, battery).
Avatar *fillTopBar(AppBar *bar, const QString &initial, std::function<void()> onAvatar)
{
    auto *avatar = new Avatar(initial, std::move(onAvatar), bar);
    avatar->setObjectName(QStringLiteral("avatar"));
    bar->setLeading(avatar);
    bar->setTitleFont(appFont(24));
    bar->setTitleCentered(true);
    bar->addAction(new TopBarStatus(bar));
    return avatar;
}

CustomNormalButton *makeFeatureButton(const QString &caption, std::function<void()> onPressed,
                                      QWidget *parent)
{
    return new CustomNormalButton(caption, 20, std::move(onPressed), 18, parent);
}

// Paints widget once into an image of its size, for what its painting makes once and keeps.
void paintOffScreen(QWidget &widget, qreal devicePixelRatio)
{
    QImage canvas(widget.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    widget.render(&canvas);
}

} // namespace

HomeLarge::HomeLarge(QWidget *parent)
    : HomeLarge(UpdateChecker::defaultManifestUrl(), parent)
{}

HomeLarge::HomeLarge(QString manifestUrl, QWidget *parent)
    : QWidget(parent)
    , m_manifestUrl(std::move(manifestUrl))
{
    setObjectName(QStringLiteral("homeLarge"));
    // A problem with the saved data that comes up while the dashboard is shown is told at once.
    connect(&StoreNotices::instance(), &StoreNotices::added, this, &HomeLarge::tellStoreNotices,
            Qt::QueuedConnection);

    m_features = featureTable();
    constexpr size_t firstGroupSize = 7;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Tundro"), this);
    buildTopBar(bar);
    layout->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addStretch(1);
    body->addWidget(buildGroup(m_features, 0, firstGroupSize));
    body->addSpacing(50);
    body->addWidget(buildGroup(m_features, firstGroupSize, m_features.size()));
    body->addStretch(1);
    layout->addLayout(body, 1);

    CustomNormalButton *pending = featureButton(QStringLiteral(" Pending Submisions "));
    m_pendingWarning = new HomeRockingWarning(pending->button());
    m_pendingWarning->hide();

    m_options = new HomeOptionsButton(this);
    connect(m_options, &QAbstractButton::clicked, this, &HomeLarge::openOptionsMenu);

    m_animController = new QVariantAnimation(this);
    m_animController->setDuration(2 * 2000); // 2 s forward, 2 s back
    m_animController->setStartValue(0.0);
    m_animController->setKeyValueAt(0.5, 1.0);
    m_animController->setEndValue(0.0);
    m_animController->setLoopCount(-1);
    connect(m_animController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                const qreal phase = value.toReal();
                m_pendingWarning->setPhase(phase);
                m_options->setPhase(phase);
            });

    // The pending stores are watched from the first showing on: a dashboard built while the
    // profile loads (the sign-in gate's) comes before the account's stores are open.
    refreshRights();
}

HomeLarge::~HomeLarge() = default;

std::vector<HomeLarge::Feature> HomeLarge::featureTable()
{
    const auto route = [](QString name) {
        return [name](HomeLarge *home) {
            if (Navigator *navigator = Navigator::of(home)) {
                navigator->pushNamed(name);
            }
        };
    };
    const auto page = [](auto make) {
        return [make](HomeLarge *home) {
            if (Navigator *navigator = Navigator::of(home)) {
                navigator->push(make());
            }
        };
    };
    return {
        // First group.
        {QStringLiteral("Create Exam"), Right::Create, true, route(Routes::createExam)},
        {QStringLiteral("My Exams"), Right::Create, false, route(Routes::myTests)},
        {QStringLiteral(" Exams "), Right::Take, false, route(Routes::downloadedTests)},
        {QStringLiteral(" Pending Submisions "), Right::Take, true,
         route(Routes::pendingSubmissions)},
        {QStringLiteral(" Review Exams "), Right::Take, false, route(Routes::takenTests)},
        {QStringLiteral(" Uploaded Exams "), Right::Create, false,
         page([] { return new UploadedExamsPage; })},
        {QStringLiteral("Create Essay"), Right::Create, true, route(Routes::createEssayOnlyTest)},
        // Second group.
        {QStringLiteral("Create Assignment"), Right::Create, false,
         page([] { return new CreateAssignment; })},
        {QStringLiteral(" My Assignments "), Right::Create, false,
         page([] { return new MadeAssignments; })},
        {QStringLiteral(" Assignments "), Right::Take, false,
         page([] { return new DownloadedAssignments; })},
        {QStringLiteral(" Practices "), Right::Take, false,
         page([] { return new DownloadedPractices; })},
        {QStringLiteral("Review Assignments"), Right::Take, false,
         page([] { return new TakenAssignments; })},
        {QStringLiteral("Uploaded Assignments"), Right::Create, false,
         page([] { return new UploadedAssignmentsPage; })},
        {QStringLiteral("Uploaded Practices"), Right::Create, false,
         page([] { return new UploadedPracticesPage; })},
    };
}

void HomeLarge::warmUp(QSize size, qreal devicePixelRatio)
{
    // The same bar and tiles as the dashboard's, laid out at its size and painted off screen:
    // their fonts, glyphs and shadows are then ready for the dashboard's first paint.
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Tundro"), &page);
    fillTopBar(bar, getInitial(QString()), [] {});
    layout->addWidget(bar);
    auto *tiles = new QWidget(&page);
    auto *flow = new CentredFlowLayout(tiles, 8);
    for (const Feature &feature : featureTable()) {
        flow->addWidget(makeFeatureButton(
            feature.caption, [] {}, tiles));
    }
    layout->addWidget(tiles, 1);
    new HomeOptionsButton(&page);
    page.resize(size);
    paintOffScreen(page, devicePixelRatio);
}

void HomeLarge::paintAhead(qreal devicePixelRatio)
{
    // Hiding a button as the dashboard shows costs little; showing one for the first time costs
    // its polish and layout.
    for (const Feature &feature : m_features) {
        feature.button->setVisible(true);
    }
    ensurePolished();
    if (QLayout *box = layout()) {
        box->activate();
    }
    paintOffScreen(*this, devicePixelRatio);
}

QString HomeLarge::getInitial(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("?");
    }
    // One character as the reader sees it: a surrogate pair stays whole.
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper();
}

QString HomeLarge::avatarText() const
{
    return m_avatar->text();
}

void HomeLarge::buildTopBar(AppBar *bar)
{
    m_avatar = fillTopBar(bar, getInitial(QString()), [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->push(new Profile);
        }
    });
}

void HomeLarge::showSignedInAccount()
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    m_avatar->setText(getInitial(user ? user->email : QString()));
}

QWidget *HomeLarge::buildGroup(std::vector<Feature> &features, size_t first, size_t last)
{
    auto *group = new QWidget(this);
    auto *flow = new CentredFlowLayout(group, 8);
    for (size_t i = first; i < last; ++i) {
        features[i].button = makeFeatureButton(
            features[i].caption, [this, i] { press(i); }, group);
        flow->addWidget(features[i].button);
    }
    return group;
}

bool HomeLarge::hasRight(Right right)
{
    const Allowed &allowed = currentUserStats().allowed;
    return right == Right::Create ? allowed.canCreate : allowed.canTake;
}

void HomeLarge::refreshRights()
{
    for (const Feature &feature : m_features) {
        feature.button->setVisible(hasRight(feature.right));
    }
}

QStringList HomeLarge::visibleCaptions() const
{
    QStringList captions;
    for (const Feature &feature : m_features) {
        if (!feature.button->isHidden()) {
            captions << feature.caption;
        }
    }
    return captions;
}

CustomNormalButton *HomeLarge::featureButton(const QString &caption) const
{
    for (const Feature &feature : m_features) {
        if (feature.caption == caption) {
            return feature.button;
        }
    }
    return nullptr;
}

void HomeLarge::press(size_t index)
{
    const Feature &feature = m_features[index];
    // The role may have changed since the buttons were drawn.
    if (!hasRight(feature.right)) {
        return;
    }
    if (feature.clockCheck) {
        // Opens the time-error page when the clock is wrong; the target then opens above it.
        TimeIntegrityGuard::checkAndRedirect(this);
    }
    feature.open(this);
}

void HomeLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showSignedInAccount();
    refreshRights();
    // The warning and the options button rock from the first showing on, not while a dashboard
    // built ahead waits unseen.
    if (m_animController->state() != QAbstractAnimation::Running) {
        m_animController->start();
    }
    watchPendingStores();
    placeOptionsButton();
    tellStoreNotices();
}

void HomeLarge::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_started) {
        // The silent check runs once, when the screen first comes up, and starts after that
        // first paint has reached the window: starting a request takes the window's thread
        // for a while (the proxy lookup among it). It is not awaited.
        m_started = true;
        QMetaObject::invokeMethod(
            this, [this] { checkForUpdate(); }, Qt::QueuedConnection);
    }
}

QString HomeLarge::storeNoticeTitle()
{
    return QStringLiteral("Some saved data needs your attention");
}

void HomeLarge::tellStoreNotices()
{
    StoreNotices &notices = StoreNotices::instance();
    Navigator *navigator = Navigator::of(this);
    if (!isVisible() || m_storeNotice || !navigator || !notices.hasPendingFor(currentStoreUser())) {
        return;
    }
    auto *dialog = new UpdateMessageDialog(storeNoticeTitle());
    dialog->setObjectName(QStringLiteral("storeNoticeDialog"));
    for (const StoreNotice &notice : notices.takeFor(currentStoreUser())) {
        dialog->addText(notice.text());
    }
    dialog->addButton(QStringLiteral("OK"), [dialog] {
        if (Navigator *owner = Navigator::of(dialog)) {
            owner->removeRoute(dialog);
        }
    });
    DialogOptions options;
    options.barrierDismissible = false;
    m_storeNotice = dialog;
    navigator->showDialog(dialog, options);
}

void HomeLarge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOptionsButton();
}

void HomeLarge::placeOptionsButton()
{
    const int slack = HomeOptionsButton::badgeSize / 2;
    m_options->move(width() - optionsMargin - HomeOptionsButton::circleSize - slack,
                    height() - optionsMargin - HomeOptionsButton::circleSize - slack);
    m_options->raise();
}

void HomeLarge::watchPendingStores()
{
    if (!m_watchingPending) {
        m_watchingPending = true;
        connect(&AttemptKeeper::instance(), &AttemptKeeper::pendingChanged, this,
                &HomeLarge::refreshPendingWarning);
    }
    refreshPendingWarning();
}

void HomeLarge::refreshPendingWarning()
{
    const bool queued = AttemptKeeper::instance().hasPending();
    m_pendingWarning->setVisible(queued);
    if (queued) {
        m_pendingWarning->raise();
    }
}

bool HomeLarge::isPendingWarningShown() const
{
    return !m_pendingWarning->isHidden();
}

QMenu *HomeLarge::optionsMenu() const
{
    return m_menu;
}

QWidget *HomeLarge::optionsButton() const
{
    return m_options;
}

void HomeLarge::openOptionsMenu()
{
    if (m_menu) {
        m_menu->close();
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("optionsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    m_menu = menu;

    const QPointer<HomeLarge> self(this);
    // Navigation waits for the end of the current frame, so that the menu has closed first.
    const auto addRow = [menu, self](HomeMenuRow::Icon icon, const QString &text, bool badge,
                                     std::function<void(HomeLarge *)> run) {
        auto *action = new QWidgetAction(menu);
        action->setText(text);
        connect(action, &QAction::triggered, menu, [menu, self, run] {
            menu->close();
            QTimer::singleShot(0, self, [self, run] {
                if (self) {
                    run(self);
                }
            });
        });
        action->setDefaultWidget(
            new HomeMenuRow(icon, text, badge, [action] { action->trigger(); }));
        menu->addAction(action);
    };

    addRow(HomeMenuRow::Icon::Feedback, QStringLiteral("Send Feedback"), false,
           [](HomeLarge *home) {
               if (Navigator *navigator = Navigator::of(home)) {
                   navigator->push(new FeedbackPage);
               }
           });
    if (hasRight(Right::Create)) {
        addRow(HomeMenuRow::Icon::Delete, QStringLiteral("Recycle Bin"), false,
               [](HomeLarge *home) {
                   if (Navigator *navigator = Navigator::of(home)) {
                       navigator->pushNamed(Routes::recycleBin);
                   }
               });
    }
    addRow(HomeMenuRow::Icon::SystemUpdate, QStringLiteral("Check for Updates"), m_updateAvailable,
           [](HomeLarge *home) { home->checkForUpdatesFromMenu(); });

    // Inside the window, beside the button, as every menu of a card opens.
    const QRect circle = m_options->circle();
    const QRect button(m_options->mapToGlobal(circle.topLeft()), circle.size());
    const QPoint at = menuPositionInside(button, menu->sizeHint(), window(), 10);
    menu->popup(at);
}

void HomeLarge::checkForUpdatesFromMenu()
{
    const QString version = getAppVersion();
    const QPointer<HomeLarge> self(this);
    QTimer::singleShot(0, this, [self, version] {
        if (self) {
            UpdateChecker(version, self->m_manifestUrl).check(self);
        }
    });
}

QCoro::Task<> HomeLarge::checkForUpdate()
{
    const QPointer<HomeLarge> self(this);
    const QString version = getAppVersion();
    const SilentCheckResult result = co_await UpdateChecker(version, m_manifestUrl).checkSilent();
    if (!self) {
        co_return;
    }
    if (result.failed()) {
        qCDebug(lcHome).noquote() << QStringLiteral("Silent update check failed: ") + result.error;
        Q_EMIT self->updateCheckFinished();
        co_return;
    }
    if (!result.manifest) {
        Q_EMIT self->updateCheckFinished();
        co_return;
    }
    const QJsonObject manifest = *result.manifest;
    const QJsonValue url = manifest.value(QStringLiteral("url_macos"));
    const QJsonValue notes = manifest.value(QStringLiteral("notes"));
    self->m_updateAvailable = true;
    self->m_updateAddress = url.isString() ? std::optional<QString>(url.toString()) : std::nullopt;
    self->m_options->setBadge(true);
    self->update();
    Q_EMIT self->updateCheckFinished();

    QTimer::singleShot(0, self, [self, manifest, url, notes] {
        if (!self) {
            return;
        }
        // The offer needs the notes and a download address it may use.
        QString problem;
        if (!notes.isString() || !url.isString()) {
            problem = QStringLiteral("The update manifest lacks its notes or download address");
        } else {
            problem = UpdateChecker::checkDownloadUrl(url.toString());
        }
        if (!problem.isEmpty()) {
            qCDebug(lcHome).noquote() << QStringLiteral("Silent update check failed: ") + problem;
            return;
        }
        UpdateChecker::showUpdateDialog(self, manifest.value(QStringLiteral("version")).toString(),
                                        notes.toString(), url.toString());
    });
}
