#include "supabase_auth/signup.h"

#include "controls/app_font.h"
#include "controls/auth_fields.h"
#include "controls/theme.h"
#include "supabase_auth/check_inbox_page.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "routes.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSignup, "tundro.signup")

namespace SignupRules {

namespace {

std::optional<QString> requireText(const QString &text, const char *message)
{
    if (text.isEmpty()) {
        return QString::fromUtf8(message);
    }
    return std::nullopt;
}

bool containsAny(const QString &text, const QString &characters)
{
    for (const QChar c : text) {
        if (characters.contains(c)) {
            return true;
        }
    }
    return false;
}

bool containsWhere(const QString &text, bool (*test)(char16_t))
{
    for (const QChar c : text) {
        if (test(c.unicode())) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> firstName(const QString &text)
{
    return requireText(text, "Enter first name");
}

std::optional<QString> middleName(const QString &text)
{
    return requireText(text, "Enter middle name");
}

std::optional<QString> lastName(const QString &text)
{
    return requireText(text, "Enter last name");
}

std::optional<QString> id(const QString &text)
{
    return requireText(text, "Enter ID");
}

std::optional<QString> email(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (text.isEmpty()) {
        return QStringLiteral("Enter email");
    }
    if (!pattern.match(text).hasMatch()) {
        return QStringLiteral("Enter valid email");
    }
    return std::nullopt;
}

std::optional<QString> password(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("Enter password");
    }
    if (text.size() < 8) {
        return QStringLiteral("Password must be at least 8 characters");
    }
    if (!containsWhere(text, [](char16_t c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        })) {
        return QStringLiteral("Password must contain at least one letter");
    }
    if (!containsWhere(text, [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        return QStringLiteral("Password must contain at least one number");
    }
    if (!containsAny(text, QStringLiteral("@$!%*?&#.,;:"))) {
        return QStringLiteral("Password must contain at least one special character");
    }
    return std::nullopt;
}

std::optional<QString> confirmPassword(const QString &text, const QString &password)
{
    if (text.isEmpty()) {
        return QStringLiteral("Confirm your password");
    }
    if (text != password) {
        return QStringLiteral("Passwords do not match");
    }
    return std::nullopt;
}

} // namespace SignupRules

RoleCard::RoleCard(const QString &value, const QString &label, bool teacherIcon, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_label(label)
    , m_teacherIcon(teacherIcon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(96);
    setAccessibleName(label);
}

void RoleCard::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void RoleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = Colors::white;
    if (m_selected) {
        fill = Colors::accent;
        fill.setAlpha(30);
    }
    QPen border(m_selected ? Colors::accent : Colors::disabledFill);
    border.setWidthF(m_selected ? 2.0 : 1.0);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus()) {
        // The keyboard focus: a dark dashed ring inside the border.
        QPen ring(Colors::black, 1.5, Qt::DashLine);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(4, 4, -4, -4), 9, 9);
    }

    // Radio mark at the top right: a ring, filled when selected.
    const QPointF mark(box.right() - 16, box.top() + 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_selected ? Colors::accent : Colors::secondary, 2));
    p.drawEllipse(mark, 7, 7);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::accent);
        p.drawEllipse(mark, 4, 4);
    }

    const QColor iconColor = m_selected ? Colors::accent : Colors::secondary;
    const QPixmap icon =
        authIconPixmap(m_teacherIcon ? AuthIcon::Person : AuthIcon::School, iconColor, 32);
    p.drawPixmap(QPointF(box.center().x() - 16, box.top() + 14), icon);

    QFont font = resizedFont(p.font(), 1, 1);
    font.setBold(m_selected);
    p.setFont(font);
    p.setPen(m_selected ? Colors::black : Colors::secondary);
    p.drawText(QRectF(box.left(), box.top() + 50, box.width(), box.height() - 54),
               Qt::AlignHCenter | Qt::AlignTop, m_label);
}

void RoleCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped(m_value);
    }
    QWidget::mouseReleaseEvent(event);
}

void RoleCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void RoleCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void RoleCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        Q_EMIT tapped(m_value);
        return;
    }
    QWidget::keyPressEvent(event);
}

Signup::Signup(QWidget *parent)
    : Signup(ScreenTimerFactory(), parent)
{}

Signup::Signup(ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
{
    m_retryTimer = (timers ? timers : qtScreenTimers())([this] {
        if (--m_retryWait <= 0) {
            m_retryWait = 0;
            m_retryTimer->stop();
        }
    });
    buildUi();
    // What is typed at once goes into the first field, as on the sign-in screen: the navigator
    // gives the page's chosen control the focus as it opens.
    m_fields[FirstName]->lineEdit()->setFocus(Qt::OtherFocusReason);
}

Signup::~Signup() = default;

void Signup::buildUi()
{
    QFrame *card = centredCard(this);
    card->setObjectName(QStringLiteral("signupCard"));
    card->setMaximumWidth(450);
    setSurface(card, Surface::HeroCard);

    auto *icon = new QLabel(card);
    icon->setPixmap(authIconPixmap(AuthIcon::School, Colors::accent, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Create Account"), card);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(appFont(26, QFont::Bold));

    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(32, 32, 32, 32);
    form->setSpacing(12);
    form->addWidget(icon);
    form->addWidget(title);
    form->addSpacing(8);

    struct FieldSpec
    {
        const char *label;
        AuthTextField::Validator validator;
        bool password;
    };
    const FieldSpec specs[fieldCount] = {
        {"First Name", SignupRules::firstName, false},
        {"Middle Name", SignupRules::middleName, false},
        {"Last Name", SignupRules::lastName, false},
        {"ID", SignupRules::id, false},
        {"Email", SignupRules::email, false},
        {"Password", SignupRules::password, true},
        {"Confirm Password",
         [this](const QString &text) {
             return SignupRules::confirmPassword(text, m_fields[Password]->text());
         },
         true},
    };
    for (int i = 0; i < fieldCount; ++i) {
        m_fields[i] = new AuthTextField(QString::fromUtf8(specs[i].label), specs[i].validator,
                                        specs[i].password, card);
        form->addWidget(m_fields[i]);
    }
    m_fields[Email]->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    for (int i = 0; i + 1 < fieldCount; ++i) {
        AuthTextField *next = m_fields[i + 1];
        connect(m_fields[i]->lineEdit(), &QLineEdit::returnPressed, this,
                [next] { next->lineEdit()->setFocus(); });
    }
    connect(m_fields[ConfirmPassword]->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { signUp(); });

    auto *roleTitle = new QLabel(QStringLiteral("Select Role"), card);
    QFont roleFont = roleTitle->font();
    roleFont.setWeight(QFont::DemiBold);
    roleTitle->setFont(roleFont);
    form->addWidget(roleTitle);
    m_student = new RoleCard(QStringLiteral("student"), QStringLiteral("Student"), false, card);
    m_teacher = new RoleCard(QStringLiteral("teacher"), QStringLiteral("Teacher"), true, card);
    auto *roles = new QHBoxLayout;
    roles->setSpacing(12);
    roles->addWidget(m_student);
    roles->addWidget(m_teacher);
    form->addLayout(roles);
    for (RoleCard *roleCard : {m_student, m_teacher}) {
        connect(roleCard, &RoleCard::tapped, this, &Signup::updateRole);
    }
    updateRole(m_role);

    m_signUp = new BusyButton(
        QStringLiteral("Sign Up"), [this] { signUp(); }, card);
    form->addSpacing(6);
    form->addWidget(m_signUp);

    m_login = makeLinkButton(QStringLiteral("Login"), card);
    connect(m_login, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this);
        }
    });
    auto *loginRow = new QHBoxLayout;
    loginRow->addStretch();
    loginRow->addWidget(new QLabel(QStringLiteral("Already have an account?"), card));
    loginRow->addWidget(m_login);
    loginRow->addStretch();
    form->addLayout(loginRow);
}

QAbstractButton *Signup::signUpButton() const
{
    return m_signUp->button();
}

void Signup::updateRole(const QString &role)
{
    m_role = role;
    m_student->setSelected(role == m_student->value());
    m_teacher->setSelected(role == m_teacher->value());
}

void Signup::setLoading(bool loading)
{
    m_loading = loading;
    m_signUp->setBusy(loading);
}

QCoro::Task<> Signup::signUp()
{
    bool valid = true;
    for (AuthTextField *f : m_fields) {
        valid = f->validate() && valid;
    }
    if (!valid || m_loading) {
        co_return;
    }
    // The server refused a sign-up for coming too often: none is sent before its wait is over.
    if (m_retryWait >= 1) {
        SnackBarHelper::showSnackBar(this, rateLimitMessage(m_retryWait));
        co_return;
    }
    QPointer<Signup> self(this);
    setLoading(true);

    const QString email = m_fields[Email]->text().trimmed();
    const QString password = m_fields[Password]->text().trimmed();
    const QJsonObject metadata{
        {QStringLiteral("firstName"), m_fields[FirstName]->text().trimmed()},
        {QStringLiteral("middleName"), m_fields[MiddleName]->text().trimmed()},
        {QStringLiteral("lastName"), m_fields[LastName]->text().trimmed()},
        {QStringLiteral("role"), m_role},
        {QStringLiteral("student_id"), m_fields[Id]->text().trimmed()},
    };

    BackendClient *client = appBackendClient();
    AuthResult result = BackendError::type(QStringLiteral("No backend client"));
    if (client) {
        // Named, and not awaited inside a conditional expression: GCC 12 destroys such
        // temporaries twice.
        QCoro::Task<AuthResult> request = client->signUp(email, password, metadata);
        result = co_await std::move(request);
    }
    if (!self) {
        co_return;
    }
    if (result) {
        if (result.value().user) {
            SnackBarHelper::showSnackBar(
                this, QStringLiteral("Verification email sent. Please check your inbox or spam."));
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->pushReplacement(new CheckInboxPage(email, password), Routes::checkInbox);
            }
        }
    } else if (result.error().isRateLimited()) {
        m_retryWait = result.error().rateLimitWaitSeconds();
        m_retryTimer->start(std::chrono::seconds(1), true);
        SnackBarHelper::showSnackBar(this, rateLimitMessage(m_retryWait));
    } else if (result.error().isAuth()) {
        qCDebug(lcSignup).noquote() << "Sign-up failed:" << result.error().message;
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Something went wrong. Please check your internet connection and "
                                 "try again later"));
    } else {
        qCDebug(lcSignup).noquote() << "Sign-up failed:" << result.error().toString();
        SnackBarHelper::showSnackBar(this, QStringLiteral("Unexpected error. Check your internet "
                                                          "connection."));
    }
    setLoading(false);
}
