#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace richtext {
class Controller;
struct Embed;
} // namespace richtext

// What an editor that hosts the four equation dialogs (fraction, root, matrix, integral) gives
// them. The dialogs are in-window modal dialogs on the navigator that holds context; a click
// beside them keeps them open, and Escape closes them as Cancel does.
struct EquationDialogHost
{
    // The host screen. Once it is gone, a dialog that closes inserts nothing and calls nothing.
    QPointer<QWidget> context;
    // The field the dialog inserts into. The fraction and root dialogs read it when they
    // insert; the matrix and integral dialogs read it once, when they open.
    std::function<richtext::Controller *()> target;
    // Gives the keyboard focus back to the target field; called whenever a dialog has closed.
    std::function<void()> refocus;
    // Shared by the host's four dialogs: true while one of them is open, so that a host shows
    // at most one at a time. A host without one gets a private flag per call.
    std::shared_ptr<bool> dialogOpen;
    // Optional: told right after a dialog has set dialogOpen and right after it has cleared it
    // (the second time only while the host still exists).
    std::function<void()> dialogOpenChanged;
};

// Each opener does nothing while the host's dialogOpen is set; otherwise it sets the flag,
// shows its dialog, and completes once the dialog has closed and the flag is clear again.
// "Insert" puts the dialog's embed at the target's selection base (a selected range stays) with
// the caret right behind it. The returned task may be dropped.

// "Insert Fraction": numerator, denominator, root degree and exponent beside the symbol grid;
// a "fraction" embed with the TeX of the four fields; nothing when the numerator or the
// denominator is empty.
QCoro::Task<> openFractionDialog(EquationDialogHost host);
// "Insert Root": degree and radicand beside the symbol grid; a "root" embed with the raw
// shorthand.
QCoro::Task<> openRootBuilderDialog(EquationDialogHost host);
// "Insert Matrix/Vector": a grid of cells from 2 x 2, resized by steppers; a "matrix" embed.
QCoro::Task<> openMatrixDialog(EquationDialogHost host);
// "Insert Integral": limits, integrand and variable; an "integration" embed (the Insert button
// keeps the texts as typed, Enter in the variable field converts integrand and variable).
QCoro::Task<> openIntegrationDialog(EquationDialogHost host);

// Inserts embed at the target's selection base (a selected range stays) and puts a collapsed
// caret right behind it.
void insertEmbedAtSelectionBase(richtext::Controller &target, const richtext::Embed &embed);
