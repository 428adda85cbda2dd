#include "window_close_guard.h"

#include "controls/busy_overlay.h"

#include "core/running_work.h"
#include "ui/navigator.h"
#include "window/window_manager.h"

#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcWindowClose, "tundro.window_close")

WindowCloseGuard::WindowCloseGuard(Navigator *navigator, WindowManager *window, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_window(window)
{
    if (m_window) {
        m_window->setCloseRequestHandler([this] { closeWhenReady(); });
    }
}

WindowCloseGuard::~WindowCloseGuard()
{
    if (m_window) {
        m_window->setCloseRequestHandler({});
    }
}

QCoro::Task<> WindowCloseGuard::closeWhenReady()
{
    if (m_closing) {
        co_return;
    }
    m_closing = true;
    const QPointer<WindowCloseGuard> self(this);
    if (m_navigator) {
        QCoro::Task<bool> asked = m_navigator->mayCloseWindow();
        const bool mayClose = co_await std::move(asked);
        if (!self) {
            co_return;
        }
        if (!mayClose) {
            m_closing = false;
            co_return;
        }
    }
    RunningWork &work = RunningWork::instance();
    if (!work.isIdle()) {
        qCInfo(lcWindowClose).noquote()
            << "Closing once this work has ended:" << work.running().join(QStringLiteral(", "));
        std::optional<BusyOverlay> finishing;
        if (m_navigator) {
            finishing.emplace(m_navigator.data(), finishingText);
        }
        QCoro::Task<> ended = work.untilIdle();
        co_await std::move(ended);
        if (!self) {
            co_return;
        }
    }
    qCInfo(lcWindowClose) << "Closing the window";
    if (m_window) {
        m_window->close();
    }
    m_closing = false;
}
