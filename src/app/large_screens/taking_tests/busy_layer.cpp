#include "large_screens/taking_tests/busy_layer.h"

#include "constants/colors.h"
#include "controls/send_progress_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

BusyLayer::BusyLayer(QWidget *page, double opacity)
    : QWidget(page)
    , m_opacity(opacity)
{
    setObjectName(QStringLiteral("busyLayer"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_progress = new SendProgressView(this);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    page->installEventFilter(this);
    hide();
}

void BusyLayer::followSend(const QString &examId)
{
    m_progress->follow(examId);
}

QString BusyLayer::progressText() const
{
    return m_progress->text();
}

void BusyLayer::setBusy(bool busy)
{
    setGeometry(parentWidget()->rect());
    if (!busy) {
        m_progress->reset();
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
