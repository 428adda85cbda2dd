#include "set_aside.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

SetAsideResult setAsideFile(const QString &path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    }
    QFile file(path);
    if (!file.rename(target)) {
        return {QString(),
                QStringLiteral("Cannot move %1 aside: %2").arg(path, file.errorString())};
    }
    return {target, QString()};
}
