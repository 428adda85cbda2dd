#pragma once

#include "providers/exam_services.h"

#include <QImage>
#include <QWidget>

#include <chrono>

class ExamDeadline;
class QLabel;

// The warning over an exam page whose window has lost the focus: the window as it looked when
// the loss began (grabbed once and blurred, Gaussian sigma 10) under black at 87 % opacity, and
// in the centre a dark red card with a white border: a warning sign, "Window Blurred!", "Click
// here to restore focus" and "Auto-submitting in Ns", the whole seconds left (truncated) until
// the grace period ends. A click anywhere on it asks for the focus.
//
// It covers the page's whole window, above the page and every in-window dialog, open or opened
// later ("Leave Without Saving?", the time-up dialog), so that nothing hides the card and every
// click in the window reaches it. While it is shown, no key reaches the application (answers,
// Tab, Space, Enter, shortcuts): what the student sees is the card, and nothing beneath it acts.
class BlurOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BlurOverlay)

public:
    // Covers page's window (its parent) at once; timeLeft is the rest of the grace period.
    BlurOverlay(QWidget *page, std::chrono::microseconds timeLeft, ExamServices services = {});
    ~BlurOverlay() override;

    // "Auto-submitting in 6s".
    QString countdownText() const;
    static QString countdownText(std::chrono::microseconds left);
    const ExamDeadline *deadline() const { return m_deadline; }

    // The picture blurred with a Gaussian of the given sigma, approximated by three box blurs.
    static QImage blurred(const QImage &picture, double sigma);

Q_SIGNALS:
    void focusRequested();
    // The countdown has reached zero.
    void countdownEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Whether event is a key's, which the overlay keeps from the application.
    static bool swallowsKeys(QEvent *event);
    void refreshCountdown();
    void keepInFront();

    QImage m_backdrop;
    ExamDeadline *m_deadline = nullptr;
    QLabel *m_countdown = nullptr;
};
