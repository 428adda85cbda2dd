#include "large_screens/home/home_large.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "class_services/taken_exam.h"
#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/shadow_effect.h"
#include "controls/top_bar_status.h"
#include "db_services/app_local_store.h"
#include "db_services/store_notices.h"
#include "large_screens/home/feedback_page.h"
#include "large_screens/home/profile.h"
#include "large_screens/home/update_checker.h"
#include "large_screens/home/update_dialogs.h"
#include "lists/uploaded_exams_page.h"
#include "practices/downloaded_practices.h"
#include "practices/uploaded_practices_page.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <cmath>
#include <numbers>

Q_LOGGING_CATEGORY(lcHome, "tundro.home")

namespace {

constexpr int optionsSize = 56;
constexpr int optionsMargin = 24;
constexpr qreal rockTurns = 0.05; // the warning rocks between -0.05 and +0.05 of a turn

// A rounded warning triangle with an exclamation mark.
void paintWarning(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal s = box.width();
    QPainterPath triangle;
    triangle.moveTo(box.left() + s * 0.5, box.top() + s * 0.08);
    triangle.lineTo(box.left() + s * 0.95, box.top() + s * 0.88);
    triangle.lineTo(box.left() + s * 0.05, box.top() + s * 0.88);
    triangle.closeSubpath();
    painter.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    painter.drawPath(triangle);
    painter.setPen(QPen(Colors::white, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.left() + s * 0.5, box.top() + s * 0.36),
                     QPointF(box.left() + s * 0.5, box.top() + s * 0.6));
    painter.drawPoint(QPointF(box.left() + s * 0.5, box.top() + s * 0.74));
}

// A star burst: a twelve-pointed star.
void paintStarBurst(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.72;
    QPainterPath star;
    constexpr int points = 12;
    for (int i = 0; i < points * 2; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = std::numbers::pi * i / points - std::numbers::pi / 2;
        const QPointF p(centre.x() + radius * std::cos(angle),
                        centre.y() + radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(p);
        } else {
            star.lineTo(p);
        }
    }
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(star);
}

enum class MenuIcon { Feedback, Delete, SystemUpdate };

void paintMenuIcon(QPainter &painter, MenuIcon kind, const QRectF &box, const QColor &color)
{
    const qreal s = box.width();
    const qreal x = box.left();
    const qreal y = box.top();
    painter.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case MenuIcon::Feedback: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(x + s * 0.1, y + s * 0.12, s * 0.8, s * 0.58), s * 0.08,
                              s * 0.08);
        bubble.moveTo(x + s * 0.25, y + s * 0.7);
        bubble.lineTo(x + s * 0.2, y + s * 0.9);
        bubble.lineTo(x + s * 0.42, y + s * 0.7);
        painter.drawPath(bubble);
        painter.drawLine(QPointF(x + s * 0.5, y + s * 0.24), QPointF(x + s * 0.5, y + s * 0.46));
        painter.drawPoint(QPointF(x + s * 0.5, y + s * 0.58));
        break;
    }
    case MenuIcon::Delete:
        painter.drawRect(QRectF(x + s * 0.25, y + s * 0.3, s * 0.5, s * 0.6));
        painter.drawLine(QPointF(x + s * 0.15, y + s * 0.22), QPointF(x + s * 0.85, y + s * 0.22));
        painter.drawLine(QPointF(x + s * 0.4, y + s * 0.12), QPointF(x + s * 0.6, y + s * 0.12));
        break;
    case MenuIcon::SystemUpdate:
        painter.drawRoundedRect(QRectF(x + s * 0.25, y + s * 0.06, s * 0.5, s * 0.88), s * 0.06,
                                s * 0.06);
        painter.drawLine(QPointF(x + s * 0.5, y + s * 0.3), QPointF(x + s * 0.5, y + s * 0.66));
        painter.drawLine(QPointF(x + s * 0.38, y + s * 0.54), QPointF(x + s * 0.5, y + s * 0.66));
        painter.drawLine(QPointF(x + s * 0.62, y + s * 0.54), QPointF(x + s * 0.5, y + s * 0.66));
        break;
    }
}

// A small painted pictogram.
class PaintedIcon final : public QWidget
{
public:
    PaintedIcon(std::function<void(QPainter &, const QRectF &)> paint, int size,
                QWidget *parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_paint;
};

// Lays its items out in rows that wrap when the width runs out; each row is centred.
class CentredFlowLayout final : public QLayout
{
public:
    CentredFlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~CentredFlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0)) {
            delete item;
        }
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items) {
            if (!item->isEmpty()) {
                size = size.expandedTo(item->minimumSize());
            }
        }
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect &rect, bool place) const
    {
        int y = rect.y();
        QList<QLayoutItem *> row;
        int rowWidth = 0;
        int rowHeight = 0;
        const auto flush = [&] {
            int x = rect.x() + std::max(0, (rect.width() - rowWidth) / 2);
            for (QLayoutItem *item : row) {
                const QSize hint = item->sizeHint();
                if (place) {
                    item->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
                }
                x += hint.width() + m_gap;
            }
            if (!row.isEmpty()) {
                y += rowHeight + m_gap;
            }
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        };
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty()) {
                continue;
            }
            const QSize hint = item->sizeHint();
            const int needed = row.isEmpty() ? hint.width() : rowWidth + m_gap + hint.width();
            if (!row.isEmpty() && needed > rect.width()) {
                flush();
            }
            rowWidth = row.isEmpty() ? hint.width() : rowWidth + m_gap + hint.width();
            rowHeight = std::max(rowHeight, hint.height());
            row.append(item);
        }
        flush();
        return std::max(0, y - rect.y() - m_gap);
    }

    QList<QLayoutItem *> m_items;
    int m_gap = 0;
};

// A round avatar that opens the profile when clicked.
class Avatar final : public QLabel
{
public:
    Avatar(const QString &initial, std::function<void()> onClick, QWidget *parent)
        : QLabel(initial, parent)
        , m_onClick(std::move(onClick))
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px;"
                                     " font-weight: bold; font-size: 18px;")
                          .arg(Colors::accent.name(), Colors::primary.name()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }

private:
    std::function<void()> m_onClick;
};

// One entry of the options menu: 48 high, an icon in secondary, a gap of 12, the text and
// optionally the new-release badge.
class MenuRow final : public QWidget
{
public:
    MenuRow(MenuIcon icon, const QString &text, bool badge, std::function<void()> onClick,
            QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover, true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(0);
        layout->addWidget(new PaintedIcon(
            [icon](QPainter &p, const QRectF &box) {
                paintMenuIcon(p, icon, box, Colors::secondary);
            },
            24, this));
        layout->addSpacing(12);
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        if (badge) {
            layout->addSpacing(6);
            auto *star = new PaintedIcon(
                [](QPainter &p, const QRectF &box) { paintStarBurst(p, box, Colors::secondary); },
                18, this);
            star->setObjectName(QStringLiteral("menuUpdateBadge"));
            layout->addWidget(star);
        }
        layout->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        if (underMouse()) {
            QPainter painter(this);
            painter.fillRect(rect(), Colors::pressedTint);
        }
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// The warning icon on the top-left corner of " Pending Submisions ": rocks with the screen's
// animation. It sits on the corner of the button, in the button's outer margin, so it never
// covers the caption.
class HomeRockingWarning final : public QWidget
{
public:
    static constexpr int iconSize = 22;

    // anchor: the drawn button; the icon is a child of the button's outer widget.
    explicit HomeRockingWarning(QWidget *anchor)
        : QWidget(anchor->parentWidget())
        , m_anchor(anchor)
    {
        setObjectName(QStringLiteral("pendingWarning"));
        setFixedSize(iconSize + 8, iconSize + 8);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        anchor->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_anchor &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void setPhase(qreal phase)
    {
        m_turns = -rockTurns + 2 * rockTurns * phase;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_turns * 360.0);
        paintWarning(painter, QRectF(-iconSize / 2.0, -iconSize / 2.0, iconSize, iconSize),
                     Colors::accent);
    }

private:
    // Centred on the anchor's top-left corner.
    void place()
    {
        move(m_anchor->geometry().topLeft() - QPoint(width() / 2, height() / 2));
        raise();
    }

    QWidget *m_anchor = nullptr;
    qreal m_turns = 0;
};

// The floating round options button, with the new-release badge on its top-right corner.
class HomeOptionsButton final : public QAbstractButton
{
public:
    static constexpr int badgeSize = 22;

    explicit HomeOptionsButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("optionsButton"));
        setToolTip(QStringLiteral("Options"));
        setCursor(Qt::PointingHandCursor);
        // Room for the badge, which overlaps the corner by 2.
        setFixedSize(optionsSize + badgeSize, optionsSize + badgeSize);
        auto *shadow = new ShadowEffect(this);
        shadow->setShapeInset(
            QMarginsF(badgeSize / 2, badgeSize / 2, badgeSize / 2, badgeSize / 2));
        shadow->setCornerRadius(optionsSize / 2.0);
        QColor shadowColor = Colors::accent;
        shadowColor.setAlphaF(0.4);
        shadow->setColor(shadowColor);
        shadow->setBlurRadius(8 + 2 * 2);
        shadow->setOffset({0, 0});
        setGraphicsEffect(shadow);
    }

    void setBadge(bool shown)
    {
        m_badge = shown;
        update();
    }
    bool hasBadge() const { return m_badge; }
    void setPhase(qreal phase)
    {
        m_badgeScale = 0.8 + 0.4 * phase;
        if (m_badge) {
            update();
        }
    }
    QRect circle() const { return QRect(badgeSize / 2, badgeSize / 2, optionsSize, optionsSize); }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(circle()).center();
        return std::hypot(d.x(), d.y()) <= optionsSize / 2.0;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF round(circle());
        QRadialGradient gradient(round.center(), round.width() / 2 * 0.85);
        QColor inner = Colors::accent;
        inner.setAlphaF(0.6);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, Colors::accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(round);
        // Three vertical dots, 28 high.
        painter.setBrush(Colors::white);
        const qreal dot = 28 / 7.0;
        for (int i = -1; i <= 1; ++i) {
            painter.drawEllipse(round.center() + QPointF(0, i * 28 / 3.0), dot, dot);
        }
        if (m_badge) {
            const qreal size = badgeSize * m_badgeScale;
            const QPointF corner(round.right() + 2 - badgeSize / 2.0,
                                 round.top() - 2 + badgeSize / 2.0);
            paintStarBurst(painter,
                           QRectF(corner.x() - size / 2, corner.y() - size / 2, size, size),
                           Colors::secondary);
        }
    }

private:
    bool m_badge = false;
    qreal m_badgeScale = 1.0;
};

HomeLarge::HomeLarge(QWidget *parent)
    : HomeLarge(UpdateChecker::defaultManifestUrl(), parent)
{}

HomeLarge::HomeLarge(QString manifestUrl, QWidget *parent)
    : QWidget(parent)
    , m_manifestUrl(std::move(manifestUrl))
{
    setObjectName(QStringLiteral("homeLarge"));
    if (BackendClient *client = appBackendClient()) {
        if (const auto user = client->currentUser()) {
            m_email = user->email;
        }
    }
    // A problem with the saved data that comes up while the dashboard is shown is told at once.
    connect(&StoreNotices::instance(), &StoreNotices::added, this, &HomeLarge::tellStoreNotices,
            Qt::QueuedConnection);

    const auto route = [](QString name) {
        return [name](HomeLarge *home) {
            if (Navigator *navigator = Navigator::of(home)) {
                navigator->pushNamed(name);
            }
        };
    };
    const auto page = [](auto make) {
        return [make](HomeLarge *home) {
            if (Navigator *navigator = Navigator::of(home)) {
                navigator->push(make());
            }
        };
    };
    m_features = {
        // First group.
        {QStringLiteral("Create Exam"), Right::Create, true, route(Routes::createExam)},
        {QStringLiteral("My Exams"), Right::Create, false, route(Routes::myTests)},
        {QStringLiteral(" Exams "), Right::Take, false, route(Routes::downloadedTests)},
        {QStringLiteral(" Pending Submisions "), Right::Take, true,
         route(Routes::pendingSubmissions)},
        {QStringLiteral(" Review Exams "), Right::Take, false, route(Routes::takenTests)},
        {QStringLiteral(" Uploaded Exams "), Right::Create, false,
         page([] { return new UploadedExamsPage; })},
        {QStringLiteral("Create Essay"), Right::Create, true, route(Routes::createEssayOnlyTest)},
        // Second group.
        {QStringLiteral("Create Assignment"), Right::Create, false,
         page([] { return new CreateAssignment; })},
        {QStringLiteral(" My Assignments "), Right::Create, false,
         page([] { return new MadeAssignments; })},
        {QStringLiteral(" Assignments "), Right::Take, false,
         page([] { return new DownloadedAssignments; })},
        {QStringLiteral(" Practices "), Right::Take, false,
         page([] { return new DownloadedPractices; })},
        {QStringLiteral("Review Assignments"), Right::Take, false,
         page([] { return new TakenAssignments; })},
        {QStringLiteral("Uploaded Assignments"), Right::Create, false,
         page([] { return new UploadedAssignmentsPage; })},
        {QStringLiteral("Uploaded Practices"), Right::Create, false,
         page([] { return new UploadedPracticesPage; })},
    };
    constexpr size_t firstGroupSize = 7;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Tundro"), this);
    buildTopBar(bar);
    layout->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addStretch(1);
    body->addWidget(buildGroup(m_features, 0, firstGroupSize));
    body->addSpacing(50);
    body->addWidget(buildGroup(m_features, firstGroupSize, m_features.size()));
    body->addStretch(1);
    layout->addLayout(body, 1);

    CustomNormalButton *pending = featureButton(QStringLiteral(" Pending Submisions "));
    m_pendingWarning = new HomeRockingWarning(pending->button());
    m_pendingWarning->hide();

    m_options = new HomeOptionsButton(this);
    connect(m_options, &QAbstractButton::clicked, this, &HomeLarge::openOptionsMenu);

    m_animController = new QVariantAnimation(this);
    m_animController->setDuration(2 * 2000); // 2 s forward, 2 s back
    m_animController->setStartValue(0.0);
    m_animController->setKeyValueAt(0.5, 1.0);
    m_animController->setEndValue(0.0);
    m_animController->setLoopCount(-1);
    connect(m_animController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) {
                const qreal phase = value.toReal();
                m_pendingWarning->setPhase(phase);
                m_options->setPhase(phase);
            });
    m_animController->start();

    // The pending stores are watched from the first showing on: a dashboard built while the
    // profile loads (the sign-in gate's) comes before the account's stores are open.
    refreshRights();
}

HomeLarge::~HomeLarge() = default;

QString HomeLarge::getInitial(const QString &text)
{
    if (text.isEmpty()) {
        return QStringLiteral("?");
    }
    // One character as the reader sees it: a surrogate pair stays whole.
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper();
}

QString HomeLarge::avatarText() const
{
    return m_avatar->text();
}

void HomeLarge::buildTopBar(AppBar *bar)
{
    m_avatar = new Avatar(
        getInitial(m_email),
        [this] {
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->push(new Profile);
            }
        },
        bar);
    m_avatar->setObjectName(QStringLiteral("avatar"));
    bar->setLeading(m_avatar);
    bar->setTitleFont(appFont(24));
    bar->setTitleCentered(true);
    // The clock, today's date and the battery.
    bar->addAction(new TopBarStatus(bar));
}

QWidget *HomeLarge::buildGroup(std::vector<Feature> &features, size_t first, size_t last)
{
    auto *group = new QWidget(this);
    auto *flow = new CentredFlowLayout(group, 8);
    for (size_t i = first; i < last; ++i) {
        features[i].button = new CustomNormalButton(
            features[i].caption, 20, [this, i] { press(i); }, 18, group);
        flow->addWidget(features[i].button);
    }
    return group;
}

bool HomeLarge::hasRight(Right right)
{
    const Allowed &allowed = currentUserStats().allowed;
    return right == Right::Create ? allowed.canCreate : allowed.canTake;
}

void HomeLarge::refreshRights()
{
    for (const Feature &feature : m_features) {
        feature.button->setVisible(hasRight(feature.right));
    }
}

QStringList HomeLarge::visibleCaptions() const
{
    QStringList captions;
    for (const Feature &feature : m_features) {
        if (!feature.button->isHidden()) {
            captions << feature.caption;
        }
    }
    return captions;
}

CustomNormalButton *HomeLarge::featureButton(const QString &caption) const
{
    for (const Feature &feature : m_features) {
        if (feature.caption == caption) {
            return feature.button;
        }
    }
    return nullptr;
}

void HomeLarge::press(size_t index)
{
    const Feature &feature = m_features[index];
    // The role may have changed since the buttons were drawn.
    if (!hasRight(feature.right)) {
        return;
    }
    if (feature.clockCheck) {
        // Opens the time-error page when the clock is wrong; the target then opens above it.
        TimeIntegrityGuard::checkAndRedirect(this);
    }
    feature.open(this);
}

void HomeLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshRights();
    watchPendingStores();
    placeOptionsButton();
    tellStoreNotices();
}

void HomeLarge::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_started) {
        // The silent check runs once, when the screen first comes up, and starts after that
        // first paint has reached the window: starting a request takes the window's thread
        // for a while (the proxy lookup among it). It is not awaited.
        m_started = true;
        QMetaObject::invokeMethod(
            this, [this] { checkForUpdate(); }, Qt::QueuedConnection);
    }
}

QString HomeLarge::storeNoticeTitle()
{
    return QStringLiteral("Some saved data needs your attention");
}

void HomeLarge::tellStoreNotices()
{
    StoreNotices &notices = StoreNotices::instance();
    Navigator *navigator = Navigator::of(this);
    if (!isVisible() || m_storeNotice || !navigator || !notices.hasPendingFor(currentStoreUser())) {
        return;
    }
    auto *dialog = new UpdateMessageDialog(storeNoticeTitle());
    dialog->setObjectName(QStringLiteral("storeNoticeDialog"));
    for (const StoreNotice &notice : notices.takeFor(currentStoreUser())) {
        dialog->addText(notice.text());
    }
    dialog->addButton(QStringLiteral("OK"), [dialog] {
        if (Navigator *owner = Navigator::of(dialog)) {
            owner->removeRoute(dialog);
        }
    });
    DialogOptions options;
    options.barrierDismissible = false;
    m_storeNotice = dialog;
    navigator->showDialog(dialog, options);
}

void HomeLarge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOptionsButton();
}

void HomeLarge::placeOptionsButton()
{
    const int slack = HomeOptionsButton::badgeSize / 2;
    m_options->move(width() - optionsMargin - optionsSize - slack,
                    height() - optionsMargin - optionsSize - slack);
    m_options->raise();
}

void HomeLarge::watchPendingStores()
{
    if (!m_watchingPending) {
        m_watchingPending = true;
        connect(&AttemptKeeper::instance(), &AttemptKeeper::pendingChanged, this,
                &HomeLarge::refreshPendingWarning);
    }
    refreshPendingWarning();
}

void HomeLarge::refreshPendingWarning()
{
    const bool queued = AttemptKeeper::instance().hasPending();
    m_pendingWarning->setVisible(queued);
    if (queued) {
        m_pendingWarning->raise();
    }
}

bool HomeLarge::isPendingWarningShown() const
{
    return !m_pendingWarning->isHidden();
}

QMenu *HomeLarge::optionsMenu() const
{
    return m_menu;
}

QWidget *HomeLarge::optionsButton() const
{
    return m_options;
}

void HomeLarge::openOptionsMenu()
{
    if (m_menu) {
        m_menu->close();
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("optionsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    m_menu = menu;

    const QPointer<HomeLarge> self(this);
    // Navigation waits for the end of the current frame, so that the menu has closed first.
    const auto addRow = [menu, self](MenuIcon icon, const QString &text, bool badge,
                                     std::function<void(HomeLarge *)> run) {
        auto *action = new QWidgetAction(menu);
        action->setText(text);
        connect(action, &QAction::triggered, menu, [menu, self, run] {
            menu->close();
            QTimer::singleShot(0, self, [self, run] {
                if (self) {
                    run(self);
                }
            });
        });
        action->setDefaultWidget(new MenuRow(icon, text, badge, [action] { action->trigger(); }));
        menu->addAction(action);
    };

    addRow(MenuIcon::Feedback, QStringLiteral("Send Feedback"), false, [](HomeLarge *home) {
        if (Navigator *navigator = Navigator::of(home)) {
            navigator->push(new FeedbackPage);
        }
    });
    if (hasRight(Right::Create)) {
        addRow(MenuIcon::Delete, QStringLiteral("Recycle Bin"), false, [](HomeLarge *home) {
            if (Navigator *navigator = Navigator::of(home)) {
                navigator->pushNamed(Routes::recycleBin);
            }
        });
    }
    addRow(MenuIcon::SystemUpdate, QStringLiteral("Check for Updates"), m_updateAvailable,
           [](HomeLarge *home) { home->checkForUpdatesFromMenu(); });

    const QPoint below = m_options->mapToGlobal(
        QPoint(m_options->circle().left(), m_options->circle().bottom() + 10));
    menu->popup(below);
}

void HomeLarge::checkForUpdatesFromMenu()
{
    const QString version = getAppVersion();
    const QPointer<HomeLarge> self(this);
    QTimer::singleShot(0, this, [self, version] {
        if (self) {
            UpdateChecker(version, self->m_manifestUrl).check(self);
        }
    });
}

QCoro::Task<> HomeLarge::checkForUpdate()
{
    const QPointer<HomeLarge> self(this);
    const QString version = getAppVersion();
    const SilentCheckResult result = co_await UpdateChecker(version, m_manifestUrl).checkSilent();
    if (!self) {
        co_return;
    }
    if (result.failed()) {
        qCDebug(lcHome).noquote() << QStringLiteral("Silent update check failed: ") + result.error;
        emit self->updateCheckFinished();
        co_return;
    }
    if (!result.manifest) {
        emit self->updateCheckFinished();
        co_return;
    }
    const QJsonObject manifest = *result.manifest;
    const QJsonValue url = manifest.value(QStringLiteral("url_macos"));
    const QJsonValue notes = manifest.value(QStringLiteral("notes"));
    self->m_updateAvailable = true;
    self->m_updateAddress = url.isString() ? std::optional<QString>(url.toString()) : std::nullopt;
    self->m_options->setBadge(true);
    self->update();
    emit self->updateCheckFinished();

    QTimer::singleShot(0, self, [self, manifest, url, notes] {
        if (!self) {
            return;
        }
        // The offer needs the notes and a download address it may use.
        QString problem;
        if (!notes.isString() || !url.isString()) {
            problem = QStringLiteral("The update manifest lacks its notes or download address");
        } else {
            problem = UpdateChecker::checkDownloadUrl(url.toString());
        }
        if (!problem.isEmpty()) {
            qCDebug(lcHome).noquote() << QStringLiteral("Silent update check failed: ") + problem;
            return;
        }
        UpdateChecker::showUpdateDialog(self, manifest.value(QStringLiteral("version")).toString(),
                                        notes.toString(), url.toString());
    });
}
