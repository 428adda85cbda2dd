#include "controls/credentials_upload_form.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/auth_fields.h"
#include "controls/dialog_card.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/send_progress.h"

#include "core/date_format.h"
#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUploadForm, "tundro.upload_form")

namespace {

const QString keyLabel = QStringLiteral("Access Key");
const QString passwordLabel = QStringLiteral("Password");

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// color: the top bar's primary, or secondary on the page's light body.
QToolButton *iconButton(IconKind icon, const QColor &color, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString validUntilNote(const DateTime &localTime)
{
    return QStringLiteral("Valid until: ") + DateFormat::format(localTime, u"MMM d, y h:mm a");
}

CredentialsUploadForm::CredentialsUploadForm(std::optional<AccessCredentials> credentials,
                                             QString uploadLabel, QWidget *parent)
    : QWidget(parent)
    , m_credentials(std::move(credentials))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_copyAll = iconButton(IconKind::CopyAll, Colors::primary, QStringLiteral("Copy All"), this);
    connect(m_copyAll, &QToolButton::clicked, this, [this] {
        if (m_credentials && m_copyAllText) {
            copy(m_copyAllText(*m_credentials), QStringLiteral("All credentials"));
        }
    });

    m_banner = plainLabel(QString(), this);
    m_banner->setObjectName(QStringLiteral("banner"));
    QColor bannerColor = Colors::accent;
    bannerColor.setAlphaF(0.15);
    m_banner->setStyleSheet(QStringLiteral("#banner { background: %1; padding: 12px; }")
                                .arg(bannerColor.name(QColor::HexArgb)));
    m_banner->setFont(appFont(15, QFont::DemiBold));
    m_banner->hide();
    layout->addWidget(m_banner);

    if (!m_credentials) {
        QLabel *failure = plainLabel(AccessCredentials::unavailableMessage(), this);
        failure->setObjectName(QStringLiteral("credentialsFailure"));
        failure->setFont(appFont(15, QFont::DemiBold));
        setTone(failure, Tone::Error);
        layout->addWidget(failure);
    }

    layout->addWidget(buildBlock(keyLabel, m_credentials ? m_credentials->accessKey : QString()));
    layout->addWidget(
        buildBlock(passwordLabel, m_credentials ? m_credentials->accessPassword : QString()));

    m_note = plainLabel(QString(), this);
    QFont noteFont = appFont(14);
    noteFont.setItalic(true);
    m_note->setFont(noteFont);
    layout->addWidget(m_note);

    m_warning = plainLabel(QString(), this);
    m_warning->setObjectName(QStringLiteral("uploadWarning"));
    m_warning->setFont(appFont(15, QFont::DemiBold));
    setTone(m_warning, Tone::Error);
    m_warning->hide();
    layout->addWidget(m_warning);

    m_upload = new BusyButton(
        std::move(uploadLabel), [this] { Q_EMIT uploadRequested(); }, this);
    layout->addWidget(m_upload);

    // An upload with pictures may take minutes over a slow link: how much has gone is told.
    m_progress = plainLabel(QString(), this);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    m_progress->setAlignment(Qt::AlignHCenter);
    m_progress->setFont(appFont(14));
    m_progress->hide();
    layout->addWidget(m_progress);
    connect(&SendProgress::instance(), &SendProgress::progressed, this,
            [this](const QString &item, qint64 sent, qint64 total) {
                if (m_uploading && m_credentials && item == m_credentials->accessKey) {
                    m_progress->setText(SendProgress::text(sent, total));
                    m_progress->show();
                }
            });

    rebuild();
}

QWidget *CredentialsUploadForm::buildBlock(const QString &label, const QString &value)
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plainLabel(label, block);
    title->setWordWrap(false);
    title->setFont(appFont(16, QFont::Bold));
    title->setToolTip(QStringLiteral("Cannot change once uploaded."));
    row->addWidget(title);
    QToolButton *copyButton =
        iconButton(IconKind::Copy, Colors::secondary, QStringLiteral("Copy ") + label, block);
    copyButton->setObjectName(label);
    connect(copyButton, &QToolButton::clicked, this, [this, label, value] { copy(value, label); });
    row->addWidget(copyButton);
    row->addStretch(1);
    column->addLayout(row);

    auto *field = new QLineEdit(value, block);
    field->setObjectName(label);
    field->setReadOnly(true);
    field->setFont(appFont(18));
    field->setMinimumHeight(44);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: %3px; padding: 4px 10px; "
                       "background: %2; }")
            .arg(Colors::secondary.name(), Colors::white.name())
            .arg(Radius::small));
    column->addWidget(field);

    m_copyButtons.append(copyButton);
    m_fields.append(field);
    return block;
}

void CredentialsUploadForm::setCopyAllText(std::function<QString(const AccessCredentials &)> text)
{
    m_copyAllText = std::move(text);
}

void CredentialsUploadForm::setBanner(std::optional<QString> text)
{
    m_banner->setText(text.value_or(QString()));
    m_banner->setVisible(text.has_value());
}

QString CredentialsUploadForm::bannerText() const
{
    return m_banner->isHidden() ? QString() : m_banner->text();
}

void CredentialsUploadForm::setNote(const QString &text)
{
    m_note->setText(text);
}

QString CredentialsUploadForm::noteText() const
{
    return m_note->text();
}

void CredentialsUploadForm::setWarning(const QString &text)
{
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

QString CredentialsUploadForm::warningText() const
{
    return m_warning->isHidden() ? QString() : m_warning->text();
}

void CredentialsUploadForm::setDisabledWhen(std::function<bool()> disabled)
{
    m_disabledWhen = std::move(disabled);
    rebuild();
}

void CredentialsUploadForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Not from inside the navigator's own change of the stack.
    QTimer::singleShot(0, this, [this] {
        // A page under the time-error page is hidden: checking again would stack a second one.
        if (isVisible()) {
            TimeIntegrityGuard::checkAndRedirect(this);
        }
        rebuild();
    });
}

QAbstractButton *CredentialsUploadForm::uploadButton() const
{
    return m_upload->button();
}

QToolButton *CredentialsUploadForm::copyButton(const QString &label) const
{
    for (QToolButton *button : m_copyButtons) {
        if (button->objectName() == label) {
            return button;
        }
    }
    return nullptr;
}

QLineEdit *CredentialsUploadForm::valueField(const QString &label) const
{
    for (QLineEdit *field : m_fields) {
        if (field->objectName() == label) {
            return field;
        }
    }
    return nullptr;
}

void CredentialsUploadForm::copy(const QString &text, const QString &label)
{
    const auto clipboard =
        ServiceRegistry::instance().get<Clipboard>(QString::fromLatin1(Clipboard::serviceName));
    if (!clipboard) {
        qCWarning(lcUploadForm) << "No clipboard to copy to";
        return;
    }
    clipboard->setText(text);
    SnackBarHelper::showSnackBar(this, label + QStringLiteral(" copied to clipboard"));
}

QString CredentialsUploadForm::progressText() const
{
    return m_progress->isHidden() ? QString() : m_progress->text();
}

void CredentialsUploadForm::setUploading(bool uploading)
{
    m_uploading = uploading;
    if (!uploading) {
        m_progress->hide();
        m_progress->clear();
    }
    if (isVisible()) {
        TimeIntegrityGuard::checkAndRedirect(this);
    }
    rebuild();
}

void CredentialsUploadForm::rebuild()
{
    // The copy buttons stay usable while an upload runs.
    const bool usable = m_credentials && !(m_disabledWhen && m_disabledWhen());
    m_copyAll->setEnabled(usable);
    for (QToolButton *button : m_copyButtons) {
        button->setEnabled(usable);
    }
    m_upload->setBusy(m_uploading);
    m_upload->button()->setEnabled(usable && !m_uploading && !m_uploaded);
}

QCoro::Task<bool> CredentialsUploadForm::runUpload(Upload upload, Caution caution)
{
    if (!Navigator::isOpen(this) || !m_credentials || m_uploading || m_uploaded) {
        co_return false;
    }
    QPointer<CredentialsUploadForm> self(this);
    QString text =
        QStringLiteral("Credentials are non-editable once set. Share only with students.");
    if (caution) {
        // Busy meanwhile, so that a second press starts nothing.
        m_uploading = true;
        rebuild();
        QCoro::Task<QString> asked = caution();
        const QString said = co_await std::move(asked);
        if (!self) {
            co_return false;
        }
        m_uploading = false;
        rebuild();
        if (!Navigator::isOpen(this)) {
            co_return false;
        }
        if (!said.isEmpty()) {
            text = said + QStringLiteral("\n\n") + text;
        }
    }
    const std::optional<bool> confirmed =
        co_await showConfirmDialog(this, QStringLiteral("Confirm Upload"), text,
                                   QStringLiteral("Cancel"), QStringLiteral("Confirm"));
    if (!self || confirmed != true) {
        co_return false;
    }
    // Another upload may have started, or ended, while the dialog was open.
    if (m_uploading || m_uploaded) {
        co_return false;
    }
    setUploading(true);
    const OperationResult<> result = co_await upload(*m_credentials);
    if (!self) {
        co_return false;
    }
    m_uploaded = result.success;
    setUploading(false);
    if (!Navigator::isOpen(this)) {
        co_return false;
    }
    SnackBarHelper::showSnackBar(
        this, (result.success ? QStringLiteral("✅ ") : QStringLiteral("❌ ")) + result.message);
    if (result.success && !result.warning.isEmpty()) {
        setWarning(result.warning);
    }
    co_return result.success;
}
