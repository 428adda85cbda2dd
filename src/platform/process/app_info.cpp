/*
 * Passes on the name and version held by QCoreApplication, uncached.
 */
#include "app_info.h"

#include <QCoreApplication>

QString QtAppInfo::name() const
{
    return QCoreApplication::applicationName();
}

QString QtAppInfo::version() const
{
    return QCoreApplication::applicationVersion();
}
