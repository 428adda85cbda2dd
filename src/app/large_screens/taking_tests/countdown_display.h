#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>

class ExamDeadline;
class QLabel;
class QToolButton;

// Shows the time left until a deadline as hours, minutes and seconds of two digits each (more
// for 100 hours and over), as "01 : 05 : 09" or with the unit labels "Hours", "Minutes" and
// "Seconds" beneath. It follows the deadline's ticks and only shows: the deadline ends by
// itself, shown or not.
class CountdownDisplay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountdownDisplay)

public:
    enum class Style { Plain, Labelled };

    CountdownDisplay(const ExamDeadline *deadline, Style style, QWidget *parent = nullptr);

    // The hours, minutes and seconds of the time left, whole seconds rounded up, so that
    // "00", "00", "00" shows only once the time has run out.
    static QStringList groups(std::chrono::microseconds left);
    // The groups as shown, joined by ":" ("01:05:09").
    QString text() const;

private:
    void refresh();

    QPointer<const ExamDeadline> m_deadline;
    QList<QLabel *> m_digits;
};

// The title of an exam page's top bar: the countdown, or a crossed-out timer while the student
// has hidden it; a click switches between the two. Hiding the countdown never stops the
// deadline.
class CountdownToggle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountdownToggle)

public:
    // hideTip is the tooltip while the countdown shows, showTip while it is hidden.
    CountdownToggle(const ExamDeadline *deadline, CountdownDisplay::Style style,
                    const QString &hideTip, const QString &showTip, QWidget *parent = nullptr);

    bool isCountdownShown() const { return m_shown; }
    void setCountdownShown(bool shown);
    CountdownDisplay *display() const { return m_display; }
    QToolButton *timerOffButton() const { return m_timerOff; }

Q_SIGNALS:
    void countdownShownChanged(bool shown);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CountdownDisplay *m_display = nullptr;
    QToolButton *m_timerOff = nullptr;
    bool m_shown = true;
};
