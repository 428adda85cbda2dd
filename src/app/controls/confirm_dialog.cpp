#include "controls/confirm_dialog.h"

#include "controls/app_font.h"
#include "controls/custom_normal_button.h"

#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

QCoro::Task<bool> askYesNo(QWidget *context, QString text, QString yes, QString no)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        co_return false;
    }
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setProperty("dialogFrame", true);
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(560);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto *label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(appFont(18));
    layout->addWidget(label);

    QPointer<QFrame> guard(dialog);
    const auto answer = [guard](bool value) {
        return [guard, value] {
            if (guard) {
                if (Navigator *nav = Navigator::of(guard)) {
                    nav->removeRoute(guard, value);
                }
            }
        };
    };
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *noButton = new CustomNormalButton(no, 10, answer(false), std::nullopt, dialog);
    noButton->setObjectName(QStringLiteral("confirmNo"));
    auto *yesButton = new CustomNormalButton(yes, 10, answer(true), std::nullopt, dialog);
    yesButton->setObjectName(QStringLiteral("confirmYes"));
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    layout->addLayout(buttons);

    DialogOptions options;
    options.barrierDismissible = false;
    QCoro::Task<QVariant> shown = navigator->showDialog(dialog, options);
    const QVariant result = co_await std::move(shown);
    co_return result.isValid() && result.toBool();
}
