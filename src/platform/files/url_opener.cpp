#include "url_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUrlOpener, "tundro.files.url")

bool SystemUrlOpener::openUrl(const QUrl &url)
{
    if (!url.isValid()) {
        qCWarning(lcUrlOpener) << "not opening an invalid URL";
        return false;
    }
    return QDesktopServices::openUrl(url);
}
