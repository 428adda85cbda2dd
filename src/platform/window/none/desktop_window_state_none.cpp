#include "window/desktop_window_state.h"

namespace {

// Desktops that do not tell a window's state: nothing is known, nothing is asked.
class UnknownDesktopWindowState final : public DesktopWindowState
{
public:
    using DesktopWindowState::DesktopWindowState;
    std::optional<bool> isFullScreen() const override { return std::nullopt; }
    std::optional<bool> isAbove() const override { return std::nullopt; }
    std::optional<QList<quint64>> windowsAbove() const override { return std::nullopt; }
    std::optional<bool> isOnCurrentDesktop() const override { return std::nullopt; }
    void raiseOver(const QList<quint64> &) override {}
    void requestPlace(const QRect &) override {}
    void requestAbove() override {}
    void requestCurrentDesktop() override {}
};

} // namespace

std::unique_ptr<DesktopWindowState> DesktopWindowState::create(QWidget *)
{
    return std::make_unique<UnknownDesktopWindowState>();
}
