#include "controls/send_progress_view.h"

#include "controls/app_font.h"
#include "controls/theme.h"
#include "supabase_service/send_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

SendProgressView::SendProgressView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    // On a fill of its own: it reads over a light page under a faint veil as over a dark one.
    setBadgeLook(m_text, BadgeFill::Secondary);
    m_text->hide();
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
    connect(&SendProgress::instance(), &SendProgress::progressed, this, &SendProgressView::tell);
}

void SendProgressView::follow(const QString &item)
{
    m_followed = item;
}

void SendProgressView::reset()
{
    m_bar->setRange(0, 0);
    setSpinnerLook(m_bar, SpinnerLook::OnFill);
    m_text->hide();
}

QString SendProgressView::text() const
{
    return m_text->isHidden() ? QString() : m_text->text();
}

void SendProgressView::tell(const QString &item, qint64 sent, qint64 total)
{
    if (m_followed.isEmpty() || item != m_followed || !isVisible() || total <= 0) {
        return;
    }
    if (m_bar->maximum() == 0) {
        // From running to filling: the groove shows how much is left.
        m_bar->setRange(0, 1000);
        setSpinnerLook(m_bar, SpinnerLook::Filling);
    }
    m_bar->setValue(int(1000 * sent / total));
    m_text->setText(SendProgress::text(sent, total));
    m_text->show();
}
