#include "lists/list_widgets.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/keyboard_focus.h"
#include "controls/menu_placement.h"
#include "controls/send_progress_view.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 24;

QLabel *whiteLabel(const QString &text, QFont font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::white);
    label->setPalette(pal);
    return label;
}

// Icon buttons over the bar, a tile or a card: no panel of the style's own (it stays painted
// after a popup menu closes and hides a white icon), a light shade while hovered or pressed.
const QString iconButtonStyle =
    QStringLiteral(
        "QToolButton { background: transparent; border: none; border-radius: %1px; padding: 4px; }"
        "QToolButton:hover, QToolButton:pressed { background: rgba(0, 0, 0, 36); }"
        "QToolButton::menu-indicator { image: none; }")
        .arg(Radius::small);

} // namespace

ListBusyOverlay::ListBusyOverlay(QWidget *page, QWidget *blurred, std::function<int()> below)
    : QWidget(page)
    , m_blurred(blurred)
    , m_below(std::move(below))
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_StyledBackground);
    setSurface(this, Surface::Veil);
    auto *centre = new QVBoxLayout(this);
    centre->addStretch(1);
    m_progress = new SendProgressView(this);
    centre->addWidget(m_progress, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    page->installEventFilter(this);
    hide();
}

void ListBusyOverlay::followSend(const QString &item)
{
    m_progress->follow(item);
}

QString ListBusyOverlay::progressText() const
{
    return m_progress->text();
}

void ListBusyOverlay::setActive(bool active)
{
    m_active = active;
    if (!active) {
        m_progress->reset();
        m_progress->follow(QString());
    }
    place();
    setVisible(active);
    if (active) {
        raise();
    }
    if (m_blurred) {
        QGraphicsBlurEffect *blur = nullptr;
        if (active) {
            blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(6);
        }
        m_blurred->setGraphicsEffect(blur);
    }
}

bool ListBusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ListBusyOverlay::place()
{
    const QRect page = parentWidget()->rect();
    setGeometry(page.adjusted(0, m_below ? m_below() : 0, 0, 0));
}

void addEmptyPageActions(EmptyStatePage *page, const QList<QWidget *> &actions)
{
    AppBar *bar = page->findChild<AppBar *>();
    if (!bar) {
        return;
    }
    for (QWidget *action : actions) {
        bar->addAction(action);
    }
    // The clock, the date and the battery stay last.
    if (auto *status = bar->findChild<TopBarStatus *>()) {
        status->setParent(nullptr);
        bar->addAction(status);
    }
}

QToolButton *makeListIconButton(IconKind icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, Colors::primary, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setObjectName(tooltip);
    button->setAutoRaise(true);
    button->setStyleSheet(iconButtonStyle);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QAction *addMenuEntry(QMenu *menu, const QString &label, const QObject *context,
                      std::function<void()> act)
{
    QAction *action = menu->addAction(label);
    QObject::connect(action, &QAction::triggered, context, std::move(act), Qt::QueuedConnection);
    return action;
}

ListTopBar::ListTopBar(const QString &title, bool withStatus, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new AppBar(title, this);
    m_bar->setTitleCentered(true);
    layout->addWidget(m_bar);
    for (QWidget **group : {&m_browsing, &m_selecting}) {
        *group = new QWidget(m_bar);
        auto *row = new QHBoxLayout(*group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_bar->addAction(*group);
    }
    m_selecting->hide();
    if (withStatus) {
        m_bar->addAction(new TopBarStatus(m_bar));
    }
}

QString ListTopBar::title() const
{
    return m_bar->title();
}

QHBoxLayout *ListTopBar::actionsOf(Mode mode) const
{
    return static_cast<QHBoxLayout *>(
        (mode == Mode::Browsing ? m_browsing : m_selecting)->layout());
}

QToolButton *ListTopBar::addIconAction(Mode mode, IconKind icon, const QString &tooltip,
                                       std::function<void()> onPressed)
{
    QToolButton *button = makeListIconButton(icon, tooltip, this);
    connect(button, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        }
    });
    addWidget(mode, button);
    return button;
}

QToolButton *
ListTopBar::addMenuAction(Mode mode, IconKind icon, const QString &tooltip,
                          const QList<std::pair<QString, std::function<void()>>> &entries)
{
    QToolButton *button = makeListIconButton(icon, tooltip, this);
    auto *menu = new QMenu(button);
    for (const auto &[label, action] : entries) {
        addMenuEntry(menu, label, menu, action);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    addWidget(mode, button);
    return button;
}

void ListTopBar::addSortMenu(const QStringList &labels,
                             const std::function<void(int index)> &chosen)
{
    if (labels.isEmpty()) {
        return;
    }
    QList<std::pair<QString, std::function<void()>>> entries;
    for (int index = 0; index < labels.size(); ++index) {
        entries.append({labels.at(index), [chosen, index] {
                            chosen(index);
                        }});
    }
    addMenuAction(Mode::Browsing, IconKind::Sort, QStringLiteral("Sort"), entries);
}

void ListTopBar::addWidget(Mode mode, QWidget *widget)
{
    QHBoxLayout *row = actionsOf(mode);
    QWidget *group = row->parentWidget();
    QLayoutItem *last = row->count() > 0 ? row->itemAt(row->count() - 1) : nullptr;
    QWidget *before = last && last->widget() ? last->widget() : group;
    widget->setParent(group);
    row->addWidget(widget);
    // Tab reads the bar as it is drawn, before the search box and the list below it, however
    // late the page adds its actions.
    placeTabStopsAfter(widget, before);
}

QToolButton *ListTopBar::action(const QString &tooltip) const
{
    for (QWidget *group : {m_browsing, m_selecting}) {
        for (QToolButton *button : group->findChildren<QToolButton *>()) {
            if (button->toolTip() == tooltip) {
                return button;
            }
        }
    }
    return nullptr;
}

void ListTopBar::showMode(Mode mode, int selectedCount)
{
    const bool selecting = mode == Mode::Selecting;
    m_bar->setTitle(selecting ? QStringLiteral("%1 selected").arg(selectedCount) : m_title);
    m_browsing->setVisible(!selecting);
    m_selecting->setVisible(selecting);
}

NoResultsView::NoResultsView(const QString &line, std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
{
    const bool compact = !onClear;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, compact ? 16 : 32, 16, 16);
    layout->setSpacing(12);
    if (!compact) {
        layout->addStretch(1);
    }
    const int size = compact ? 48 : 80;
    const QColor grey(compact ? QColor(Qt::gray) : Colors::disabledText);
    auto *icon = new QLabel(this);
    icon->setPixmap(makeIcon(IconKind::SearchOff, grey, size).pixmap(size, size));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_line = new QLabel(line, this);
    m_line->setTextFormat(Qt::PlainText);
    m_line->setWordWrap(true);
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setFont(compact ? appFont(16) : appFont(18, QFont::Bold));
    if (compact) {
        QPalette pal = m_line->palette();
        pal.setColor(QPalette::WindowText, grey);
        m_line->setPalette(pal);
    }
    layout->addWidget(m_line);

    if (!compact) {
        auto *hint = new QLabel(QStringLiteral("Try adjusting your search terms"), this);
        hint->setTextFormat(Qt::PlainText);
        hint->setAlignment(Qt::AlignCenter);
        hint->setFont(appFont(14));
        QPalette pal = hint->palette();
        pal.setColor(QPalette::WindowText, grey);
        hint->setPalette(pal);
        layout->addWidget(hint);

        m_clear = new QPushButton(QStringLiteral("Clear Search"), this);
        m_clear->setObjectName(QStringLiteral("clearSearch"));
        m_clear->setCursor(Qt::PointingHandCursor);
        m_clear->setFont(appFont(14, QFont::Bold));
        setActionLook(m_clear, ActionFill::Secondary, ActionSize::Regular);
        connect(m_clear, &QPushButton::clicked, this,
                [onClear = std::move(onClear)] { onClear(); });
        layout->addWidget(m_clear, 0, Qt::AlignHCenter);
        layout->addStretch(2);
    }
}

QString NoResultsView::line() const
{
    return m_line->text();
}

ListTile::ListTile(ListTileSpec spec, std::function<void()> onLongPress,
                   std::function<void()> onToggle, const ScreenTimerFactory &timers,
                   QWidget *parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
    , m_onLongPress(std::move(onLongPress))
    , m_onToggle(std::move(onToggle))
{
    setToolTip(plainToolTip(m_spec.title));
    setCursor(Qt::PointingHandCursor);
    // A Tab stop before its menu, that Enter or Space presses as a tap does.
    setFocusPolicy(Qt::TabFocus);
    markFocusRing(this);
    if (timers) {
        m_pressTimer = timers([this] { longPressed(); });
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);

    m_check = new QCheckBox(this);
    m_check->setCursor(Qt::PointingHandCursor);
    m_check->hide();
    connect(m_check, &QCheckBox::clicked, this, [this] {
        if (m_onToggle) {
            m_onToggle();
        }
    });
    row->addWidget(m_check);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    if (m_spec.titleIcon) {
        auto *icon = new QLabel(this);
        icon->setPixmap(makeIcon(*m_spec.titleIcon, Colors::white, 20).pixmap(20, 20));
        titleRow->addWidget(icon);
    }
    auto *title = new ElidedLabel(m_spec.title, this);
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setFont(appFont(17, QFont::Bold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, Colors::white);
    title->setPalette(pal);
    titleRow->addWidget(title, 1);
    if (!m_spec.badge.isEmpty()) {
        QLabel *badge = whiteLabel(m_spec.badge, appFont(12, QFont::Bold), this);
        setBadgeLook(badge, BadgeFill::Secondary);
        titleRow->addWidget(badge);
    }
    texts->addLayout(titleRow);
    QLabel *subtitle = whiteLabel(m_spec.subtitle, appFont(14), this);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    if (!m_spec.menu.isEmpty()) {
        m_menuButton = new QToolButton(this);
        m_menuButton->setIcon(makeIcon(IconKind::MoreVert, Colors::white, iconSize));
        m_menuButton->setIconSize(QSize(iconSize, iconSize));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setStyleSheet(iconButtonStyle);
        m_menuButton->setCursor(Qt::PointingHandCursor);
        m_menu = new QMenu(m_menuButton);
        // A divider may end the menu.
        m_menu->setSeparatorsCollapsible(false);
        for (const auto &[label, action] : std::as_const(m_spec.menu)) {
            if (label.isEmpty()) {
                m_menu->addSeparator();
                continue;
            }
            addMenuEntry(m_menu, label, this, action);
        }
        m_menuButton->setMenu(m_menu);
        keepMenuInsideWindow(m_menuButton);
        row->addWidget(m_menuButton);
    }
}

ListTile::~ListTile() = default;

void ListTile::setSelectionState(bool selecting, bool checked)
{
    m_selecting = selecting;
    m_check->setVisible(selecting);
    m_check->setChecked(checked);
    if (m_menuButton) {
        m_menuButton->setVisible(!selecting);
    }
}

bool ListTile::triggerMenu(const QString &label)
{
    if (!m_menu) {
        return false;
    }
    for (QAction *action : m_menu->actions()) {
        if (!action->isSeparator() && action->text() == label) {
            action->trigger();
            return true;
        }
    }
    return false;
}

void ListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_spec.color);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ListTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressing = true;
    m_longPressed = false;
    if (m_pressTimer && !m_selecting) {
        m_pressTimer->start(longPressDelay, false);
    }
    event->accept();
}

void ListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressing = false;
    if (m_pressTimer) {
        m_pressTimer->stop();
    }
    event->accept();
    if (m_longPressed || !rect().contains(event->position().toPoint())) {
        return;
    }
    activate();
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    if (!isPressKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    activate();
}

// A tap, or Space/Enter: toggles the tile while selecting, opens it otherwise.
void ListTile::activate()
{
    if (m_selecting) {
        if (m_onToggle) {
            m_onToggle();
        }
    } else if (m_spec.onTap) {
        m_spec.onTap();
    }
}

void ListTile::longPressed()
{
    // Without a long-press action the press stays a tap.
    if (!m_pressing || m_selecting || !m_onLongPress) {
        return;
    }
    m_longPressed = true;
    if (m_onLongPress) {
        m_onLongPress();
    }
}
