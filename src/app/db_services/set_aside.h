#pragma once

#include <QString>

struct SetAsideResult
{
    QString newPath; // set on success
    QString error;   // set on failure
};

// Renames path to a new name in the same folder so its bytes are kept while the original name is
// free again. The new name no longer ends in a store suffix, so nothing opens it by accident.
SetAsideResult setAsideFile(const QString &path);
