#include "snack_bar_host.h"

#include "navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

SnackBarHost::SnackBarHost(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBarHost"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrentSnackBar);
    if (parent) {
        parent->installEventFilter(this);
    }
    hide();
}

// The bar's label and button are made for the first bar, not with the window: most sessions
// start without a message, and the window's first paint need not wait for them.
void SnackBarHost::buildBar()
{
    if (m_label != nullptr) {
        return;
    }
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("snackBarMessage"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("snackBarAction"));
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QPushButton::clicked, this, &SnackBarHost::pressAction);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 8, 14);
    layout->setSpacing(12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_action, 0);
}

SnackBarHost::~SnackBarHost() = default;

SnackBarHost *SnackBarHost::of(const QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    return navigator ? navigator->snackBarHost() : nullptr;
}

void SnackBarHost::showSnackBar(SnackBar bar)
{
    m_queue.push_back(std::move(bar));
    if (!m_showing) {
        showNext();
    }
}

void SnackBarHost::hideCurrentSnackBar()
{
    if (!m_showing) {
        return;
    }
    m_timer->stop();
    m_showing = false;
    const QString message = m_current.message;
    m_current = SnackBar();
    hide();
    Q_EMIT snackBarHidden(message);
    showNext();
    if (!m_showing) {
        setStrip(0);
    }
}

void SnackBarHost::clearSnackBars()
{
    m_queue.clear();
    hideCurrentSnackBar();
}

QString SnackBarHost::currentMessage() const
{
    return m_showing ? m_current.message : QString();
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && m_showing) {
        placeOnParent();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, m_current.background);
}

void SnackBarHost::showNext()
{
    if (m_queue.empty()) {
        return;
    }
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_showing = true;
    buildBar();

    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, m_current.textColor);
    m_label->setPalette(labelPalette);
    m_label->setText(m_current.message);

    const bool hasAction = !m_current.actionLabel.isEmpty();
    m_action->setVisible(hasAction);
    if (hasAction) {
        m_action->setText(m_current.actionLabel);
        m_action->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; border: none; font-weight: bold; padding: 4px 8px; }")
                .arg(m_current.actionColor.name(QColor::HexArgb)));
    }
    placeOnParent();
    show();
    raise();
    m_timer->start(m_current.duration);
    Q_EMIT snackBarShown(m_current.message);
}

void SnackBarHost::placeOnParent()
{
    QWidget *host = parentWidget();
    if (!host) {
        return;
    }
    const int margin = m_current.margin;
    const int width = std::max(1, host->width() - 2 * margin);
    layout()->activate();
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // The bar takes the strip at the bottom that the pages leave for it, so nothing of a page
    // lies under it, however the page is laid out.
    setStrip(height + 2 * margin);
    setGeometry(margin, std::max(0, host->height() - margin - height), width, height);
}

void SnackBarHost::setStrip(int height)
{
    if (m_strip == height) {
        return;
    }
    m_strip = height;
    Q_EMIT stripChanged(height);
}

void SnackBarHost::pressAction()
{
    const auto action = m_current.onAction;
    hideCurrentSnackBar();
    if (action) {
        action();
    }
}
