#include "large_screens/home/feedback_page.h"

#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"
#include "supabase_service/operation_support.h"

#include "backend/backend_client.h"

#include <QButtonGroup>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>

Q_LOGGING_CATEGORY(lcFeedback, "tundro.feedback")

namespace {

const QColor successColor(0x4C, 0xAF, 0x50);
const QColor errorColor(0xF4, 0x43, 0x36);

constexpr int pageMargin = 24;
constexpr int maxColumnWidth = 720;
constexpr int fieldLines = 6;
constexpr int progressSize = 18;

QString emptyFieldMessage()
{
    return QStringLiteral("Please enter your feedback");
}

// A paper plane pointing right, in the button's text colour.
QIcon sendIcon(const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath plane;
    plane.moveTo(6, 6);
    plane.lineTo(44, 24);
    plane.lineTo(6, 42);
    plane.lineTo(6, 28);
    plane.lineTo(30, 24);
    plane.lineTo(6, 20);
    plane.closeSubpath();
    painter.drawPath(plane);
    return QIcon(pixmap);
}

// One frame of the small progress circle: a quarter-open arc, stroke 2, turned by angle.
QIcon progressIcon(const QColor &color, double angle)
{
    const qreal ratio = 2;
    QPixmap pixmap(int(progressSize * ratio), int(progressSize * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(1, 1, progressSize - 2, progressSize - 2);
    painter.drawArc(box, int(-angle * 16), 270 * 16);
    return QIcon(pixmap);
}

} // namespace

QString feedbackErrorText(const BackendError &error)
{
    switch (error.kind) {
    case BackendError::Kind::Socket:
        return QStringLiteral("Network error. Please check your connection.");
    case BackendError::Kind::Timeout:
        return QStringLiteral("Request timed out. Try again.");
    case BackendError::Kind::Query:
    case BackendError::Kind::Auth:
    case BackendError::Kind::Type:
        break;
    }
    // The server's own words stay in the log.
    return QStringLiteral("Error: ") +
           mapSupabaseError(error, QStringLiteral("The feedback could not be sent."));
}

const QStringList &FeedbackPage::feedbackTypes()
{
    static const QStringList types{QStringLiteral("Complaints"), QStringLiteral("Billing Problems"),
                                   QStringLiteral("General Feedback")};
    return types;
}

FeedbackPage::FeedbackPage(QWidget *parent)
    : FeedbackPage(nullptr, defaultSendTimeout, parent)
{}

FeedbackPage::FeedbackPage(BackendClient *client, std::chrono::milliseconds sendTimeout,
                           QWidget *parent)
    : QWidget(parent)
    , m_client(client ? client : appBackendClient())
    , m_sendTimeout(sendTimeout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new AppBar(QStringLiteral("FEEDBACK"), this);
    bar->setTitleCentered(true);
    bar->addAction(new TopBarStatus(bar));
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    auto *columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(maxColumnWidth);
    outer->addWidget(columnWidget);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    setSeeThroughWidget(scroll, content);

    auto *intro = new QLabel(tr("We value your feedback, suggestions, and complaints."));
    intro->setTextFormat(Qt::PlainText);
    intro->setAlignment(Qt::AlignHCenter);
    intro->setWordWrap(true);
    intro->setFont(appFont(18, QFont::Bold));
    column->addWidget(intro);
    column->addSpacing(8);

    auto *typeLabel = new QLabel(tr("Select Feedback Type:"));
    typeLabel->setTextFormat(Qt::PlainText);
    typeLabel->setFont(appFont(16, QFont::DemiBold));
    column->addWidget(typeLabel);

    m_types = new QButtonGroup(this);
    m_types->setExclusive(true);
    const QStringList &types = feedbackTypes();
    for (int i = 0; i < types.size(); ++i) {
        auto *radio = new QRadioButton(types[i]);
        radio->setFont(appFont(16));
        radio->setCursor(Qt::PointingHandCursor);
        // The chosen line: its mark and its text in the theme's primary colour.
        QPalette radioPalette = radio->palette();
        radioPalette.setColor(QPalette::Text, Colors::secondary);
        radio->setPalette(radioPalette);
        const QColor normalText = radioPalette.color(QPalette::WindowText);
        connect(radio, &QRadioButton::toggled, radio, [radio, normalText](bool checked) {
            QPalette pal = radio->palette();
            pal.setColor(QPalette::WindowText, checked ? Colors::secondary : normalText);
            radio->setPalette(pal);
        });
        m_types->addButton(radio, i);
        column->addWidget(radio);
    }
    connect(m_types, &QButtonGroup::idClicked, this, &FeedbackPage::chooseType);
    column->addSpacing(8);

    auto *fieldLabel = new QLabel(tr("Your Feedback / Suggestion / Complaint"));
    fieldLabel->setTextFormat(Qt::PlainText);
    fieldLabel->setFont(appFont(14));
    column->addWidget(fieldLabel);

    m_field = new QPlainTextEdit;
    m_field->setFont(appFont(16));
    m_field->setTabChangesFocus(true);
    // Other words are another feedback, sent under an identity of its own.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_writeId.clear(); });
    m_field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: %3px; padding: 6px; "
                       "background: %2; } QPlainTextEdit:focus { border: 2px solid %1; }")
            .arg(Colors::secondary.name(), Colors::white.name())
            .arg(Radius::small));
    const QFontMetrics metrics(m_field->font());
    m_field->setFixedHeight(metrics.lineSpacing() * fieldLines + 2 * 6 + 8);
    fieldLabel->setBuddy(m_field);
    column->addWidget(m_field);
    m_fieldError = new QLabel;
    m_fieldError->setTextFormat(Qt::PlainText);
    m_fieldError->setFont(appFont(13));
    QPalette errorPalette = m_fieldError->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor);
    m_fieldError->setPalette(errorPalette);
    m_fieldError->hide();
    column->addWidget(m_fieldError);
    column->addSpacing(8);

    m_send = new QPushButton;
    m_send->setFont(appFont(16, QFont::Bold));
    m_send->setMinimumHeight(48);
    m_send->setIconSize(QSize(progressSize, progressSize));
    m_send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_send, &QPushButton::clicked, this, &FeedbackPage::onSendClicked);
    column->addWidget(m_send);
    column->addStretch(1);

    m_spinner = new QVariantAnimation(this);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(1000);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_send->setIcon(
            progressIcon(m_send->palette().color(QPalette::ButtonText), angle.toDouble()));
    });

    setSending(false);
}

FeedbackPage::~FeedbackPage() = default;

QString FeedbackPage::feedbackText() const
{
    return m_field->toPlainText();
}

QString FeedbackPage::fieldError() const
{
    return m_fieldError->isHidden() ? QString() : m_fieldError->text();
}

QAbstractButton *FeedbackPage::typeButton(const QString &type) const
{
    return m_types->button(int(feedbackTypes().indexOf(type)));
}

void FeedbackPage::chooseType(int index)
{
    if (index >= 0 && index < feedbackTypes().size() && m_subject != feedbackTypes().at(index)) {
        m_subject = feedbackTypes().at(index);
        m_writeId.clear();
    }
}

bool FeedbackPage::validateField()
{
    if (m_field->toPlainText().trimmed().isEmpty()) {
        m_fieldError->setText(emptyFieldMessage());
        m_fieldError->show();
        return false;
    }
    m_fieldError->clear();
    m_fieldError->hide();
    return true;
}

void FeedbackPage::onSendClicked()
{
    if (m_sending) {
        return;
    }
    sendFeedback();
}

QCoro::Task<> FeedbackPage::sendFeedback()
{
    if (!m_subject) {
        SnackBarHelper::showSnackBar(this, tr("Please select a feedback type"), errorColor);
        co_return;
    }
    if (!validateField()) {
        SnackBarHelper::showSnackBar(this, emptyFieldMessage(), errorColor);
        co_return;
    }
    if (!m_client) {
        qCWarning(lcFeedback) << "No backend client to send feedback with";
        SnackBarHelper::showSnackBar(this, tr("Error: the backend is not available"), errorColor);
        co_return;
    }

    setSending(true);
    QJsonObject row;
    row.insert(QStringLiteral("email"), currentUserStats().email.trimmed());
    row.insert(QStringLiteral("subject"), m_subject->trimmed());
    row.insert(QStringLiteral("feedback"), m_field->toPlainText().trimmed());
    const std::optional<AuthUser> user =
        m_client->currentSession() ? m_client->currentUser() : std::nullopt;
    row.insert(QStringLiteral("created_by"),
               user && !user->id.isEmpty() ? QJsonValue(user->id) : QJsonValue());

    // The same feedback sent again keeps its identity: the server knows it as that Send.
    if (m_writeId.isEmpty()) {
        m_writeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    row.insert(QStringLiteral("write_id"), m_writeId);

    QPointer<FeedbackPage> self(this);
    const Query query = Query::from(QStringLiteral("feedback")).insert(row).timeout(m_sendTimeout);
    QCoro::Task<OperationSupport::SentWrite> sending = OperationSupport::sendWrite(
        m_client, query, user ? user->id : QString(), {}, QStringLiteral("feedback_write_id_key"));
    std::optional<BackendError> failure;
    try {
        co_await std::move(sending);
    } catch (const BackendException &error) {
        failure = error.error();
    } catch (const std::exception &error) {
        failure = BackendError::auth(0, {}, QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        SnackBarHelper::showSnackBar(this, tr("Feedback sent successfully!"), successColor);
        clearForm();
    } else {
        qCWarning(lcFeedback).noquote() << "Sending feedback failed:" << failure->toString();
        SnackBarHelper::showSnackBar(this, feedbackErrorText(*failure), errorColor);
    }
    setSending(false);
}

void FeedbackPage::clearForm()
{
    m_writeId.clear();
    m_field->clear();
    m_fieldError->clear();
    m_fieldError->hide();
    m_subject.reset();
    if (QAbstractButton *checked = m_types->checkedButton()) {
        m_types->setExclusive(false);
        checked->setChecked(false);
        m_types->setExclusive(true);
    }
}

void FeedbackPage::setSending(bool sending)
{
    m_sending = sending;
    m_send->setEnabled(!sending);
    if (sending) {
        m_send->setText(tr("Sending..."));
        m_send->setIcon(progressIcon(m_send->palette().color(QPalette::ButtonText), 0));
        m_spinner->start();
    } else {
        m_spinner->stop();
        m_send->setText(tr("Send Feedback"));
        m_send->setIcon(sendIcon(m_send->palette().color(QPalette::ButtonText)));
    }
}
