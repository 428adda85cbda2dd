#include "lists/list_dialogs.h"

#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"

#include "ui/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<bool> confirmBulkAction(QWidget *context, QString title, QString text,
                                    QString confirmLabel)
{
    auto asked = showConfirmDialog(context, std::move(title), std::move(text),
                                   QStringLiteral("Cancel"), std::move(confirmLabel));
    const std::optional<bool> answer = co_await std::move(asked);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<int>> askChoice(QWidget *context, QString title, QString text,
                                          QList<QString> labels, bool dismissible)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    QWidget *body = nullptr;
    if (text.isEmpty()) {
        body = new QWidget;
        body->setFixedHeight(0);
    } else {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(appFont(16));
        body = label;
    }
    QList<QPushButton *> buttons;
    for (const QString &label : std::as_const(labels)) {
        auto *button = new QPushButton(label);
        button->setObjectName(label);
        button->setCursor(Qt::PointingHandCursor);
        buttons.append(button);
    }
    QWidget *dialog = makeDialogCard(title, body, buttons, QStringLiteral("choiceDialog"));
    for (int i = 0; i < buttons.size(); ++i) {
        QObject::connect(buttons.at(i), &QPushButton::clicked, dialog,
                         [dialog, i] { closeDialog(dialog, i); });
    }
    DialogOptions options;
    options.barrierDismissible = dismissible;
    auto shown = navigator->showDialog(dialog, options);
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toInt();
}

QCoro::Task<bool> askYesNo(QWidget *context, QString title, QString text)
{
    auto asked = askChoice(context, std::move(title), std::move(text),
                           {QStringLiteral("Yes"), QStringLiteral("No")}, false);
    const std::optional<int> answer = co_await std::move(asked);
    co_return answer == 0;
}

QCoro::Task<std::optional<int>> chooseAction(QWidget *context, QString title, QList<QString> labels)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QList<QPushButton *> closers;
    QWidget *dialog = nullptr;
    if (labels.isEmpty()) {
        closers.append(new QPushButton(QStringLiteral("Close")));
    }
    dialog = makeDialogCard(title, body, closers, QStringLiteral("chooserDialog"));
    for (QPushButton *close : std::as_const(closers)) {
        close->setObjectName(QStringLiteral("Close"));
        QObject::connect(close, &QPushButton::clicked, dialog,
                         [dialog] { closeDialog(dialog, QVariant()); });
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new CustomNormalButton(
            labels.at(i), 12, [dialog, i] { closeDialog(dialog, i); }, std::nullopt, body);
        button->setObjectName(labels.at(i));
        column->addWidget(button);
    }
    DialogOptions options;
    options.barrierDismissible = false;
    auto shown = navigator->showDialog(dialog, options);
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toInt();
}
