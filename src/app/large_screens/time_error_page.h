#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QProgressBar;
class QPushButton;

// Full-screen page shown over the current screen when the device clock differs from trusted
// time. "Done" fetches trusted time again and closes the page once the clock is right; nothing
// else closes it (no app bar, no back button).
class TimeErrorPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeErrorPage)

public:
    explicit TimeErrorPage(QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    // Whether the last re-check found the clock valid.
    bool clockValid() const { return m_clockValid; }
    QPushButton *doneButton() const { return m_doneButton; }

private:
    QCoro::Task<> _checkTime();
    void setBusy(bool busy);

    QPushButton *m_doneButton = nullptr;
    QProgressBar *m_spinner = nullptr;
    bool m_busy = false;
    bool m_clockValid = false;
};
