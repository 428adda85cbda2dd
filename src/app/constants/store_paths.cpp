#include "store_paths.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConstants, "tundro.constants")

namespace {

struct StorePath
{
    QString path;
    bool assigned = false;
};

StorePath &storePath()
{
    static StorePath value;
    return value;
}

} // namespace

QString hiddenstorepath()
{
    return storePath().path;
}

bool setHiddenstorepath(const QString &path)
{
    StorePath &value = storePath();
    if (value.assigned) {
        qCCritical(lcConstants) << "The store directory is already set; refusing to change it to"
                                << path;
        return false;
    }
    value.path = path;
    value.assigned = true;
    return true;
}

void resetHiddenstorepathForTests()
{
    storePath() = StorePath{};
}
