#include "large_screens/home/profile.h"

#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/elided_label.h"
#include "controls/theme.h"
#include "db_services/user_profile.h"
#include "routes.h"
#include "services/account_deletion.h"
#include "services/sign_out.h"
#include "services/unsent_work.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

Q_LOGGING_CATEGORY(lcProfile, "tundro.profile")

namespace {

QProgressBar *makeSpinner(QWidget *parent, int width)
{
    auto *spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(width);
    return spinner;
}

QLabel *makeLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    return label;
}

QPushButton *makeDialogButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

// A waste bin drawn as lines, so that it shows without an icon font.
QIcon deleteIcon(const QColor &color)
{
    constexpr int size = 48;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(8, 12), QPointF(40, 12)); // lid
    painter.drawLine(QPointF(19, 12), QPointF(21, 6)); // handle
    painter.drawLine(QPointF(21, 6), QPointF(27, 6));
    painter.drawLine(QPointF(27, 6), QPointF(29, 12));
    QPainterPath body;
    body.moveTo(12, 16);
    body.lineTo(15, 42);
    body.lineTo(33, 42);
    body.lineTo(36, 16);
    painter.drawPath(body);
    painter.drawLine(QPointF(20, 21), QPointF(21, 36)); // ribs
    painter.drawLine(QPointF(28, 21), QPointF(27, 36));
    return QIcon(pixmap);
}

} // namespace

QString profileRoleLabel(const QString &role)
{
    if (role == u"student") {
        return QStringLiteral("Student");
    }
    if (role == u"teacher") {
        return QStringLiteral("Course Instructor");
    }
    if (role == u"overseer") {
        return QStringLiteral("Overseer");
    }
    return QStringLiteral("Unknown");
}

QString profileAvatarText(const QString &email)
{
    if (email.isEmpty()) {
        return QStringLiteral("?");
    }
    return email.left(1).toUpper();
}

Profile::Profile(QWidget *parent)
    : Profile(nullptr, parent)
{}

Profile::Profile(BackendClient *backend, QWidget *parent)
    : QWidget(parent)
    , m_backend(backend ? backend : appBackendClient())
{
    setupUi();
    refresh();
}

QString Profile::avatarText() const
{
    return m_avatar->text();
}

QString Profile::userNameText() const
{
    return m_userName->fullText();
}

QString Profile::idText() const
{
    return m_id->fullText();
}

QString Profile::emailText() const
{
    return m_email->fullText();
}

QString Profile::roleText() const
{
    return m_role->fullText();
}

void Profile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // Started after the push that shows this page has finished, since it may replace the page.
    QTimer::singleShot(0, this, [this] { loadUserStats(); });
}

void Profile::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QStringLiteral("PROFILE"), this);
    m_bar->setTitleCentered(true);
    m_delete = new QToolButton(m_bar);
    m_delete->setObjectName(QStringLiteral("deleteAccountButton"));
    m_delete->setIcon(deleteIcon(Qt::red));
    m_delete->setIconSize(QSize(26, 26));
    m_delete->setToolTip(QStringLiteral("Delete account"));
    m_delete->setAutoRaise(true);
    connect(m_delete, &QToolButton::clicked, this, [this] { deleteAcct(); });
    m_bar->addAction(m_delete);
    layout->addWidget(m_bar);

    m_views = new QStackedWidget(this);
    layout->addWidget(m_views, 1);

    m_spinnerView = new QWidget(m_views);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerView);
    spinnerLayout->addWidget(makeSpinner(m_spinnerView, 200), 0, Qt::AlignCenter);
    m_views->addWidget(m_spinnerView);

    m_profileView = new QWidget(m_views);
    auto *column = new QVBoxLayout(m_profileView);
    column->setSpacing(16);
    column->addStretch(1);

    m_avatar = makeLabel(QString(), 40, QFont::Bold, m_profileView);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFixedSize(100, 100);
    setRoundBadgeLook(m_avatar, Colors::secondary);
    column->addWidget(m_avatar, 0, Qt::AlignCenter);

    // A long name is cut to the window's width, whole in its tooltip.
    m_userName = new ElidedLabel(QString(), m_profileView);
    m_userName->setFont(appFont(24, QFont::Bold));
    m_userName->setAlignment(Qt::AlignCenter);
    column->addWidget(m_userName);

    auto *card = new QFrame(m_profileView);
    card->setObjectName(QStringLiteral("profileCard"));
    setSurface(card, Surface::Card);
    card->setMinimumWidth(420);
    card->setMaximumWidth(500);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(buildStatTile(QStringLiteral("Id number"), &m_id, card));
    auto addDivider = [card, cardLayout] {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        cardLayout->addWidget(line);
    };
    addDivider();
    cardLayout->addWidget(buildStatTile(QStringLiteral("Email"), &m_email, card));
    addDivider();
    cardLayout->addWidget(buildStatTile(QStringLiteral("Role"), &m_role, card));
    column->addWidget(card, 0, Qt::AlignHCenter);

    m_logout = new QPushButton(QStringLiteral("Logout"), m_profileView);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setMinimumWidth(200);
    setActionLook(m_logout, ActionFill::Accent, ActionSize::Tall);
    auto *logoutLayout = new QHBoxLayout(m_logout);
    logoutLayout->setContentsMargins(12, 0, 0, 0);
    QProgressBar *logoutSpinner = makeSpinner(m_logout, 16);
    setSpinnerLook(logoutSpinner, SpinnerLook::OnFill);
    m_logoutSpinner = logoutSpinner;
    logoutLayout->addWidget(m_logoutSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    logoutLayout->addStretch(1);
    connect(m_logout, &QPushButton::clicked, this, [this] { logout(); });
    column->addWidget(m_logout, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_views->addWidget(m_profileView);
}

QWidget *Profile::buildStatTile(const QString &label, ElidedLabel **value, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    auto *row = new QHBoxLayout(tile);
    row->addWidget(makeLabel(label, 16, QFont::DemiBold, tile));
    row->addStretch(1);
    *value = new ElidedLabel(QString(), tile);
    (*value)->setFont(appFont(16, QFont::Normal));
    row->addWidget(*value);
    return tile;
}

void Profile::showProfile()
{
    const UserStats &stats = currentUserStats();
    m_avatar->setText(profileAvatarText(stats.email));
    m_userName->setFullText(stats.userName);
    m_id->setFullText(stats.studentId);
    m_email->setFullText(stats.email);
    m_role->setFullText(profileRoleLabel(stats.role));
}

void Profile::refresh()
{
    m_views->setCurrentWidget(m_loading ? m_spinnerView : m_profileView);
    m_logout->setEnabled(!m_loggingOut);
    m_logout->setText(m_sendingFirst ? QStringLiteral("Sending...")
                      : m_loggingOut ? QStringLiteral("Logging out...")
                                     : QStringLiteral("Logout"));
    m_logoutSpinner->setVisible(m_loggingOut);
    m_delete->setEnabled(!m_deleting);
}

void Profile::showDirectSnackBar(const QString &message)
{
    if (SnackBarHost *host = SnackBarHost::of(this)) {
        SnackBar bar;
        bar.message = message;
        host->showSnackBar(std::move(bar));
    }
}

QCoro::Task<> Profile::loadUserStats()
{
    QPointer<Profile> self(this);
    const std::optional<AuthUser> user = m_backend ? m_backend->currentUser() : std::nullopt;
    if (!user) {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->pushReplacementNamed(Routes::login);
        }
        co_return;
    }
    const QString userId = user->id;
    const std::optional<QVariantMap> row = co_await getUserStats(userId);
    const std::optional<AuthUser> signedIn = m_backend ? m_backend->currentUser() : std::nullopt;
    if (!signedIn || signedIn->id != userId) {
        // The session ended (and perhaps another account signed in) while the row was read:
        // the row and the stores belong to an account that is no longer signed in.
        qCWarning(lcProfile) << "The profile was not refreshed: the account changed meanwhile";
    } else {
        const OpenBoxesResult opened = co_await setProfile(row, userId);
        if (!opened.ok()) {
            // The profile shown is the one held already.
            qCWarning(lcProfile).noquote() << "Refreshing the profile failed:" << opened.error;
        }
    }
    if (!self) {
        co_return;
    }
    m_loading = false;
    showProfile();
    refresh();
}

QCoro::Task<> Profile::logout()
{
    if (m_loggingOut || !m_backend) {
        co_return;
    }
    QPointer<Profile> self(this);
    m_loggingOut = true;
    refresh();
    // Work not sent yet stays on this computer, out of reach until the same account signs in
    // here again: the user is told what it is and may send it first.
    UnsentWork unsent = unsentWork();
    QString lead;
    while (!unsent.isEmpty()) {
        QCoro::Task<std::optional<bool>> asked = showConfirmDialog(
            this, QStringLiteral("Not Sent Yet"),
            lead + QStringLiteral("Saved on this computer, not sent yet:\n") + unsent.lines() +
                QStringLiteral("\n\nSend it now? After you log out it waits on this computer "
                               "until you log in here again."),
            QStringLiteral("Log Out Anyway"), QStringLiteral("Send First"), true,
            SafeChoice::Confirm);
        const std::optional<bool> choice = co_await std::move(asked);
        if (!self) {
            co_return;
        }
        if (!choice) {
            // Not now: the account stays signed in.
            m_loggingOut = false;
            refresh();
            co_return;
        }
        if (!*choice) {
            break;
        }
        m_sendingFirst = true;
        refresh();
        QCoro::Task<UnsentWork> sending = sendUnsentWork();
        unsent = co_await std::move(sending);
        if (!self) {
            co_return;
        }
        m_sendingFirst = false;
        refresh();
        lead = QStringLiteral("Not everything could be sent. ");
    }
    const SignOutResult signedOut = co_await signOutOfAccount(m_backend);
    if (!self) {
        co_return;
    }
    m_loggingOut = false;
    refresh();
    if (!signedOut.signedOutHere) {
        showDirectSnackBar(QStringLiteral("Failed to logout: ") + signedOut.serverError);
        co_return;
    }
    // Signed out here: nothing of the account stays on screen, also when the server was not
    // told (its copy of the session expires on its own).
    if (!signedOut.serverError.isEmpty()) {
        qCWarning(lcProfile).noquote()
            << "The server was not told of the sign-out:" << signedOut.serverError;
        showDirectSnackBar(QStringLiteral("Logged out on this computer. The server could not be "
                                          "told; its copy of the session ends on its own."));
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->popUntil(QStringLiteral("/"));
    }
}

QCoro::Task<> Profile::deleteAcct()
{
    if (m_deleting || !m_backend || !m_backend->currentUser()) {
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QPointer<Profile> self(this);

    // The typed address outlives the dialog's widgets, which go once it closes.
    auto typed = std::make_shared<QString>();
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *warning = makeLabel(
        QStringLiteral("Warning: Deleting your account is irreversible.\n\nAll your data will be "
                       "permanently removed.\n\nTo confirm, please type your email address "
                       "below:"),
        14, QFont::Normal, body);
    warning->setWordWrap(true);
    setTone(warning, Tone::Accent);
    bodyLayout->addWidget(warning);
    auto *field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("emailField"));
    field->setPlaceholderText(QStringLiteral("Email address"));
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    bodyLayout->addWidget(field);
    connect(field, &QLineEdit::textChanged, field, [typed](const QString &text) { *typed = text; });

    QPushButton *cancel =
        makeDialogButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), nullptr);
    QPushButton *confirm =
        makeDialogButton(QStringLiteral("Delete"), QStringLiteral("delete"), nullptr);
    setActionLook(confirm, ActionFill::Accent);
    QWidget *dialog = makeDialogCard(QStringLiteral("Delete Account"), body, {cancel, confirm},
                                     QStringLiteral("deleteAccountDialog"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, false); });
    connect(confirm, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, true); });
    field->setFocus();

    DialogOptions options;
    options.barrierDismissible = false;
    const QVariant confirmed = co_await navigator->showDialog(dialog, options);
    if (!self || !confirmed.toBool()) {
        co_return;
    }

    if (typed->trimmed() != currentUserStats().email) {
        auto *text = makeLabel(QStringLiteral("The email you entered does not match your account."),
                               14, QFont::Normal, nullptr);
        QPushButton *ok = makeDialogButton(QStringLiteral("OK"), QStringLiteral("ok"), nullptr);
        QWidget *mismatch = makeDialogCard(QStringLiteral("Incorrect Email"), text, {ok},
                                           QStringLiteral("incorrectEmailDialog"));
        connect(ok, &QPushButton::clicked, mismatch, [mismatch] { closeDialog(mismatch, {}); });
        co_await navigator->showDialog(mismatch);
        co_return;
    }

    m_deleting = true;
    refresh();
    const AccountDeletionResult deleted = co_await deleteSignedInAccount(m_backend);
    if (!self) {
        co_return;
    }
    m_deleting = false;
    refresh();
    if (!deleted.ok()) {
        showDirectSnackBar(QStringLiteral("Error deleting account: ") + deleted.error);
    } else {
        SnackBar bar;
        bar.message = QStringLiteral("Account deleted successfully.");
        bar.duration = std::chrono::seconds(4);
        if (SnackBarHost *host = SnackBarHost::of(this)) {
            host->showSnackBar(std::move(bar));
        }
    }
    // Once the account is gone this page has nothing left to show.
    if (deleted.accountDeleted) {
        if (Navigator *current = Navigator::of(this)) {
            current->popUntil(QStringLiteral("/"));
        }
    }
}
