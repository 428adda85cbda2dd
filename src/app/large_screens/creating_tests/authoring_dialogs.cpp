#include "large_screens/creating_tests/authoring_dialogs.h"

#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/form_rows.h"
#include "controls/snack_bar_helper.h"

#include "ui/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<bool> confirmLeave(QWidget *context, QString text)
{
    const std::optional<bool> answer = co_await showConfirmDialog(
        context, QString(), text, QStringLiteral("Cancel"), QStringLiteral("OK"));
    co_return answer.value_or(false);
}

void routeBackTo(QWidget *screen, std::function<void()> back)
{
    if (Navigator *navigator = Navigator::of(screen)) {
        navigator->setBackHandler(screen, std::move(back));
    }
}

void leaveThrough(QWidget *screen, std::function<QCoro::Task<>()> leave)
{
    if (Navigator *navigator = Navigator::of(screen)) {
        navigator->setLeaveHandler(screen, std::move(leave));
    }
}

QCoro::Task<> confirmLeaveAndClose(QWidget *screen, QString text)
{
    const QPointer<QWidget> self(screen);
    QCoro::Task<bool> asked = confirmLeave(screen, std::move(text));
    const bool leave = co_await std::move(asked);
    if (!self || !leave) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(self)) {
        navigator->removeRoute(self);
    }
}

QCoro::Task<bool> confirmPaste(QWidget *context)
{
    const std::optional<bool> answer = co_await showConfirmDialog(
        context, AuthoringTexts::pasteTitle, AuthoringTexts::pasteQuestion,
        QStringLiteral("Cancel"), QStringLiteral("Yes"));
    co_return answer.value_or(false);
}

QCoro::Task<bool> confirmPasteOf(QWidget *context, std::function<bool()> available, QString none)
{
    if (!available()) {
        SnackBarHelper::showSnackBar(context, none);
        co_return false;
    }
    const QPointer<QWidget> self(context);
    QCoro::Task<bool> asked = confirmPaste(context);
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed) {
        co_return false;
    }
    if (!available()) {
        SnackBarHelper::showSnackBar(self, none);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> showFormPreview(QWidget *context, QList<std::pair<QString, QString>> rows,
                                  std::function<bool()> mayClose, QString title)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return false;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, value] : rows) {
        QLabel *shown = wrappedPlainLabel(value, appFont(16, QFont::DemiBold), nullptr);
        shown->setObjectName(label);
        column->addWidget(makeInfoRow(label, shown, body));
    }
    QPushButton *save = makeDialogButton(QStringLiteral("Save"), QStringLiteral("save"));
    QPushButton *close = makeDialogButton(QStringLiteral("Close"), QStringLiteral("close"));
    QWidget *dialog = makeDialogCard(title, body, {close, save}, QStringLiteral("formPreview"));
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, mayClose = std::move(mayClose)] {
        if (!mayClose || mayClose()) {
            closeDialog(dialog, true);
        }
    });
    const QVariant result = co_await navigator->showDialog(dialog);
    co_return result.toBool();
}
