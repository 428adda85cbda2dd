#include "providers/equation_dialogs.h"

#include "providers/fraction_dialog.h"
#include "providers/integral_dialog.h"
#include "providers/matrix_dialog.h"
#include "providers/root_dialog.h"
#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEquationDialogs, "tundro.equation_dialogs")

namespace {

// When a dialog takes its target field: the fraction and root dialogs insert into the field
// that is the host's target when "Insert" is pressed, the matrix and integral dialogs into the
// one that was the target when they opened.
enum class TargetRead { AtInsert, AtOpen };

constexpr qreal kSymbolDialogWidth = 0.8;

QCoro::Task<> runEquationDialog(EquationDialogHost host,
                                std::function<EquationDialog *()> makeDialog, DialogOptions options,
                                TargetRead targetRead)
{
    if (!host.dialogOpen) {
        host.dialogOpen = std::make_shared<bool>(false);
    }
    if (*host.dialogOpen) {
        co_return;
    }
    Navigator *navigator = host.context ? Navigator::of(host.context) : nullptr;
    if (!navigator) {
        qCWarning(lcEquationDialogs) << "no navigator to show an equation dialog in";
        co_return;
    }
    // Set before the dialog shows, cleared only once it is gone: a second request in between
    // finds it set.
    *host.dialogOpen = true;
    if (host.dialogOpenChanged) {
        host.dialogOpenChanged();
    }

    QPointer<richtext::Controller> targetAtOpen;
    if (targetRead == TargetRead::AtOpen && host.target) {
        targetAtOpen = host.target();
    }
    EquationDialog *dialog = makeDialog();
    // The embed goes in while the dialog closes, before the host sees the flag clear.
    QObject::connect(dialog, &EquationDialog::finished, dialog,
                     [dialog, host, targetAtOpen, targetRead] {
                         const std::optional<richtext::Embed> &embed = dialog->result();
                         if (!embed || !host.context) {
                             return;
                         }
                         richtext::Controller *target = targetAtOpen.data();
                         if (targetRead == TargetRead::AtInsert) {
                             target = host.target ? host.target() : nullptr;
                         }
                         if (!target) {
                             qCWarning(lcEquationDialogs)
                                 << "the equation's target field is gone; nothing inserted";
                             return;
                         }
                         insertEmbedAtSelectionBase(*target, *embed);
                     });

    // A click beside it keeps what was typed; Escape closes it as Cancel does.
    options.barrierDismissible = false;
    options.escapeDismissible = true;
    co_await navigator->showDialog(dialog, options);

    *host.dialogOpen = false;
    if (!host.context) {
        co_return;
    }
    if (host.dialogOpenChanged) {
        host.dialogOpenChanged();
    }
    if (host.refocus) {
        host.refocus();
    }
}

} // namespace

void insertEmbedAtSelectionBase(richtext::Controller &target, const richtext::Embed &embed)
{
    const int base = target.selection().base;
    target.replaceText(base, 0, embed, richtext::Selection::collapsed(base + 1));
}

QCoro::Task<> openFractionDialog(EquationDialogHost host)
{
    DialogOptions options;
    options.widthFraction = kSymbolDialogWidth;
    return runEquationDialog(
        std::move(host), [] { return new FractionDialog; }, options, TargetRead::AtInsert);
}

QCoro::Task<> openRootBuilderDialog(EquationDialogHost host)
{
    DialogOptions options;
    options.widthFraction = kSymbolDialogWidth;
    return runEquationDialog(
        std::move(host), [] { return new RootDialog; }, options, TargetRead::AtInsert);
}

QCoro::Task<> openMatrixDialog(EquationDialogHost host)
{
    return runEquationDialog(
        std::move(host), [] { return new MatrixDialog; }, DialogOptions{}, TargetRead::AtOpen);
}

QCoro::Task<> openIntegrationDialog(EquationDialogHost host)
{
    return runEquationDialog(
        std::move(host), [] { return new IntegralDialog; }, DialogOptions{}, TargetRead::AtOpen);
}
