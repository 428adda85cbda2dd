#include "navigator.h"

#include "navigator_p.h"
#include "snack_bar_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNavigator, "tundro.ui.navigator")

namespace {

constexpr int dialogHorizontalInset = 40;
constexpr int dialogVerticalInset = 24;

QCoro::Task<QVariant> noResult()
{
    co_return QVariant();
}

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

void RouteCompletion::finish(const QVariant &result)
{
    Q_EMIT completed(result);
    deleteLater();
}

DialogBarrier::DialogBarrier(QWidget *content, const DialogOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    m_chosen = content->focusWidget();
    content->setParent(this);
    content->show();
    layoutContent();
}

void DialogBarrier::focusContent()
{
    QWidget *chosen = m_content->focusWidget();
    if (!isInside(chosen, m_content) || !chosen->isVisibleTo(this)) {
        chosen = m_chosen;
    }
    if (!isInside(chosen, m_content) || !chosen->isVisibleTo(this)) {
        const QList<QWidget *> candidates = focusableWidgets();
        chosen = candidates.isEmpty() ? nullptr : candidates.first();
    }
    if (chosen) {
        chosen->setFocus(Qt::PopupFocusReason);
    } else {
        setFocus(Qt::PopupFocusReason);
    }
}

bool DialogBarrier::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    return QWidget::event(event);
}

void DialogBarrier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrierColor);
}

void DialogBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_options.barrierDismissible &&
        !m_content->geometry().contains(event->position().toPoint())) {
        Q_EMIT dismissRequested();
    }
}

void DialogBarrier::keyPressEvent(QKeyEvent *event)
{
    // Keys the dialog does not use stop here, so that they never reach the pages below.
    event->accept();
    if (event->key() == Qt::Key_Escape &&
        (m_options.barrierDismissible || m_options.escapeDismissible)) {
        Q_EMIT dismissRequested();
    }
}

void DialogBarrier::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

bool DialogBarrier::focusNextPrevChild(bool next)
{
    const QList<QWidget *> candidates = focusableWidgets();
    if (candidates.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype current = candidates.indexOf(window()->focusWidget());
    qsizetype target = 0;
    if (current < 0) {
        target = next ? 0 : candidates.size() - 1;
    } else {
        target = (current + (next ? 1 : candidates.size() - 1)) % candidates.size();
    }
    candidates.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogBarrier::layoutContent()
{
    const QRect available = rect().adjusted(dialogHorizontalInset, dialogVerticalInset,
                                            -dialogHorizontalInset, -dialogVerticalInset);
    const QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    int width = m_options.widthFraction > 0 ? qRound(this->width() * m_options.widthFraction)
                                            : hint.width();
    // A share of a narrow window never cuts what the dialog's rows need (a label beside a long
    // date); only the window's own width does.
    width = std::max(width, m_content->minimumSizeHint().width());
    width = std::clamp(width, m_content->minimumWidth(), m_content->maximumWidth());
    width = std::max(1, std::min(width, available.width()));
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
    height = std::clamp(height, m_content->minimumHeight(), m_content->maximumHeight());
    height = std::max(1, std::min(height, available.height()));
    QRect geometry(0, 0, width, height);
    geometry.moveCenter(rect().center());
    m_content->setGeometry(geometry);
}

QList<QWidget *> DialogBarrier::focusableWidgets() const
{
    QList<QWidget *> result;
    for (QWidget *w = m_content->nextInFocusChain(); w && w != m_content;
         w = w->nextInFocusChain()) {
        if (m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(m_content) && !result.contains(w)) {
            result.append(w);
        }
        if (w == this) {
            break;
        }
    }
    if ((m_content->focusPolicy() & Qt::TabFocus) && m_content->isEnabled()) {
        result.prepend(m_content);
    }
    return result;
}

PageScroll::PageScroll(QWidget *page, QWidget *navigator)
    : QObject(page)
    , m_page(page)
    , m_down(new QScrollBar(Qt::Vertical, navigator))
    , m_across(new QScrollBar(Qt::Horizontal, navigator))
{
    for (QScrollBar *bar : {m_down.data(), m_across.data()}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, &PageScroll::move);
    }
    page->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { showFocused(now); });
}

PageScroll::~PageScroll()
{
    delete m_down;
    delete m_across;
}

PageScroll *PageScroll::of(const QWidget *page)
{
    return page->findChild<PageScroll *>(QString(), Qt::FindDirectChildrenOnly);
}

void PageScroll::place(const QRect &room)
{
    m_room = room;
    if (!m_down || !m_across) {
        return;
    }
    const QSize need = m_page->minimumSizeHint()
                           .expandedTo(m_page->minimumSize())
                           .boundedTo(m_page->maximumSize())
                           .expandedTo(QSize(0, 0));
    // The room less the bar that the other direction needs, when it needs one.
    const int barWidth = m_down->sizeHint().width();
    const int barHeight = m_across->sizeHint().height();
    bool down = need.height() > room.height();
    const bool across = need.width() > room.width() - (down ? barWidth : 0);
    down = need.height() > room.height() - (across ? barHeight : 0);
    const QSize shown(std::max(0, room.width() - (down ? barWidth : 0)),
                      std::max(0, room.height() - (across ? barHeight : 0)));
    const QSize size = shown.expandedTo(need);

    m_placing = true;
    m_down->setRange(0, size.height() - shown.height());
    m_down->setPageStep(std::max(1, shown.height()));
    m_down->setSingleStep(std::max(1, shown.height() / 20));
    m_down->setGeometry(room.right() + 1 - barWidth, room.top(), barWidth, shown.height());
    m_across->setRange(0, size.width() - shown.width());
    m_across->setPageStep(std::max(1, shown.width()));
    m_across->setSingleStep(std::max(1, shown.width() / 20));
    m_across->setGeometry(room.left(), room.bottom() + 1 - barHeight, shown.width(), barHeight);
    m_placing = false;
    if (m_page->size() != size) {
        m_page->resize(size);
    }
    move();
    showBars();
    // The control in use stays in view as the room shrinks (a snack bar takes its strip).
    showFocused(QApplication::focusWidget());
}

void PageScroll::raiseBars()
{
    for (QScrollBar *bar : {m_down.data(), m_across.data()}) {
        if (bar) {
            bar->raise();
        }
    }
}

void PageScroll::move()
{
    if (!m_placing && m_down && m_across) {
        m_page->move(m_room.topLeft() - QPoint(m_across->value(), m_down->value()));
    }
}

void PageScroll::showBars()
{
    for (QScrollBar *bar : {m_down.data(), m_across.data()}) {
        if (bar) {
            bar->setVisible(!m_page->isHidden() && bar->maximum() > 0);
        }
    }
}

void PageScroll::showFocused(QWidget *focused)
{
    if (!focused || !m_down || !m_across || !m_page->isAncestorOf(focused) ||
        !m_page->isVisible()) {
        return;
    }
    // Where the control lies in the page, with a little room around it, brought into the part
    // of the page that shows.
    constexpr int margin = 8;
    const QRect control(focused->mapTo(m_page, QPoint(0, 0)), focused->size());
    const auto bring = [](QScrollBar *bar, int from, int length, int shown) {
        if (bar->maximum() <= 0) {
            return;
        }
        int value = bar->value();
        if (from + length > value + shown) {
            value = from + length - shown;
        }
        value = std::min(value, from);
        bar->setValue(value);
    };
    bring(m_down, control.top() - margin, control.height() + 2 * margin,
          m_room.height() - (m_across->maximum() > 0 ? m_across->height() : 0));
    bring(m_across, control.left() - margin, control.width() + 2 * margin,
          m_room.width() - (m_down->maximum() > 0 ? m_down->width() : 0));
}

bool PageScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_page) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // What the page needs may have changed: it is placed again once its layout is.
        QMetaObject::invokeMethod(
            this, [this] { place(m_room); }, Qt::QueuedConnection);
        break;
    case QEvent::Show:
    case QEvent::Hide:
        showBars();
        break;
    case QEvent::Wheel: {
        // A wheel that nothing in the page took scrolls the page, as a scroll area would.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const bool sideways = wheel->angleDelta().x() != 0 && wheel->angleDelta().y() == 0;
        QScrollBar *bar = sideways || m_down->maximum() <= 0 ? m_across : m_down;
        if (bar && bar->maximum() > 0) {
            QCoreApplication::sendEvent(bar, event);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_snackBarHost(new SnackBarHost(this))
{
    connect(m_snackBarHost, &SnackBarHost::stripChanged, this, &Navigator::layoutRoutes);
}

// Routes still open never complete: their widgets and completions go with the navigator.
Navigator::~Navigator() = default;

Navigator *Navigator::of(const QWidget *context)
{
    for (QWidget *w = const_cast<QWidget *>(context); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

void Navigator::setRoutes(RouteTable routes)
{
    m_routeTable = std::move(routes);
}

void Navigator::setBackground(QWidget *background)
{
    if (m_background == background) {
        return;
    }
    if (m_background) {
        m_background->deleteLater();
    }
    m_background = background;
    if (background) {
        background->setParent(this);
        background->setGeometry(rect());
        background->show();
    }
    restack();
}

void Navigator::setRoot(QWidget *page)
{
    while (!m_routes.empty()) {
        closeRouteAt(int(m_routes.size()) - 1, QVariant());
    }
    // The root's own result is never awaited.
    addRoute(page, page, QStringLiteral("/"), false);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, QString name)
{
    return awaitCompletion(addRoute(page, page, std::move(name), false));
}

QWidget *Navigator::buildNamed(const QString &name, const QVariant &argument)
{
    RouteTable::Built built = m_routeTable.build(name, argument);
    if (!built.page) {
        qCCritical(lcNavigator).noquote() << built.error;
        Q_EMIT routeFailed(name, built.error);
    }
    return built.page;
}

QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant argument)
{
    QWidget *page = buildNamed(name, argument);
    if (!page) {
        return noResult();
    }
    return push(page, std::move(name));
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget *page, QString name, QVariant resultForOld)
{
    const int old = int(m_routes.size()) - 1;
    RouteCompletion *completion = addRoute(page, page, std::move(name), false);
    if (old >= 0) {
        closeRouteAt(old, resultForOld);
    }
    return awaitCompletion(completion);
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(QString name, QVariant argument,
                                                      QVariant resultForOld)
{
    QWidget *page = buildNamed(name, argument);
    if (!page) {
        return noResult();
    }
    return pushReplacement(page, std::move(name), std::move(resultForOld));
}

QCoro::Task<QVariant> Navigator::replaceRoute(const QWidget *routeWidget, QWidget *page,
                                              QString name, QVariant resultForOld)
{
    const int index = indexOf(routeWidget);
    if (index < 0) {
        qCWarning(lcNavigator) << "replaceRoute ignored: no route shows the widget";
        delete page;
        return noResult();
    }
    RouteCompletion *completion = insertRoute(index + 1, page, page, std::move(name), false);
    closeRouteAt(index, resultForOld);
    return awaitCompletion(completion);
}

QCoro::Task<QVariant> Navigator::replaceRouteNamed(const QWidget *routeWidget, QString name,
                                                   QVariant argument, QVariant resultForOld)
{
    if (indexOf(routeWidget) < 0) {
        qCWarning(lcNavigator).noquote() << "replaceRoute ignored: no route shows the widget";
        return noResult();
    }
    QWidget *page = buildNamed(name, argument);
    if (!page) {
        return noResult();
    }
    return replaceRoute(routeWidget, page, std::move(name), std::move(resultForOld));
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget *content, DialogOptions options)
{
    auto *barrier = new DialogBarrier(content, options, this);
    RouteCompletion *completion = addRoute(content, barrier, QString(), true);
    connect(barrier, &DialogBarrier::dismissRequested, this,
            [this, barrier] { removeRoute(barrier->content()); });
    barrier->focusContent();
    return awaitCompletion(completion);
}

bool Navigator::pop(QVariant result)
{
    if (m_routes.size() <= 1) {
        qCWarning(lcNavigator) << "pop ignored: the first route is never popped";
        return false;
    }
    closeRouteAt(int(m_routes.size()) - 1, result);
    return true;
}

bool Navigator::maybePop()
{
    if (m_routes.empty()) {
        return false;
    }
    if (const auto &handler = m_routes.back().backHandler) {
        const auto run = handler; // the handler may close its own route
        run();
        return true;
    }
    return pop();
}

void Navigator::popUntil(const QString &name)
{
    while (m_routes.size() > 1 && m_routes.back().name != name) {
        closeRouteAt(int(m_routes.size()) - 1, QVariant());
    }
}

bool Navigator::removeRoute(const QWidget *routeWidget, QVariant result)
{
    const int index = indexOf(routeWidget);
    if (index < 0 || m_routes.size() <= 1) {
        return false;
    }
    closeRouteAt(index, result);
    return true;
}

void Navigator::setBackHandler(const QWidget *routeWidget, std::function<void()> handler)
{
    const int index = indexOf(routeWidget);
    if (index >= 0) {
        m_routes[std::size_t(index)].backHandler = std::move(handler);
    }
}

void Navigator::setLeaveHandler(const QWidget *routeWidget, LeaveHandler leave)
{
    const int index = indexOf(routeWidget);
    if (index < 0) {
        return;
    }
    Route &route = m_routes[std::size_t(index)];
    route.backHandler = [leave] {
        leave();
    };
    route.leaveHandler = std::move(leave);
}

QCoro::Task<bool> Navigator::mayCloseWindow()
{
    const QPointer<Navigator> self(this);
    QList<QPointer<QWidget>> fromTheTop;
    for (auto route = m_routes.crbegin(); route != m_routes.crend(); ++route) {
        fromTheTop.append(route->content);
    }
    for (const QPointer<QWidget> &widget : std::as_const(fromTheTop)) {
        if (!self) {
            co_return false;
        }
        const int index = indexOf(widget);
        if (index <= 0 || !m_routes[std::size_t(index)].leaveHandler) {
            continue;
        }
        const LeaveHandler leave = m_routes[std::size_t(index)].leaveHandler;
        QCoro::Task<> leaving = leave();
        co_await std::move(leaving);
        if (!self || indexOf(widget) >= 0) {
            qCInfo(lcNavigator) << "The window stays open: a page was not left";
            co_return false;
        }
    }
    co_return true;
}

bool Navigator::isOpen(const QWidget *widget)
{
    const Navigator *navigator = widget ? of(widget) : nullptr;
    if (!navigator) {
        return false;
    }
    for (const QWidget *w = widget; w && w != navigator; w = w->parentWidget()) {
        if (navigator->indexOf(w) >= 0) {
            return true;
        }
    }
    return false;
}

QWidget *Navigator::currentWidget() const
{
    return m_routes.empty() ? nullptr : m_routes.back().content.data();
}

QString Navigator::currentRouteName() const
{
    return m_routes.empty() ? QString() : m_routes.back().name;
}

bool Navigator::isDialogOpen() const
{
    return std::any_of(m_routes.cbegin(), m_routes.cend(),
                       [](const Route &route) { return route.isDialog; });
}

QList<QWidget *> Navigator::routeWidgets() const
{
    QList<QWidget *> widgets;
    for (const Route &route : m_routes) {
        widgets.append(route.content.data());
    }
    return widgets;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Route &route : m_routes) {
        names.append(route.name);
    }
    return names;
}

QRect Navigator::pageRect() const
{
    return rect().adjusted(0, 0, 0, -std::min(m_snackBarHost->stripHeight(), height()));
}

void Navigator::resizeEvent(QResizeEvent *)
{
    if (m_background) {
        m_background->setGeometry(rect());
    }
    layoutRoutes();
}

void Navigator::layoutRoutes()
{
    const QRect area = pageRect();
    for (const Route &route : m_routes) {
        if (PageScroll *scroll = route.isDialog ? nullptr : PageScroll::of(route.frame)) {
            scroll->place(area);
        } else {
            route.frame->setGeometry(area);
        }
    }
}

RouteCompletion *Navigator::addRoute(QWidget *content, QWidget *frame, QString name, bool isDialog)
{
    return insertRoute(int(m_routes.size()), content, frame, std::move(name), isDialog);
}

RouteCompletion *Navigator::insertRoute(int index, QWidget *content, QWidget *frame, QString name,
                                        bool isDialog)
{
    auto *completion = new RouteCompletion(this);
    // The control the page gave the focus before it was pushed: taking the page in clears it.
    const QPointer<QWidget> chosen = content->focusWidget();
    frame->setParent(this);
    if (isDialog) {
        frame->setGeometry(pageRect());
    } else {
        PageScroll *scroll = PageScroll::of(frame);
        (scroll ? scroll : new PageScroll(frame, this))->place(pageRect());
    }
    m_routes.insert(m_routes.begin() + index,
                    Route{std::move(name), content, frame, isDialog, completion, {}, {}});
    restack();
    // A route placed beneath others takes the focus only once it comes to the top.
    if (!isDialog && index == int(m_routes.size()) - 1) {
        QWidget *focus = content->focusWidget();
        if (!isInside(focus, content)) {
            focus = chosen;
        }
        (isInside(focus, content) ? focus : content)->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT stackChanged();
    return completion;
}

void Navigator::closeRouteAt(int index, const QVariant &result)
{
    Route route = std::move(m_routes[std::size_t(index)]);
    m_routes.erase(m_routes.begin() + index);
    route.frame->hide();
    route.frame->deleteLater();
    restack();
    if (index == int(m_routes.size()) && !m_routes.empty()) {
        const Route &top = m_routes.back();
        if (top.isDialog) {
            static_cast<DialogBarrier *>(top.frame)->focusContent();
        } else if (top.content) {
            QWidget *focus = top.content->focusWidget();
            (isInside(focus, top.content) ? focus : top.content.data())
                ->setFocus(Qt::OtherFocusReason);
        }
    }
    route.completion->finish(result);
    Q_EMIT stackChanged();
}

int Navigator::indexOf(const QWidget *routeWidget) const
{
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        if (routeWidget &&
            (m_routes[i].content == routeWidget || m_routes[i].frame == routeWidget)) {
            return int(i);
        }
    }
    return -1;
}

void Navigator::restack()
{
    if (m_background) {
        m_background->lower();
    }
    int topPage = -1;
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (!m_routes[std::size_t(i)].isDialog) {
            topPage = i;
            break;
        }
    }
    for (int i = 0; i < int(m_routes.size()); ++i) {
        const Route &route = m_routes[std::size_t(i)];
        route.frame->setVisible(i >= topPage);
        route.frame->raise();
        if (PageScroll *scroll = route.isDialog ? nullptr : PageScroll::of(route.frame)) {
            scroll->raiseBars();
        }
    }
    m_snackBarHost->raise();
}

QCoro::Task<QVariant> Navigator::awaitCompletion(RouteCompletion *completion)
{
    const std::optional<QVariant> result =
        co_await qCoro(completion, &RouteCompletion::completed, std::chrono::milliseconds(-1));
    co_return result.value_or(QVariant());
}
