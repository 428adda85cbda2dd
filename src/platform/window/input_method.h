#pragma once

#include <QString>

// The input method the application types through (ibus, fcitx5), as Qt's input context was
// chosen for it, and which windows are that input method's own. Its candidate list, pre-edit and
// notices lie over the window being typed into as part of the typing: they are not another
// program's windows over the exam.
namespace InputMethod {

enum class Framework { None, IBus, Fcitx5 };

// The framework of a Qt input context module: "ibus"; "fcitx" or "fcitx5", both of which fcitx5's
// plugin takes. Any other module (the compose table, none) types through no window of its own.
Framework fromModule(const QString &module);

// The framework of Qt's input context in this application: the module that QT_IM_MODULE names,
// which Qt reads when the application starts.
Framework ofQt();

// Whether a window is the framework's own, from what the window says of itself (the instance
// name of its WM_CLASS) and the file name of the program that made it, as the display knows its
// owner (the window's own claims can be set by any program): both name one of the framework's
// programs that draw windows, and the same one. An executable replaced on disk since it started
// reads as "name (deleted)" and counts as itself.
bool isOwnWindow(Framework framework, const QString &windowInstance, const QString &program);

} // namespace InputMethod
