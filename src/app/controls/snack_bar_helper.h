#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// One bar as the snack-bar service asks the window's snack-bar host to show it.
struct SnackBarRequest
{
    QString message;
    QColor background;
    std::optional<QColor> textColor; // none: the host's default text style
    int margin = 0;                  // floating, with this margin on every side; 0: not floating
    QString actionLabel;             // empty: no action
    QColor actionColor;
    std::function<void()> onAction;
    bool replaceCurrent = false; // hide the bar that is showing now instead of queueing
    std::chrono::milliseconds duration{4000};
};

// The way screens tell the user about the result of an action: a short message in a floating
// bar at the bottom of the screen. Both operations return at once.
class SnackBarHelper final
{
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    using Presenter = std::function<void(QWidget *context, const SnackBarRequest &request)>;

    static constexpr std::chrono::milliseconds defaultCooldown{2000};

    // Shows message on the context's screen in place of the bar showing now, unless the same
    // context showed the same text less than cooldown ago (a dropped call moves no time).
    // Without a colour the bar is black at 80 % opacity.
    static void showSnackBar(QWidget *context, const QString &message,
                             std::optional<QColor> color = std::nullopt,
                             std::chrono::milliseconds cooldown = defaultCooldown);

    // Shows message with one action button; no duplicate suppression, and it queues behind a
    // bar that is showing.
    static void showSnackBarWithAction(QWidget *context, const QString &message,
                                       const QString &actionLabel, std::function<void()> onAction);

    // Shows message in a plain bar for duration, without the service's cooldown: it queues
    // behind a bar that is showing (the few places that show their bars directly).
    static void showSnackBarDirect(QWidget *context, const QString &message,
                                   std::chrono::milliseconds duration = std::chrono::seconds(4));

    // The clock of the cooldown (monotonic by default, so that a change of the device clock
    // never suppresses messages). An empty function restores the default.
    static void setClock(Clock clock);
    // Who shows the bars (the window's snack-bar host by default). An empty function restores
    // the default.
    static void setPresenter(Presenter presenter);

private:
    static void present(QWidget *context, const SnackBarRequest &request);
};
