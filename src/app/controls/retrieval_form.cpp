#include "controls/retrieval_form.h"

#include "constants/colors.h"
#include "controls/auth_fields.h"
#include "controls/snack_bar_helper.h"
#include "services/time_integrity_guard.h"
#include "utils/access_credentials.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

QString retrievalFailureText(const QString &message)
{
    const QString lower = message.toLower();
    if (lower.contains(u"timeout") || lower.contains(u"network")) {
        return QStringLiteral("❌ Network issue. Please check your internet connection");
    }
    return QStringLiteral("❌ Unexpected error: ") + message;
}

RetrievalForm::RetrievalForm(const Options &options, QWidget *parent)
    : QWidget(parent)
{
    m_key = new AuthTextField(QStringLiteral("Access Key"), accessKeyValidator, false, this);
    m_key->lineEdit()->setPlaceholderText(options.keyHint);
    m_key->lineEdit()->addAction(makeIcon(options.keyIcon, Colors::secondary, 20),
                                 QLineEdit::TrailingPosition);

    m_password = new AuthTextField(QStringLiteral("Password"), accessPasswordValidator, true, this);
    m_password->lineEdit()->setPlaceholderText(QStringLiteral("Enter password"));
    m_password->lineEdit()->setValidator(new AccessPasswordFilter(m_password->lineEdit()));
    if (!options.passwordToggle) {
        m_password->visibilityButton()->hide();
        m_password->lineEdit()->addAction(makeIcon(IconKind::Lock, Colors::secondary, 20),
                                          QLineEdit::TrailingPosition);
    }

    m_button = new BusyButton(
        options.buttonLabel,
        [this] {
            if (!isBusy()) {
                Q_EMIT submitted();
            }
        },
        this);

    // Enter in the key moves on to the password; Enter in the password presses the button.
    connect(m_key->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_password->lineEdit()->setFocus(Qt::TabFocusReason); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!isBusy()) {
            Q_EMIT submitted();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_key);
    layout->addWidget(m_password);
    layout->addSpacing(8);
    layout->addWidget(m_button);
}

void RetrievalForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The navigator keeps the focus a page gave itself; later showings keep where the user was.
    if (!m_shownOnce) {
        m_key->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
    m_shownOnce = true;
}

QAbstractButton *RetrievalForm::button() const
{
    return m_button->button();
}

bool RetrievalForm::start()
{
    if (isBusy()) {
        return false;
    }
    TimeIntegrityGuard::checkAndRedirect(this);
    const bool keyValid = m_key->validate();
    const bool passwordValid = m_password->validate();
    if (!keyValid || !passwordValid) {
        return false;
    }
    setBusy(true);
    return true;
}

void RetrievalForm::refuse(const QString &message)
{
    SnackBarHelper::showSnackBar(this, message);
    setBusy(false);
}

QString RetrievalForm::key() const
{
    return m_key->text().trimmed();
}

QString RetrievalForm::password() const
{
    return m_password->text().trimmed();
}

void RetrievalForm::setBusy(bool busy)
{
    m_button->setBusy(busy);
}

bool RetrievalForm::isBusy() const
{
    return m_button->isBusy();
}
