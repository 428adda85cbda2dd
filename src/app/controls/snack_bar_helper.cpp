#include "controls/snack_bar_helper.h"

#include "constants/colors.h"

#include "ui/snack_bar_host.h"

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QWidget>

Q_LOGGING_CATEGORY(lcSnackBar, "tundro.snackbar")

namespace {

struct SnackBarState
{
    QString lastMessage;
    std::optional<std::chrono::milliseconds> lastShown;
};

struct Globals
{
    QHash<const QObject *, SnackBarState> states;
    SnackBarHelper::Clock clock;
    SnackBarHelper::Presenter presenter;
};

Globals &globals()
{
    static Globals g;
    return g;
}

std::chrono::milliseconds now()
{
    if (globals().clock) {
        return globals().clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

SnackBarState &stateFor(QWidget *context)
{
    auto &states = globals().states;
    auto it = states.find(context);
    if (it == states.end()) {
        it = states.insert(context, SnackBarState{});
        // A destroyed screen never shows again; dropping its entry keeps a new screen that
        // happens to get the same address from inheriting it.
        QObject::connect(context, &QObject::destroyed, context,
                         [context] { globals().states.remove(context); });
    }
    return it.value();
}

} // namespace

void SnackBarHelper::showSnackBar(QWidget *context, const QString &message,
                                  std::optional<QColor> color, std::chrono::milliseconds cooldown)
{
    if (!context) {
        qCWarning(lcSnackBar) << "Snack bar without a screen:" << message;
        return;
    }
    const auto time = now();
    SnackBarState &state = stateFor(context);
    if (state.lastShown && state.lastMessage == message && time - *state.lastShown < cooldown) {
        return;
    }
    state.lastMessage = message;
    state.lastShown = time;

    SnackBarRequest request;
    request.message = message;
    if (color) {
        request.background = *color;
    } else {
        QColor background = Colors::black;
        background.setAlphaF(0.8f);
        request.background = background;
    }
    request.textColor = Colors::white;
    request.margin = 10;
    request.replaceCurrent = true;
    present(context, request);
}

void SnackBarHelper::showSnackBarWithAction(QWidget *context, const QString &message,
                                            const QString &actionLabel,
                                            std::function<void()> onAction)
{
    if (!context) {
        qCWarning(lcSnackBar) << "Snack bar without a screen:" << message;
        return;
    }
    SnackBarRequest request;
    request.message = message;
    request.background = Colors::accent;
    request.actionLabel = actionLabel;
    request.actionColor = Colors::white;
    request.onAction = std::move(onAction);
    request.replaceCurrent = false;
    present(context, request);
}

void SnackBarHelper::showSnackBarDirect(QWidget *context, const QString &message,
                                        std::chrono::milliseconds duration)
{
    if (!context) {
        qCWarning(lcSnackBar) << "Snack bar without a screen:" << message;
        return;
    }
    SnackBarRequest request;
    request.message = message;
    QColor background = Colors::black;
    background.setAlphaF(0.8f);
    request.background = background;
    request.textColor = Colors::white;
    request.duration = duration;
    request.replaceCurrent = false;
    present(context, request);
}

void SnackBarHelper::setClock(Clock clock)
{
    globals().clock = std::move(clock);
}

void SnackBarHelper::setPresenter(Presenter presenter)
{
    globals().presenter = std::move(presenter);
}

void SnackBarHelper::present(QWidget *context, const SnackBarRequest &request)
{
    if (globals().presenter) {
        globals().presenter(context, request);
        return;
    }
    SnackBarHost *host = SnackBarHost::of(context);
    if (!host) {
        qCWarning(lcSnackBar).noquote()
            << "No snack-bar host for the screen; message:" << request.message;
        return;
    }
    SnackBar bar;
    bar.message = request.message;
    bar.background = request.background;
    if (request.textColor) {
        bar.textColor = *request.textColor;
    }
    bar.margin = request.margin;
    bar.actionLabel = request.actionLabel;
    bar.actionColor = request.actionColor;
    bar.onAction = request.onAction;
    bar.duration = request.duration;
    if (request.replaceCurrent) {
        host->hideCurrentSnackBar();
    }
    host->showSnackBar(std::move(bar));
}
