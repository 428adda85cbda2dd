#pragma once

#include "controls/elided_label.h"
#include "controls/icons.h"
#include "utils/screen_timer.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppBar;
class QAction;
class EmptyStatePage;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class SendProgressView;
class QPushButton;
class QToolButton;

// Adds an entry to menu that runs act once the menu has finished delivering the choice, and
// only while context lives. An entry that builds its list again destroys the card or tile that
// holds this menu; done within the menu's own signal, Qt's menu would go on writing into the
// freed menu after act returns.
QAction *addMenuEntry(QMenu *menu, const QString &label, const QObject *context,
                      std::function<void()> act);

// The top bar of a list page: the title centred (or "<n> selected" in selection mode), the
// actions of the current mode, then the clock, today's date and the battery (TopBarStatus)
// unless the page goes without them.
class ListTopBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListTopBar)

public:
    enum class Mode { Browsing, Selecting };

    ListTopBar(const QString &title, bool withStatus, QWidget *parent = nullptr);

    AppBar *appBar() const { return m_bar; }
    QString title() const;

    // An icon button whose tooltip is its name, shown in mode, after the ones added before.
    QToolButton *addIconAction(Mode mode, IconKind icon, const QString &tooltip,
                               std::function<void()> onPressed);
    // A menu button (for example "Sort") with one entry per label.
    QToolButton *addMenuAction(Mode mode, IconKind icon, const QString &tooltip,
                               const QList<std::pair<QString, std::function<void()>>> &entries);
    // The browsing "Sort" menu, one entry per order's label; choosing one tells chosen its
    // index. Nothing is added without labels.
    void addSortMenu(const QStringList &labels, const std::function<void(int index)> &chosen);
    void addWidget(Mode mode, QWidget *widget);
    // The action whose tooltip is tooltip, in either mode, or null.
    QToolButton *action(const QString &tooltip) const;

    // Browsing: the page's title and the browsing actions. Selecting: "<count> selected" and
    // the selecting actions.
    void showMode(Mode mode, int selectedCount = 0);

private:
    QHBoxLayout *actionsOf(Mode mode) const;

    AppBar *m_bar = nullptr;
    QString m_title;
    QWidget *m_browsing = nullptr;
    QWidget *m_selecting = nullptr;
};

// What a list shows when its search matches none of its entries: a crossed-out search icon and
// the bold line naming the search text; with a clear action also the hint "Try adjusting your
// search terms" and the button "Clear Search". Without one it is the compact form of a section
// (grey icon of 48 and a grey line).
class NoResultsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoResultsView)

public:
    NoResultsView(const QString &line, std::function<void()> onClear, QWidget *parent = nullptr);

    QString line() const;
    QPushButton *clearButton() const { return m_clear; }

private:
    QLabel *m_line = nullptr;
    QPushButton *m_clear = nullptr;
};

// One entry of a list as its tile shows it.
struct ListTileSpec
{
    QString title;
    // Drawn before the title (an assignment's type, for example).
    std::optional<IconKind> titleIcon;
    // A small label after the title ("LIVE").
    QString badge;
    QString subtitle;
    // The tile's fill; texts are white.
    QColor color;
    // The entries of the tile's menu, in order; an empty label is a divider line. None: no
    // menu.
    QList<std::pair<QString, std::function<void()>>> menu;
    // A tap outside selection mode.
    std::function<void()> onTap;
};

// The tile of one list entry: its title cut with an ellipsis when too long, and in full, as plain
// text, as its tooltip.
// Outside selection mode a tap runs onTap and a long press (half a second) runs onLongPress; in
// selection mode the tile starts with a check box, hides its menu, and a tap or the box runs
// onToggle. The tile is a Tab stop, and Enter or Space on it is a tap.
class ListTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListTile)

public:
    static constexpr std::chrono::milliseconds longPressDelay{500};

    ListTile(ListTileSpec spec, std::function<void()> onLongPress, std::function<void()> onToggle,
             const ScreenTimerFactory &timers, QWidget *parent = nullptr);
    ~ListTile() override;

    void setSelectionState(bool selecting, bool checked);

    QString title() const { return m_spec.title; }
    QString subtitle() const { return m_spec.subtitle; }
    QColor color() const { return m_spec.color; }
    bool isSelecting() const { return m_selecting; }
    QCheckBox *checkBox() const { return m_check; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    // Chooses the menu entry labelled label (it runs on the next turn of the event loop); false
    // when there is none.
    bool triggerMenu(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void longPressed();
    void activate();

    ListTileSpec m_spec;
    std::function<void()> m_onLongPress;
    std::function<void()> m_onToggle;
    std::unique_ptr<ScreenTimer> m_pressTimer;
    bool m_pressing = false;
    bool m_longPressed = false;
    bool m_selecting = false;
    QCheckBox *m_check = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
};

// The layer over a page while its work runs: the page's content blurred, darkened to 20 % and a
// progress ring in the middle. It takes every click, and follows the page's size; below is how
// far down it starts (a page whose top bar stays usable). While active, the send of the item it
// follows (followSend) shows how far it has gone (SendProgressView).
class ListBusyOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBusyOverlay)

public:
    // Covers page (its parent) and blurs blurred while active.
    ListBusyOverlay(QWidget *page, QWidget *blurred, std::function<int()> below = {});

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The item whose send's progress (SendProgress) the layer shows while active.
    void followSend(const QString &item);
    // The line under the bar: empty while nothing has gone yet.
    QString progressText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_blurred;
    SendProgressView *m_progress = nullptr;
    std::function<int()> m_below;
    bool m_active = false;
};

// Adds actions to the top bar of a list's empty-state page, before its clock, date and battery.
void addEmptyPageActions(EmptyStatePage *page, const QList<QWidget *> &actions);

// An icon button of the list pages: the icon in white, its tooltip as its name.
QToolButton *makeListIconButton(IconKind icon, const QString &tooltip, QWidget *parent = nullptr);
