#pragma once

#include "backend/query.h"

#include <QObject>
#include <QString>

// How far the long sends have gone: uploads and submissions, which may carry pictures and take
// minutes over a slow school link. Each reports under the id of what it sends (the exam's or the
// assignment's server id for a submission, the access key for an upload), on the UI thread as
// its body goes out; the screens that wait on a send show it.
class SendProgress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendProgress)

public:
    static SendProgress &instance();

    // query, its progress told as item's.
    static Query reporting(const Query &query, const QString &item);

    // "Sending: 3.2 of 10.1 MB".
    static QString text(qint64 sent, qint64 total);

Q_SIGNALS:
    // sent of total bytes of item's request have gone out.
    void progressed(const QString &item, qint64 sent, qint64 total);

private:
    SendProgress() = default;
};
