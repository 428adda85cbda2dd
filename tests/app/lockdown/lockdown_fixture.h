#pragma once

#include "manual_timers.h"

#include "class_services/suspicion.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "providers/exam_services.h"
#include "providers/finish_guard.h"

#include "ui/app_lifecycle.h"
#include "ui/clipboard.h"
#include "window/window_manager.h"

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

// A lifecycle whose state the test sets, reporting the change to observers or (quiet) leaving
// it for the poll to find.
class SteppedLifecycle final : public AppLifecycle
{
public:
    State state() const override { return m_state; }
    void report(State state)
    {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
    void setQuietly(State state) { m_state = state; }

private:
    State m_state = State::Resumed;
};

// A window manager that keeps every setting and logs each call in order ("fullScreen on",
// "closable off", ...). With flickerOnTop set, "always on top" reports a blur and a focus event,
// as an X11 window does when a changed flag shows it again.
class TestWindow final : public WindowManager
{
public:
    QStringList calls;
    bool flickerOnTop = false;
    int focusRequests = 0;

    void setContent(QWidget *) override {}
    QWidget *content() const override { return nullptr; }
    void setTitle(const QString &) override {}
    QString title() const override { return {}; }
    void setTitleBarStyle(TitleBarStyle style, bool buttons = true) override
    {
        m_style = style;
        calls << QStringLiteral("titleBar %1%2")
                     .arg(style == TitleBarStyle::Normal ? u"normal" : u"hidden",
                          buttons ? u" with buttons" : u"");
    }
    TitleBarStyle titleBarStyle() const override { return m_style; }
    void setSize(QSize) override {}
    QSize size() const override { return {}; }
    void setMinimumSize(QSize) override {}
    QSize minimumSize() const override { return {}; }
    void setFullScreen(bool on) override { set(u"fullScreen", m_fullScreen, on); }
    bool isFullScreen() const override { return m_fullScreen; }
    void setAlwaysOnTop(bool on) override
    {
        set(u"alwaysOnTop", m_onTop, on);
        if (flickerOnTop) {
            simulateBlur();
            simulateFocus();
        }
    }
    bool isAlwaysOnTop() const override { return m_onTop; }
    void setClosable(bool on) override { set(u"closable", m_closable, on); }
    bool isClosable() const override { return m_closable; }
    void setCloseRequestHandler(std::function<void()>) override {}
    void close() override {}
    void setMinimizable(bool on) override { set(u"minimizable", m_minimizable, on); }
    bool isMinimizable() const override { return m_minimizable; }
    void setResizable(bool on) override { set(u"resizable", m_resizable, on); }
    bool isResizable() const override { return m_resizable; }
    void setMovable(bool on) override { set(u"movable", m_movable, on); }
    bool isMovable() const override { return m_movable; }
    void bringToFront() override {}
    void focus() override { ++focusRequests; }
    bool isFocused() const override { return m_focused; }

    void simulateFocus()
    {
        m_focused = true;
        Q_EMIT focused();
    }
    void simulateBlur()
    {
        m_focused = false;
        Q_EMIT blurred();
    }

private:
    void set(QStringView name, bool &flag, bool on)
    {
        flag = on;
        calls << name.toString() + (on ? u" on" : u" off");
    }

    TitleBarStyle m_style = TitleBarStyle::Normal;
    bool m_fullScreen = false;
    bool m_onTop = false;
    bool m_closable = true;
    bool m_minimizable = true;
    bool m_resizable = true;
    bool m_movable = true;
    bool m_focused = false;
};

// The fakes and the stepped clock an exam page works with. The monotonic clock runs with the
// timers; `suspended` adds time that passed without any timer running (a computer asleep).
struct LockdownServices
{
    ManualTimers timers;
    TestWindow window;
    SteppedLifecycle lifecycle;
    FakeClipboard clipboard;
    std::chrono::microseconds suspended{0};

    std::chrono::microseconds now() const { return timers.now() + suspended; }

    ExamServices services()
    {
        ExamServices services;
        services.window = &window;
        services.lifecycle = &lifecycle;
        services.clipboard = &clipboard;
        services.timers = timers.factory();
        services.clock = [this] {
            return now();
        };
        return services;
    }

    // The local time of the focus-loss records, moving with the stepped clock.
    LocalClock localClock() const
    {
        return [this] {
            return DateTime::fromMSecsSinceEpoch(1'780'000'000'000)
                .addUSecs(std::chrono::duration_cast<std::chrono::microseconds>(now()).count());
        };
    }
};

// An exam page as the three pages set up their guard: a focus-loss record, the part's finish
// guard and a forced submission that passes it.
class StandInPage final : public QWidget
{
public:
    StandInPage(ExamPageKind kind, LockdownServices &fakes)
        : monitor(fakes.localClock(), [&fakes] { return Duration(fakes.now()); })
        , record(monitor)
        , finish(QStringLiteral("objective"))
    {
        resize(1000, 750);
        FocusLossGuard::Setup setup;
        setup.kind = kind;
        setup.record = &record;
        setup.finish = &finish;
        setup.forceSubmit = [this] {
            ++forcedSubmissions;
            if (finish.pass(QStringLiteral("forced submission"))) {
                ++finishes;
            }
        };
        guard = new FocusLossGuard(this, setup, fakes.services());
    }

    BlurMonitor monitor;
    BlurMonitorRecord record;
    FinishGuard finish;
    FocusLossGuard *guard = nullptr;
    int forcedSubmissions = 0;
    int finishes = 0;
};
