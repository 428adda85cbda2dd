#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// What a busy layer shows over a page that waits on a send: a running bar and, once the send of
// the item it follows has begun, how far it has gone (SendProgress): the bar fills, and a line
// under it says how much has gone ("Sending: 3.2 of 10.1 MB"). For a veil, light or dark. It
// tells only while it is visible.
class SendProgressView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendProgressView)

public:
    explicit SendProgressView(QWidget *parent = nullptr);

    // The item (the exam's or the assignment's server id) whose send is told from now on.
    void follow(const QString &item);
    // Running again with nothing told, for the next send; the item followed stays.
    void reset();
    // The line under the bar: empty while nothing has gone yet.
    QString text() const;

private:
    void tell(const QString &item, qint64 sent, qint64 total);

    QString m_followed;
    QProgressBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
};
