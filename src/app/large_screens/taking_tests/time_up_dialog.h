#pragma once

#include "utils/screen_timer.h"

#include <QFrame>

#include <chrono>
#include <functional>

class CustomNormalButton;
class QLabel;

// The notice of an exam page whose time is up: an in-window dialog that neither a click beside
// it nor Escape closes, with its text and "OK". The page's forced submission runs 8 s after the
// dialog opens, or at once on "OK"; the part's finish guard lets only the first through, and the
// navigation of the finish removes the dialog. On the essay pages "OK" closes the dialog first.
class TimeUpDialog final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeUpDialog)

public:
    static constexpr std::chrono::milliseconds submitDelay{8000};

    enum class Ok { KeepsDialog, ClosesDialog };

    // Opens the dialog on the navigator that holds page. Nothing happens without a navigator.
    static TimeUpDialog *open(QWidget *page, const QString &text, Ok ok,
                              std::function<void()> forceSubmit, ScreenTimerFactory timers = {});

    QString text() const;
    CustomNormalButton *okButton() const { return m_ok; }

private:
    TimeUpDialog(const QString &text, Ok ok, std::function<void()> forceSubmit,
                 ScreenTimerFactory timers);
    void submit(const char *how);

    std::function<void()> m_forceSubmit;
    std::unique_ptr<ScreenTimer> m_delay;
    QLabel *m_text = nullptr;
    CustomNormalButton *m_ok = nullptr;
};
