#include "input_method.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <array>

namespace InputMethod {

namespace {

// A program of a framework that draws windows, and the instance name it gives them.
struct WindowProgram
{
    Framework framework;
    const char *windowInstance;
    const char *program;
};

// ibus draws its candidate list, property panel and engine switcher in its panel (GTK, which
// names a window's instance after the program), the candidates of its emoji and Unicode typing
// in its extension, and its emoji picker on its own; fcitx5 draws every window of its own in
// its daemon, under the instance name "fcitx".
constexpr std::array kWindowPrograms{
    WindowProgram{Framework::IBus, "ibus-ui-gtk3", "ibus-ui-gtk3"},
    WindowProgram{Framework::IBus, "ibus-extension-gtk3", "ibus-extension-gtk3"},
    WindowProgram{Framework::IBus, "ibus-ui-emojier", "ibus-ui-emojier"},
    WindowProgram{Framework::Fcitx5, "fcitx", "fcitx5"},
};

} // namespace

Framework fromModule(const QString &module)
{
    const QString name = module.trimmed().toLower();
    if (name == QLatin1String("ibus")) {
        return Framework::IBus;
    }
    if (name == QLatin1String("fcitx") || name == QLatin1String("fcitx5")) {
        return Framework::Fcitx5;
    }
    return Framework::None;
}

Framework ofQt()
{
    return fromModule(QString::fromLocal8Bit(qgetenv("QT_IM_MODULE")));
}

bool isOwnWindow(Framework framework, const QString &windowInstance, const QString &program)
{
    if (framework == Framework::None) {
        return false;
    }
    QString name = program;
    if (name.endsWith(QLatin1String(" (deleted)"))) {
        name.chop(int(qstrlen(" (deleted)")));
    }
    return std::any_of(kWindowPrograms.cbegin(), kWindowPrograms.cend(),
                       [&](const WindowProgram &known) {
                           return known.framework == framework &&
                                  windowInstance == QLatin1String(known.windowInstance) &&
                                  name == QLatin1String(known.program);
                       });
}

} // namespace InputMethod
