#include "lists/list_dialogs.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_scaffold.h"
#include "lists/list_widgets.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void putOnClipboard(const QString &text)
{
    if (const auto clipboard = ServiceRegistry::instance().get<Clipboard>(
            QString::fromLatin1(Clipboard::serviceName))) {
        clipboard->setText(text);
    }
}

} // namespace

QCoro::Task<bool> confirmBulkAction(QWidget *context, QString title, QString text,
                                    QString confirmLabel)
{
    auto asked = showConfirmDialog(context, std::move(title), std::move(text),
                                   QStringLiteral("Cancel"), std::move(confirmLabel));
    const std::optional<bool> answer = co_await std::move(asked);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QStringList>> confirmSelection(QWidget *page, ListScaffold *scaffold,
                                                         QString title, QString text,
                                                         QString confirmLabel)
{
    const QStringList keys = scaffold->selection().keys();
    if (keys.isEmpty()) {
        co_return std::nullopt;
    }
    QPointer<QWidget> alive(page);
    auto asked =
        confirmBulkAction(page, std::move(title), text.arg(keys.size()), std::move(confirmLabel));
    const bool confirmed = co_await std::move(asked);
    if (!alive || !confirmed) {
        co_return std::nullopt;
    }
    co_return keys;
}

void finishBulkAction(QWidget *page, ListScaffold *scaffold, const QString &message)
{
    if (!Navigator::isOpen(page)) {
        return;
    }
    SnackBarHelper::showSnackBar(page, message);
    scaffold->setSelecting(false);
    scaffold->rebuild();
}

QCoro::Task<std::optional<int>> askChoice(QWidget *context, QString title, QString text,
                                          QList<QString> labels, bool dismissible, qsizetype safe)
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
    if (safe >= 0 && safe < buttons.size()) {
        buttons.at(safe)->setFocus();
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
                           {QStringLiteral("Yes"), QStringLiteral("No")}, false, 1);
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

QCoro::Task<> showAccessInfo(QWidget *context, QList<std::pair<QString, QString>> rows)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return;
    }
    QPointer<QWidget> self(context);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    auto *lock = new QLabel(body);
    lock->setPixmap(makeIcon(IconKind::Lock, Colors::secondary, 24).pixmap(24, 24));
    heading->addWidget(lock);
    auto *title = new QLabel(QStringLiteral("Access Info"), body);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(18, QFont::Bold));
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);
    QString all;
    for (const auto &[label, value] : std::as_const(rows)) {
        all += label + QStringLiteral(": ") + value + QStringLiteral("\n");
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(label, body);
        name->setTextFormat(Qt::PlainText);
        name->setFont(appFont(14, QFont::Bold));
        texts->addWidget(name);
        auto *shown = new QLabel(value, body);
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setFont(appFont(14));
        texts->addWidget(shown);
        row->addLayout(texts, 1);
        QToolButton *copy =
            makeListIconButton(IconKind::Copy, QStringLiteral("Copy ") + label, body);
        copy->setIcon(makeIcon(IconKind::Copy, Colors::secondary, 20));
        QObject::connect(copy, &QToolButton::clicked, body, [self, label = label, value = value] {
            putOnClipboard(value);
            if (self) {
                SnackBarHelper::showSnackBar(self, label + QStringLiteral(" copied"));
            }
        });
        row->addWidget(copy);
        column->addLayout(row);
    }
    auto *copyAll = new QPushButton(QStringLiteral("Copy All"));
    copyAll->setObjectName(QStringLiteral("Copy All"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Close"));
    QWidget *dialog =
        makeDialogCard(QString(), body, {copyAll, close}, QStringLiteral("accessInfoDialog"));
    QObject::connect(copyAll, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, 1); });
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, 0); });
    auto shown = navigator->showDialog(dialog);
    const QVariant result = co_await std::move(shown);
    if (result.toInt() != 1) {
        co_return;
    }
    putOnClipboard(all);
    if (self && Navigator::isOpen(self)) {
        SnackBarHelper::showSnackBar(self, QStringLiteral("All copied to clipboard"));
    }
}

void ProgressDialog::show(QWidget *context)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || m_card) {
        return;
    }
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("spinnerDialog"));
    applyDialogFrame(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    auto *bar = new QProgressBar(card);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    column->addWidget(bar, 0, Qt::AlignCenter);
    m_card = card;
    DialogOptions options;
    options.barrierDismissible = false;
    navigator->showDialog(card, options);
}

void ProgressDialog::close()
{
    if (m_card) {
        closeDialog(m_card, {});
    }
    m_card = nullptr;
}
