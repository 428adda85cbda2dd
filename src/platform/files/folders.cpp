#include "folders.h"

#include <QStandardPaths>

QString SystemFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemFolders::temporary() const
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}
