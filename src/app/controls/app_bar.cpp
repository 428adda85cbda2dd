#include "controls/app_bar.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/close_action.h"
#include "controls/keyboard_focus.h"
#include "controls/shadow_effect.h"

#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    m_layout = layout;
    layout->setContentsMargins(8, 0, 8, 0);
    // The bar takes the width it is given; what its row needs decides only how it is shared.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setSpacing(8);

    m_back = new QToolButton(this);
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(tr("Back"));
    m_back->setAutoRaise(true);
    m_back->setFont(appFont(22, QFont::Bold));
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_backAction) {
            m_backAction();
        } else {
            closeTopRoute(this);
        }
    });
    layout->addWidget(m_back);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(appFont(16, QFont::Bold));
    setTitleColor(Colors::primary);
    layout->addWidget(m_title);
    layout->addStretch(1);

    m_titleRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    layout->addLayout(m_actions);

    auto *shadow = new ShadowEffect(this); // the bar fills its whole rectangle
    shadow->setBlurRadius(15);
    shadow->setOffset({0, 3});
    shadow->setColor(Colors::shadow);
    setGraphicsEffect(shadow);
}

AppBar::~AppBar()
{
    // The row deletes the space while it holds it.
    if (m_layout->indexOf(m_titleRoom) < 0) {
        delete m_titleRoom;
    }
}

QString AppBar::title() const
{
    return m_title->text();
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->adjustSize();
    placeCenteredTitle();
}

void AppBar::addAction(QWidget *widget)
{
    QLayoutItem *last =
        m_actions->count() > 0 ? m_actions->itemAt(m_actions->count() - 1) : nullptr;
    QWidget *before = last && last->widget() ? last->widget() : shownTitle();
    m_actions->addWidget(widget);
    // Tab reads the bar as it is drawn: an action comes after the stops before it and before
    // the page below, however late it was given.
    placeTabStopsAfter(widget, before);
}

void AppBar::setBackAction(std::function<void()> action)
{
    m_backAction = std::move(action);
}

void AppBar::setLeading(QWidget *widget)
{
    m_hasLeading = true;
    m_back->hide();
    m_layout->insertWidget(0, widget);
}

void AppBar::addAfterBack(QWidget *widget)
{
    m_layout->insertWidget(m_layout->indexOf(m_back) + 1, widget);
}

void AppBar::setTitleFont(const QFont &font)
{
    m_title->setFont(font);
    m_title->adjustSize();
    placeCenteredTitle();
}

void AppBar::setTitleWidget(QWidget *widget)
{
    QWidget *old = shownTitle();
    const int index = m_layout->indexOf(old);
    if (index >= 0) {
        m_layout->removeWidget(old);
    }
    old->hide();
    if (m_titleWidget) {
        m_titleWidget->deleteLater();
    }
    m_titleWidget = widget;
    widget->setParent(this);
    if (index >= 0) {
        m_layout->insertWidget(index, widget);
    }
    widget->show();
    // Tab reads the bar as it is drawn: a title control comes before the actions after it,
    // however late it was given.
    if (QLayoutItem *item = m_actions->itemAt(0); item && item->widget()) {
        QWidget *before = item->widget()->previousInFocusChain();
        if (before != widget && !widget->isAncestorOf(before)) {
            QWidget::setTabOrder(before, widget);
        }
    }
    // Its size changes with what it shows; a centred title then moves to the middle again.
    widget->installEventFilter(this);
    placeCenteredTitle();
}

bool AppBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleWidget && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, &AppBar::placeCenteredTitle, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *AppBar::shownTitle() const
{
    return m_titleWidget ? m_titleWidget : static_cast<QWidget *>(m_title);
}

void AppBar::setTitleColor(const QColor &color)
{
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, color);
    m_title->setPalette(pal);
    // Under the application's style rules a palette alone does not hold for a label (a rule of
    // a page around the bar names the text colour): the title states its colour as the back
    // arrow does, drawn alike so that a bar of another colour keeps both readable.
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    m_back->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(color.name()));
}

QColor AppBar::titleColor() const
{
    return m_title->palette().color(QPalette::WindowText);
}

void AppBar::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void AppBar::setTitleCentered(bool centered)
{
    if (m_titleCentered == centered) {
        return;
    }
    m_titleCentered = centered;
    if (centered) {
        // The title leaves the row, and a space as wide as the title keeps its place in it, so
        // that crowded actions give way before the title is cut.
        const int index = m_layout->indexOf(shownTitle());
        m_layout->removeWidget(shownTitle());
        m_layout->insertSpacerItem(index, m_titleRoom);
        placeCenteredTitle();
    } else {
        m_layout->removeItem(m_titleRoom);
        m_layout->insertWidget(m_layout->indexOf(m_back) + 1, shownTitle());
    }
}

void AppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCenteredTitle();
}

void AppBar::placeCenteredTitle()
{
    if (!m_titleCentered) {
        return;
    }
    QWidget *title = shownTitle();
    const QSize size = title->sizeHint();
    // The row puts no spacing beside a space: the room holds the gap before the actions too.
    // It insists on the title's width while the bar has room for the title and the actions
    // at their smallest, so that the actions give way first; a bar too narrow for both
    // never widens its page.
    const int spacing = m_layout->spacing();
    const QMargins margins = m_layout->contentsMargins();
    int ahead = 0;
    for (int i = 0; i < m_layout->indexOf(m_titleRoom); ++i) {
        const QWidget *before = m_layout->itemAt(i)->widget();
        if (before && before->isVisible()) {
            ahead += before->sizeHint().width() + spacing;
        }
    }
    const int needed = margins.left() + ahead + size.width() + spacing +
                       m_actions->minimumSize().width() + margins.right();
    const QSizePolicy::Policy policy =
        needed <= width() ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    if (m_titleRoom->sizeHint().width() != size.width() + spacing ||
        m_titleRoom->sizePolicy().horizontalPolicy() != policy) {
        m_titleRoom->changeSize(size.width() + spacing, 0, policy, QSizePolicy::Minimum);
        m_layout->invalidate();
    }
    // In the middle of the bar, moved left (then cut) where it would run under the actions or
    // over what the bar starts with.
    const QRect actions = m_actions->geometry();
    const int right =
        actions.isValid() && !actions.isEmpty() ? actions.left() - spacing : width() - spacing;
    // Right of whatever shown widget the row holds before the title's room.
    int leftmost = spacing;
    for (int i = 0; i < m_layout->indexOf(m_titleRoom); ++i) {
        const QWidget *before = m_layout->itemAt(i)->widget();
        if (before && before->isVisible()) {
            leftmost = std::max(leftmost, before->geometry().right() + 1 + spacing);
        }
    }
    const int x = std::max(leftmost, std::min((width() - size.width()) / 2, right - size.width()));
    const int w = std::max(0, std::min(size.width(), right - x));
    title->setGeometry(x, (height() - size.height()) / 2, w, size.height());
}

bool AppBar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The actions were laid out anew (one of them shown, hidden or resized).
    if (event->type() == QEvent::LayoutRequest) {
        placeCenteredTitle();
    }
    return handled;
}

void AppBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The back button shows when the page is not the first route.
    bool firstRoute = true;
    if (const Navigator *navigator = Navigator::of(this)) {
        const QList<QWidget *> routes = navigator->routeWidgets();
        for (qsizetype i = 0; i < routes.size(); ++i) {
            if (routes[i] == this || routes[i]->isAncestorOf(this)) {
                firstRoute = i == 0;
                break;
            }
        }
    }
    m_back->setVisible(!firstRoute && !m_hasLeading);
}

void AppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background.isValid() ? m_background : Colors::secondary);
    painter.setPen(QPen(Colors::black, 2.5));
    painter.drawLine(QPointF(0, height() - 1.25), QPointF(width(), height() - 1.25));
}
