#include "utils/screen_timer.h"

#include <QTimer>

namespace {

class QtScreenTimer final : public ScreenTimer
{
public:
    explicit QtScreenTimer(std::function<void()> onTimeout)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [callback = std::move(onTimeout)] { callback(); });
    }

    void start(std::chrono::milliseconds interval, bool periodic) override
    {
        m_timer.setSingleShot(!periodic);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

ScreenTimerFactory qtScreenTimers()
{
    return [](std::function<void()> onTimeout) -> std::unique_ptr<ScreenTimer> {
        return std::make_unique<QtScreenTimer>(std::move(onTimeout));
    };
}
