#include "supabase_service/send_progress.h"

#include "supabase_service/request_size.h"

#include "core/number_format.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

SendProgress &SendProgress::instance()
{
    static SendProgress *progress = [] {
        auto *made = new SendProgress;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *progress;
}

Query SendProgress::reporting(const Query &query, const QString &item)
{
    SendProgress *hub = &instance();
    return query.onProgress(
        hub, [hub, item](qint64 sent, qint64 total) { Q_EMIT hub->progressed(item, sent, total); });
}

QString SendProgress::text(qint64 sent, qint64 total)
{
    return u"Sending: "_s + NumberFormat::fixed(double(sent) / 1e6, 1) + u" of "_s +
           megabytesText(total);
}
