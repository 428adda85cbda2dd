#include "controls/dialog_card.h"

#include "controls/app_font.h"

#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void applyDialogFrame(QWidget *dialog)
{
    dialog->setProperty("dialogFrame", true);
    // Without it a plain widget does not draw the style sheet's background and outline.
    dialog->setAttribute(Qt::WA_StyledBackground, true);
}

QWidget *makeDialogCard(const QString &title, QWidget *body, const QList<QPushButton *> &buttons,
                        const QString &objectName)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    applyDialogFrame(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, card);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(appFont(20, QFont::Bold));
    heading->setVisible(!title.isEmpty());
    layout->addWidget(heading);
    body->setParent(card);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons) {
        button->setParent(card);
        row->addWidget(button);
    }
    layout->addLayout(row);
    card->setMinimumWidth(420);
    return card;
}

QPushButton *makeDialogButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void closeDialog(QWidget *content, const QVariant &result)
{
    if (Navigator *navigator = Navigator::of(content)) {
        navigator->removeRoute(content, result);
    }
}

QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget *context, QString title, QString text,
                                                   QString cancelLabel, QString confirmLabel,
                                                   bool dismissible, SafeChoice safe)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    auto *body = new QLabel(text);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(appFont(14));
    // A button takes "&" as the mark of a keyboard mnemonic; "&&" shows one "&".
    const auto literal = [](QString label) {
        return label.replace(u'&', QStringLiteral("&&"));
    };
    auto *cancel = new QPushButton(literal(cancelLabel));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *confirm = new QPushButton(literal(confirmLabel));
    confirm->setObjectName(QStringLiteral("confirm"));
    QWidget *dialog =
        makeDialogCard(title, body, {cancel, confirm}, QStringLiteral("confirmDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, true); });
    (safe == SafeChoice::Confirm ? confirm : cancel)->setFocus();
    DialogOptions options;
    options.barrierDismissible = dismissible;
    const QVariant result = co_await navigator->showDialog(dialog, options);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toBool();
}
