#pragma once

#include <QWidget>

class SendProgressView;

// The busy layer of an exam page's submission: black at the given opacity over the whole page,
// with a running progress bar in the middle. It takes every click and, holding the focus, every
// key. Hidden until setBusy(true); it follows its page's size. While busy, the send of the item
// it follows (followSend) shows how far it has gone (SendProgressView).
class BusyLayer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyLayer)

public:
    BusyLayer(QWidget *page, double opacity);

    void setBusy(bool busy);
    // The exam whose submission's progress (SendProgress) the layer shows.
    void followSend(const QString &examId);
    // The line under the bar: empty while nothing has gone yet.
    QString progressText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double m_opacity = 0.5;
    SendProgressView *m_progress = nullptr;
};
