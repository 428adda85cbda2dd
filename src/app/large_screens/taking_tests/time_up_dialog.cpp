/*
 * Shows the time-up notice and makes sure that the page's submission gets started. The open
 * function builds the dialog and hands it to the page's navigator, while the constructor lays out
 * the text and button and starts the delay. The button and the timer both end in submit(), which
 * stops the timer before it calls the page's function.
 */
#include "large_screens/taking_tests/time_up_dialog.h"

#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "providers/exam_services.h"

#include "ui/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

TimeUpDialog *TimeUpDialog::open(QWidget *page, const QString &text, Ok ok,
                                 std::function<void()> forceSubmit, ScreenTimerFactory timers)
{
    Navigator *navigator = Navigator::of(page);
    if (!navigator) {
        qCWarning(lcExamPages) << "Time-up notice not shown: the page is not on a navigator";
        return nullptr;
    }
    // An empty factory falls back to the real screen timers, so a caller can pass its own to
    // control when the delay ends.
    auto *dialog = new TimeUpDialog(text, ok, std::move(forceSubmit),
                                    timers ? std::move(timers) : qtScreenTimers());
    DialogOptions options;
    options.barrierDismissible = false;
    navigator->showDialog(dialog, options);
    return dialog;
}

TimeUpDialog::TimeUpDialog(const QString &text, Ok ok, std::function<void()> forceSubmit,
                           ScreenTimerFactory timers)
    : m_forceSubmit(std::move(forceSubmit))
{
    setProperty("dialogFrame", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setMinimumWidth(420);
    setMaximumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(appFont(18));
    layout->addWidget(m_text);
    m_ok = new CustomNormalButton(QStringLiteral("OK"), 10, [this, ok] {
        if (ok == Ok::ClosesDialog) {
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->removeRoute(this);
            }
        }
        submit("time-up OK");
    });
    layout->addWidget(m_ok, 0, Qt::AlignRight);

    m_delay = timers([this] { submit("time-up delay"); });
    m_delay->start(submitDelay, false);
    qCInfo(lcExamPages) << "⏰ Time is up; submitting in" << submitDelay.count() / 1000 << "s";
}

QString TimeUpDialog::text() const
{
    return m_text->text();
}

void TimeUpDialog::submit(const char *how)
{
    // Stopped first, so that a click on "OK" is not followed by a second submission from the
    // timer.
    m_delay->stop();
    qCInfo(lcExamPages) << "Time-up submission by" << how;
    // The local copy keeps the function alive while it runs, even if the submission leads to the
    // deletion of this dialog and its member. An empty function is skipped.
    if (const auto forceSubmit = m_forceSubmit) {
        forceSubmit();
    }
}
