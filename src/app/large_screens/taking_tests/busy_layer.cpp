#include "large_screens/taking_tests/busy_layer.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/theme.h"
#include "supabase_service/send_progress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

BusyLayer::BusyLayer(QWidget *page, double opacity)
    : QWidget(page)
    , m_opacity(opacity)
{
    setObjectName(QStringLiteral("busyLayer"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(160, 6);
    setSpinnerLook(m_bar, SpinnerLook::OnFill);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("sendProgress"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(appFont(14, QFont::DemiBold));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Colors::white);
    m_text->setPalette(palette);
    m_text->hide();
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(&SendProgress::instance(), &SendProgress::progressed, this, &BusyLayer::showProgress);
    page->installEventFilter(this);
    hide();
}

void BusyLayer::followSend(const QString &examId)
{
    m_followed = examId;
}

QString BusyLayer::progressText() const
{
    return m_text->isHidden() ? QString() : m_text->text();
}

void BusyLayer::showProgress(const QString &item, qint64 sent, qint64 total)
{
    if (item != m_followed || m_followed.isEmpty() || !isVisible() || total <= 0) {
        return;
    }
    m_bar->setRange(0, 1000);
    m_bar->setValue(int(1000 * sent / total));
    m_text->setText(SendProgress::text(sent, total));
    m_text->show();
}

void BusyLayer::setBusy(bool busy)
{
    setGeometry(parentWidget()->rect());
    if (!busy) {
        // Running again, with nothing told, at the next submission.
        m_bar->setRange(0, 0);
        m_text->hide();
    }
    setVisible(busy);
    if (busy) {
        raise();
        setFocus(Qt::OtherFocusReason);
    }
}

void BusyLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor veil = Colors::black;
    veil.setAlphaF(m_opacity);
    painter.fillRect(rect(), veil);
}

void BusyLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void BusyLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void BusyLayer::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

bool BusyLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}
