#pragma once

#include <QDateTime>
#include <QLabel>

#include <functional>

class QTimer;

// "h:mm a" in lower case: 15:07 gives "3:07 pm", 00:05 gives "12:05 am".
QString format12Hour(const QDateTime &time);

// The clock of the top bars: shows "--:--" until its first tick one second after it is first
// shown, then the local time every second.
class ClockWidget final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClockWidget)

public:
    using Now = std::function<QDateTime()>;

    explicit ClockWidget(QWidget *parent = nullptr);
    // now gives the current local time (tests pass a fixed clock).
    explicit ClockWidget(Now now, QWidget *parent = nullptr);

    bool isTicking() const;

Q_SIGNALS:
    // Every second while shown, after the time is set.
    void ticked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    Now m_now;
    QTimer *m_timer = nullptr;
};
