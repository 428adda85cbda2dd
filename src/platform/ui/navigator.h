#pragma once

#include "route_table.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class SnackBarHost;
class RouteCompletion;
class DialogBarrier;

// How an in-window dialog is shown.
struct DialogOptions
{
    // A click on the dimmed area around the dialog, or the Escape key, closes it with no result.
    bool barrierDismissible = true;
    QColor barrierColor = QColor(0, 0, 0, 138);
    // Width of the dialog as a share of the navigator's width; 0 uses the dialog's size hint.
    qreal widthFraction = 0;
    // The Escape key closes it with no result even where a click outside does not.
    bool escapeDismissible = false;
};

// One stack of routes drawn over a background widget. A route is a page (fills the navigator)
// or an in-window modal dialog (centred over a dimmed barrier that blocks the pages below).
// Pages below the topmost page are hidden; a page under a dialog stays visible. Routes fill
// the navigator but for the strip at its bottom that a showing snack bar takes (pageRect()).
//
// Every push returns a task that completes with the route's result once the route is closed:
// the value given to pop(), or an invalid QVariant when it was closed without one. Results are
// delivered on a later turn of the event loop, never from inside pop(). The task may be dropped
// when the result is not needed. A route's widget is deleted once it is closed, so a screen that
// awaits a result must check that it still exists (QPointer) after the co_await.
//
// The first route is named "/" (setRoot); popUntil("/") returns to it. The last route is never
// popped.
class Navigator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)

public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds context (context itself or its nearest ancestor), or nullptr.
    static Navigator *of(const QWidget *context);

    void setRoutes(RouteTable routes);
    const RouteTable &routes() const { return m_routeTable; }

    // The widget drawn beneath every route, filling the navigator. Takes ownership; replaces
    // (and deletes) the previous one.
    void setBackground(QWidget *background);
    QWidget *background() const { return m_background; }

    // The snack-bar host of this navigator, drawn above every route.
    SnackBarHost *snackBarHost() const { return m_snackBarHost; }
    // Where routes lie: the navigator less the strip of a showing snack bar.
    QRect pageRect() const;

    // Removes every route (their results stay unset) and shows page as the only route, "/".
    void setRoot(QWidget *page);

    // Shows page on top. name is the route's name for popUntil (may be empty). Takes ownership.
    // The page takes the keyboard focus: on the control it gave the focus before (setFocus while
    // it was built), else on itself.
    QCoro::Task<QVariant> push(QWidget *page, QString name = {});
    // Builds the named route from the route table and pushes it. When the route is unknown or
    // the argument has the wrong type, nothing is pushed, routeFailed() is emitted, the failure
    // is logged and the task completes at once with an invalid QVariant.
    QCoro::Task<QVariant> pushNamed(QString name, QVariant argument = {});
    // Replaces the topmost route with page; the replaced route completes with resultForOld.
    QCoro::Task<QVariant> pushReplacement(QWidget *page, QString name = {},
                                          QVariant resultForOld = {});
    QCoro::Task<QVariant> pushReplacementNamed(QString name, QVariant argument = {},
                                               QVariant resultForOld = {});
    // Puts page in the place of the route whose widget is routeWidget, wherever that route is in
    // the stack; routes above it stay above. The replaced route completes with resultForOld.
    // When no route shows routeWidget, page is deleted, nothing changes and the task completes
    // at once with an invalid QVariant.
    QCoro::Task<QVariant> replaceRoute(const QWidget *routeWidget, QWidget *page, QString name = {},
                                       QVariant resultForOld = {});
    // The same with a page built from the route table (a failed build as for pushNamed).
    QCoro::Task<QVariant> replaceRouteNamed(const QWidget *routeWidget, QString name,
                                            QVariant argument = {}, QVariant resultForOld = {});

    // Shows content as a modal dialog on top of the stack. Takes ownership. The dialog closes
    // itself with Navigator::of(this)->pop(result).
    QCoro::Task<QVariant> showDialog(QWidget *content, DialogOptions options = {});

    // Closes the topmost route with result. Returns false (and closes nothing) when only one
    // route is left.
    bool pop(QVariant result = {});
    // A back request: runs the topmost route's back handler when it has one, else pop().
    bool maybePop();
    // Pops routes until the topmost one is named name; stops at the first route.
    void popUntil(const QString &name);
    // Closes the route whose widget (page or dialog content) is routeWidget, wherever it is in
    // the stack. Returns false when no route shows that widget or it is the only route.
    bool removeRoute(const QWidget *routeWidget, QVariant result = {});

    // A page that refuses plain back requests (maybePop) and decides itself, for example by
    // asking for confirmation first. Cleared when the page's route closes.
    void setBackHandler(const QWidget *routeWidget, std::function<void()> handler);

    // How a page holding edits is left: leave asks first ("Leaving will discard all changes.")
    // or keeps the edits, and then closes the page's route, or leaves it open (the user chose to
    // stay, the edits could not be kept). It becomes the page's back handler, and a window about
    // to close runs it too (mayCloseWindow). Cleared when the page's route closes.
    using LeaveHandler = std::function<QCoro::Task<>()>;
    void setLeaveHandler(const QWidget *routeWidget, LeaveHandler leave);
    // Whether the window may close as far as the routes are concerned: runs the leave handler of
    // every open route, from the top of the stack down, one after another, each as it stands
    // when its turn comes (a route closed meanwhile is passed over). Completes false at the first
    // route that stays open, true once every route with a leave handler is closed. The first
    // route is never closed, so it is not asked.
    QCoro::Task<bool> mayCloseWindow();

    // Whether widget is, or lies inside, the widget of a route that is still open in the
    // navigator that holds it. A closed route's widget lives on until its deferred deletion;
    // this tells the two apart.
    static bool isOpen(const QWidget *widget);

    int depth() const { return int(m_routes.size()); }
    // The topmost route's widget (page or dialog content), or nullptr.
    QWidget *currentWidget() const;
    QString currentRouteName() const;
    bool isDialogOpen() const;
    // The route's widgets from the bottom of the stack to the top.
    QList<QWidget *> routeWidgets() const;
    // The routes' names in the same order (empty for unnamed routes and dialogs).
    QStringList routeNames() const;

Q_SIGNALS:
    // After every change of the stack.
    void stackChanged();
    void routeFailed(const QString &name, const QString &error);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route
    {
        QString name;
        QPointer<QWidget> content; // the page, or the dialog's content
        QWidget *frame = nullptr;  // what the navigator holds: the page or the dialog barrier
        bool isDialog = false;
        RouteCompletion *completion = nullptr;
        std::function<void()> backHandler;
        LeaveHandler leaveHandler;
    };

    // The named route's page from the route table, or nullptr after reporting the failure.
    QWidget *buildNamed(const QString &name, const QVariant &argument);
    RouteCompletion *addRoute(QWidget *content, QWidget *frame, QString name, bool isDialog);
    RouteCompletion *insertRoute(int index, QWidget *content, QWidget *frame, QString name,
                                 bool isDialog);
    void closeRouteAt(int index, const QVariant &result);
    int indexOf(const QWidget *routeWidget) const;
    void restack();
    void layoutRoutes();
    static QCoro::Task<QVariant> awaitCompletion(RouteCompletion *completion);

    RouteTable m_routeTable;
    std::vector<Route> m_routes;
    QPointer<QWidget> m_background;
    SnackBarHost *m_snackBarHost = nullptr;
};
