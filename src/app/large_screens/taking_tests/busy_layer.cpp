#include "large_screens/taking_tests/busy_layer.h"

#include "constants/colors.h"
#include "controls/theme.h"
#include <QEvent>
#include <QKeyEvent>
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
    auto *progress = new QProgressBar(this);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    setSpinnerLook(progress, SpinnerLook::OnFill);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    page->installEventFilter(this);
    hide();
}

void BusyLayer::setBusy(bool busy)
{
    setGeometry(parentWidget()->rect());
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
